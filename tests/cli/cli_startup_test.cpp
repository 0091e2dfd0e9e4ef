// The batch tool loads only the shared libraries its commands use: a short
// command's run time is mostly the process starting, and the window and
// terminal-graphics libraries (SDL2 and the dozens it pulls in, libsixel,
// libchafa) would triple it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string NeededLibraries(const std::string& program) {
  std::string out;
  FILE* pipe = popen(("readelf -d '" + program + "' 2>/dev/null").c_str(), "r");
  if (!pipe) return out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) {
    const std::string line = buffer;
    if (line.find("(NEEDED)") != std::string::npos) out += line;
  }
  pclose(pipe);
  return out;
}

TEST(BatchToolStartup, LinksNoWindowOrTerminalGraphicsLibrary) {
  const std::string needed = NeededLibraries(std::string(PELMORA_BUILD_DIR) + "/pelmora-cli");
  ASSERT_NE(needed.find("libc.so"), std::string::npos) << "readelf gave no list: " << needed;
  for (const char* library : {"libSDL2", "libsixel", "libchafa"})
    EXPECT_EQ(needed.find(library), std::string::npos) << library << " in\n" << needed;
  // libarchive, with ICU and the dozen libraries it needs, is loaded the
  // first time an archive is read (the archive tests read through it);
  // SQLite when an index is opened, libpng (with zlib) when a picture is
  // made, so that no other command loads them, nor the mathematics library
  // both call.
  for (const char* library : {"libarchive", "libicu", "libxml2", "libsqlite3", "libpng", "libz."})
    EXPECT_EQ(needed.find(library), std::string::npos) << library << " in\n" << needed;
  // A build whose C++ runtime is a shared library (the sanitizer build's)
  // needs the mathematics library through it.
  if (needed.find("libstdc++") == std::string::npos) {
    EXPECT_EQ(needed.find("libm."), std::string::npos) << needed;
  }
}

// The program loads SDL only when a picture is to be shown in a window, so
// that a system without it runs the program (the package recommends SDL).
TEST(ProgramStartup, NeedsNoWindowLibrary) {
  const std::string needed = NeededLibraries(std::string(PELMORA_BUILD_DIR) + "/pelmora");
  ASSERT_NE(needed.find("libc.so"), std::string::npos) << "readelf gave no list: " << needed;
  EXPECT_EQ(needed.find("libSDL2"), std::string::npos) << needed;
}

}  // namespace
