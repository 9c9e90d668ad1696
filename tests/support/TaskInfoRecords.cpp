/*
 * Loads the XML file and looks for a Task element whose DownloadedPos lies beyond its StartPos; a
 * file that does not load counts as no bytes.
 */
#include "support/TaskInfoRecords.h"

#include <tinyxml2.h>

bool TaskInfoRecordsBytes(const std::string& infoPath) {
  tinyxml2::XMLDocument doc;
  if (doc.LoadFile(infoPath.c_str()) != tinyxml2::XML_SUCCESS || doc.RootElement() == nullptr) return false;
  for (const auto* task = doc.RootElement()->FirstChildElement("Task"); task != nullptr;
       task = task->NextSiblingElement("Task")) {
    const auto* start = task->FirstChildElement("StartPos");
    const auto* done = task->FirstChildElement("DownloadedPos");
    // StartPos 100 with DownloadedPos 100 is nothing yet; 101 is one byte.
    if (start != nullptr && done != nullptr && done->Int64Text(0) > start->Int64Text(0)) return true;
  }
  return false;
}
