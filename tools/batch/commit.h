// The group commit of `tolvan batch`: the workers hand over their staged
// outputs (StartJob), and two threads of its own commit them in groups, so
// that what the disk costs is paid once per group rather than once per
// file, and no worker waits on the disk or on the destination folder.
//
// The sync thread makes each group durable with one syncfs
// (StagedFile::SyncStaged) while the place thread gives the group before
// it its names (StagedFile::PlaceSynced); the same syncfs also makes the
// names given since the one before durable, so that a file is done (Done)
// once its bytes, its inode and its name are on the disk, at the cost of
// one syncfs per group and no sync per folder.
#ifndef TOLVAN_TOOLS_BATCH_COMMIT_H_
#define TOLVAN_TOOLS_BATCH_COMMIT_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "batch/job.h"

namespace tolvan::cli {

class DestinationFolders;

// How much a batch holds open at once: each staged output and each open
// folder of DEST holds a descriptor.
struct StagingLimits {
  std::size_t files = 0;  // Staged outputs not yet at their names,
  // of which with a temporary file that has a name (where the file system
  // has no temporary files without one).
  std::size_t named_files = 0;
  std::size_t folders = 0;  // DEST's folders kept open.
};

// Together at most half of the descriptors the process may open (and no
// more than 4096 staged files), at least one staged file per worker, and no
// more staged files with a name than half the signal handler's table holds
// (at most 512).
StagingLimits StagingLimitsFor(unsigned workers);

class GroupCommit {
 public:
  // Called on a commit thread for each file once its group was committed:
  // `job` as given to Add.
  using Done = std::function<void(std::size_t job, const StagedFile& file)>;

  // Starts the commit threads. At most `limit` files are held before they
  // have their names (each holds a descriptor until then), of which at most
  // `named_limit` with a temporary file that has a name; Add waits beyond
  // either. A group
  // is synced once half of `limit` files (at most kLargestGroup) wait, or
  // the files with names reach `named_limit`, or the first of them (or of
  // the files that wait for their names to be made durable) has waited
  // kLongestWait. `folders` (not owned; may be null): the folders it made
  // are synced with the next group.
  GroupCommit(std::size_t limit, std::size_t named_limit,
              DestinationFolders* folders, Done done);
  GroupCommit(const GroupCommit&) = delete;
  GroupCommit& operator=(const GroupCommit&) = delete;
  // Finish.
  ~GroupCommit();

  // Hands over a staged output of job `job`. Safe from several threads.
  void Add(std::size_t job, StagedOutput staged);

  // Commits what is left, calls Done for it, and ends the threads.
  void Finish();

  // True when something went wrong on a commit thread (it ran out of
  // memory): a file's Done may not have run, or the folders made for the
  // files may not have reached the disk. The run has failed then.
  bool failed() const;

 private:
  using Clock = std::chrono::steady_clock;
  // How long the first file of a group waits for more at most.
  static constexpr std::chrono::milliseconds kLongestWait{50};
  // Files that make a group worth syncing at most: a group's syncfs waits
  // for all of its files' bytes.
  static constexpr std::size_t kLargestGroup = 512;

  struct Entry {
    std::size_t job = 0;
    StagedOutput staged;
  };

  void SyncGroups();
  void PlaceGroups();
  // A thread's entry: runs `work`, and whatever it throws breaks the commit
  // instead of ending the process.
  void Guarded(void (GroupCommit::*work)()) noexcept;
  // Calls done_ for `entry`; an exception of it marks the commit failed.
  void CallDone(const Entry& entry) noexcept;
  // For the sync thread, with mutex_ held: whether to sync now.
  bool SyncDue(Clock::time_point now) const;

  const std::size_t limit_;
  const std::size_t named_limit_;
  const std::size_t group_;  // Files that make a group worth syncing.
  DestinationFolders* const folders_;
  const Done done_;
  std::mutex mutex_;
  std::condition_variable sync_cv_;   // For the sync thread.
  std::condition_variable place_cv_;  // For the place thread.
  std::condition_variable space_cv_;  // Room for another file.
  // Reserved at the start (see the constructor); never grown.
  std::vector<Entry> staged_;       // Handed over, not yet synced.
  std::vector<Entry> synced_;       // Durable, not yet placed.
  std::vector<Entry> named_;        // Placed, names not yet durable.
  Clock::time_point first_staged_;  // When the first of staged_ came,
  Clock::time_point first_named_;   // and the first of named_.
  std::size_t held_ = 0;            // Handed over, not yet placed,
  std::size_t named_held_ = 0;      // of which with a named temporary.
  bool placing_ = false;            // The place thread holds a group.
  bool finishing_ = false;          // No more Add.
  bool syncing_done_ = false;       // The sync thread has ended.
  bool broken_ = false;             // A commit thread failed: no more Add.
  std::atomic<bool> failed_{false};
  std::thread sync_thread_;
  std::thread place_thread_;
};

}  // namespace tolvan::cli

#endif  // TOLVAN_TOOLS_BATCH_COMMIT_H_
