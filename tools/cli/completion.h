// The shell completions of the tool (bash, zsh, fish), made from the same
// CLI11 apps the tool parses its subcommands with: the subcommands, their
// options, the values of an option that takes one of a fixed set, and the
// kind of file each argument or option names.
#ifndef TOLVAN_TOOLS_CLI_COMPLETION_H_
#define TOLVAN_TOOLS_CLI_COMPLETION_H_

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace tolvan::cli {

// The name of the check NamesAFile() puts on an argument or option, before
// what the completions offer for it ("dxf rul", "/" or "").
inline constexpr char kOffersFilesTag[] = "offers files:";

// A check that lets every value pass and tells the completions which words
// to offer for the option's value, where the value is free but a few words
// are the usual ones (the units of a grade file).
CLI::Validator Offers(const std::vector<std::string>& words);

// Offers() with the usual lengths of one unit of a grade file, for --units.
CLI::Validator OffersFileUnits();

// What the completions offer for the value of an argument or an option.
struct Offered {
  enum class Kind {
    kNothing,  // a flag, or a value only the user knows (a number, a name)
    kWords,    // one of `words` (the option's fixed set, or usual values)
    kFiles,    // files ending in one of `words` (any file when empty)
    kFolders,  // folders
  };
  Kind kind = Kind::kNothing;
  std::vector<std::string> words;
};

// What the completions offer for `option`'s value: the set of a
// CLI::IsMember check, the words of Offers(), the files of NamesAFile().
Offered OfferedFor(CLI::Option& option);

// The completion scripts, each complete and ready to install.
std::string BashCompletion();
std::string ZshCompletion();
std::string FishCompletion();

}  // namespace tolvan::cli

#endif  // TOLVAN_TOOLS_CLI_COMPLETION_H_
