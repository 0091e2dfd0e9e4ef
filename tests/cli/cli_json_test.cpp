// The batch tool's --json output, read back with a JSON parser.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>

#include "formats/image_fixture.h"

static int RunCli(const std::string& arguments, std::string& output) {
  const std::string command = std::string(PELMORA_BUILD_DIR) + "/pelmora-cli " + arguments + " 2>/dev/null";
  output.clear();
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(CliJson, LsListsEveryEntryWithEscapedNames) {
  ScratchDir dir;
  ImageBuilder b;
  b.AddFile({"boot", 'B', 120, 130, 1}, 1);
  b.AddFile({"\x01" "el\"q\\", 'C', 32768, 6912, 27}, 2);
  b.AddFile({std::string("\x08\x7F\xC9" "x  y", 7), '#', 0x1234, 5, 5}, 3);
  b.Save(dir.File("a.trd"));

  std::string out;
  ASSERT_EQ(RunCli("ls --json '" + dir.File("a.trd") + "'", out), 0);
  // Every byte outside 32..126 is written as \u00XX, control bytes too.
  EXPECT_NE(out.find("\"\\u0001el\\\"q\\\\\""), std::string::npos) << out;
  EXPECT_NE(out.find("\"\\u0008\\u007F\\u00C9x  y\""), std::string::npos) << out;
  EXPECT_EQ(out.find("\\b"), std::string::npos) << out;

  const auto list = nlohmann::json::parse(out);
  ASSERT_TRUE(list.is_array());
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], nlohmann::json({{"index", 0}, {"name", "boot"}, {"type", "B"}, {"start", 120},
                                     {"length", 130}, {"sectors", 1}, {"track", 1}, {"sector", 0},
                                     {"deleted", false}, {"autostart", nullptr}}));
  EXPECT_EQ(list[1]["name"], "\x01" "el\"q\\");
  EXPECT_EQ(list[1]["deleted"], true);
  EXPECT_EQ(list[1]["sector"], 1);
  EXPECT_EQ(list[2]["type"], "#");
  EXPECT_EQ(list[2]["start"], 0x34);   // only the low byte counts for type #
  EXPECT_EQ(list[2]["length"], 1280);  // its whole sectors
  EXPECT_EQ(list[2]["track"], 2);  // after 1 + 27 sectors: logical sector 44
  EXPECT_EQ(list[2]["sector"], 12);
}

// The autostart line follows a BASIC program: 0x80 0xAA and the line, as
// TR-DOS saves it. Without that trailer, at line 0 (the Header dialog's
// none), past line 9999 (no autostart) and for every other type it is null,
// as the panel shows "????" or "----"; the plain listing shows "-" for a
// program, nothing for other types.
TEST(CliJson, LsGivesTheAutostartLineOfBasicPrograms) {
  ScratchDir dir;
  ImageBuilder b;
  const struct {
    int line;  // -1: no trailer
    char type;
  } files[] = {{10, 'B'}, {9999, 'B'}, {32768, 'B'}, {-1, 'B'}, {10, 'C'}, {0, 'B'}};
  int logical = 16;
  for (const auto& f : files) {
    b.AddFile({"f", f.type, 100, 104, 1}, 7);
    Bytes sector = Pattern(256, 3);
    if (f.line >= 0) {
      sector[100] = 0x80;
      sector[101] = 0xAA;
      sector[102] = static_cast<uint8_t>(f.line & 0xFF);
      sector[103] = static_cast<uint8_t>(f.line >> 8);
    } else {
      sector[100] = 0x0D;
    }
    b.FillSectors(logical++, 1, sector);
  }
  b.Save(dir.File("a.trd"));
  std::string out;
  ASSERT_EQ(RunCli("ls --json '" + dir.File("a.trd") + "'", out), 0);
  const auto list = nlohmann::json::parse(out);
  ASSERT_EQ(list.size(), 6u);
  EXPECT_EQ(list[0]["autostart"], 10);
  EXPECT_EQ(list[1]["autostart"], 9999);
  for (int i = 2; i < 6; ++i) EXPECT_TRUE(list[i]["autostart"].is_null()) << i << ": " << list[i];
  // The keys come sorted, two spaces to a level, as the README shows them.
  EXPECT_EQ(out.substr(0, 26), "[\n  {\n    \"autostart\": 10,");

  ASSERT_EQ(RunCli("ls '" + dir.File("a.trd") + "'", out), 0);
  std::vector<std::string> lastColumn;
  for (size_t at = out.find('\n') + 1; at < out.size(); at = out.find('\n', at) + 1) {
    const std::string row = out.substr(at, out.find('\n', at) - at);
    // Columns: index, name, type, start, length, sectors, track, sector, line.
    std::istringstream words(row);
    std::vector<std::string> columns;
    for (std::string w; words >> w;) columns.push_back(w);
    lastColumn.push_back(columns.size() > 8 ? columns[8] : "");
  }
  EXPECT_EQ(lastColumn, (std::vector<std::string>{"10", "9999", "-", "-", "", "-"})) << out;
}

TEST(CliJson, InfoShowsStoredFieldsBesideTheCatalogue) {
  ScratchDir dir;
  ImageBuilder b;
  b.SetTitle("mine");
  b.AddFile({"a", 'C', 0, 0, 10}, 1);
  b.AddFile({"\x01" "b", 'C', 0, 0, 5}, 2);
  b.Info(0xE4) = 9;  // stored FileCount is wrong
  b.Save(dir.File("i.trd"));
  std::string out;
  ASSERT_EQ(RunCli("info --json '" + dir.File("i.trd") + "'", out), 0);
  const auto info = nlohmann::json::parse(out);
  EXPECT_EQ(info["title"], "mine");
  EXPECT_EQ(info["file_count"], 9);
  EXPECT_EQ(info["free_sectors"], 2529);
  EXPECT_EQ(info["disk_type"], 0x16);
  EXPECT_EQ(info["catalogue"]["file_count"], 2);
  EXPECT_EQ(info["catalogue"]["deleted_count"], 1);
  EXPECT_EQ(info["catalogue"]["free_sectors"], 2529);
  EXPECT_EQ(info["catalogue"]["first_free_track"], 1);
  EXPECT_EQ(info["catalogue"]["first_free_sector"], 15);
}

TEST(CliJson, AnImageOfTheWrongFormatFails) {
  ScratchDir dir;
  WriteBytes(dir.File("bad.trd"), Bytes(100, 0));
  std::string out;
  EXPECT_EQ(RunCli("ls --json '" + dir.File("bad.trd") + "'", out), 1);
  EXPECT_TRUE(out.empty());
}
