#include "shell/startup.h"

#include "help/help.h"
#include "panels/dirlist.h"
#include "panels/drives.h"
#include "panels/openimage.h"
#include "panels/panel.h"
#include "panels/render.h"
#include "platform/hostfile.h"
#include "platform/hostfs.h"
#include "platform/pelmora_version.h"
#include "platform/process.h"
#include "shell/favourites.h"
#include "shell/keybar.h"
#include "shell/mainloop.h"
#include "shell/state.h"
#include "ui/helphook.h"
#include "ui/screen.h"
#include "ui/window.h"

const char* const BannerLine = "Pelmora " PELMORA_VERSION " - ZX Spectrum TR-DOS disk image manager";
const char* const VersionLine = "pelmora " PELMORA_VERSION;
std::vector<std::string> CommandLineProblems;

std::string UsageLine(const std::string& name) { return "Usage: " + name + " [LeftTRD[.TRD] [RightTRD[.TRD]]]"; }

namespace {
int startCursorX = 1, startCursorY = 1;
// Each panel's image as the command line named it (".trd" in place), for
// the report of one that could not be shown.
std::string ArgumentImage[2];

void SetUpPanel(Panel& p, int column, const std::string& directory) {
  p = Panel{};
  p.column = column;
  p.directory = directory;
  p.drive = DriveNumberOf(directory);
}

// The image named by a command-line argument: directory, name, and ".trd"
// in place of any extension. A path with "/" is taken as a host path, any
// other as a DOS path; a relative one is resolved against the current
// directory, so the panel always holds a full path.
void ProcessArgument(Panel& p, const std::string& arg) {
  std::string dos = arg;
  if (arg.find('/') != std::string::npos) {
    std::string host = arg;
    if (host[0] != '/') {
      std::string cwd;
      int err = 0;
      std::string current;
      if (GetDriveDirectory(0, current, &err) && ResolveDosPath(current, cwd, &err))
        host = (cwd == "/" ? std::string() : cwd) + "/" + host;
    }
    dos = HostToDosPath(host);
  }
  size_t cut = dos.find_last_of("\\:");
  std::string dir = cut == std::string::npos ? std::string() : dos.substr(0, cut + 1);
  std::string file = dos.substr(cut == std::string::npos ? 0 : cut + 1);
  size_t dot = file.find_last_of('.');
  std::string name = (dot == std::string::npos || dot == 0) ? file : file.substr(0, dot);
  std::string candidate = dir + name + ".trd";
  const std::string shown = arg.find('/') != std::string::npos
                                ? arg.substr(0, arg.rfind('/') + 1) + (name.empty() ? file : name) + ".trd"
                                : candidate;
  if (name.empty()) {
    CommandLineProblems.push_back(arg + ": not an image name");
    return;
  }
  // A read-only image is opened too, as a read-only panel.
  if (!FileExists(candidate) && LastFileError != 5) {
    CommandLineProblems.push_back(shown + ": " + HostErrorWords(LastFileError == 0 ? 2 : LastFileError));
    return;
  }
  std::string host;
  int err = 0;
  if (!ResolveDosPath(candidate, host, &err) || IsHostDirectory(host)) {
    CommandLineProblems.push_back(shown + ": not an image");
    return;
  }
  ArgumentImage[p.column == LeftPanel ? 0 : 1] = shown;
  size_t slash = host.find_last_of('/');
  std::string hostDir = slash == 0 ? "/" : host.substr(0, slash);
  p.directory = HostToDosPath(hostDir);
  p.drive = DriveNumberOf(p.directory);
  p.imageHostName = host.substr(slash + 1);
  p.imageName = DisplayName(p.imageHostName).substr(0, 12);
  p.imageMode = true;
}

void FillPanel(Panel& p) {
  p.directory = ValidateDirectory(p.directory);
  p.drive = DriveNumberOf(p.directory);
  if (p.imageMode) {
    // An image that cannot be shown leaves the panel on its directory, with
    // the cursor on the image file.
    LastMessageText.clear();
    if (OpenImagePanel(p, p.imageHostName)) return;
    CommandLineProblems.push_back(ArgumentImage[p.column == LeftPanel ? 0 : 1] + ": " +
                                  (LastMessageText.empty() ? std::string("not shown") : LastMessageText));
    ReadDirectoryPanel(p, p.imageHostName);
    return;
  }
  ReadDirectoryPanel(p, "");
}
}  // namespace

void InstallProgramHooks() {
  SetHelpHandler(ShowHelp);
  SetShutdownHandler(Shutdown);
  SetOutOfMemoryHandler(ShowOutOfMemory);
}

int RunProgram(const std::vector<std::string>& args) {
  InstallProgramHooks();
  startCursorX = Console.curX;
  startCursorY = Console.curY;
  CursorOff();
  SaveScreen(StartScreen);

  int err = 0;
  if (!GetDriveDirectory(0, StartDirectory, &err)) StartDirectory = "C:\\";
  ProgramDirectory = HostToDosPath(ProgramHostDirectory());
  if (ProgramDirectory.empty()) ProgramDirectory = StartDirectory;

  SetUpPanel(LeftPanelState, LeftPanel, StartDirectory);
  SetUpPanel(RightPanelState, RightPanel, ProgramDirectory);
  ActivePanel = LeftPanel;

  InitFavourites();
  std::string favouritesProblem;
  bool favouritesOk = LoadFavourites(favouritesProblem);

  if (args.size() >= 1) ProcessArgument(LeftPanelState, args[0]);
  if (args.size() >= 2) ProcessArgument(RightPanelState, args[1]);

  SetColour(0x07);
  SetWindow(1, 1, ScreenColumns, ScreenRows);
  ClearWindow();
  DrawPanelFrame(LeftPanelState);
  SetWindow(1, 1, ScreenColumns, ScreenRows);
  DrawPanelFrame(RightPanelState);
  SetWindow(1, 1, ScreenColumns, ScreenRows);
  DrawKeyBar(true);

  FillPanel(LeftPanelState);
  FillPanel(RightPanelState);
  // An image that could not be shown left its panel on the directory: the
  // labels must say so before the first key.
  DrawKeyBar(false);
  DrawPanel(LeftPanelState);
  DrawPanel(RightPanelState);
  LeftPanelState.directory = ValidateDirectory(LeftPanelState.directory);

  // A favourites file that cannot be read or written does not stop the
  // program: the placeholders stay and the user is told why.
  if (!favouritesOk) ShowMessage(favouritesProblem, "ChDir");

  MainLoop();
  Shutdown();
  return 0;
}

void Shutdown() {
  LeftPanelState.entries.clear();
  RightPanelState.entries.clear();
  RestoreScreen(StartScreen);
  SetWindow(1, 1, ScreenColumns, ScreenRows);
  MoveCursor(startCursorX, startCursorY);
  CursorOn();
  int err = 0;
  ChangeDirectory(StartDirectory, &err);
}

void ShowOutOfMemory() {
  DrawWindow(29, 10, 26, 7, White, Red, SingleFrame, true);
  WriteAt(5, 3, "Not enough memory.");
  SetBackground(LightGrey);
  SetForeground(Black);
  WriteAt(10, 5, "[ Bye ]");
  for (;;) {
    uint8_t c = ReadKeyCode();
    if (c == 0) {
      ReadKeyCode();
      continue;
    }
    if (c == 13 || c == 27 || c == 32) break;
  }
}
