#include "cli/image_batch.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "cli/subcommands.h"
#include "platform/process.h"

namespace {

thread_local std::ostream* CapturedOut = nullptr;
thread_local std::ostream* CapturedErr = nullptr;
// While this thread reads images of a batch: set once a write of their
// output failed.
thread_local const std::atomic<bool>* BatchStopped = nullptr;

// What the images of one run of consecutive images wrote, in the order
// written: each piece is standard output or standard error.
struct BatchPiece {
  bool error = false;
  std::string text;
};
struct BatchChunk {
  std::vector<BatchPiece> pieces;
  size_t used = 0;  // pieces kept from an earlier chunk are reused, capacity and all
  int exitCode = 0;
  bool done = false;
};

// A stream buffer without a buffer of its own: every write goes straight
// into the chunk, so no text is left behind when the chunk is handed over.
class ChunkBuf : public std::streambuf {
 public:
  explicit ChunkBuf(bool error) : error_(error) {}
  BatchChunk* chunk = nullptr;

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    Append(s, static_cast<size_t>(n));
    return n;
  }
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    Append(&ch, 1);
    return c;
  }

 private:
  void Append(const char* s, size_t n) {
    BatchChunk& c = *chunk;
    if (c.used == 0 || c.pieces[c.used - 1].error != error_) {
      if (c.used == c.pieces.size()) c.pieces.emplace_back();
      c.pieces[c.used].error = error_;
      c.pieces[c.used].text.clear();
      ++c.used;
    }
    c.pieces[c.used - 1].text.append(s, n);
  }
  bool error_;
};

bool StandardOutputFailed() { return !std::cout || std::ferror(stdout); }

// Chunks are handed out in order, and printed in order by whichever thread
// finds the next one to print done (one at a time: the one printing holds
// `printing`), so no thread waits on another but when it would run more
// than `window` chunks ahead of the printing.
struct BatchQueue {
  std::mutex lock;
  std::condition_variable aheadWait;
  size_t nextChunk = 0;
  size_t printedChunks = 0;
  size_t chunks = 0;
  size_t window = 0;
  int waiting = 0;
  bool printing = false;
  int exitCode = 0;     // the last image's that failed, as printed
  int outputError = 0;  // errno of the write that failed
  std::atomic<bool> stopped{false};
  std::vector<BatchChunk> slots;
};

// Prints the chunks that are done from the next one on; called with the
// lock held, which it gives up while it writes.
void PrintReadyChunks(BatchQueue& q, std::unique_lock<std::mutex>& l) {
  while (!q.printing && !q.stopped && q.printedChunks < q.chunks && q.slots[q.printedChunks % q.window].done) {
    q.printing = true;
    BatchChunk& slot = q.slots[q.printedChunks % q.window];
    l.unlock();
    for (size_t p = 0; p < slot.used; ++p) {
      const BatchPiece& piece = slot.pieces[p];
      (piece.error ? std::cerr : std::cout).write(piece.text.data(), static_cast<std::streamsize>(piece.text.size()));
    }
    // Output that can no longer be written ends the run: the threads stop
    // at their next chunk, and what they found is not printed.
    const bool failed = StandardOutputFailed();
    const int error = errno;
    l.lock();
    if (slot.exitCode != 0) q.exitCode = slot.exitCode;
    slot.done = false;
    ++q.printedChunks;
    q.printing = false;
    if (failed) {
      q.stopped = true;
      q.outputError = error;
    }
    if (q.waiting > 0) q.aheadWait.notify_all();
  }
}

void RunWorker(BatchQueue& q, size_t count, size_t chunkSize, const std::function<void(size_t)>& work) {
  ChunkBuf outBuf(false), errBuf(true);
  std::ostream out(&outBuf), err(&errBuf);
  std::ostream* const outBefore = CapturedOut;
  std::ostream* const errBefore = CapturedErr;
  CapturedOut = &out;
  CapturedErr = &err;
  BatchStopped = &q.stopped;
  std::unique_lock<std::mutex> l(q.lock);
  for (;;) {
    if (q.nextChunk >= q.chunks || q.stopped) break;
    if (q.nextChunk >= q.printedChunks + q.window) {
      ++q.waiting;
      q.aheadWait.wait(l);
      --q.waiting;
      continue;
    }
    const size_t c = q.nextChunk++;
    l.unlock();
    // The slot is this thread's until it is marked done: the chunk that
    // used it before was printed, or nextChunk would not have reached c.
    BatchChunk& slot = q.slots[c % q.window];
    slot.used = 0;
    slot.exitCode = 0;
    outBuf.chunk = errBuf.chunk = &slot;
    for (size_t i = c * chunkSize; i < std::min(count, (c + 1) * chunkSize) && !q.stopped; ++i) {
      CliExitCode = 0;
      work(i);
      if (CliExitCode != 0) slot.exitCode = CliExitCode;
    }
    l.lock();
    slot.done = true;
    PrintReadyChunks(q, l);
  }
  l.unlock();
  CapturedOut = outBefore;
  CapturedErr = errBefore;
  BatchStopped = nullptr;
}

}  // namespace

std::ostream& CliOut() { return CapturedOut ? *CapturedOut : std::cout; }
std::ostream& CliErr() { return CapturedErr ? *CapturedErr : std::cerr; }

bool CliOutputFailed() { return BatchStopped ? BatchStopped->load() : StandardOutputFailed(); }

ScopedCliCapture::ScopedCliCapture(std::ostream& out, std::ostream& err)
    : out_(CapturedOut), err_(CapturedErr) {
  CapturedOut = &out;
  CapturedErr = &err;
}
ScopedCliCapture::~ScopedCliCapture() {
  CapturedOut = out_;
  CapturedErr = err_;
}

int ImageBatchThreads(size_t count) {
  if (const char* set = std::getenv("PELMORA_CLI_THREADS"); set && *set) {
    const int wanted = std::atoi(set);
    if (wanted >= 1 && wanted <= 64) return static_cast<int>(std::min<size_t>(wanted, std::max<size_t>(count, 1)));
  }
  if (count < 16) return 1;
  return std::min(UsableProcessors(), 8);
}

void ForEachImageInOrder(size_t count, const std::function<void(size_t)>& work, bool oneThread) {
  const int threads = oneThread ? 1 : ImageBatchThreads(count);
  if (threads <= 1) {
    for (size_t i = 0; i < count && !StandardOutputFailed(); ++i) work(i);
    return;
  }
  // Chunks of consecutive images make the hand-overs few; enough of them
  // that every thread has work to the end.
  const size_t chunkSize = std::clamp<size_t>(count / (static_cast<size_t>(threads) * 16), 1, 64);
  BatchQueue q;
  q.chunks = (count + chunkSize - 1) / chunkSize;
  q.window = std::min(q.chunks, static_cast<size_t>(threads) * 4);
  q.slots.resize(q.window);
  // This thread works too: threads - 1 more are started.
  const int exitBefore = CliExitCode;
  std::vector<std::thread> workers;
  workers.reserve(threads - 1);
  for (int t = 1; t < threads; ++t) workers.emplace_back(RunWorker, std::ref(q), count, chunkSize, std::cref(work));
  RunWorker(q, count, chunkSize, work);
  for (std::thread& t : workers) t.join();
  CliExitCode = q.exitCode != 0 ? q.exitCode : exitBefore;
  // The failed write is reported from this thread, by its errno.
  if (q.stopped && q.outputError != 0) errno = q.outputError;
}
