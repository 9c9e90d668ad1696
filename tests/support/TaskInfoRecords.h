#pragma once
// What a download's saved task-info file shows, read as a test watching a
// running download process does.
#include <string>

// True when the file at infoPath parses whole and records at least one
// downloaded byte in some task.
bool TaskInfoRecordsBytes(const std::string& infoPath);
