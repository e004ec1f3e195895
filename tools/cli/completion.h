// The shell completions of the tool (bash, zsh, fish), made from the table
// of every subcommand's options (DescribeSubcommands), which comes from the
// same declarations the tool parses its subcommands with: the subcommands,
// their options, the values of an option that takes one of a fixed set or
// offers the usual words of a free one, and the kind of file each argument
// or option names.
#ifndef TOLVAN_TOOLS_CLI_COMPLETION_H_
#define TOLVAN_TOOLS_CLI_COMPLETION_H_

#include <string>
#include <vector>

#include "cli/command_line.h"

namespace tolvan::cli {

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

// What the completions offer for `option`'s value: its fixed set of values
// (OneOf), its usual words (Offers), the files or folders it names
// (NamesAFile).
Offered OfferedFor(const OptionDescription& option);

// The completion scripts, each complete and ready to install.
std::string BashCompletion();
std::string ZshCompletion();
std::string FishCompletion();

}  // namespace tolvan::cli

#endif  // TOLVAN_TOOLS_CLI_COMPLETION_H_
