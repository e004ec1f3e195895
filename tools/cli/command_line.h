// The tool's command line: the words before the subcommand (--help,
// --version, `help`), the subcommand's own arguments, the help texts, and
// the messages of a command line that makes no sense, each in the tool's own
// words rather than the parser's. The parser (CLI11) is this unit's alone:
// a subcommand declares its arguments through Arguments, and the table of
// every subcommand's options (DescribeSubcommands) is read from the same
// declarations.
#ifndef TOLVAN_TOOLS_COMMAND_LINE_H_
#define TOLVAN_TOOLS_COMMAND_LINE_H_

#include <memory>
#include <string>
#include <vector>

#include "cli/messages.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace tolvan::cli {

// Runs the tool with `args` (the program name left out) and returns the
// process's exit code. `command` (when set) gets the subcommand's name once
// it is known, for main()'s last message. Standard output goes through
// WriteStandardOutput; main() finishes it.
int RunTool(const std::vector<std::string>& args,
            std::string* command = nullptr);

// `tolvan --help`: the subcommands, the options and the exit codes.
std::string ToolHelp();

// What is wrong with `extra`, a word that no argument or option of a
// subcommand took: "unknown option '--bogus'", "unexpected argument 'c'".
std::string ExtraArgumentMessage(const std::string& extra);

// One positional argument, option or flag that a subcommand declared. Its
// setters return it, so that they chain; each holds from the declaration
// on. Valid as long as the Arguments that made it.
class Argument {
 public:
  Argument(const Argument&) = delete;
  Argument& operator=(const Argument&) = delete;

  // The argument must be given ("IN is required" otherwise).
  Argument& Required();
  // A positional that takes several words: at least `least`, at most `most`
  // (-1: any number).
  Argument& Expected(int least, int most);
  // The name of the value in the help ("N", "FILE", "T=N").
  Argument& ValueName(const std::string& name);
  // A whole number from `low` to `high` ("--jobs must be a whole number from
  // 1 to 1024, not 'abc'").
  Argument& InRange(int low, int high);
  // One of `values`, each spelled in full.
  Argument& OneOf(const std::vector<std::string>& values);
  // The value names a file or a folder: an empty word names none ("IN must
  // not be an empty name", a usage error), where the system would only say
  // that no file of that name exists. `offered` says which names shell
  // completion offers for it: the extensions of the files it takes,
  // separated by spaces ("dxf rul"), "/" for a folder, or "" for any file.
  Argument& NamesAFile(const std::string& offered = "");
  // Words that shell completion offers for a free value, where a few are
  // the usual ones (the units of a grade file); any other value is taken
  // as well, for the subcommand to judge.
  Argument& Offers(const std::vector<std::string>& words);
  // Refused together with `other` ("--all and --glob cannot be given
  // together").
  Argument& Excludes(const Argument& other);
  // An option given several times: each takes the one word after it, and
  // the words after that are arguments again.
  Argument& OneWordEach();

  // True once the command line was parsed when the argument was given.
  bool given() const;
  // Its name in messages: a positional's name, else its first long name
  // with its dashes ("--jobs").
  std::string name() const;

 private:
  friend class Arguments;
  Argument(CLI::Option* option, bool repeatable);

  CLI::Option* const option_;
  const bool repeatable_;  // Takes several words, or may be given again.
  bool names_a_file_ = false;
  bool names_a_folder_ = false;             // NamesAFile("/").
  std::vector<std::string> extensions_;     // NamesAFile's, when set.
  std::vector<std::string> values_;         // OneOf's, when set.
  std::vector<std::string> offered_words_;  // Offers', when set.
};

