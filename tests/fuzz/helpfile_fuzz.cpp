// The help file reader on any file: a section it loads has the size its
// record gives, a window the help viewer accepts, and as many lines as
// the record says.
#include "fuzz/fuzz_support.h"
#include "help/helpfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = FuzzFile("Pelmora.hlp");
  PutFile(path, {data, size});
  for (const char* topic : {"MAIN", "Copy", "FATError"}) {
    LoadedHelpSection section;
    if (LoadHelpSection(path, topic, section) != HelpLoadResult::Loaded) continue;
    FUZZ_REQUIRE(section.size == section.record.size && section.size <= size);
    FUZZ_REQUIRE(section.record.name == HelpTopicKey(topic));
    FUZZ_REQUIRE(HelpWindowValid(section.record));
    FUZZ_REQUIRE(CountHelpLines(section.Text()) >= section.record.headerLines);
    for (size_t pos = 0; pos < section.size;) {
      const size_t next = SkipHelpLine(section.Text(), pos);
      FUZZ_REQUIRE(next > pos && next <= section.size);
      pos = next;
    }
  }
  return 0;
}
