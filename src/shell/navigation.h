// Cursor movement of the active panel and its moves through directories
// and into and out of images.
#pragma once

constexpr int PageSize = 18;  // a page; 19 rows are visible

void CursorUp();
// False when the cursor was already on the last entry (nothing was drawn).
bool CursorDown();
void PageUp();
void PageDown();
void CursorHome();
void CursorEnd();
void EnterEntry();
void GoParent();
void GoRoot();
void RereadPanel();
