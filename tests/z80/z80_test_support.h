// Shared by the Z80 differential tests: the documented instruction set as
// byte sequences, a scratch directory and running the reference tools.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using Z80Bytes = std::vector<uint8_t>;

// Length of an unprefixed instruction by its opcode.
inline int UnprefixedLength(uint8_t op) {
  switch (op) {
    case 0x06: case 0x0E: case 0x16: case 0x1E: case 0x26: case 0x2E: case 0x36: case 0x3E:
    case 0xC6: case 0xCE: case 0xD6: case 0xDE: case 0xE6: case 0xEE: case 0xF6: case 0xFE:
    case 0xD3: case 0xDB: case 0x10: case 0x18: case 0x20: case 0x28: case 0x30: case 0x38:
      return 2;
    case 0x01: case 0x11: case 0x21: case 0x31: case 0x22: case 0x2A: case 0x32: case 0x3A:
    case 0xC3: case 0xCD:
      return 3;
    default:
      // JP cc,nn (C2, CA, ... FA) and CALL cc,nn (C4, CC, ... FC)
      if ((op & 0xC7) == 0xC2 || (op & 0xC7) == 0xC4) return 3;
      return 1;
  }
}

inline bool IsRelativeJump(uint8_t op) {
  return op == 0x10 || op == 0x18 || op == 0x20 || op == 0x28 || op == 0x30 || op == 0x38;
}

// Every documented Z80 instruction: all unprefixed opcodes, CB (without the
// undocumented SLL), the documented ED forms and the documented DD/FD and
// DDCB/FDCB forms, with positive and negative displacements and a few
// operand values each.
inline std::vector<Z80Bytes> DocumentedZ80Instructions() {
  std::vector<Z80Bytes> all;
  const uint8_t displacements[] = {0x00, 0x05, 0x7F, 0x80, 0xFB};
  for (int op = 0; op < 256; ++op) {
    const uint8_t o = static_cast<uint8_t>(op);
    if (o == 0xCB || o == 0xED || o == 0xDD || o == 0xFD) continue;
    switch (UnprefixedLength(o)) {
      case 1: all.push_back({o}); break;
      case 2:
        if (IsRelativeJump(o)) {
          for (uint8_t d : displacements) all.push_back({o, d});
        } else {
          for (uint8_t n : {uint8_t{0x00}, uint8_t{0x5A}, uint8_t{0xFF}}) all.push_back({o, n});
        }
        break;
      case 3:
        all.push_back({o, 0x34, 0x12});
        all.push_back({o, 0x00, 0xFF});
        break;
    }
  }
  for (int c = 0; c < 256; ++c) {
    if (c >= 0x30 && c <= 0x37) continue;  // SLL
    all.push_back({0xCB, static_cast<uint8_t>(c)});
  }
  for (int e = 0x40; e < 0x80; ++e) {
    const uint8_t x = static_cast<uint8_t>(e);
    switch (e & 7) {
      case 0: if (e != 0x70) all.push_back({0xED, x}); break;  // IN r,(C)
      case 1: if (e != 0x71) all.push_back({0xED, x}); break;  // OUT (C),r
      case 2: all.push_back({0xED, x}); break;                 // SBC/ADC HL,ss
      case 3:
        if (e != 0x63 && e != 0x6B) all.push_back({0xED, x, 0x34, 0x12});  // LD (nn),ss / ss,(nn)
        break;
      default: break;
    }
  }
  for (uint8_t e : {0x44, 0x45, 0x4D, 0x46, 0x56, 0x5E, 0x47, 0x4F, 0x57, 0x5F, 0x67, 0x6F}) all.push_back({0xED, e});
  for (int e = 0xA0; e < 0xC0; ++e) {
    if ((e & 4) == 0) all.push_back({0xED, static_cast<uint8_t>(e)});
  }
  for (uint8_t prefix : {uint8_t{0xDD}, uint8_t{0xFD}}) {
    for (uint8_t d : displacements) {
      all.push_back({prefix, 0x36, d, 0x5A});
      all.push_back({prefix, 0x34, d});
      all.push_back({prefix, 0x35, d});
      for (int r = 0; r < 8; ++r) {
        if (r != 6) all.push_back({prefix, static_cast<uint8_t>(0x70 + r), d});       // LD (IX+d),r
        if (r != 6) all.push_back({prefix, static_cast<uint8_t>(0x46 + 8 * r), d});   // LD r,(IX+d)
        all.push_back({prefix, static_cast<uint8_t>(0x86 + 8 * r), d});               // arithmetic
      }
      for (int f = 0x06; f < 0x100; f += 8) {
        if (f != 0x36) all.push_back({prefix, 0xCB, d, static_cast<uint8_t>(f)});  // not SLL
      }
    }
    for (uint8_t o : {0x23, 0x2B, 0x09, 0x19, 0x29, 0x39, 0xE1, 0xE5, 0xE3, 0xE9, 0xF9}) all.push_back({prefix, o});
    for (uint8_t o : {0x21, 0x22, 0x2A}) all.push_back({prefix, o, 0x34, 0x12});
  }
  return all;
}

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
struct ScratchDirectory {
  std::string path;
  ScratchDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pelmora-z80-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~ScratchDirectory() {
    if (!path.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  }
  std::string File(const std::string& name) const { return path + "/" + name; }
};

// The full path of a program found on PATH, or "" when there is none.
inline std::string FindTool(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

inline bool WriteBinary(const std::string& path, const Z80Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

inline bool ReadBinary(const std::string& path, Z80Bytes& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Single-quotes an argument for the shell.
inline std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}
