// Windows and dialogs: framed boxes with shadows, message boxes, two-button
// questions, the overwrite and save questions.
#pragma once
#include <string>

enum FrameStyle : int { NoFrame = 0, SingleFrame = 1, DoubleFrame = 2 };

// Afterwards the output window is the box (one row taller) in its colours.
void DrawWindow(int x, int y, int w, int h, int foreground, int background, int frame,
                bool shadow);
// A centred red box with the text and "[ OK ]"; F1 opens the topic's help.
void MessageBox(const std::string& text, const std::string& topic);
// The text of the last message box shown, for a report after the screen
// is given back.
extern std::string LastMessageText;
// MessageBox wrapped in a save and restore of the whole screen, then the
// whole-screen window.
void ShowMessage(const std::string& text, const std::string& topic);
// Two buttons on the caller's box; true when the first was chosen.
bool ButtonDialog(int x, int y, const std::string& label1, const std::string& label2,
                  int focusBackground, int normalBackground, int focusForeground,
                  int normalForeground, const std::string& topic);
// True when the file does not exist or the user chose to overwrite it. The
// path is a DOS-style path as the user sees it.
bool ConfirmOverwrite(const std::string& path);
// For a target that may be added to: 1 (write it) when the file does not
// exist, else the user's choice: 0 Append, 1 Overwrite, 2 Cancel.
int ConfirmAppend(const std::string& path);
// 0 Save, 1 No, 2 Continue.
int ConfirmSave(const std::string& title);

// The standard messages.
void ShowCantOpenFile(const std::string& name);  // "FileNotFound"
void ShowDirectoryNotFound();                    // "DirNotFound"
void ShowRemoveReadOnly();                       // "RemoveRO"
