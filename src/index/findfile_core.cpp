#include "index/findfile_core.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "index/match_core.h"

namespace {

// A mask of wildcards only ("*", "*.*", "?.?") would name every container.
bool NamesEveryContainer(const std::vector<std::string>& masks) {
  for (const std::string& m : masks)
    if (m.find_first_not_of("*?.") == std::string::npos) return true;
  return false;
}

}  // namespace

namespace {

bool FileMatches(const FindRequest& request, const CollectedFile& f) {
  const bool named = f.onTape ? MatchesAnyNameMask(request.masks, f.tapeName, f.entry.type, false, request.deleted)
                              : MatchesAnyMask(request.masks, f.entry, request.deleted);
  if (!named) return false;
  if (request.byType && f.entry.type != request.type) return false;
  return request.containing.empty() || DataContains(f.data, request.containing, request.useMask);
}

void AddHits(const std::string& path, ContainerListing& listing, const FindRequest& request,
             std::vector<FindHit>& hits) {
  for (CollectedFile& f : listing.files) {
    if (!FileMatches(request, f)) continue;
    f.data = {};
    hits.push_back({path, listing.member, listing.kind, false, std::move(f)});
  }
}

}  // namespace

bool SearchContainer(const std::string& path, const FindRequest& request, std::vector<FindHit>& hits,
                     std::vector<std::string>& unreadable, const std::function<bool()>& keepGoing) {
  const ContainerKind kind = ContainerKindOf(path);
  const size_t slash = path.rfind('/');
  const std::string fileName = slash == std::string::npos ? path : path.substr(slash + 1);
  if (!request.byType && request.containing.empty() && !NamesEveryContainer(request.masks) &&
      HostNameMatches(request.masks, fileName))
    hits.push_back({path, {}, kind, true, {}});
  // The data is read only when it is searched.
  const bool withData = !request.containing.empty();
  if (kind == ContainerKind::Archive) {
    std::string error;
    const bool whole = ReadArchiveContainers(path, withData, [&](ContainerListing& listing) {
      // A tape cut short is searched up to the cut, and reported.
      if (!listing.error.empty() || listing.cut) unreadable.push_back(path + "/" + listing.member);
      if (listing.error.empty()) AddHits(path, listing, request, hits);
      return !keepGoing || keepGoing();
    }, error);
    if (!whole) unreadable.push_back(path);
    return whole;
  }
  ContainerListing listing;
  if (!ReadContainer(path, withData, listing)) {
    unreadable.push_back(path);
    return false;
  }
  AddHits(path, listing, request, hits);
  if (listing.cut) unreadable.push_back(path);
  return true;
}

namespace {

void (*StepHook)(FindStep, const std::string&) = nullptr;

constexpr size_t kWakeBatch = 16;

// One container the walk found: what its reader has found in it so far
// (taken away as it is taken in), and whether the reader is through.
struct TreeJob {
  std::string path;
  std::vector<FindHit> hits;
  std::vector<std::string> unreadable;
  bool done = false;
};

// What the walking thread and the readers share, under `lock`. The jobs
// not yet taken in are kept in walk order; jobs[0] is the one whose hits
// are taken in next, and nextToRead counts from it.
struct TreeSearch {
  std::mutex lock;
  std::condition_variable workReady;  // a job to read, or the end
  std::condition_variable progress;   // a reader found something or is through
  std::deque<TreeJob> jobs;
  size_t window = 0;           // how many jobs the walk keeps at most
  size_t nextToRead = 0;
  size_t doneCount = 0;        // jobs read to their end
  int idleReaders = 0;         // waiting for workReady
  bool intakeWaiting = false;  // the walking thread waits for IntakeReady
  bool walkDone = false;
  bool stop = false;
};

// Whether the walking thread, waiting, has enough to take in: the first
// job and a quarter of the window read (all that is left, at the end), or
// hits of the first job still being read (an archive's members). Waking
// it for each container would cost more than reading a catalogue.
bool IntakeReady(const TreeSearch& s) {
  if (s.jobs.empty()) return false;
  const TreeJob& front = s.jobs.front();
  if (!front.done) return !front.hits.empty() || !front.unreadable.empty();
  return s.doneCount >= std::min(s.window / 4, s.jobs.size());
}

// Moves what a reader found into its job.
void Publish(TreeSearch& s, TreeJob& job, std::vector<FindHit>& hits, std::vector<std::string>& unreadable,
             bool done) {
  bool wake;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    for (FindHit& h : hits) job.hits.push_back(std::move(h));
    for (std::string& u : unreadable) job.unreadable.push_back(std::move(u));
    job.done = done;
    if (done) ++s.doneCount;
    wake = s.intakeWaiting && IntakeReady(s);
  }
  hits.clear();
  unreadable.clear();
  if (wake) s.progress.notify_one();
}

void ReadJobs(TreeSearch& s, const FindRequest& request) {
  std::vector<FindHit> hits;
  std::vector<std::string> unreadable;
  for (;;) {
    TreeJob* job;
    {
      std::unique_lock<std::mutex> hold(s.lock);
      ++s.idleReaders;
      s.workReady.wait(hold, [&] { return s.stop || s.nextToRead < s.jobs.size() || s.walkDone; });
      --s.idleReaders;
      if (s.stop || s.nextToRead == s.jobs.size()) return;
      // A deque keeps its elements in place as jobs are added and the
      // ones before this are taken in.
      job = &s.jobs[s.nextToRead++];
    }
    SearchContainer(job->path, request, hits, unreadable, [&] {
      Publish(s, *job, hits, unreadable, false);
      std::lock_guard<std::mutex> hold(s.lock);
      return !s.stop;
    });
    Publish(s, *job, hits, unreadable, true);
  }
}

