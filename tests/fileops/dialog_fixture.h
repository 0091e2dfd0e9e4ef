// Panels on a temporary host tree for the screen tests of the image
// commands: the left panel active, both panels read from the tree.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "formats/image_fixture.h"
#include "panels/dirlist.h"
#include "panels/openimage.h"
#include "panels/panel.h"
#include "platform/headless.h"
#include "platform/hostfs.h"
#include "shell/panel_fixture.h"

class ImageCommandTest : public ::testing::Test {
 protected:
  HeadlessBackend* b = nullptr;
  TempTree tree;
  std::string saved;

  void SetUp() override {
    saved = std::filesystem::current_path();
    b = &StartHeadless();
    ActivePanel = LeftPanel;
  }
  void TearDown() override { std::filesystem::current_path(saved); }

  // A directory panel on the tree's directory `rel`, its cursor on `cursorName`.
  void ShowDirectory(Panel& p, const std::string& rel, const std::string& cursorName = "") {
    SetUpPanel(p, &p == &LeftPanelState ? LeftPanel : RightPanel, tree.Dos(rel));
    int err = 0;
    ASSERT_TRUE(ChangeDirectory(p.directory, &err));
    ReadDirectoryPanel(p, cursorName);
  }
  // An image panel on the image `name` in the tree's directory `rel`.
  void ShowImage(Panel& p, const std::string& rel, const std::string& name) {
    ShowDirectory(p, rel);
    ASSERT_TRUE(OpenImagePanel(p, name));
  }
  int IndexOf(const Panel& p, const std::string& hostName) const {
    for (size_t i = 0; i < p.entries.size(); ++i)
      if (p.entries[i].hostName == hostName) return static_cast<int>(i) + 1;
    return 0;
  }
  // Whether any frame showed the text at the screen position.
  bool Shown(const std::string& text, int column, int row) const {
    for (const ConsoleState& f : b->frames)
      if (ScreenText(f, column, row, static_cast<int>(text.size())) == text) return true;
    return false;
  }
  bool ShownAnywhere(const std::string& text) const {
    for (const ConsoleState& f : b->frames)
      for (int r = 1; r <= 25; ++r)
        if (ScreenText(f, 1, r, 80).find(text) != std::string::npos) return true;
    return false;
  }
};
