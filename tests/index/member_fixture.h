// A generated collection whose containers lie in archives and on tapes, for
// the index and Find file: a ZIP (made by zip) of an image in a member
// directory and its copy, an SCL archive, a HoBeta file, a tape and a
// gzipped tar (made by bsdtar) holding another image; a 7z archive (made by
// 7z) of an image and the tape as TZX (made by tapeconv); a file named like
// a ZIP that is none; a stored ZIP with a member whose data is damaged, one
// that is no image, one over the size of any image and a sound one after
// them; tapes on the host with a bad checksum and cut short; an image
// after them all.
// The expected listing comes from the packages' tools: bsdtar -xO of each
// member, then pelmora-cli ls --json of it.
#pragma once
#include <nlohmann/json.hpp>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "formats/tape_fixture.h"
#include "index/collection_fixture.h"

// image (host path), member ("" for none), name, type, start, length,
// sectors, autostart (-1 for none)
using MemberRow = std::tuple<std::string, std::string, std::string, std::string, int, int, int, int>;

class MemberTree {
 public:
  MemberTree() {
    root = dir.File("tree");
    stage = dir.File("stage");
    for (const char* d : {"tree/arc", "tree/plain", "tree/tapes", "tree/z", "stage/disk", "stage/copy"})
      std::filesystem::create_directories(dir.File(d));
    Image(stage + "/disk/one.trd", {{"alpha", 'C', 24576, 700, 3}, {"boot", 'B', 250, 230, 1}}, 11);
    std::filesystem::copy_file(stage + "/disk/one.trd", stage + "/copy/one.trd");
    const FileSpec s{"sclfile", 'C', 32768, 300, 2};
    const Bytes sd = Pattern(512, 12);
    WriteBytes(stage + "/two.scl", SclBytes({s}, {sd}));
    data[{"sclfile", "C"}] = Bytes(sd.begin(), sd.begin() + 300);
    const FileSpec h{"hobfile", 'C', 16384, 200, 1};
    const Bytes hd = Pattern(256, 13);
    WriteBytes(stage + "/three.$c", HoBetaBytes(h, hd));
    data[{"hobfile", "C"}] = Bytes(hd.begin(), hd.begin() + 200);
    hobetaRow = {"three.$c", "hobfile", "C", 16384, 200, 1};
    // A tape: a Bytes file with a 10-character name, a Program, a
    // headerless block.
    using namespace tapefix;
    const Bytes bytes = TapePattern(500, 21), program = TapePattern(100, 22), loose = TapePattern(50, 23);
    Bytes tap = TapFile(Header(3, "tapebytes1", 500, 40000, 32768), bytes);
    Append(tap, TapFile(Header(0, "tapeprog", 100, 10, 100), program));
    Append(tap, Tap(Raw(0xFF, loose)));
    WriteBytes(stage + "/tape.tap", tap);
    data[{"tapebytes1", "C"}] = bytes;
    data[{"tapeprog", "B"}] = program;
    data[{"", "C"}] = loose;
    WriteBytes(stage + "/readme.txt", Bytes(100, 'x'));
    Image(stage + "/deep.trd", {{"deepfile", 'C', 30000, 1000, 4}}, 14);
    Image(stage + "/two.trd", {{"twofile", 'C', 30001, 256, 1}}, 15);
    Image(stage + "/ok.trd", {{"okfile", 'C', 30002, 600, 3}}, 16);
    Image(root + "/plain/plain.trd", {{"plain", 'C', 30003, 100, 1}}, 17);
    Image(root + "/z/last.trd", {{"lastfile", 'B', 120, 120, 1}}, 18);
    WriteBytes(stage + "/broken.trd", Bytes(1000, 0));
    WriteBytes(stage + "/big.trd", Bytes(1100000, 0));
    // The damaged member: stored, one byte of its data changed in the ZIP.
    Bytes corrupt = Pattern(4096, 19);
    for (size_t i = 0; i < 16; ++i) corrupt[i] = static_cast<uint8_t>("CORRUPTMEMBER..."[i]);
    WriteBytes(stage + "/corrupt.trd", corrupt);

    zip = root + "/arc/games.zip";
    sevenZip = root + "/arc/more.7z";
    badArchive = root + "/arc/bad.zip";
    mixed = root + "/arc/mixed.zip";
    looseTape = root + "/tapes/loose.tap";
    std::string out;
    const std::string cd = "cd '" + stage + "' && ";
    Run(cd + "bsdtar -czf inner.tgz deep.trd");
    Run(cd + "zip -q '" + zip + "' disk/one.trd copy/one.trd two.scl three.\\$c tape.tap inner.tgz readme.txt");
    Run(cd + "tapeconv tape.tap tape.tzx");
    Run(cd + "7z a -bso0 -bsp0 '" + sevenZip + "' two.trd tape.tzx");
    WriteBytes(badArchive, Bytes(3000, 'z'));
    Run(cd + "zip -q -0 '" + mixed + "' corrupt.trd broken.trd big.trd ok.trd");
    Bytes m = ReadBytes(mixed);
    const std::string text(m.begin(), m.end());
    const size_t at = text.find("CORRUPTMEMBER");
    if (at != std::string::npos) m[at + 100] ^= 0xFF;
    WriteBytes(mixed, m);
    // A tape on the host whose last block's checksum is wrong.
    Bytes damaged = TapFile(Header(3, "loosefile", 64, 50000, 32768), TapePattern(64, 24));
    Append(damaged, Tap(Raw(0x00, Header(3, "badsum", 30, 50100, 32768))));
    Append(damaged, Tap(Raw(0xFF, TapePattern(30, 25), true)));
    WriteBytes(looseTape, damaged);
    // A tape cut short in its third block.
    Bytes cut = TapFile(Header(3, "cutfile", 40, 50200, 32768), TapePattern(40, 26));
    Append(cut, {100, 0, 0xFF, 1, 2, 3});
    WriteBytes(root + "/tapes/cut.tap", cut);
    data[{"cutfile", "C"}] = TapePattern(40, 26);
    data[{"loosefile", "C"}] = TapePattern(64, 24);
    data[{"badsum", "C"}] = TapePattern(30, 25);
  }

