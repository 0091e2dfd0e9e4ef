// Deleting host files and image files, and undeleting an image file: the
// commands of F8 and Del, and of F9 in an image panel.
#pragma once
#include <string>

// Erases the selected DOS files of the active directory panel, or the one
// under the cursor.
void DeleteFiles();
// Marks the selected entries of the active image panel deleted, or the one
// under the cursor; their sectors stay until a squeeze.
void DeleteImageFiles();
// Gives the deleted entry under the cursor a new first character.
void UndeleteImageFile();

// The line under "Do you wish to delete": "3 selected files?", or the name
// of the cursor entry.
std::string DeleteQuestionLine(int selectedCount, const std::string& cursorName);
