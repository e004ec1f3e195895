// Where `tolvan batch`'s DEST lies against its SRC, decided once before
// anything is written, and the marker that batch leaves in every DEST it
// creates so that a later run knows the folder for its own output.
//
// However the two folders are spelled (links, "..", a bind mount of one
// inside the other), they are compared by what they are: SRC by its device
// and inode, DEST by those of itself or of its nearest existing folder.
#ifndef TOLVAN_TOOLS_BATCH_FOLDERS_H_
#define TOLVAN_TOOLS_BATCH_FOLDERS_H_

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "batch/staged_file.h"

namespace tolvan::cli {

class OutputGuard;

// True when `inner` is `outer` or lies under it, component by component
// (both canonical).
bool IsWithin(const std::filesystem::path& inner,
              const std::filesystem::path& outer);

enum class DestinationPlace {
  kApart,         // Neither lies inside the other.
  kSame,          // DEST is SRC.
  kInsideSource,  // DEST lies inside SRC.
  kSourceInside,  // SRC lies inside DEST.
};

class Folders {
 public:
  // `source` must be an existing folder; `destination` need not exist.
  Folders(const std::filesystem::path& source,
          const std::filesystem::path& destination);

  DestinationPlace place() const { return place_; }
  // DEST exists (as a folder or anything else).
  bool destination_exists() const { return destination_exists_; }
  // DEST is a folder that holds batch's marker.
  bool destination_marked() const { return destination_marked_; }

  // DEST inside SRC may be written only when it does not exist yet (batch
  // creates it, marked) or holds the marker: its files are then outputs,
  // never inputs, and the walk over SRC does not enter it.
  bool DestinationRefused() const {
    return place_ == DestinationPlace::kInsideSource && destination_exists_ &&
           !destination_marked_;
  }

  // A folder beside SRC to suggest instead, as the user spelled SRC where
  // that has a name ("pieces" gives "pieces-converted").
  std::string SiblingSuggestion() const;

 private:
  std::filesystem::path source_;  // As given.
  std::filesystem::path source_canonical_;
  DestinationPlace place_ = DestinationPlace::kApart;
  bool destination_exists_ = false;
  bool destination_marked_ = false;
};

// The text of the marker file.
std::string OutputFolderMarkerText();

// DEST's folders as batch writes into them: each opened once (and created,
// with the folders above it, where it is missing) for all the files that go
// there, so that a file's output is found by its name in an open folder
// rather than by its whole path. Safe to use from several threads.
class DestinationFolders {
 public:
  // `destination` must be an existing folder; `fresh` when this run just
  // made it. `guard` (not owned) sweeps each folder the first time an
  // output goes there. At most `budget` folders are kept open for later
  // files (a folder in use stays open as long as it is used).
  DestinationFolders(std::filesystem::path destination, bool fresh,
                     OutputGuard* guard, std::size_t budget);

  // The open folder `relative` under DEST ("" for DEST itself), created
  // when missing; null, with the reason in `why`, when it cannot be made or
  // opened. `*fresh` says whether this run made the folder (and it is open
  // since): then no output of the run is there yet, and no other file but
  // what another program put there meanwhile.
  std::shared_ptr<const OutputFolder> Get(const std::filesystem::path& relative,
                                          std::string* why, bool* fresh);

  // The folders that got a new folder since the last call: their entries
  // are to be synced with the next group of outputs.
  std::vector<std::shared_ptr<const OutputFolder>> TakeChanged();

 private:
  struct Open {
    std::shared_ptr<const OutputFolder> folder;
    bool fresh = false;
  };

  // Get for a folder that is not open, with mutex_ held.
  Open OpenLocked(const std::string& relative, std::string* why);

  const std::filesystem::path destination_;
  const bool destination_fresh_;
  bool opened_destination_ = false;  // DEST was opened once already.
  OutputGuard* const guard_;
  const std::size_t budget_;
  std::mutex mutex_;
  // By path relative to DEST, in generic form ("" for DEST).
  std::map<std::string, Open> open_;
  std::vector<std::shared_ptr<const OutputFolder>> changed_;
};

}  // namespace tolvan::cli

#endif  // TOLVAN_TOOLS_BATCH_FOLDERS_H_
