// Replacing a file's whole contents so that, whatever fails and whenever
// the process or the machine dies, the file holds its old contents or its
// new ones, and the file the user named (links followed) keeps its owner,
// group, mode and every hard link.
//
// A file with one link, in a directory that takes a new file, is replaced
// by a work file beside it: made exclusively, written, flushed, given the
// old file's mode and owner, renamed over the file, and the directory
// flushed. Any other file (more than one link, a directory that takes no
// new file, an owner a new file cannot be given) is written in place under
// a recovery journal: the journal (the new contents, with a hash per
// 256-byte sector of the old ones) is written and flushed first, then the
// file, and the journal is erased once the file is flushed. A cut in-place
// copy is finished from the journal by the next command that writes the
// file; commands that only read report it and leave it alone.
//
// A journal sits beside the file when its directory takes a new file, else
// in the user's private state directory ($XDG_STATE_HOME/pelmora, else
// ~/.local/state/pelmora, mode 0700), named by the file's device and inode.
// It is trusted only as a regular file owned by the user running the
// command and writable by nobody else; an untrusted one is never read,
// applied or removed.
#pragma once
#include <cstdint>
#include <map>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hostfile.h"

struct ReplaceOutcome {
  int error = 0;            // the host error of the failing step (0 on success)
  std::string failedPath;   // the file (or directory) that step was on
  bool replaced = false;    // the new contents are the file's (a later flush may still have failed)
  bool journalKept = false; // an in-place copy failed after its journal: the next writing command finishes it
  bool refused = false;     // no safe way to replace it (the reason in error, the file untouched)
  std::string journal;      // with journalKept: the journal that holds the new contents
};

// Replaces the contents of the file `path` names (created when missing)
// with `contents`. `operation` names the command in the journal ("squeeze"),
// for the message a reading command gives. readOnly clears the write bits
// of a file made new. False with the outcome filled on any failure; the
// file is then as before, except with journalKept, when the journal holds
// the only whole copy of the new contents. A failed directory flush after
// the rename is a failure too (replaced is then set).
bool ReplaceHostFileContents(const std::string& path, std::span<const uint8_t> contents, std::string_view operation,
                             ReplaceOutcome* outcome, bool readOnly = false);

// The same for contents that go on in zeros up to `size` (at least
// contents.size()), and whose runs `taken` come from other files (what
// contents hold there is not used): a work file is written up to the
// zeros, the runs copied into it by the system, and it is then given its
// length, so no block is spent on the zeros (they read as zeros, as from a
// hole); a file written in place gets them all. A source that cannot be
// read fails the replacement, with the source as failedPath.
bool ReplaceHostFileContentsToSize(const std::string& path, std::span<const uint8_t> contents, uint32_t size,
                                   std::string_view operation, ReplaceOutcome* outcome, bool readOnly = false,
                                   std::span<const HostCopy> taken = {});

// The same for new contents already written (and closed) by a caller in a
// work file beside the file (see ReplaceWorkPath): the work file is renamed
// over the file when that keeps it whole and its links, else copied in place
// under a journal; it is gone on every return.
bool PutReplaceWorkInPlace(const std::string& workPath, const std::string& path, bool readOnly,
                           ReplaceOutcome* outcome);

// The file a path really names (symbolic links resolved); for a missing
// file, its directory resolved and its own name kept.
std::string ReplaceTargetPath(const std::string& path);
// The work file beside the real file: ".pelmora-" + its name + ".part".
std::string ReplaceWorkPath(const std::string& path);
// Creates that work file exclusively, for new contents that do not come
// from the file: a cut write of the file is finished first, and a work file
// a killed run left removed (only when trusted). False with the host error
// when none can be made.
bool CreateReplaceWork(const std::string& path, HostFile& work, std::string& workPath, int* error);

// What waits for a file from a cut-off in-place copy.
enum class PendingKind {
  None,       // nothing
  Pending,    // a trusted journal for this file: a writing command finishes it
  Untrusted,  // a journal that is not the user's own (never read or used)
};
struct PendingRecovery {
  PendingKind kind = PendingKind::None;
  std::string journal;    // its path
  std::string operation;  // the command that was cut ("squeeze"), for Pending
};
// Looks for a journal of the file without changing anything.
PendingRecovery FindPendingRecovery(const std::string& path);

// The journal names a command looking at many files has seen: those in
// each directory it looked in, and in the state directory, each read once.
// A file whose directory and the state directory hold no journal of its
// device and inode has none; any other is looked for as FindPendingRecovery
// looks, trust checks and all. Each directory is read when the first file
// in it is looked at: the answer is that of that moment, as any look's is.
// Threads may share one: a look holds its lock only to find or add an
// entry (a directory is read outside it), and an entry never changes once
// added.
struct JournalCensus {
  struct Directory {
    bool listed = false;                 // read; else every file in it is looked for one by one
    std::vector<std::string> journals;   // ".pelmora-DEV-INODE.journal" names, sorted
    std::vector<std::string> unplain;    // names that are links or of unknown type, sorted
  };
  std::map<std::string, Directory> directories;  // by the directory as named
  bool stateRead = false;
  bool stateListed = false;                // read (or there is none to read)
  std::vector<std::string> stateJournals;  // "DEV-INODE.journal" names in the state directory, sorted
  std::shared_mutex lock;
};
// FindPendingRecovery for the file `path` names, open as `file` (its device
// and inode as the open found them), answered from the census where it can.
PendingRecovery FindPendingRecoveryNoted(JournalCensus& census, const std::string& path, const HostFile& file);

enum class RecoveryResult {
  Nothing,    // no journal (trusted leftover work files are removed)
  Finished,   // the cut copy was finished from the journal and the journal erased
  SetAside,   // the file changed since: left as it is, the journal renamed to setAside
  Ignored,    // a journal that is not the user's own: not read, applied or removed
  Failed,     // the journal could not be applied (error); it is kept
};
struct RecoveryReport {
  RecoveryResult result = RecoveryResult::Nothing;
  std::string journal;
  std::string setAside;
  std::string operation;
  int error = 0;
};
// Finishes a cut-off in-place copy of the file before a command writes it.
// A journal is applied only when it matches the file (device, inode, size)
// and every sector of the file equals its old or its new contents. A torn
// journal (cut before it was flushed, so the file was never touched) is
// erased.
RecoveryReport FinishPendingRecovery(const std::string& path);
// A line that tells the user what a recovery did or found, naming the files;
// empty for Nothing and Finished.
std::string RecoveryReportText(const std::string& shownPath, const RecoveryReport& report);
std::string PendingRecoveryText(const std::string& shownPath, const PendingRecovery& pending);

// The private state directory for journals, made (mode 0700) when missing;
// empty when there is none the user alone owns and may write.
std::string PrivateStateDirectory();

// For tests: the effective user id the trust checks compare owners with
// (a negative value restores the real one).
void SetHostUserForTests(long uid);
long HostEffectiveUser();
