/*
 * Turns the outcome of a recovery into a message and, before a change, a yes or no. FinishCutWrite
 * has the recovery carried out and tells the caller whether to go on; TellPendingWrite only looks
 * for one. Both send their wording through Tell, which picks the form that fits the box.
 */
#include "ui/cutwrite.h"

#include "platform/filereplace.h"
#include "ui/window.h"

namespace {

// A message box holds one line of at most 72 characters.
constexpr size_t MessageWidth = 72;

// An empty operation still gives a readable sentence: "The cut write of NAME".
std::string What(const std::string& operation) { return operation.empty() ? "write" : operation; }

std::string LeafOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A text of exactly 72 characters is shown in full; from 73 on the shorter wording takes its
// place.
void Tell(const std::string& text, const std::string& shorter) {
  ShowMessage(text.size() <= MessageWidth ? text : shorter, "Recovery");
}

}  // namespace

bool FinishCutWrite(const std::string& hostPath, const std::string& shownName, bool* finished) {
  const RecoveryReport r = FinishPendingRecovery(hostPath);
  // Set before the outcomes part, so the caller can read it whichever value is returned.
  if (finished) *finished = r.result == RecoveryResult::Finished;
  switch (r.result) {
    case RecoveryResult::Nothing:
    case RecoveryResult::Finished: return true;
    case RecoveryResult::SetAside:
      // A recovery file set aside or ignored does not hold up the caller's change, so both return
      // true.
      Tell(shownName + " changed since; recovery file set aside as " + LeafOf(r.setAside),
           shownName + " changed since a cut " + What(r.operation) + "; recovery file set aside.");
      return true;
    case RecoveryResult::Ignored:
      Tell("The recovery file " + LeafOf(r.journal) + " is not yours: ignored.",
           "The recovery file of " + shownName + " is not yours: ignored.");
      return true;
    case RecoveryResult::Failed:
      Tell("The cut " + What(r.operation) + " of " + shownName + " could not be finished.",
           "A cut write could not be finished.");
      return false;
  }
  return true;
}

void TellPendingWrite(const std::string& hostPath, const std::string& shownName) {
  const PendingRecovery p = FindPendingRecovery(hostPath);
  // Other kinds pass without a message.
  if (p.kind == PendingKind::Pending)
    Tell("A " + What(p.operation) + " of " + shownName + " was cut: the next change finishes it.",
         "A " + What(p.operation) + " was cut: the next change finishes it.");
  else if (p.kind == PendingKind::Untrusted)
    Tell("The recovery file " + LeafOf(p.journal) + " is not yours: ignored.",
         "The recovery file of " + shownName + " is not yours: ignored.");
}
