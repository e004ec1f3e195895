#include "batch/commit.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <sys/resource.h>
#include <system_error>
#include <utility>

#include "batch/folders.h"
#include "cli/messages.h"
#include "files/temporaries.h"

namespace tolvan::cli {
namespace {

// The files of `group`, for StagedFile's group calls. Reserved by the
// caller, so that it never allocates.
template <typename Entries>
void FilesOf(const Entries& group, std::vector<StagedFile*>* files) {
  files->clear();
  for (const auto& entry : group) files->push_back(entry.staged.file.get());
}

}  // namespace

StagingLimits StagingLimitsFor(unsigned workers) {
  struct rlimit limit {};
  std::size_t descriptors = 1024;
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 &&
      limit.rlim_cur != RLIM_INFINITY) {
    descriptors = static_cast<std::size_t>(limit.rlim_cur);
  }
  // Less what the process holds besides (its streams, the log, an input).
  const std::size_t spare = descriptors > 128 ? (descriptors - 64) / 2 : 32;
  StagingLimits limits;
  const std::size_t least = std::max<std::size_t>(workers, 1);
  limits.files = std::clamp<std::size_t>(spare * 3 / 4, least, 4096);
  limits.named_files = std::clamp<std::size_t>(
      std::min<std::size_t>(limits.files, kMaxRegisteredTemporaries / 2), least,
      std::max<std::size_t>(least, 512));
  limits.folders = std::clamp<std::size_t>(spare / 4, 4, 256);
  return limits;
}

GroupCommit::GroupCommit(std::size_t limit, std::size_t named_limit,
                         DestinationFolders* folders, Done done)
    : limit_(std::max<std::size_t>(limit, 1)),
      named_limit_(std::clamp<std::size_t>(named_limit, 1, limit_)),
      group_(std::clamp<std::size_t>(limit_ / 2, 1, kLargestGroup)),
      folders_(folders),
      done_(std::move(done)) {
  // No list ever grows past this, so that no step fails for memory: staged_
  // and synced_ hold at most limit_ files together, and named_ what the
  // place thread put there since the sync thread last took it: at most two
  // placed groups.
  staged_.reserve(limit_);
  synced_.reserve(limit_);
  named_.reserve(2 * limit_);
  // A thread that cannot be started (a limit on processes) fails the run
  // with the system's reason; the one already started is ended first.
  try {
    sync_thread_ = std::thread([this] { Guarded(&GroupCommit::SyncGroups); });
    place_thread_ = std::thread([this] { Guarded(&GroupCommit::PlaceGroups); });
  } catch (const std::system_error& e) {
    Finish();
    throw std::runtime_error(
        std::string("cannot start a thread of the group commit: ") +
        SystemReason(e.code().value()));
  }
}

void GroupCommit::Guarded(void (GroupCommit::*work)()) noexcept {
  try {
    (this->*work)();
  } catch (...) {
    // Nothing more can be committed: every file still held is discarded
    // (its name keeps what it held) and said failed, and no Add waits.
    std::unique_lock<std::mutex> lock(mutex_);
    broken_ = true;
    finishing_ = true;
    syncing_done_ = true;
    lock.unlock();
    failed_.store(true);
    space_cv_.notify_all();
    sync_cv_.notify_all();
    place_cv_.notify_all();
  }
}

bool GroupCommit::failed() const { return failed_.load(); }

void GroupCommit::CallDone(const Entry& entry) noexcept {
  try {
    done_(entry.job, *entry.staged.file);
  } catch (...) {
    failed_.store(true);  // Its record or its line is lost: said at the end.
  }
}

GroupCommit::~GroupCommit() { Finish(); }

void GroupCommit::Add(std::size_t job, StagedOutput staged) {
  std::unique_lock<std::mutex> lock(mutex_);
  const bool named = !staged.file->temporary_path().empty();
  space_cv_.wait(lock, [&] {
    return broken_ ||
           (held_ < limit_ && (!named || named_held_ < named_limit_));
  });
  if (broken_) {
    lock.unlock();
    staged.file->Discard();
    CallDone(Entry{job, std::move(staged)});
    return;
  }
  ++held_;
  if (named) ++named_held_;
  if (staged_.empty()) first_staged_ = Clock::now();
  staged_.push_back(Entry{job, std::move(staged)});
  // The first one sets the sync thread's clock going.
  if (staged_.size() == 1 || staged_.size() >= group_ || held_ == limit_ ||
      named_held_ == named_limit_) {
    sync_cv_.notify_one();
  }
}

