// Drives: making a panel's directory current with recovery from vanished
// directories and unreadable drives, and the drive choice window.
#pragma once
#include <string>

#include "panels/panel.h"

// Makes the path current and returns the directory that really became
// current. A vanished directory gives "Directory not found." and the
// nearest directory that still exists; an unreadable drive opens the drive
// error dialog.
std::string ValidateDirectory(const std::string& path);
// The letters of the drives, in alphabetical order.
std::string EnumerateDrives();
// Whether the drive's current directory can be made current (the current
// directory is left as it was).
bool DriveReady(int drive);
// "Drive not ready." with Retry and Cancel; true for Retry.
bool DriveNotReadyDialog();
// "Can't read the disk in drive X:": Enter retries, a letter names another
// drive, Esc ends the program. Returns the drive letter to go on with.
char DriveErrorDialog(char letter);
// The row of the drive window: letters spaced by 2 (2 to 10 drives), by 1
// (more than 10), or nothing for a single drive.
std::string DriveRowText(const std::string& drives, int& spacing);
// The window's column, over its panel.
int DriveBoxColumn(int width, bool left);
// Alt+F1 / Alt+F2: picks a drive for the panel and lists its current directory.
void ChooseDrive(Panel& panel);
// The drive number (letter minus 64) of a DOS path.
int DriveNumberOf(const std::string& dosPath);
