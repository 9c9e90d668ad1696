/*
 * Writes a one-screen JSON description to a temporary file, points Qt's platform variable at it,
 * and removes the file with the object.
 */
#include "support/OffscreenScreen.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

OffscreenScreen::OffscreenScreen(int width, int height) {
  char name[] = "/tmp/qm-offscreen-XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) return;
  file_ = name;
  const std::string json =
      "{\"windowFrameMargins\": false, \"screens\": [{\"name\": \"screen\", \"x\": 0, \"y\": 0, "
      "\"width\": " +
      std::to_string(width) + ", \"height\": " + std::to_string(height) +
      ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}";
  // After a short write the variable stays as it was, so Qt is not handed a truncated file.
  const bool written = write(fd, json.data(), json.size()) == static_cast<ssize_t>(json.size());
  close(fd);
  if (written) setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + file_).c_str(), 1);
}

OffscreenScreen::~OffscreenScreen() {
  if (!file_.empty()) std::remove(file_.c_str());
}