void GroupCommit::Finish() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    finishing_ = true;
  }
  sync_cv_.notify_one();
  if (sync_thread_.joinable()) sync_thread_.join();
  if (place_thread_.joinable()) place_thread_.join();
}

bool GroupCommit::SyncDue(Clock::time_point now) const {
  const bool idle = synced_.empty() && !placing_;
  if (!staged_.empty() &&
      (staged_.size() >= group_ || finishing_ || held_ >= limit_ ||
       named_held_ >= named_limit_ || now >= first_staged_ + kLongestWait)) {
    return true;
  }
  // Names wait for the next group's syncfs, but not for long, nor when no
  // group is coming.
  return !named_.empty() && (now >= first_named_ + kLongestWait ||
                             (finishing_ && idle && staged_.empty()));
}

void GroupCommit::SyncGroups() {
  std::vector<Entry> group;
  std::vector<Entry> names;
  std::vector<StagedFile*> staged_files;
  std::vector<StagedFile*> named_files;
  group.reserve(limit_);
  names.reserve(2 * limit_);
  staged_files.reserve(limit_);
  named_files.reserve(2 * limit_);
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      for (;;) {
        if (broken_ || (finishing_ && staged_.empty() && synced_.empty() &&
                        !placing_ && named_.empty())) {
          syncing_done_ = true;
          lock.unlock();
          place_cv_.notify_one();
          return;
        }
        if (SyncDue(Clock::now())) break;
        if (staged_.empty() && named_.empty()) {
          sync_cv_.wait(lock);
        } else {
          const Clock::time_point deadline =
              staged_.empty() ? first_named_ + kLongestWait
              : named_.empty()
                  ? first_staged_ + kLongestWait
                  : std::min(first_staged_, first_named_) + kLongestWait;
          sync_cv_.wait_until(lock, deadline);
        }
      }
      group.swap(staged_);
      names.swap(named_);
    }
    // The folders made for these files were recorded before the files were
    // handed over, and before their names were given.
    std::vector<std::shared_ptr<const OutputFolder>> changed;
    std::vector<const OutputFolder*> also_sync;
    try {
      if (folders_ != nullptr) changed = folders_->TakeChanged();
      also_sync.reserve(changed.size());
      for (const auto& folder : changed) also_sync.push_back(folder.get());
    } catch (const std::bad_alloc&) {
      // The new folders' entries may not reach the disk: said at the end.
      failed_.store(true);
      also_sync.clear();
    }
    FilesOf(group, &staged_files);
    FilesOf(names, &named_files);
    StagedFile::SyncStaged(staged_files, named_files, also_sync);
    if (!group.empty()) {
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        for (Entry& entry : group) synced_.push_back(std::move(entry));
      }
      place_cv_.notify_one();
      group.clear();
    }
    for (const Entry& entry : names) CallDone(entry);
    names.clear();  // Lets go of the folders that are no longer used.
  }
}

void GroupCommit::PlaceGroups() {
  std::vector<Entry> group;
  std::vector<StagedFile*> files;
  group.reserve(limit_);
  files.reserve(limit_);
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      place_cv_.wait(lock,
                     [this] { return !synced_.empty() || syncing_done_; });
      if (synced_.empty()) return;
      group.swap(synced_);
      placing_ = true;
    }
    FilesOf(group, &files);
    std::size_t named = 0;
    for (const StagedFile* file : files) {
      if (!file->temporary_path().empty()) ++named;
    }
    StagedFile::PlaceSynced(files);
    {
      // Placed, the files hold no descriptor and no temporary name: they
      // make room for more while their names wait for the next syncfs.
      const std::lock_guard<std::mutex> lock(mutex_);
      if (named_.empty()) first_named_ = Clock::now();
      for (Entry& entry : group) named_.push_back(std::move(entry));
      held_ -= group.size();
      named_held_ -= named;
      placing_ = false;
    }
    group.clear();
    space_cv_.notify_all();
    sync_cv_.notify_one();
  }
}

}  // namespace tolvan::cli
