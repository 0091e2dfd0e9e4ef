// Test fixtures: images, archives and HoBeta files built byte by byte from
// the layouts, independently of the code under test, and a scratch
// directory that removes itself.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pelmora-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data()) ? pattern : std::string{};
  }
  ~ScratchDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool FileThere(const std::string& path) { return std::filesystem::exists(path); }

// Recognisable sector contents: every byte depends on the seed and position.
inline Bytes Pattern(size_t count, uint8_t seed) {
  Bytes b(count);
  for (size_t i = 0; i < count; ++i) b[i] = static_cast<uint8_t>(seed * 31 + i * 7 + (i >> 8));
  return b;
}

struct FileSpec {
  std::string name;  // padded with spaces to 8
  char type = 'C';
  uint16_t start = 0;
  uint16_t length = 0;
  uint8_t sectors = 1;
};

// The 14 header bytes of a file: name, type, start, length, sector count.
inline Bytes HeaderBytes(const FileSpec& f) {
  Bytes h(14, ' ');
  for (size_t i = 0; i < 8 && i < f.name.size(); ++i) h[i] = static_cast<uint8_t>(f.name[i]);
  h[8] = static_cast<uint8_t>(f.type);
  h[9] = f.start & 0xFF;
  h[10] = f.start >> 8;
  h[11] = f.length & 0xFF;
  h[12] = f.length >> 8;
  h[13] = f.sectors;
  return h;
}

// A TRD image as bytes, laid out by hand.
struct ImageBuilder {
  Bytes bytes = Bytes(655360, 0);

  ImageBuilder() {
    Info(0xE1) = 0;     // first free sector
    Info(0xE2) = 1;     // first free track
    Info(0xE3) = 0x16;  // disk type
    SetFreeSectors(2544);
    Info(0xE7) = 0x10;  // TR-DOS id
    for (int i = 0xEA; i <= 0xF2; ++i) Info(i) = ' ';
    for (int i = 0; i < 8; ++i) Info(0xF5 + i) = ' ';
  }
  uint8_t& Info(int offset) { return bytes[2048 + offset]; }
  void SetFreeSectors(int n) {
    Info(0xE5) = n & 0xFF;
    Info(0xE6) = (n >> 8) & 0xFF;
  }
  void SetTitle(const std::string& title) {
    for (int i = 0; i < 8; ++i) Info(0xF5 + i) = i < static_cast<int>(title.size()) ? title[i] : ' ';
  }
  // Writes catalogue entry `index` as given, without touching anything else.
  void PutEntry(int index, const FileSpec& f, int track, int sector) {
    Bytes h = HeaderBytes(f);
    for (int i = 0; i < 14; ++i) bytes[16 * index + i] = h[i];
    bytes[16 * index + 14] = static_cast<uint8_t>(sector);
    bytes[16 * index + 15] = static_cast<uint8_t>(track);
  }
  void FillSectors(int logical, int count, const Bytes& data) {
    for (int i = 0; i < 256 * count; ++i) bytes[256 * logical + i] = data[i];
  }
  // Appends a file the way TR-DOS lays files out: at the first free
  // sector, the entry after the last, the disk-info fields following.
  int next = 16;
  int entries = 0;
  Bytes AddFile(const FileSpec& f, uint8_t seed) {
    Bytes data = Pattern(256 * f.sectors, seed);
    PutEntry(entries, f, next / 16, next % 16);
    FillSectors(next, f.sectors, data);
    next += f.sectors;
    ++entries;
    Info(0xE1) = next % 16;
    Info(0xE2) = static_cast<uint8_t>(next / 16);
    Info(0xE4) = static_cast<uint8_t>(entries);
    SetFreeSectors(2560 - next);
    return data;
  }
  void Save(const std::string& path) const { WriteBytes(path, bytes); }
};

// An SCL archive of the files with the given data, checksum computed here.
inline Bytes SclBytes(const std::vector<FileSpec>& files, const std::vector<Bytes>& data) {
  Bytes b = {'S', 'I', 'N', 'C', 'L', 'A', 'I', 'R', static_cast<uint8_t>(files.size())};
  for (const FileSpec& f : files) {
    Bytes h = HeaderBytes(f);
    b.insert(b.end(), h.begin(), h.end());
  }
  for (const Bytes& d : data) b.insert(b.end(), d.begin(), d.end());
  uint32_t sum = 0;
  for (uint8_t c : b) sum += c;
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(sum >> (8 * i)));
  return b;
}

// A HoBeta file: header bytes 0..12 of the file, byte 13 (0 as written),
// the sector count, the checksum (257 S + 105, S the sum of bytes 0..14),
// then the data.
inline Bytes HoBetaBytes(const FileSpec& f, const Bytes& data, uint8_t byte13 = 0) {
  Bytes h = HeaderBytes(f);
  Bytes b(h.begin(), h.begin() + 13);
  b.push_back(byte13);
  b.push_back(f.sectors);
  unsigned s = 0;
  for (uint8_t c : b) s += c;
  const unsigned checksum = (257 * s + 105) & 0xFFFF;
  b.push_back(checksum & 0xFF);
  b.push_back(checksum >> 8);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}
