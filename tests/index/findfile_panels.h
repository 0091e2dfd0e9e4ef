// Both panels on one directory, read and drawn as the program shows them,
// the left one active: where the Find file tests start.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "panels/dirlist.h"
#include "panels/panel.h"
#include "panels/render.h"
#include "platform/hostfs.h"
#include "shell/keybar.h"
#include "shell/panel_fixture.h"
#include "ui/screen.h"

inline void ShowBothPanelsOn(const std::string& hostDirectory) {
  SetUpPanel(LeftPanelState, LeftPanel, HostToDosPath(hostDirectory));
  SetUpPanel(RightPanelState, RightPanel, HostToDosPath(hostDirectory));
  int err = 0;
  ASSERT_TRUE(ChangeDirectory(LeftPanelState.directory, &err));
  ReadDirectoryPanel(RightPanelState, "");
  ReadDirectoryPanel(LeftPanelState, "");
  ActivePanel = LeftPanel;
  DrawPanelFrame(LeftPanelState);
  SetWindow(1, 1, 80, 25);
  DrawPanelFrame(RightPanelState);
  SetWindow(1, 1, 80, 25);
  DrawKeyBar(true);
}
