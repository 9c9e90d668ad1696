#pragma once
// The offscreen platform with one screen of a chosen size (device pixels),
// for the application object made while this lives: its QT_QPA_PLATFORM
// names a configuration file, which Qt reads once, at start.
#include <string>

class OffscreenScreen {
 public:
  OffscreenScreen(int width, int height);
  ~OffscreenScreen();
  OffscreenScreen(const OffscreenScreen&) = delete;
  OffscreenScreen& operator=(const OffscreenScreen&) = delete;

 private:
  std::string file_;
};
