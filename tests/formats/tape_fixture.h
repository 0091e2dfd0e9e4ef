// Tapes built byte by byte for the tests and the fuzz seeds: TAP blocks
// (length word, flag, payload, XOR checksum) and TZX blocks around them,
// written from the formats' layouts, not by the code under test.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tapefix {

using Bytes = std::vector<uint8_t>;

// A buffer that starts with one byte (reserved ahead, which also keeps
// GCC's array-bounds check quiet about the inserts after it).
inline Bytes Lead(uint8_t first) {
  Bytes b;
  b.reserve(64);
  b.push_back(first);
  return b;
}

inline void PutWord(Bytes& b, unsigned w) {
  b.push_back(static_cast<uint8_t>(w & 0xFF));
  b.push_back(static_cast<uint8_t>((w >> 8) & 0xFF));
}

// Flag, payload and checksum: a block as a TAP holds it after its length.
inline Bytes Raw(uint8_t flag, const Bytes& payload, bool badChecksum = false) {
  Bytes b = Lead(flag);
  uint8_t x = flag;
  for (uint8_t c : payload) {
    b.push_back(c);
    x ^= c;
  }
  b.push_back(static_cast<uint8_t>(badChecksum ? x ^ 0x5A : x));
  return b;
}

inline Bytes Tap(const Bytes& raw) {
  Bytes b;
  PutWord(b, static_cast<unsigned>(raw.size()));
  b.insert(b.end(), raw.begin(), raw.end());
  return b;
}

// A standard 17-byte header payload; the name padded with spaces to 10.
inline Bytes Header(uint8_t type, std::string name, unsigned length, unsigned p1, unsigned p2) {
  name.resize(10, ' ');
  Bytes b = Lead(type);
  b.insert(b.end(), name.begin(), name.end());
  PutWord(b, length);
  PutWord(b, p1);
  PutWord(b, p2);
  return b;
}

inline Bytes TapePattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + 7 * i + (i >> 8));
  return b;
}

inline void Append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

// A TAP file of a header and its data block.
inline Bytes TapFile(const Bytes& header, const Bytes& data) {
  Bytes b = Tap(Raw(0x00, header));
  Append(b, Tap(Raw(0xFF, data)));
  return b;
}

inline Bytes TzxStart() {
  const std::string sig = "ZXTape!\x1A";
  Bytes b(sig.begin(), sig.end());
  b.push_back(1);
  b.push_back(20);
  return b;
}

// ID 0x10: pause 1000 ms, length, the raw block.
inline Bytes TzxStandard(const Bytes& raw) {
  Bytes b = Lead(0x10);
  PutWord(b, 1000);
  PutWord(b, static_cast<unsigned>(raw.size()));
  Append(b, raw);
  return b;
}

// ID 0x11: pilot, syncs, bits, pilot count, used bits, pause, 3-byte length.
inline Bytes TzxTurbo(const Bytes& raw) {
  Bytes b = Lead(0x11);
  for (unsigned w : {2168u, 667u, 735u, 855u, 1710u, 3223u}) PutWord(b, w);
  b.push_back(8);
  PutWord(b, 1000);
  const size_t n = raw.size();
  b.push_back(static_cast<uint8_t>(n & 0xFF));
  b.push_back(static_cast<uint8_t>((n >> 8) & 0xFF));
  b.push_back(static_cast<uint8_t>(n >> 16));
  Append(b, raw);
  return b;
}

// ID 0x14: bit pulses, used bits, pause, 3-byte length.
inline Bytes TzxPure(const Bytes& raw) {
  Bytes b = Lead(0x14);
  PutWord(b, 855);
  PutWord(b, 1710);
  b.push_back(8);
  PutWord(b, 1000);
  const size_t n = raw.size();
  b.push_back(static_cast<uint8_t>(n & 0xFF));
  b.push_back(static_cast<uint8_t>((n >> 8) & 0xFF));
  b.push_back(static_cast<uint8_t>(n >> 16));
  Append(b, raw);
  return b;
}

inline Bytes TzxPause(unsigned ms) {
  Bytes b = Lead(0x20);
  PutWord(b, ms);
  return b;
}

inline Bytes TzxText(const std::string& text) {
  Bytes b = Lead(0x30);
  b.push_back(static_cast<uint8_t>(text.size()));
  b.insert(b.end(), text.begin(), text.end());
  return b;
}

inline Bytes TzxGroupStart(const std::string& name) {
  Bytes b = Lead(0x21);
  b.push_back(static_cast<uint8_t>(name.size()));
  b.insert(b.end(), name.begin(), name.end());
  return b;
}

inline Bytes TzxGroupEnd() { return Lead(0x22); }

// ID 0x32 with the title (string ID 0) and a publisher (ID 1).
inline Bytes TzxArchiveInfo(const std::string& title, const std::string& publisher) {
  Bytes strings = Lead(2);
  strings.push_back(0x00);
  strings.push_back(static_cast<uint8_t>(title.size()));
  strings.insert(strings.end(), title.begin(), title.end());
  strings.push_back(0x01);
  strings.push_back(static_cast<uint8_t>(publisher.size()));
  strings.insert(strings.end(), publisher.begin(), publisher.end());
  Bytes b = Lead(0x32);
  PutWord(b, static_cast<unsigned>(strings.size()));
  Append(b, strings);
  return b;
}

}  // namespace tapefix
