// Writes a small seed corpus for every fuzz target into DIR/<target>/:
// images, archives, HoBeta files, help files, key sequences, code and
// texts built here from the formats' layouts, none taken from elsewhere.
// Usage: pelmora_fuzz_seeds DIR
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/image_fixture.h"
#include "formats/tape_fixture.h"
#include "help/helpfile.h"
#include "help_fixture.h"

namespace {

// Set once by main before the first seed is written. Seed builds its paths from it, so a call made
// earlier would write under "/" instead of DIR.
std::string Root;

// Makes the target's directory on demand, so a new target needs no other setup here. The name
// becomes the file name, so two seeds of one target must not share a name. The create_directories
// overload without an error code throws on failure; nothing here catches it, so the program ends.
void Seed(const std::string& target, const std::string& name, const Bytes& bytes) {
  const std::string dir = Root + "/" + target;
  std::filesystem::create_directories(dir);
  WriteBytes(dir + "/" + name, bytes);
}

// Copies by the string's length, so zero bytes inside it survive, but only if the std::string was
// built with them: converting a plain literal stops at its first zero.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Track 0 and the first `sectors` data sectors of an image: what the image
// targets take as input.
Bytes ImageHead(const ImageBuilder& b, int sectors = 48) {
  // With the default of 48 sectors this is 4096 + 256 * 48 = 16384 bytes. ImageFromInput fills the
  // sectors beyond with its own pattern, so a small seed still gives a full-sized image.
  return Bytes(b.bytes.begin(), b.bytes.begin() + 4096 + 256 * sectors);
}

// Most variants are copies of "three" with a byte or two changed, so each leads to one particular
// check in the targets while the rest of the image stays sound.
std::vector<std::pair<std::string, ImageBuilder>> Images() {
  std::vector<std::pair<std::string, ImageBuilder>> images;
  images.push_back({"blank", ImageBuilder()});
  // The files take 1, 4 and 3 sectors in turn from track 1 on: "boot" sector 0, "code" 1 to 4,
  // "data" 5 to 7. The variants below rely on these positions.
  ImageBuilder three;
  three.AddFile({"boot", 'B', 100, 100, 1}, 1);
  three.AddFile({"code", 'C', 32768, 1000, 4}, 2);
  three.AddFile({"data", 'D', 0, 600, 3}, 3);
  images.push_back({"three", three});
  ImageBuilder deleted = three;
  // Catalogue entries are 16 bytes long, so byte 16 is the first character of entry 1's name,
  // where TR-DOS puts 1 for a deleted file. The count of deleted files in the information sector
  // is raised with it, so that the two still agree.
  deleted.bytes[16] = 1;
  deleted.Info(0xF4) = 1;
  images.push_back({"deleted", deleted});
  ImageBuilder overlap = three;
  overlap.bytes[16 + 14] = 0;  // entry 1 starts where entry 0 does
  images.push_back({"overlap", overlap});
  ImageBuilder freeInside = three;
  freeInside.Info(0xE1) = 2;  // the free space begins inside "code"
  images.push_back({"free-inside", freeInside});
  // Entry 0 lies behind entry 1 on the disk, with a hole between them: "early" takes track 1
  // sector 0 and "late" starts at track 2 sector 3, which leaves 15 + 3 = 18 sectors unused.
  ImageBuilder gap;
  gap.PutEntry(0, {"late", 'C', 0, 256, 2}, 2, 3);
  gap.PutEntry(1, {"early", 'C', 0, 256, 1}, 1, 0);
  // These fields are set by hand to match the two entries. "late" takes sectors 3 and 4 of track
  // 2, so the free space starts at track 2, sector 5.
  gap.Info(0xE4) = 2;
  gap.Info(0xE2) = 2;
  gap.Info(0xE1) = 5;
  images.push_back({"out-of-order", gap});
  ImageBuilder full;
  // 128 entries of 16 bytes fill the catalogue's 2048 bytes, leaving no empty entry to mark its
  // end. ImageHead keeps just the first 48 of the 128 data sectors.
  for (int i = 0; i < 128; ++i) full.AddFile({"f" + std::to_string(i), 'C', 0, 0, 1}, static_cast<uint8_t>(i));
  images.push_back({"full-catalogue", full});
  ImageBuilder bad;
  // Track 159 is the last of 160 and has 16 sectors, so a run of 200 from its start cannot fit.
  bad.PutEntry(0, {"bad", 'C', 0, 0, 200}, 159, 0);  // runs past the disk
  bad.Info(0xE4) = 1;
  images.push_back({"off-the-disk", bad});
  return images;
}

void ImageSeeds() {
  for (const auto& [name, image] : Images())
    for (const char* target : {"catalogue", "add", "extract", "squeeze", "clean"})
      Seed(target, name, ImageHead(image));
  // Shortened images: the used tracks only, or cut inside a file.
  ImageBuilder used;
  // The two files take 1 + 20 = 21 sectors: all 16 of track 1 and 5 of track 2. Three tracks,
  // counting track 0, therefore hold everything.
  used.AddFile({"boot", 'B', 100, 100, 1}, 1);
  used.AddFile({"code", 'C', 32768, 1000, 20}, 2);
  Seed("pad", "two-tracks", Bytes(used.bytes.begin(), used.bytes.begin() + 3 * 4096));
  // Five data sectors are "boot" and the first 4 of the 20 sectors of "code".
  Seed("pad", "cut-inside", Bytes(used.bytes.begin(), used.bytes.begin() + 4096 + 256 * 5));
  const ImageBuilder blank;
  Seed("pad", "track-zero", Bytes(blank.bytes.begin(), blank.bytes.begin() + 4096));
  // The 7 extra bytes make the size no whole number of sectors.
  Seed("pad", "odd-size", Bytes(used.bytes.begin(), used.bytes.begin() + 3 * 4096 + 7));
}

void ArchiveSeeds() {
  Seed("scl", "empty", SclBytes({}, {}));
  Seed("scl", "two", SclBytes({{"one", 'C', 0, 700, 3}, {"two", 'B', 10, 10, 1}}, {Pattern(768, 1), Pattern(256, 2)}));
  Seed("scl", "zero-sectors", SclBytes({{"z", 'C', 0, 0, 0}}, {Bytes{}}));
  Seed("scl", "marked-name", SclBytes({{"\x01" "gone", 'C', 0, 256, 1}}, {Pattern(256, 4)}));
  Bytes badSum = SclBytes({{"x", 'C', 0, 256, 1}}, {Pattern(256, 5)});
  // An SCL archive ends with its checksum, so flipping one bit of the last byte makes the sum
  // wrong and leaves the headers and data intact.
  badSum.back() ^= 1;
  Seed("scl", "bad-checksum", badSum);

  Seed("hobeta", "one", HoBetaBytes({"prog", 'B', 20, 20, 1}, Pattern(256, 6)));
  Seed("hobeta", "three", HoBetaBytes({"code", 'C', 32768, 700, 3}, Pattern(768, 7)));
  Bytes longer = HoBetaBytes({"tail", 'C', 0, 256, 1}, Pattern(256, 8));
  longer.insert(longer.end(), 40, 0xEE);  // bytes after the data are ignored
  Seed("hobeta", "trailing", longer);
  // The leading zero byte is built with the counting constructor, because a literal beginning with
  // "\0" would convert to an empty string.
  Seed("hobeta", "marked-name", HoBetaBytes({std::string(1, '\0') + "end", 'C', 0, 256, 1}, Pattern(256, 9)));
  // The hobeta target requires at least one sector of every file that MeasureSource accepts, so
  // this seed tries the boundary of that rule.
  Seed("hobeta", "zero-sectors", HoBetaBytes({"none", 'C', 0, 0, 0}, {}));
}

void HelpSeeds() {
  // The section names correspond to the topics the helpfile target asks for: MAIN, Copy and
  // FATError. A section under another name would not be loaded there.
  Seed("helpfile", "two-sections",
       HelpFileOf({MakeSection("MAIN", 40, 10, 3, {"Title", "one", "two"}, 1, HelpAlignCentre),
                   MakeSection("COPY", 30, 8, 4, {"alpha", "beta"})}));
  Seed("helpfile", "codes",
       HelpFileOf({MakeSection("FATERROR", 70, 20, 4,
                               {"\x10\x0E" "yellow" "\x10\x0F", "\x1F\x05-", std::string("\0\x07", 2)}, 1)}));
  Seed("helpfile", "header-only", Bytes(HelpHeader.begin(), HelpHeader.end()));
}

void KeySeeds() {
  // The first byte is the time passed: below 50 ms, or past it (bit 7).
  Seed("keydecode", "arrows", Text(std::string("\x10") + "\x1b[A\x1b[B\x1bOC\x1b[1;5D"));
  // 0x90 has bit 7 set, so the target passes EscapeTimeoutMs + 16 as the elapsed time. From then
  // on the decoder may no longer ask for more bytes.
  Seed("keydecode", "function-keys", Text(std::string("\x90") + "\x1bOP\x1b[15~\x1b[24;3~\x1b[1;2Q"));
  Seed("keydecode", "alt-and-esc", Text(std::string("\x85") + "\x1bx\x1b\x1b\x1b"));
  Seed("keydecode", "csi-u", Text(std::string("\x01") + "\x1b[97;5u\x1b[27;5;9~\x1b[13;3u"));
  // Characters of 1, 2, 3, 1 and 4 bytes in UTF-8, so every sequence length occurs.
  Seed("keydecode", "utf8", Text(std::string("\x02") + "a\xc3\xa9\xe2\x94\x80z\xf0\x9f\x98\x80"));
  // A sequence broken off after 3 ms, while the decoder may still answer that it needs more.
  Seed("keydecode", "cut", Text(std::string("\x03") + "\x1b[1;"));
}

void Z80Seeds() {
  // The first byte picks decimal or hex numbers.
  Seed("disasm", "mixed", {0, 0x3E, 0x05, 0xCD, 0x00, 0x80, 0xC9, 0xCF, 0x10, 0x18, 0xFE, 0xED, 0xB0});
  Seed("disasm", "prefixes", {1, 0xDD, 0x21, 0x00, 0x40, 0xFD, 0xCB, 0x05, 0x46, 0xDD, 0xDD, 0xED, 0x63, 0x00});
  // The closing DD CB lacks its displacement and operation byte, so decoding it reaches into the
  // four zero bytes the disasm target puts after the data.
  Seed("disasm", "cb-ed", {0, 0xCB, 0x31, 0xED, 0x70, 0xED, 0xFF, 0xDD, 0xCB});
  // Two bytes of address, then the line.
  for (const auto& [name, line] : std::vector<std::pair<std::string, std::string>>{
           {"ld", "LD A,(IX+5)"}, {"jr", "JR $+10"}, {"djnz", "djnz 32770"}, {"call", "CALL NZ,#1234"},
           {"out", "OUT (C),A"}, {"bad", "LD (HL),(HL)"}, {"quote", "LD A,\"x\""}, {"sll", "SLL (IY-2)"}}) {
    // The address is high byte first, as the asm target reads it: 0x8000, or 32768. The line "djnz
    // 32770" thus jumps to the instruction right after itself, a displacement of 0.
    Bytes b = {0x80, 0x00};
    b.insert(b.end(), line.begin(), line.end());
    Seed("asm", name, b);
  }
}

void ViewerSeeds() {
  // The first byte: stop at the variables (bit 0).
  Bytes program = {1};
  // The line number is stored high byte first, the length low byte first; the length 7 counts the
  // bytes from 0xF5 to the end.
  const Bytes line10 = {0x00, 0x0A, 0x07, 0x00, 0xF5, '"', 'h', 'i', '"', 0x0D, 0x00};  // 10 PRINT "hi"
  program.insert(program.end(), line10.begin(), line10.end());
  // A number in a program is its digits, then 0x0E and a five-byte value. For a small integer that
  // is 0, the sign, the low byte (10), the high byte and 0.
  const Bytes line20 = {0x00, 0x14, 0x0B, 0x00, 0xEC, '1', '0', 0x0E, 0, 0, 10, 0, 0, 0x0D};  // 20 GO TO 10
  program.insert(program.end(), line20.begin(), line20.end());
  program.insert(program.end(), {0x41, 0x01, 0x00, 0x80});  // variables
  Seed("basic", "program", program);
  Bytes cut = program;
  // Keeps the flag byte, the four bytes of number and length, and 3 of the 7 bytes that the length
  // promises.
  cut.resize(8);
  Seed("basic", "cut", cut);
  // The codes 0x10 and 0x11 each take the next byte as their colour, so the lister must not show
  // that byte as text.
  Seed("basic", "colours", {0, 0x00, 0x01, 0x06, 0x00, 0x10, 0x02, 0x11, 0x05, 0x90, 0x0D});

  // The text's length, the mask flag, the text, then the data searched.
  auto find = [](const std::string& text, bool mask, const std::string& data) {
    // The target takes the length modulo FindTextMaxLength + 1, so a longer text would be split
    // differently there, with its tail counted as data.
    Bytes b = {static_cast<uint8_t>(text.size()), static_cast<uint8_t>(mask)};
    b.insert(b.end(), text.begin(), text.end());
    b.insert(b.end(), data.begin(), data.end());
    return b;
  };
  Seed("findseq", "hex", find("C3 00 80", false, "ab\xc3\x00\x80" "cd"));
  Seed("findseq", "text", find("\"Hello\" 0D", true, "say hello\r"));
  Seed("findseq", "decimal", find("+13 +10 'x", false, "\r\nx"));
  Seed("findseq", "bad", find("+ 300 zz", false, ""));
}


void TapeSeeds() {
  using namespace tapefix;
  const tapefix::Bytes code = TapFile(Header(3, "screen", 200, 30000, 32768), TapePattern(200, 1));
  Seed("tape", "tap-bytes", code);
  tapefix::Bytes mixed = TapFile(Header(0, "loader", 20, 10, 16), TapePattern(20, 2));
  Append(mixed, Tap(Raw(0x42, TapePattern(30, 3))));
  // This header announces 5 bytes, but the block after it carries 9, so the two do not make a
  // matching pair.
  Append(mixed, Tap(Raw(0x00, Header(3, "lost", 5, 0, 32768))));
  Append(mixed, Tap(Raw(0xFF, TapePattern(9, 4), true)));
  Append(mixed, Tap({}));
  Seed("tape", "tap-mixed", mixed);
  tapefix::Bytes cut = code;
  // The 50 bytes come off the last block, whose length prefix still announces the full size.
  cut.resize(cut.size() - 50);
  Seed("tape", "tap-cut", cut);
  tapefix::Bytes tzx = TzxStart();
  Append(tzx, TzxArchiveInfo("Game", "Nobody"));
  Append(tzx, TzxGroupStart("g"));
  Append(tzx, TzxStandard(Raw(0x00, Header(0, "run", 4, 0x8000, 4))));
  Append(tzx, TzxStandard(Raw(0xFF, TapePattern(4, 5))));
  Append(tzx, TzxGroupEnd());
  Append(tzx, TzxText("hello"));
  Append(tzx, TzxPause(500));
  Append(tzx, TzxTurbo(Raw(0xFF, TapePattern(40, 6))));
  Append(tzx, TzxPure(Raw(0x00, Header(1, "arr", 7, 0x8100, 32768))));
  Append(tzx, TzxPure(Raw(0xFF, TapePattern(7, 8))));
  Seed("tape", "tzx-blocks", tzx);
  tapefix::Bytes unknown = TzxStart();
  Append(unknown, TzxStandard(Raw(0xFF, TapePattern(3, 9))));
  // A block ID with nothing after it: a reader that goes on to fetch the block's length meets the
  // end of the file.
  unknown.push_back(0x4B);
  Seed("tape", "tzx-unknown", unknown);
}

// Archives of the kinds entered as directories, laid out here byte by byte:
// a stored ZIP (local headers, central directory, end record) and a ustar
// tar, each holding a directory, an image head and a HoBeta-named file.
uint32_t Crc32(const Bytes& data) {
  uint32_t crc = 0xFFFFFFFFu;
  for (uint8_t b : data) {
    crc ^= b;
    // 0u - (crc & 1u) is all ones when the low bit is set and 0 otherwise, so the polynomial is
    // applied without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  // Empty data gives ~0xFFFFFFFF = 0, the value a directory member carries.
  return ~crc;
}

// Low byte first, as ZIP stores its numbers. Bits above the lowest 16 are dropped, so names and
// member counts must stay below 65536.
void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

Bytes StoredZip(const std::vector<std::pair<std::string, Bytes>>& members) {
  // The local headers and data go to out while the central directory grows beside it, since each
  // central record needs the offset of its local header. It is appended once all members are
  // placed.
  Bytes out, central;
  for (const auto& [name, data] : members) {
    const uint32_t offset = static_cast<uint32_t>(out.size()), crc = Crc32(data);
    const uint32_t size = static_cast<uint32_t>(data.size());
    Put32(out, 0x04034B50);
    // Method 0 means stored. The date 0x21 is month 1 << 5 | day 1 in year 0, that is 1 January
    // 1980, fixed so that the seeds come out the same on each run.
    Put16(out, 10); Put16(out, 0); Put16(out, 0); Put16(out, 0); Put16(out, 0x21);
    // The size is written twice, as compressed and as uncompressed size, which are equal for
    // stored data.
    Put32(out, crc); Put32(out, size); Put32(out, size);
    Put16(out, static_cast<uint32_t>(name.size())); Put16(out, 0);
    out.insert(out.end(), name.begin(), name.end());
    out.insert(out.end(), data.begin(), data.end());
    Put32(central, 0x02014B50);
    Put16(central, 20); Put16(central, 10); Put16(central, 0); Put16(central, 0); Put16(central, 0);
    Put16(central, 0x21);
    Put32(central, crc); Put32(central, size); Put32(central, size);
    Put16(central, static_cast<uint32_t>(name.size())); Put16(central, 0); Put16(central, 0);
    Put16(central, 0); Put16(central, 0); Put32(central, 0); Put32(central, offset);
    central.insert(central.end(), name.begin(), name.end());
  }
  // The end record needs the start of the central directory, so it is taken before the append.
  const uint32_t at = static_cast<uint32_t>(out.size());
  out.insert(out.end(), central.begin(), central.end());
  Put32(out, 0x06054B50);
  Put16(out, 0); Put16(out, 0);
  Put16(out, static_cast<uint32_t>(members.size())); Put16(out, static_cast<uint32_t>(members.size()));
  Put32(out, static_cast<uint32_t>(central.size())); Put32(out, at); Put16(out, 0);
  return out;
}

Bytes UstarTar(const std::vector<std::pair<std::string, Bytes>>& members) {
  Bytes out;
  for (const auto& [name, data] : members) {
    // The name field is 100 bytes and the copy below does not check for more; a longer name would
    // run into the mode field.
    Bytes h(512, 0);
    const bool dir = !name.empty() && name.back() == '/';
    std::copy(name.begin(), name.end(), h.begin());
    auto octal = [&h](size_t at, size_t width, uint64_t v) {
      std::string text(width - 1, '0');
      // Fills width - 1 digits from the right and leaves the field's last byte alone, normally the
      // zero that ends it. A size of 5120 becomes "00000012000".
      for (size_t i = width - 1; i-- > 0; v >>= 3) text[i] = static_cast<char>('0' + (v & 7));
      std::copy(text.begin(), text.end(), h.begin() + static_cast<long>(at));
    };
    octal(100, 8, dir ? 0755 : 0644);
    octal(108, 8, 0);
    octal(116, 8, 0);
    octal(124, 12, data.size());
    octal(136, 12, 0);
    h[156] = dir ? '5' : '0';
    const std::string magic = "ustar";
    std::copy(magic.begin(), magic.end(), h.begin() + 257);
    h[263] = '0';
    h[264] = '0';
    // The tar checksum is taken with its own field read as eight spaces, so every other field must
    // be final by now. The six digits then leave the last two spaces in place.
    std::fill(h.begin() + 148, h.begin() + 156, ' ');
    unsigned sum = 0;
    for (uint8_t c : h) sum += c;
    octal(148, 7, sum);
    out.insert(out.end(), h.begin(), h.end());
    out.insert(out.end(), data.begin(), data.end());
    // Pads the member to whole 512-byte blocks: 273 bytes of data grow to 512, and an exact
    // multiple gets nothing.
    out.resize((out.size() + 511) / 512 * 512, 0);
  }
  // Two blocks of zeros mark the end of a tar.
  out.resize(out.size() + 1024, 0);
  return out;
}

void DirectoryArchiveSeeds() {
  ImageBuilder three;
  three.AddFile({"boot", 'B', 100, 100, 1}, 1);
  const std::vector<std::pair<std::string, Bytes>> members = {
      {"arcade/", {}},
      {"arcade/elite.trd", ImageHead(three, 4)},
      {"../evil.$c", HoBetaBytes({"evil", 'C', 0, 20, 1}, Pattern(256, 5))},
      {"pack.scl", SclBytes({{"one", 'C', 0, 300, 2}}, {Pattern(512, 6)})},
  };
  const Bytes zip = StoredZip(members);
  Seed("archive", "stored-zip", zip);
  // The cut loses the end record, from which a ZIP reader finds the central directory.
  Seed("archive", "cut-zip", Bytes(zip.begin(), zip.begin() + static_cast<long>(zip.size() / 2)));
  Seed("archive", "ustar", UstarTar(members));
  // With no members this is the 22-byte end record alone.
  Seed("archive", "empty-zip", StoredZip({}));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 1;
  }
  Root = argv[1];
  ImageSeeds();
  ArchiveSeeds();
  DirectoryArchiveSeeds();
  HelpSeeds();
  KeySeeds();
  Z80Seeds();
  ViewerSeeds();
  TapeSeeds();
  return 0;
}
