#include "platform/pngfile.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>

#include "platform/hostfile.h"
#include "platform/sharedlibrary.h"

const char* const PngMissingMessage = "the PNG library (libpng16.so.16, package libpng16-16) cannot be loaded";

namespace {

// libpng (and the zlib it calls) is loaded the first time a picture is
// encoded, not at every start: the batch tool's commands but screen, and
// the program until it sends a picture, then load neither, nor the
// mathematics library libpng calls.
#define PELMORA_PNG_FUNCTIONS(X) \
  X(png_create_info_struct)      \
  X(png_create_write_struct)     \
  X(png_destroy_write_struct)    \
  X(png_get_io_ptr)              \
  X(png_set_IHDR)                \
  X(png_set_PLTE)                \
  X(png_set_longjmp_fn)          \
  X(png_set_packing)             \
  X(png_set_write_fn)            \
  X(png_write_end)               \
  X(png_write_info)              \
  X(png_write_row)

struct PngLibrary {
#define PELMORA_PNG_POINTER(f) decltype(&::f) f = nullptr;
  PELMORA_PNG_FUNCTIONS(PELMORA_PNG_POINTER)
#undef PELMORA_PNG_POINTER
};

bool LoadPng(PngLibrary& library) {
  SharedLibraryTable table({"libpng16.so.16"});
  PngLibrary loaded;
#define PELMORA_PNG_LOAD(f) table.Take(loaded.f, #f);
  PELMORA_PNG_FUNCTIONS(PELMORA_PNG_LOAD)
#undef PELMORA_PNG_LOAD
  if (!table.Complete()) return false;
  library = loaded;
  return true;
}

// The library, loaded once; null when it or one of its functions is missing.
const PngLibrary* Png() {
  static PngLibrary library;
  static const bool loaded = LoadPng(library);
  return loaded ? &library : nullptr;
}

void AppendPng(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(Png()->png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void FlushPng(png_structp) {}

// The directory part of a path ("." for a bare name).
std::string PngDirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool WriteAll(int fd, std::span<const uint8_t> bytes, int failAtWrite) {
  constexpr size_t Block = 65536;
  int writes = 0;
  for (size_t at = 0; at < bytes.size();) {
    const size_t count = std::min(Block, bytes.size() - at);
    if (++writes == failAtWrite) {
      errno = ENOSPC;
      return false;
    }
    const ssize_t n = ::write(fd, bytes.data() + at, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    at += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool PngLibraryLoaded() { return Png() != nullptr; }

bool EncodeIndexedPng(int width, int height, std::span<const uint8_t> pixels,
                      std::span<const uint32_t> palette, std::vector<uint8_t>& out) {
  out.clear();
  if (width <= 0 || height <= 0 || palette.empty() || palette.size() > 256 ||
      pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
    return false;
  const PngLibrary* lib = Png();
  if (!lib) return false;
  png_structp png = lib->png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = lib->png_create_info_struct(png);
  if (!info) {
    lib->png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // libpng reports its failures by a long jump back here.
  if (setjmp(*lib->png_set_longjmp_fn(png, std::longjmp, sizeof(std::jmp_buf)))) {
    lib->png_destroy_write_struct(&png, &info);
    out.clear();
    return false;
  }
  const int depth = palette.size() <= 2 ? 1 : palette.size() <= 4 ? 2 : palette.size() <= 16 ? 4 : 8;
  lib->png_set_write_fn(png, &out, AppendPng, FlushPng);
  lib->png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), depth,
                    PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                    PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> colours(palette.size());
  for (size_t i = 0; i < palette.size(); ++i) {
    colours[i].red = static_cast<png_byte>(palette[i] >> 16);
    colours[i].green = static_cast<png_byte>(palette[i] >> 8);
    colours[i].blue = static_cast<png_byte>(palette[i]);
  }
  lib->png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
  lib->png_write_info(png, info);
  lib->png_set_packing(png);  // one index per byte in, packed to the bit depth
  const uint8_t limit = static_cast<uint8_t>(palette.size() - 1);
  std::vector<png_byte> row(static_cast<size_t>(width));
  for (int y = 0; y < height; ++y) {
    const uint8_t* src = pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
    for (int x = 0; x < width; ++x) row[static_cast<size_t>(x)] = std::min(src[x], limit);
    lib->png_write_row(png, row.data());
  }
  lib->png_write_end(png, nullptr);
  lib->png_destroy_write_struct(&png, &info);
  return true;
}

bool ReplaceFileWhole(const std::string& path, std::span<const uint8_t> bytes, int* error,
                      int failAtWrite) {
  auto fail = [&](int e) {
    if (error) *error = HostErrorFromErrno(e);
    return false;
  };
  const std::string dir = PngDirectoryOf(path);
  // An unnamed file: nothing of it is seen under any name until it is whole.
  int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
  const bool unnamed = fd >= 0;
  std::string temp;
  if (!unnamed) {
    // A file system without unnamed files: a hidden name beside the target.
    temp = dir + "/." + std::to_string(::getpid()) + ".pelmora-part";
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return fail(errno);
  }
  if (!WriteAll(fd, bytes, failAtWrite) || ::fsync(fd) != 0) {
    const int e = errno;
    ::close(fd);
    if (!unnamed) ::unlink(temp.c_str());
    return fail(e);
  }
  if (unnamed) {
    // Give it a name of its own first (a whole file), then move it over.
    temp = dir + "/." + std::to_string(::getpid()) + ".pelmora-new";
    ::unlink(temp.c_str());
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      const int e = errno;
      ::close(fd);
      return fail(e);
    }
  }
  ::close(fd);
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int e = errno;
    ::unlink(temp.c_str());
    return fail(e);
  }
  // The new name itself reaches the disk with its directory.
  const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  if (error) *error = ErrNone;
  return true;
}
