// The ten favourite directories, one per digit key, and their file.
#pragma once
#include <array>
#include <string>

// Slot texts, indexed by the digit 0-9.
extern std::array<std::string, 10> FavouriteSlots;
extern char FavouriteCursor;  // the slot last used, '0'..'9'

std::string FavouritePlaceholder(char digit);
// Fills every slot with its placeholder and puts the cursor on '1'.
void InitFavourites();
// The favourites file "Pelmora.dir" (host path); a non-empty override
// (tests) names another file.
extern std::string FavouritesFileOverride;
std::string FavouritesHostPath();
// Reads the file when it exists (either line end; the first ten lines, each
// cut to 255 characters), else creates it with the ten placeholders. False
// with a reason when the file could not be opened or created; the slots
// then keep what they had. A read or write failing on the open file ends
// the program with "Runtime error N".
bool LoadFavourites(std::string& problem);
// Replaces the whole file (CR LF line ends, slot 0 first) through a work
// file beside it ("Pelmora.dir.new"), so the file is always whole.
bool WriteFavourites(std::string& problem);

// Whether a slot holds a path that begins with a drive letter ("C:\...").
bool FavouriteUsable(const std::string& text);
// Digit key: the active directory panel goes to the slot's directory.
// Anything but '0'..'9' does nothing.
void GoFavourite(char digit);
// Alt+digit: asks, then stores the current directory under the digit.
// Anything but '0'..'9' does nothing.
void StoreFavourite(char digit);
// F2: the window listing all ten slots.
void FavouritesDialog();