  // Every file the index must record (deleted ones aside), from the
  // tools: each image and tape on the host and each member bsdtar lists
  // and unpacks listed by pelmora-cli ls --json, the HoBeta member's from
  // the fixture.
  std::set<MemberRow> Expected() const {
    std::set<MemberRow> rows;
    for (const std::string& path : {root + "/plain/plain.trd", root + "/z/last.trd", looseTape, root + "/tapes/cut.tap"})
      Listed(path, path, "", rows);
    for (const std::string& archive : {zip, sevenZip, badArchive, mixed}) Members(archive, archive, "", rows);
    return rows;
  }

  ScratchDir dir;
  std::string root, stage;
  std::string zip, sevenZip, badArchive, mixed, looseTape;
  std::map<std::pair<std::string, std::string>, Bytes> data;  // (name, type): the file's data

 private:
  struct Hob {
    std::string member, name, type;
    int start, length, sectors;
  } hobetaRow;

  void Image(const std::string& path, const std::vector<FileSpec>& files, uint8_t seed) {
    ImageBuilder b;
    for (const FileSpec& f : files) {
      const Bytes d = b.AddFile(f, seed++);
      const size_t size = f.type == 'B' ? f.start : f.length;
      data[{f.name, std::string(1, f.type)}] = Bytes(d.begin(), d.begin() + static_cast<long>(size));
    }
    b.Save(path);
  }

  static void Run(const std::string& command) {
    std::string out;
    RunShell(command + " >/dev/null 2>&1", out);
  }

  void Listed(const std::string& file, const std::string& image, const std::string& member,
              std::set<MemberRow>& rows) const {
    std::string out;
    // A tape cut short is listed up to the cut, with exit code 1.
    RunShell(std::string(PELMORA_BUILD_DIR) + "/pelmora-cli ls --json '" + file + "' 2>/dev/null", out);
    if (out.empty()) return;
    for (const auto& f : nlohmann::json::parse(out)) {
      if (f.contains("deleted") && f["deleted"].get<bool>()) continue;
      const bool tape = f.contains("block");
      rows.insert({image, member, f["name"].get<std::string>(), f["type"].get<std::string>(),
                   f["start"].is_null() ? 0 : f["start"].get<int>(), f["length"].get<int>(),
                   tape ? 0 : f["sectors"].get<int>(), f["autostart"].is_null() ? -1 : f["autostart"].get<int>()});
    }
  }

  // The members of an archive (the one inside it with prefix set).
  void Members(const std::string& archive, const std::string& image, const std::string& prefix,
               std::set<MemberRow>& rows) const {
    std::string list;
    if (RunShell("bsdtar -tf '" + archive + "' 2>/dev/null", list) != 0) return;
    std::istringstream in(list);
    int n = 0;
    for (std::string member; std::getline(in, member);) {
      const std::string name = member.substr(member.rfind('/') + 1);
      const std::string ext = name.substr(name.rfind('.') + 1);
      const std::string unpacked = dir.File("unpacked" + std::to_string(n++) + "_" + name);
      std::string ignored;
      if (RunShell("bsdtar -xOf '" + archive + "' '" + member + "' > '" + unpacked + "' 2>/dev/null", ignored) != 0)
        continue;
      if (ext == "tgz") {
        Members(unpacked, image, prefix + member + "/", rows);
      } else if (ext == "$c" && prefix.empty()) {
        rows.insert({image, prefix + member, hobetaRow.name, hobetaRow.type, hobetaRow.start, hobetaRow.length,
                     hobetaRow.sectors, -1});
      } else if ((ext == "trd" || ext == "scl" || ext == "tap" || ext == "tzx") &&
                 std::filesystem::file_size(unpacked) <= (1u << 20)) {
        Listed(unpacked, image, prefix + member, rows);
      }
    }
  }
};