// An option as the table of options describes it (DescribeSubcommands), for
// whatever is made from the command line's declarations, such as shell
// completion.
struct OptionDescription {
  // "-j" and "--jobs"; a positional's one name ("SRC").
  std::vector<std::string> names;
  bool positional = false;
  bool takes_value = false;  // Always true for a positional.
  // The name of the value in the help ("N", "FILE"); empty for a flag.
  std::string value_name;
  // The fixed set of values it takes, when there is one ("astm", "aama").
  std::vector<std::string> values;
  bool names_a_file = false;  // The value is a file or folder name.
  // Which names completion offers for it: folders only, or the files that
  // end in one of `extensions` ("dxf", "rul"; none: any file).
  bool names_a_folder = false;
  std::vector<std::string> extensions;
  // The usual words of a free value (Offers), which the parse does not
  // hold it to.
  std::vector<std::string> offered;
  bool repeatable = false;  // Takes several words, or may be given again.
  bool required = false;
  std::string help;
};

struct SubcommandDescription {
  std::string name;
  std::string summary;
  // In the order the help lists them: positionals and options (-h, --help
  // included) as declared.
  std::vector<OptionDescription> options;
};

// A subcommand's command line: what its Configure declares, then the parse
// of its words and its help.
class Arguments {
 public:
  // `name` is what usage lines and messages call the subcommand ("tolvan
  // convert"); `with_help` adds -h/--help.
  Arguments(const std::string& summary, const std::string& name,
            bool with_help = true);
  Arguments(const Arguments&) = delete;
  Arguments& operator=(const Arguments&) = delete;
  ~Arguments();

  // Positional arguments, in the order they are taken; `name` has no dash.
  Argument& Positional(const std::string& name, std::string* value,
                       const std::string& help);
  Argument& Positional(const std::string& name,
                       std::vector<std::string>* values,
                       const std::string& help);
  // Options with a value; `names` as "-j,--jobs" or "--log". The vector
  // takes one value each time the option is given.
  Argument& Option(const std::string& names, std::string* value,
                   const std::string& help);
  Argument& Option(const std::string& names, int* value,
                   const std::string& help);
  Argument& Option(const std::string& names, std::vector<std::string>* values,
                   const std::string& help);
  // A flag: `*value` is set when it is given.
  Argument& Flag(const std::string& names, bool* value,
                 const std::string& help);
  // -q/--quiet and -v/--verbose, which exclude each other.
  void VerbosityFlags(Verbosity* verbosity, const std::string& quiet_help,
                      const std::string& verbose_help);
  // The text after the options in the help (the exit codes): paragraphs
  // split by line breaks, an indented one continuing under its text.
  void Footer(const std::string& text);

  // What a parse of a subcommand's words made of them.
  struct Parsed {
    enum class Kind {
      kRun,   // Parsed: the subcommand runs.
      kHelp,  // -h or --help: the help is due.
      kBad,   // A command line that makes no sense: `message` says why.
    };
    Kind kind = Kind::kRun;
    std::string message;
  };
  // Parses the words after the subcommand's name, setting the values.
  Parsed Parse(const std::vector<std::string>& words);

  // `tolvan SUBCOMMAND --help`: usage, arguments and options with their
  // descriptions, and the footer, wrapped to `width` columns (0: the width
  // of every help text, 79).
  std::string Help(int width = 0) const;

  // The argument declared under `name` (as Argument::name gives it), or
  // null.
  const Argument* Find(const std::string& name) const;

  // The options as the table describes them.
  std::vector<OptionDescription> Describe() const;

 private:
  Argument& Keep(CLI::Option* option, bool repeatable);

  std::unique_ptr<CLI::App> app_;
  std::vector<std::unique_ptr<Argument>> arguments_;
};

// The usual lengths of one unit of a grade file ("0.1mm", "1mm", ...): what
// completion offers for the --units of the subcommands that take one.
std::vector<std::string> UsualFileUnits();

// Every subcommand (in the order --help lists them) with its options, as its
// Configure declares them; `help` and the tool's own --help and --version,
// which come before any subcommand, are not among them.
std::vector<SubcommandDescription> DescribeSubcommands();

}  // namespace tolvan::cli

#endif  // TOLVAN_TOOLS_COMMAND_LINE_H_
