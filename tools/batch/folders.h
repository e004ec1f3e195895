// Where `tolvan batch`'s DEST lies against its SRC, decided once before
// anything is written, and the marker that batch leaves in every DEST it
// creates so that a later run knows the folder for its own output.
//
// However the two folders are spelled (links, "..", a bind mount of one
// inside the other), they are compared by what they are: SRC by its device
// and inode, DEST by those of itself or of its nearest existing folder.
#ifndef TOLVAN_TOOLS_BATCH_FOLDERS_H_
#define TOLVAN_TOOLS_BATCH_FOLDERS_H_

#include <filesystem>
#include <string>

namespace tolvan::cli {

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

}  // namespace tolvan::cli

#endif  // TOLVAN_TOOLS_BATCH_FOLDERS_H_
