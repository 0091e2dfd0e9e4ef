#include "shell/collections.h"

#include "fileops/image_dialog_support.h"
#include "fileops/sclimage_core.h"
#include "fileops/tapeimage_core.h"
#include "fileops/write_source_core.h"
#include "panels/archivepanel.h"
#include "panels/dirlist.h"
#include "panels/openimage.h"
#include "platform/archive.h"
#include "platform/hostfs.h"
#include "ui/window.h"

namespace {

// A damaged SCL archive is refused with the reason the batch tool's check
// gives, so the user learns what is wrong with it.
void ShowSclRefusal(const CoreMessage& m, const std::string& shown) {
  if (m.kind == MessageKind::WrongScl) return ShowMessageWithReason(MessageText(m), m.reason, MessageTopic(m.kind));
  ShowCoreMessage(m, shown);
}

bool EnterScl(Panel& p, const std::string& hostName) {
  const std::string shown = DisplayName(hostName);
  if (!IsRegularHostFile(hostName)) {
    ShowCantOpenFile(shown);
    return true;
  }
  StagedFile image;
  CoreMessage m;
  if (!LaySclOutAsImage(hostName, image, &m)) {
    ShowSclRefusal(m, shown);
    return true;
  }
  OpenStagedImagePanel(p, std::move(image), hostName, shown, ReadOnlyReason::Scl);
  return true;
}

// The tape type in the 7 characters the info line has for it.
std::string ShortTypeName(const TapeFile& f) {
  if (!f.hasHeader) return "No hdr ";
  switch (f.type) {
    case TapeProgram: return "Program";
    case TapeNumberArray: return "Num arr";
    case TapeCharArray: return "Chr arr";
    default: return "Bytes  ";
  }
}

// A tape (a host file, or a member staged in memory): its files laid out
// as a read-only image, with the notes only a tape has (block numbers,
// checksums, the stored names, the title). fromName is the entry the
// cursor goes back to when the panel leaves it.
void ShowTape(Panel& p, const std::string& path, const std::string& fromName, const std::string& shown) {
  StagedFile image;
  TapeLayout layout;
  CoreMessage m;
  if (!LayTapeOutAsImage(path, image, layout, &m)) {
    ShowCoreMessage(m, shown);
    return;
  }
  if (!OpenStagedImagePanel(p, std::move(image), fromName, shown, ReadOnlyReason::Tape)) return;
  p.tapeNotes.clear();
  for (int index : layout.shown) {
    const TapeFile& f = layout.listing.files[static_cast<size_t>(index)];
    p.tapeNotes.push_back({f.block, f.checksumOk, f.hasHeader ? -1 : f.flag, f.hasHeader ? TapeFileName(f) : "(no name) ",
                           ShortTypeName(f)});
  }
  p.tapeTitle = layout.listing.title;
  const size_t files = layout.shown.size();
  const int blocks = layout.listing.blocks;
  p.footer = std::to_string(files) + (files == 1 ? " file, " : " files, ") + std::to_string(blocks) +
             (blocks == 1 ? " block" : " blocks");
  if (layout.notShown > 0) p.footer += ", " + std::to_string(layout.notShown) + " not shown";
  for (const TapeProblem& problem : layout.listing.problems)
    if (problem.fatal) p.footer += ", cut";
  // A tape damaged part way is shown up to the damage, and said so.
  for (const TapeProblem& problem : layout.listing.problems)
    if (problem.fatal) ShowMessage(problem.text + ".", "WrongTape");
}

bool EnterTape(Panel& p, const std::string& hostName) {
  const std::string shown = DisplayName(hostName);
  if (!IsRegularHostFile(hostName)) {
    ShowCantOpenFile(shown);
    return true;
  }
  ShowTape(p, hostName, hostName, shown);
  return true;
}

// The member's bytes in a sealed memory file named after it; false after
// a message.
bool StageMember(const Panel& p, const std::string& memberPath, StagedFile& stage) {
  std::vector<uint8_t> bytes;
  const ArchiveStatus status = ReadArchiveMember(ArchiveReadPath(p), memberPath, ArchiveMemberLimit, bytes);
  if (status != ArchiveStatus::Ok) {
    ShowMessage(ArchiveStatusText(status), "ArchiveError");
    return false;
  }
  if (!stage.CreateFrom(MemberFileName(memberPath), bytes)) {
    ShowMessage(ArchiveStatusText(ArchiveStatus::CantOpen), "ArchiveError");
    return false;
  }
  return true;
}

void OpenMember(Panel& p, const std::string& memberPath, MemberKind kind) {
  StagedFile member;
  if (!StageMember(p, memberPath, member)) return;
  const std::string shown = DisplayName(MemberFileName(memberPath));
  if (kind == MemberKind::Image) {
    OpenStagedImagePanel(p, std::move(member), memberPath, shown, ReadOnlyReason::ArchiveMember);
    return;
  }
  if (kind == MemberKind::Tape) {
    ShowTape(p, member.Path(), memberPath, shown);
    return;
  }
  StagedFile image;
  CoreMessage m;
  if (!LaySclOutAsImage(member.Path(), image, &m)) {
    ShowSclRefusal(m, shown);
    return;
  }
  OpenStagedImagePanel(p, std::move(image), memberPath, shown, ReadOnlyReason::Scl);
}

}  // namespace

bool EnterCollection(Panel& p, const std::string& hostName) {
  if (IsArchiveName(hostName)) {
    EnterArchivePanel(p, hostName);
    return true;
  }
  if (SourceKindOf(hostName) == SourceKind::Scl) return EnterScl(p, hostName);
  if (SourceKindOf(hostName) == SourceKind::Tape) return EnterTape(p, hostName);
  return false;
}

void EnterArchiveEntry(Panel& p, const PanelEntry& e) {
  if (e.hostName == "..") {
    ArchiveGoUp(p);
    return;
  }
  const std::string member = e.hostName;  // the entries are rebuilt below
  if (e.attributes & AttrDirectory) {
    p.archiveDir = member;
    ReadArchivePanel(p, "");
    return;
  }
  switch (MemberKindOf(member)) {
    case MemberKind::Archive: EnterNestedArchive(p, member); break;
    case MemberKind::Image:
    case MemberKind::Scl:
    case MemberKind::Tape: OpenMember(p, member, MemberKindOf(member)); break;
    default: break;  // a HoBeta file is copied or written, not entered
  }
}

void ArchiveGoUp(Panel& p) {
  if (!p.archiveDir.empty()) {
    const std::string left = p.archiveDir;
    std::string up = left.substr(0, left.size() - 1);
    const size_t cut = up.find_last_of('/');
    p.archiveDir = cut == std::string::npos ? std::string() : up.substr(0, cut + 1);
    ReadArchivePanel(p, left);
    return;
  }
  if (!p.archiveNested.empty()) {
    if (LeaveNestedArchive(p)) return;
  }
  const std::string archive = p.archiveHostName;
  LeaveArchive(p);
  ReadDirectoryPanel(p, archive);
}
