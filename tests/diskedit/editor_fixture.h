// The disk editor on a scratch image in a directory of its own, driven by
// the headless console.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "diskedit/editor.h"
#include "formats/image_fixture.h"
#include "platform/headless.h"
#include "platform/keyboard.h"
#include "shell/panel_fixture.h"
#include "ui/screen.h"

class EditorTest : public ::testing::Test {
 protected:
  TempTree tree;
  std::filesystem::path saved;
  Bytes original = Bytes(TrdImageSize, 0);
  HeadlessBackend* backend = nullptr;

  void SetUp() override {
    saved = std::filesystem::current_path();
    // Recognisable bytes on track 0, row 0, and on the last row of the disk.
    const Bytes row0 = {0x41, 0x61, 0xC1, 0x05, 0x7F, 0xFF, 0x20, 0x9F, 0, 0, 0, 0, 0, 0, 0, 0x10};
    std::copy(row0.begin(), row0.end(), original.begin());
    for (int i = 0; i < 16; ++i) original[TrdImageSize - 16 + i] = static_cast<uint8_t>(0xE0 + i);
    WriteImage();
    std::filesystem::current_path(tree.Root());
    backend = &StartHeadless();
  }
  void TearDown() override { std::filesystem::current_path(saved); }

  void WriteImage() { WriteBytes(tree.Host("disk.trd"), original); }
  Bytes Image() const { return ReadBytes(tree.Host("disk.trd")); }
  HeadlessBackend& B() { return *backend; }
  bool Run() { return RunDiskEditor("disk.trd", "disk.trd"); }

  // The keys that answer the questions of leaving.
  void LeaveUnchanged() { B().Char(27); }
  void LeaveDropping() { B().Char(27).Char(9).Char(13); }  // Esc, then No

  // The first frame that shows the text anywhere, or null.
  const ConsoleState* FrameWith(const std::string& text) const {
    for (const ConsoleState& s : backend->frames)
      if (Shows(s, text)) return &s;
    return nullptr;
  }
  static bool Shows(const ConsoleState& s, const std::string& text) {
    for (int row = 1; row <= ScreenRows; ++row)
      if (ScreenText(s, 1, row, ScreenColumns).find(text) != std::string::npos) return true;
    return false;
  }
  static int CursorX(const ConsoleState& s) { return s.winLeft + s.curX - 1; }
  static int CursorY(const ConsoleState& s) { return s.winTop + s.curY - 1; }
};
