// A generated collection for the index and Find file tests: TRD images in
// nested directories with known names, types and data, deleted entries,
// one file held by several images, a byte sequence that crosses a sector
// boundary, an SCL archive, a HoBeta file and a damaged image.
#pragma once
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "formats/image_fixture.h"

struct KnownFile {
  std::string container;  // host path
  std::string name;       // without trailing spaces
  char type;
  uint16_t start, length;
  uint8_t sectors;
  bool deleted;
  Bytes data;             // the file's data: start bytes for B, else length
};

// The bytes that cross from the first sector of one file into its second.
inline const std::string CrossingText = "CROSSING";

class GeneratedCollection {
 public:
  explicit GeneratedCollection(int images) {
    const char* names[] = {"elite", "Elite2", "boot", "zeta", "manic", "ELF", "dizzy", "e lite"};
    const char types[] = {'C', 'B', 'D', '#', 'C'};
    for (int i = 0; i < images; ++i) {
      const std::string sub = "d" + std::to_string(i % 3) + (i % 2 ? "/deep" : "");
      std::filesystem::create_directories(dir.File(sub));
      const std::string path = dir.File(sub + "/img" + std::to_string(i) + ".trd");
      ImageBuilder b;
      const int count = 1 + i % 4;
      for (int j = 0; j < count; ++j) {
        const char type = types[(i + j) % 5];
        std::string name = names[(i * 3 + j) % 8];
        const bool deleted = i % 4 == 3 && j == 0;
        if (deleted) name[0] = '\x01';
        const uint8_t sectors = static_cast<uint8_t>(1 + (i + j) % 3);
        const uint16_t length = static_cast<uint16_t>(sectors * 256 - 10 * j - 1);
        const uint16_t start = type == 'B' ? static_cast<uint16_t>(length - 20) : static_cast<uint16_t>(0x8000 + i);
        Add(b, path, {name, type, start, length, sectors}, static_cast<uint8_t>(i * 7 + j), deleted);
      }
      // The same data in several images.
      if (i % 5 == 0) Add(b, path, {"common", 'C', 40000, 300, 2}, 99, false);
      // A sequence across the sector boundary of one file.
      if (i == 1) {
        const int first = b.next;
        Add(b, path, {"cross", 'C', 30000, 512, 2}, 5, false);
        for (size_t k = 0; k < CrossingText.size(); ++k) {
          b.bytes[256 * first + 252 + k] = static_cast<uint8_t>(CrossingText[k]);
          files.back().data[252 + k] = static_cast<uint8_t>(CrossingText[k]);
        }
      }
      b.Save(path);
      trd.push_back(path);
    }
    // An archive and a HoBeta file.
    const FileSpec s1{"sclelite", 'C', 24576, 700, 3}, s2{"sclboot", 'B', 200, 200, 1};
    const Bytes d1 = Pattern(768, 41), d2 = Pattern(256, 42);
    scl = dir.File("d0/games.scl");
    WriteBytes(scl, SclBytes({s1, s2}, {d1, d2}));
    files.push_back({scl, "sclelite", 'C', 24576, 700, 3, false, Bytes(d1.begin(), d1.begin() + 700)});
    files.push_back({scl, "sclboot", 'B', 200, 200, 1, false, Bytes(d2.begin(), d2.begin() + 200)});
    const FileSpec h{"hobelite", 'C', 32768, 300, 2};
    const Bytes hd = Pattern(512, 43);
    hobeta = dir.File("d1/hob.$c");
    WriteBytes(hobeta, HoBetaBytes(h, hd));
    files.push_back({hobeta, "hobelite", 'C', 32768, 300, 2, false, Bytes(hd.begin(), hd.begin() + 300)});
    damaged = dir.File("d2/damaged.trd");
    WriteBytes(damaged, Bytes(1000, 0));
  }

  ScratchDir dir;
  std::vector<std::string> trd;
  std::string scl, hobeta, damaged;
  std::vector<KnownFile> files;

 private:
  void Add(ImageBuilder& b, const std::string& path, const FileSpec& f, uint8_t seed, bool deleted) {
    const Bytes data = b.AddFile(f, seed);
    const size_t size = f.type == 'B' ? f.start : f.type == '#' ? f.sectors * 256u : f.length;
    std::string name = f.name;
    files.push_back({path, name, f.type, f.type == '#' ? static_cast<uint16_t>(f.start & 0xFF) : f.start,
                     f.type == '#' ? static_cast<uint16_t>(f.sectors * 256) : f.length, f.sectors, deleted,
                     Bytes(data.begin(), data.begin() + static_cast<long>(std::min(size, data.size())))});
  }
};

// Runs a shell command; its standard output, and the exit code.
inline int RunShell(const std::string& command, std::string& output) {
  output.clear();
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The schema of an index of version 2 as its users were told it, for the
// sqlite3 tool; version 1 is the same without rname and its index.
inline std::string FormerIndexSchema(int version) {
  std::string reversed;
  for (int k = 16; k >= 1; --k) reversed += "substr(name, " + std::to_string(k) + ", 1)" + (k > 1 ? " || " : "");
  return std::string(
             "CREATE TABLE images(id INTEGER PRIMARY KEY, path TEXT NOT NULL UNIQUE, kind TEXT NOT NULL, size INTEGER "
             "NOT NULL, mtime_ns INTEGER NOT NULL, error TEXT);\n"
             "CREATE TABLE files(id INTEGER PRIMARY KEY, image_id INTEGER NOT NULL REFERENCES images(id) ON DELETE "
             "CASCADE, member TEXT, position INTEGER NOT NULL, name TEXT NOT NULL COLLATE NOCASE, type TEXT NOT NULL, "
             "start INTEGER NOT NULL, length INTEGER NOT NULL, autostart INTEGER, sectors INTEGER NOT NULL, deleted "
             "INTEGER NOT NULL, sha1 TEXT") +
         (version >= 2 ? ", rname TEXT COLLATE NOCASE GENERATED ALWAYS AS (" + reversed + ") VIRTUAL" : "") +
         ");\n"
         "CREATE INDEX files_name ON files(name);\n" +
         (version >= 2 ? "CREATE INDEX files_rname ON files(rname, type);\n" : "") +
         "CREATE INDEX files_sha1 ON files(sha1);\n"
         "CREATE INDEX files_image ON files(image_id);\n"
         "PRAGMA application_id = 1347177801;\n"
         "PRAGMA user_version = " + std::to_string(version) + ";\n";
}

// sha1sum's digest of the bytes.
inline std::string Sha1sumOf(const Bytes& data) {
  ScratchDir d;
  WriteBytes(d.File("data"), data);
  std::string out;
  RunShell("sha1sum '" + d.File("data") + "'", out);
  return out.substr(0, 40);
}
