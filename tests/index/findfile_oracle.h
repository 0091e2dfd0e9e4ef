// What a Find file search of a generated collection must find, worked out
// without the program's walk and matcher: the containers below a root in
// the walk's order (std::filesystem: each directory's files in name order,
// then its subdirectories), each image's files as pelmora-cli ls --json
// lists them (an SCL archive's and a HoBeta file's from the fixture), masks
// by fnmatch, data by std::search over the fixture's bytes.
#pragma once
#include <fnmatch.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "index/collection_fixture.h"

struct FindCase {
  const char* name;
  const char* mask;
  const char* type;        // "" for any
  const char* containing;  // the Find dialog's syntax, "" for any
  std::string bytes;       // what it stands for
  bool deleted;
};

// A file found: its name without trailing spaces and its type.
using OracleFile = std::pair<std::string, char>;

class FindOracle {
 public:
  explicit FindOracle(const GeneratedCollection& c) : c_(c) {
    std::string command = std::string(PELMORA_BUILD_DIR) + "/pelmora-cli ls --json";
    for (const std::string& p : c.trd) command += " '" + p + "'";
    std::string out;
    RunShell(command, out);
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
      const auto j = nlohmann::json::parse(line);
      for (const auto& e : j["files"])
        listed_[j["image"]].push_back({e["name"], std::string(e["type"])[0], e["deleted"]});
    }
    for (const KnownFile& k : c.files)
      if (k.container == c.scl || k.container == c.hobeta) listed_[k.container].push_back({k.name, k.type, false});
  }

  // The files of one container of the collection that the case finds, in
  // catalogue order.
  std::vector<OracleFile> Hits(const std::string& container, const FindCase& f) const {
    std::vector<OracleFile> hits;
    const auto it = listed_.find(container);
    if (it == listed_.end()) return hits;
    std::string masks = f.mask;
    std::replace(masks.begin(), masks.end(), ',', ' ');
    for (const Listed& l : it->second) {
      if (l.deleted && !f.deleted) continue;
      if (*f.type && l.type != f.type[0]) continue;
      bool match = false;
      std::istringstream words(masks);
      for (std::string m; words >> m;) {
        const size_t dot = m.rfind('.');
        const std::string namePart = dot == std::string::npos ? m : m.substr(0, dot);
        const std::string typePart = dot == std::string::npos ? "*" : m.substr(dot + 1);
        std::string name = l.name;
        if (l.deleted && !namePart.empty() && namePart[0] != '*') name[0] = namePart[0];
        if ((typePart == "*" || typePart == std::string(1, l.type)) &&
            fnmatch(namePart.c_str(), name.c_str(), FNM_CASEFOLD) == 0)
          match = true;
      }
      if (!match) continue;
      if (!f.bytes.empty()) {
        const KnownFile* k = nullptr;
        for (const KnownFile& known : c_.files)
          if (known.container == container && known.name == l.name && known.type == l.type) k = &known;
        const Bytes needle(f.bytes.begin(), f.bytes.end());
        if (!k || std::search(k->data.begin(), k->data.end(), needle.begin(), needle.end()) == k->data.end())
          continue;
      }
      hits.push_back({l.name, l.type});
    }
    return hits;
  }

 private:
  struct Listed {
    std::string name;
    char type;
    bool deleted;
  };
  const GeneratedCollection& c_;
  std::map<std::string, std::vector<Listed>> listed_;
};

// Every file below root whose name ends in .trd, .scl, .$c or .zip, in the
// order of the walk.
inline void ContainersInWalkOrder(const std::string& root, std::vector<std::string>& out) {
  std::vector<std::string> files, dirs;
  for (const auto& e : std::filesystem::directory_iterator(root)) {
    const std::string name = e.path().filename().string();
    if (e.is_directory()) dirs.push_back(name);
    else if (name.ends_with(".trd") || name.ends_with(".scl") || name.ends_with(".$c") || name.ends_with(".zip"))
      files.push_back(name);
  }
  std::sort(files.begin(), files.end());
  std::sort(dirs.begin(), dirs.end());
  for (const std::string& f : files) out.push_back(root + "/" + f);
  for (const std::string& d : dirs) ContainersInWalkOrder(root + "/" + d, out);
}
