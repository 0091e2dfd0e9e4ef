// The screen subcommand of pelmora-cli: a ZX screen picture, from a file of
// an image or from a plain 6912-byte file, written as PNG pictures.
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "cli/subcommands.h"
#include "cli/tape_commands.h"
#include "formats/catalogue.h"
#include "formats/messages.h"
#include "formats/trd.h"
#include "platform/hostfile.h"
#include "platform/pngfile.h"
#include "viewer/screen_core.h"

namespace {

// Turns a ZX screen into one or two PNG files. The command line fills the static Screen, then
// RunScreen checks the options and the output names, clears a buffer, loads it from an image, a
// tape or a plain file, and has WritePicture encode and save it. The buffer must be cleared before
// loading, since short input fills only its beginning. WritePicture reads the scale and border
// from Screen, so it depends on the parsed options as well as on its arguments.
struct ScreenOptions {
  std::vector<std::string> inputs;
  std::string png;
  bool flash = false;
  bool border = false;
  bool force = false;
  int scale = 1;
};

ScreenOptions Screen;

// Reads up to `count` bytes at the offset; what is not there keeps the fill.
bool ReadInto(HostFile& file, uint32_t offset, size_t count, ScreenBuffer& screen) {
  if (!file.Seek(offset)) return false;
  size_t got = 0;
  // A read may give fewer bytes than asked for, so it is repeated from where the last one ended
  // until the count is reached or nothing more comes.
  while (got < count) {
    const size_t n = file.Read(screen.data() + got, count - got);
    if (n == 0) break;
    got += n;
  }
  // An empty file without an error counts as success, and so does a read that failed after giving
  // some bytes.
  return file.Error() == ErrNone || got > 0;
}

bool LoadFromImage(const std::string& imagePath, const std::string& name, ScreenBuffer& screen) {
  if (IsTapePath(imagePath)) {
    CliTapeFile tape;
    if (!LoadCliTapeFile(imagePath, name, tape)) return false;
    const CatalogueEntry& e = tape.entry;
    // Three limits apply: what the entry calls for, what the tape holds, and on the next line the
    // size of the buffer, past which the copy would write outside it.
    const size_t count = std::min(ScreenBytesToRead(e.type, e.sectorCount, e.length), tape.bytes.size());
    std::copy_n(tape.bytes.begin(), std::min<size_t>(count, ScreenBufferBytes), screen.begin());
    return true;
  }
  HostFile image;
  CoreMessage m;
  if (!OpenTrdImage(imagePath, false, image, &m)) {
    CliFail(Printable(imagePath) + ": " + Printable(MessageText(m)));
    return false;
  }
  Catalogue catalogue;
  if (!ReadCatalogue(image, catalogue)) {
    // Puts the read error and the path into the same message object, so that it is printed the way
    // a failed opening is.
    ReportIoError(&m, image.Error(), imagePath);
    CliFail(Printable(imagePath) + ": " + Printable(MessageText(m)));
    return false;
  }
  const int index = FindCatalogueEntry(catalogue, name);
  if (index < 0) {
    CliFail(Printable(imagePath) + ": no file \"" + Printable(name) +
         "\" (name a file as name.T or as #N, N its catalogue index from 0)");
    return false;
  }
  const CatalogueEntry e = EntryAt(catalogue, index);
  // A track is 16 sectors of 256 bytes, so track 1, sector 3 starts at 4096 + 768 = 4864.
  const uint32_t offset = 4096u * e.firstTrack + 256u * e.firstSector;
  // Sectors run from 0 to 15 and tracks from 0 to 159, which makes 160 * 4096 = 655360 bytes. An
  // entry may hold any numbers, so they are tested before the offset is used.
  if (e.firstSector > 15 || e.firstTrack > 159 || offset + e.length >= 655360u) {
    CliFail(Printable(imagePath) + ": " + Printable(name) + ": Bad file allocation.");
    return false;
  }
  ReadInto(image, offset, ScreenBytesToRead(e.type, e.sectorCount, e.length), screen);
  return true;
}

bool LoadPlainFile(const std::string& path, ScreenBuffer& screen) {
  HostFile file;
  if (!file.Open(path, HostFile::Mode::ReadOnly)) {
    CliFail(Printable(path) + ": cannot open the file (host error " + std::to_string(file.Error()) + ")");
    return false;
  }
  ReadInto(file, 0, ScreenBufferBytes, screen);
  return true;
}

// OUT.png gives OUT-flash.png; a name without ".png" gets "-flash.png".
std::string FlashName(const std::string& png) {
  // The length test keeps size() - 4 from wrapping on short names. "a.png" gives "a-flash.png";
  // the match is case-sensitive, so "a.PNG" gives "a.PNG-flash.png".
  const size_t dot = png.size() >= 4 ? png.size() - 4 : std::string::npos;
  const bool hasPng = dot != std::string::npos && png.substr(dot) == ".png";
  return (hasPng ? png.substr(0, dot) : png) + "-flash.png";
}

bool Exists(const std::string& path) {
  int error = ErrNone;
  // A path that may not be looked at counts as existing, so without --force it is refused and not
  // taken as free.
  return HostFileExists(path, &error) || error == ErrAccessDenied;
}

bool WritePicture(const ScreenBuffer& screen, bool flashPhase, const std::string& path) {
  int width = 0, height = 0;
  const std::vector<uint8_t> pixels =
      ScreenPicturePixels(screen, flashPhase, Screen.scale, Screen.border, width, height);
  const std::array<uint32_t, 16> palette = ZxPaletteRgb();
  std::vector<uint8_t> png;
  if (!EncodeIndexedPng(width, height, pixels, palette, png)) {
    CliFail(Printable(path) + ": the PNG picture could not be made" +
            (PngLibraryLoaded() ? std::string() : std::string(" (") + PngMissingMessage + ")"));
    return false;
  }
  int error = ErrNone;
  // The picture is complete in memory by now, so a failed encoding leaves an existing file as it
  // was.
  if (!ReplaceFileWhole(path, png, &error)) {
    CliFail(Printable(path) + ": cannot write the file (host error " + std::to_string(error) + ")");
    return false;
  }
  return true;
}

void RunScreen() {
  const ScreenOptions& o = Screen;
  if (o.inputs.empty() || o.inputs.size() > 2) {
    CliFail("screen: give IMAGE FILE, or one plain screen file");
    return;
  }
  if (o.scale < 1 || o.scale > 16) {
    CliFail("screen: --scale must be 1 to 16");
    return;
  }
  // The plain picture is at 0; the flash picture is at 1 and is there only with --flash, which is
  // why the last line tests o.flash before using it.
  std::vector<std::string> outputs{o.png};
  if (o.flash) outputs.push_back(FlashName(o.png));
  // Both names are checked before anything is read or written, so an existing flash file stops the
  // run before the first picture is made.
  for (const std::string& out : outputs) {
    if (!o.force && Exists(out)) {
      CliFail(Printable(out) + ": the file exists; give --force to replace it");
      return;
    }
  }
  ScreenBuffer screen;
  ClearScreenBuffer(screen);
  const bool loaded = o.inputs.size() == 2 ? LoadFromImage(o.inputs[0], o.inputs[1], screen)
                                           : LoadPlainFile(o.inputs[0], screen);
  if (!loaded) return;
  if (!WritePicture(screen, false, outputs[0])) return;
  // When this second write fails, the first picture stays on disk and the failure is reported.
  if (o.flash) WritePicture(screen, true, outputs[1]);
}

}  // namespace

void RegisterScreenCommands(CLI::App& app) {
  ScreenOptions& o = Screen;
  if (CLI::App* cmd = Subcommand(app, "screen", "Write a ZX screen picture (the first 6912 bytes of a file) as a PNG")) {
    cmd->add_option("INPUT", o.inputs,
                    "IMAGE FILE (a TRD image and a file of it as name.T or #N), or one plain screen file")
        ->required()
        ->expected(1, 2);
    cmd->add_option("--png", o.png, "the PNG file to write")->required()->type_name("OUT.png");
    cmd->add_flag("--flash", o.flash, "also write the second FLASH phase as OUT-flash.png");
    // The parser takes any whole number here; RunScreen enforces the range.
    cmd->add_option("--scale", o.scale, "make each pixel N x N (1 to 16, default 1)")->type_name("N");
    cmd->add_flag("--border", o.border, "the whole 640 x 480 screen with its black border, the picture doubled");
    cmd->add_flag("--force", o.force, "replace existing PNG files");
    // RunScreen needs no captures, as the options above write straight into the static Screen.
    cmd->callback(RunScreen);
  }
}