// The walking thread's side: takes in the hits of the jobs at the front,
// in order, and asks keepGoing after each job and, when wait is set and
// nothing is ready, after waiting 20 ms at most. False when stopped.
class TreeIntake {
 public:
  TreeIntake(TreeSearch& s, const std::function<bool(const std::string&)>& keepGoing, std::vector<FindHit>& hits,
             std::vector<std::string>& unreadable)
      : s_(s), keepGoing_(keepGoing), hits_(hits), unreadable_(unreadable) {}

  bool TakeIn(bool wait) {
    std::unique_lock<std::mutex> hold(s_.lock);
    if (wait && !IntakeReady(s_)) {
      s_.intakeWaiting = true;
      s_.progress.wait_for(hold, std::chrono::milliseconds(20), [&] { return IntakeReady(s_); });
      s_.intakeWaiting = false;
    }
    bool asked = false;
    while (!s_.jobs.empty()) {
      TreeJob& front = s_.jobs.front();
      for (FindHit& h : front.hits) hits_.push_back(std::move(h));
      for (std::string& u : front.unreadable) unreadable_.push_back(std::move(u));
      front.hits.clear();
      front.unreadable.clear();
      if (!front.done) break;
      const std::string path = std::move(front.path);
      s_.jobs.pop_front();
      --s_.nextToRead;
      --s_.doneCount;
      hold.unlock();
      if (StepHook) StepHook(FindStep::Taken, path);
      hold.lock();
      if (!Ask(hold, s_.jobs.empty() ? path : s_.jobs.front().path)) return false;
      asked = true;
    }
    // A long container (an archive of many members) is asked about too.
    if (wait && !asked) return Ask(hold, s_.jobs.empty() ? std::string() : s_.jobs.front().path);
    return true;
  }

 private:
  bool Ask(std::unique_lock<std::mutex>& hold, const std::string& searching) {
    hold.unlock();
    const bool go = keepGoing_(searching);
    hold.lock();
    if (!go) s_.stop = true;
    return go;
  }

  TreeSearch& s_;
  const std::function<bool(const std::string&)>& keepGoing_;
  std::vector<FindHit>& hits_;
  std::vector<std::string>& unreadable_;
};

}  // namespace

void SetFindStepHook(void (*hook)(FindStep, const std::string&)) { StepHook = hook; }

bool SearchTree(const std::string& root, const FindRequest& request, int readers,
                const std::function<bool(const std::string&)>& keepGoing, std::vector<FindHit>& hits,
                std::vector<std::string>& unreadable) {
  TreeSearch s;
  readers = std::max(1, readers);
  // Enough read ahead to keep every reader busy past a slow container;
  // few enough that the hits held back stay small.
  const size_t window = 64 * static_cast<size_t>(readers);
  s.window = window;
  std::vector<std::thread> threads;
  for (int t = 0; t < readers; ++t) threads.emplace_back([&] { ReadJobs(s, request); });
  TreeIntake intake(s, keepGoing, hits, unreadable);
  // Esc typed ahead stops the search before anything is read.
  bool going = keepGoing(root);
  using Clock = std::chrono::steady_clock;
  Clock::time_point woken = Clock::now();
  // The walk hands out a container at a time and, when the readers are a
  // window ahead, takes in hits until half of it is left.
  going = going && WalkContainers(root, [&](const WalkedFile& f) {
    if (StepHook) StepHook(FindStep::Queued, f.path);
    bool wake;
    size_t queued;
    {
      std::lock_guard<std::mutex> hold(s.lock);
      s.jobs.push_back(TreeJob{f.path, {}, {}, false});
      queued = s.jobs.size();
      // Idle readers are woken for a few containers at once (or a
      // millisecond's worth, when the walk is slow): the walk outruns a
      // reader of catalogues, and a wake-up for each container would cost
      // the walk more than the reading costs the reader.
      wake = s.idleReaders > 0 && ((s.jobs.size() - s.nextToRead) % kWakeBatch == 0 || queued >= window ||
                                   Clock::now() - woken > std::chrono::milliseconds(1));
    }
    if (wake) {
      s.workReady.notify_all();
      woken = Clock::now();
    }
    if (!intake.TakeIn(false)) return false;
    if (queued < window) return true;
    for (;;) {
      if (!intake.TakeIn(true)) return false;
      std::lock_guard<std::mutex> hold(s.lock);
      if (s.jobs.size() <= window / 2) return true;
    }
  });
  {
    std::lock_guard<std::mutex> hold(s.lock);
    s.walkDone = true;
  }
  s.workReady.notify_all();
  while (going) {
    {
      std::lock_guard<std::mutex> hold(s.lock);
      if (s.jobs.empty()) break;
    }
    going = intake.TakeIn(true);
  }
  {
    std::lock_guard<std::mutex> hold(s.lock);
    s.stop = s.stop || !going;
  }
  s.workReady.notify_all();
  for (std::thread& t : threads) t.join();
  return going;
}
