// Drawing of a panel: its frame and column headers, and everything that
// changes (title, rows, InfoLine).
#pragma once
#include <cstdint>
#include <string>

#include "panels/panel.h"

// Leaves the output window set to the panel's box.
void DrawPanelFrame(Panel& panel);
// Expects the whole-screen window; in directory mode records CurrentEntryName.
void DrawPanel(Panel& panel);
std::string FormatByteCount(int64_t total);
// The bottom frame notes: " 47.684M bytes free " for a directory; for an
// image its title, free sectors, files and deleted files, shortened to fit.
std::string DirectoryFooter(uint64_t freeBytes);
std::string ImageFooter(std::string_view title, int freeSectors, int files, int deleted);
