// A scratch directory with one TRD image opened in the left panel, for the
// viewer's screen tests; the files' bytes are given by each test.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "formats/image_fixture.h"
#include "panels/openimage.h"
#include "panels/panel.h"
#include "platform/headless.h"
#include "platform/hostfs.h"
#include "shell/panel_fixture.h"
#include "viewer/findseq_core.h"
#include "z80/disasm.h"

class ViewerTest : public ::testing::Test {
 protected:
  HeadlessBackend* b = nullptr;
  ScratchDir dir;
  ImageBuilder image;
  std::string saved;

  void SetUp() override {
    if (saved.empty()) saved = std::filesystem::current_path();
    b = &StartHeadless();
    DecimalMode = false;
    FindText.clear();
    SearchSequence.clear();
    UseMask = false;
  }
  void TearDown() override { std::filesystem::current_path(saved); }

  std::string ImagePath() const { return dir.File("test.trd"); }

  // Lays out a file at the next free sector with exactly these bytes (the
  // rest of its last sector zero); returns its catalogue index.
  int AddFile(const FileSpec& fileSpec, const Bytes& data) {
    image.PutEntry(image.entries, fileSpec, image.next / 16, image.next % 16);
    for (size_t i = 0; i < data.size() && i < 256u * fileSpec.sectors; ++i) image.bytes[256 * image.next + i] = data[i];
    image.next += fileSpec.sectors;
    image.Info(0xE1) = image.next % 16;
    image.Info(0xE2) = static_cast<uint8_t>(image.next / 16);
    image.Info(0xE4) = static_cast<uint8_t>(++image.entries);
    image.SetFreeSectors(2560 - image.next);
    return image.entries - 1;
  }
  int AddCode(const std::string& name, uint16_t start, const Bytes& data) {
    const uint8_t sectors = static_cast<uint8_t>((data.size() + 255) / 256);
    return AddFile({name, 'C', start, static_cast<uint16_t>(data.size()), sectors}, data);
  }

  // Saves the image and opens it in the left (active) panel with the
  // cursor on the catalogue entry.
  void OpenOn(int index) {
    image.Save(ImagePath());
    SetUpPanel(LeftPanelState, LeftPanel, HostToDosPath(dir.Path()));
    SetUpPanel(RightPanelState, RightPanel, HostToDosPath(dir.Path()));
    ActivePanel = LeftPanel;
    int err = 0;
    ASSERT_TRUE(ChangeDirectory(LeftPanelState.directory, &err));
    ASSERT_TRUE(OpenImagePanel(LeftPanelState, "test.trd"));
    LeftPanelState.cursor = index + 2;
  }

  const ConsoleState& Last() const { return b->frames.back(); }
  std::string Row(int row, int column = 1, int length = 80) const { return ScreenText(Last(), column, row, length); }
  // Whether any frame showed the text at the place.
  bool EverShown(const std::string& text, int column, int row) const {
    for (const ConsoleState& f : b->frames)
      if (ScreenText(f, column, row, static_cast<int>(text.size())) == text) return true;
    return false;
  }
  // What the frames showed at one place, each change once, in order
  // (frames where nothing there changed count once): the way to follow a
  // run of keys, since a key that changes nothing adds no frame.
  template <typename Probe>
  std::vector<std::string> Trace(Probe probe) const {
    std::vector<std::string> seen;
    for (const ConsoleState& f : b->frames) {
      std::string s = probe(f);
      if (s.empty()) continue;
      if (seen.empty() || seen.back() != s) seen.push_back(s);
    }
    return seen;
  }
  // The text at a place in the frames that show a view (its key line).
  std::vector<std::string> TraceText(int column, int row, int length) const {
    return Trace([=](const ConsoleState& f) {
      return ScreenText(f, 2, 25, 9) == "Use keys:" ? ScreenText(f, column, row, length) : std::string();
    });
  }
  Bytes ImageBytes() const { return ReadBytes(ImagePath()); }
};
