#include "cli/command_line.h"

#include <algorithm>
#include <exception>
#include <iostream>
#include <memory>
#include <new>
#include <string_view>
#include <utility>

#include <CLI/CLI.hpp>

#include "cli/command.h"
#include "cli/outcome.h"
#include "files/standard_output.h"

namespace tolvan::cli {
namespace {

constexpr char kDescription[] =
    "tolvan converts grade files (fixed-column descriptions of one graded "
    "pattern piece) into their normal form, as the TOLVAN plug-in does.";

constexpr char kExitCodes[] =
    "Exit codes:\n"
    "  0  success (for convert: converted, or no conversion needed)\n"
    "  1  check: some file needs conversion; batch: some file failed\n"
    "  2  bad command line\n"
    "  3  an input file or folder cannot be opened\n"
    "  4  an output cannot be created or written (standard output too)\n"
    "  5  a record of the input cannot be read\n"
    "  6  growth records out of sequence, or a line with the INTER mark\n"
    "  7  the run failed inside the library (out of memory)\n";

// Help lines stay below the 80th column, which some terminals wrap at.
constexpr int kHelpWidth = 79;

bool StartsWith(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

// `text` with its first letter in lower case and no final period: CLI11's
// own words in the tool's style.
std::string InOurStyle(std::string text) {
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' &&
      !(text.size() > 1 && text[1] >= 'A' && text[1] <= 'Z')) {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  while (!text.empty() && (text.back() == '.' || text.back() == '\n')) {
    text.pop_back();
  }
  return text;
}

// Appends `text` to `out` wrapped at `width` columns; lines after the first
// start at column `indent` (0-based). An existing line break is kept.
void AppendWrapped(std::string_view text, std::size_t first_column,
                   std::size_t indent, std::size_t width, std::string* out) {
  std::size_t column = first_column;
  bool line_start = true;
  while (!text.empty()) {
    if (text[0] == '\n') {
      *out += '\n';
      *out += std::string(indent, ' ');
      column = indent;
      line_start = true;
      text.remove_prefix(1);
      continue;
    }
    const std::size_t end = std::min(text.find_first_of(" \n"), text.size());
    const std::string_view word = text.substr(0, end);
    if (!line_start && column + 1 + word.size() > width) {
      *out += '\n';
      *out += std::string(indent, ' ');
      column = indent;
      line_start = true;
    }
    if (!line_start) {
      *out += ' ';
      ++column;
    }
    *out += word;
    column += word.size();
    line_start = false;
    text.remove_prefix(end);
    if (!text.empty() && text[0] == ' ') text.remove_prefix(1);
  }
}

// A paragraph of a footer, wrapped: an indented line ("  3  SRC cannot be
// opened") continues under the text after its first word.
void AppendParagraph(std::string_view line, std::size_t width,
                     std::string* out) {
  std::size_t indent = 0;
  if (!line.empty() && line[0] == ' ') {
    const std::size_t word = line.find_first_not_of(' ');
    const std::size_t gap = line.find(' ', word);
    const std::size_t text =
        gap == std::string_view::npos ? 0 : line.find_first_not_of(' ', gap);
    indent = text == std::string_view::npos ? 0 : text;
  }
  const std::size_t lead = line.find_first_not_of(' ');
  if (lead == std::string_view::npos) {
    *out += '\n';
    return;
  }
  *out += std::string(lead, ' ');
  AppendWrapped(line.substr(lead), lead, indent, width, out);
  *out += '\n';
}

void AppendFooter(std::string_view footer, std::size_t width,
                  std::string* out) {
  while (!footer.empty()) {
    const std::size_t end = std::min(footer.find('\n'), footer.size());
    AppendParagraph(footer.substr(0, end), width, out);
    footer.remove_prefix(std::min(end + 1, footer.size()));
  }
}

// One entry of an argument or option list: its names, then its description
// in a column of its own (or on the next line when the names are long).
void AppendEntry(const std::string& names, const std::string& description,
                 std::size_t width, std::string* out) {
  constexpr std::size_t kColumn = 24;
  std::string line = "  " + names;
  if (line.size() + 2 > kColumn) {
    *out += line + '\n';
    line.clear();
  }
  line.resize(kColumn, ' ');
  *out += line;
  AppendWrapped(description, kColumn, kColumn, width, out);
  *out += '\n';
}

// The value name of an option that takes a value ("N", "FILE"), without
// the descriptions CLI11 appends for its validators. CLI11's own names for
// an option that sets none are types, not names: "TEXT" becomes the
// option's long name in capitals, "INT" becomes N.
std::string ValueName(const CLI::Option& option) {
  std::string name = option.get_type_name();
  name = name.substr(0, name.find(':'));
  if (name == "INT" || name == "UINT") return "N";
  if (name == "TEXT" || name.empty()) {
    if (option.get_lnames().empty()) return "VALUE";
    name = option.get_lnames().front();
    for (char& c : name) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (c == '-') c = '_';
    }
  }
  return name;
}

bool TakesValue(const CLI::Option& option) {
  return option.get_items_expected_max() > 0;
}

// "-q, --quiet" or "--jobs N".
std::string OptionNames(const CLI::Option& option) {
  std::string names;
  for (const std::string& name : option.get_snames()) {
    names += (names.empty() ? "-" : ", -") + name;
  }
  for (const std::string& name : option.get_lnames()) {
    names += (names.empty() ? "--" : ", --") + name;
  }
  if (TakesValue(option)) names += " " + ValueName(option);
  return names;
}

// Edit distance, for a suggestion after a mistyped subcommand.
std::size_t Distance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1,
                         diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

const CommandInfo* FindCommand(std::string_view name) {
  for (const CommandInfo& info : Commands()) {
    if (name == info.name) return &info;
  }
  return nullptr;
}

// A command line that makes no sense: the message and a pointer to the
// help, exit code 2.
int UsageFailure(const std::string& command, const std::string& message) {
  const Messages messages(command);
  messages.Error(message);
  const std::string help =
      command.empty() ? "tolvan --help" : "tolvan " + command + " --help";
  messages.Hint("run '" + help + "' for usage");
  return kExitUsage;
}

int UnknownSubcommand(const std::string& name) {
  std::string message = "unknown subcommand " + Quoted(name);
  const CommandInfo* closest = nullptr;
  std::size_t best = 3;  // Suggest only a near miss.
  for (const CommandInfo& info : Commands()) {
    const std::size_t distance = Distance(name, info.name);
    if (distance < best) {
      best = distance;
      closest = &info;
    }
  }
  if (closest != nullptr) {
    message += std::string("; did you mean '") + closest->name + "'?";
  }
  return UsageFailure("", message);
}

// What was wrong with a command line that made CLI11 throw `error`, in the
// tool's words: "--jobs must be a whole number from 1 to 1024, not 'abc'"
// (for a CLI::Range check), "--all and --glob cannot be given together".
std::string ParseErrorMessage(const CLI::ParseError& error) {
  const std::string what = error.what();
  const std::size_t colon = what.find(": ");
  const std::string name = what.substr(0, colon);
  const std::string rest =
      colon == std::string::npos ? "" : what.substr(colon + 2);
  if (dynamic_cast<const CLI::ValidationError*>(&error) != nullptr &&
      colon != std::string::npos) {
    // "--jobs: must be ..." reads "--jobs must be ...".
    if (StartsWith(rest, "must ")) return name + " " + rest;
    // CLI::Range: "Value abc not in range 1 to 1024".
    constexpr std::string_view kValue = "Value ";
    constexpr std::string_view kRange = " not in range ";
    const std::size_t range = rest.find(kRange);
    if (StartsWith(rest, kValue) && range != std::string::npos) {
      const std::string bounds = rest.substr(range + kRange.size());
      const std::size_t to = bounds.find(" to ");
      if (to != std::string::npos) {
        return name + " must be a whole number from " + bounds.substr(0, to) +
               " to " + bounds.substr(to + 4) + ", not " +
               Quoted(rest.substr(kValue.size(), range - kValue.size()));
      }
    }
    return name + ": " + InOurStyle(rest);
  }
  if (dynamic_cast<const CLI::ExcludesError*>(&error) != nullptr) {
    const std::size_t excludes = what.find(" excludes ");
    if (excludes != std::string::npos) {
      return what.substr(0, excludes) + " and " + what.substr(excludes + 10) +
             " cannot be given together";
    }
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr &&
      colon != std::string::npos && StartsWith(name, "-")) {
    if (rest.find("missing") != std::string::npos ||
        rest.find("required") != std::string::npos) {
      return name + " needs a value";
    }
    if (rest.find("flag") != std::string::npos) return name + " takes no value";
  }
  if (dynamic_cast<const CLI::ConversionError*>(&error) != nullptr) {
    if (colon != std::string::npos && rest.find("flag") != std::string::npos) {
      return name + " takes no value";
    }
    constexpr std::string_view kValue = "The value ";
    constexpr std::string_view kFor = " is not an allowed value for ";
    const std::size_t at = what.find(kFor);
    if (StartsWith(what, kValue) && at != std::string::npos) {
      return what.substr(at + kFor.size()) + " does not take " +
             Quoted(what.substr(kValue.size(), at - kValue.size()));
    }
    // "Could not convert: --report = x".
    constexpr std::string_view kConvert = "Could not convert: ";
    const std::size_t equals = what.find(" = ");
    if (StartsWith(what, kConvert) && equals != std::string::npos) {
      return what.substr(kConvert.size(), equals - kConvert.size()) +
             " does not take " + Quoted(what.substr(equals + 3));
    }
  }
  return InOurStyle(what);
}

// A subcommand's command line, declared by its command.
struct ConfiguredCommand {
  std::unique_ptr<Arguments> arguments;
  std::unique_ptr<Command> command;
};

ConfiguredCommand Configure(const CommandInfo& info) {
  ConfiguredCommand configured;
  configured.arguments = std::make_unique<Arguments>(
      info.summary, std::string("tolvan ") + info.name);
  configured.command = info.make();
  configured.command->Configure(*configured.arguments);
  return configured;
}

// Standard output's failures are main()'s to report.
int PrintHelp(const std::string& text) {
  WriteStandardOutput(text);
  return kExitOk;
}

// The words no argument took, in the tool's words: the first of them, or
// empty. CLI11 keeps the "--" that ends the options among them; a word
// after it is no option, whatever it looks like.
std::string LeftOver(const CLI::App& app) {
  std::vector<std::string> extras = app.remaining();
  const auto mark = std::find(extras.begin(), extras.end(), "--");
  if (mark == extras.end()) {
    return extras.empty() ? "" : ExtraArgumentMessage(extras.front());
  }
  if (mark != extras.begin()) return ExtraArgumentMessage(extras.front());
  if (extras.size() == 1) return "";
  return "unexpected argument " + Quoted(extras[1]);
}

int RunCommand(const CommandInfo& info, const std::vector<std::string>& args) {
  ConfiguredCommand configured = Configure(info);
  const Arguments::Parsed parsed = configured.arguments->Parse(args);
  if (parsed.kind == Arguments::Parsed::Kind::kHelp) {
    return PrintHelp(configured.arguments->Help());
  }
  if (parsed.kind == Arguments::Parsed::Kind::kBad) {
    return UsageFailure(info.name, parsed.message);
  }
  try {
    return configured.command->Run();
  } catch (const UsageError& e) {
    return UsageFailure(info.name, e.what());
  } catch (const std::bad_alloc&) {
    Messages(info.name).Error("out of memory");
    return kExitFailedInLibrary;
  } catch (const std::exception& e) {
    Messages(info.name).Error(InOurStyle(e.what()));
    return kExitFailedInLibrary;
  }
}

// `tolvan help [SUBCOMMAND]`, `tolvan --help [SUBCOMMAND]`.
int RunHelp(const std::vector<std::string>& words) {
  if (words.empty()) return PrintHelp(ToolHelp());
  if (words.size() > 1) {
    return UsageFailure("", "unexpected argument " + Quoted(words[1]));
  }
  const CommandInfo* info = FindCommand(words[0]);
  if (info == nullptr) {
    if (words[0] == "help") return PrintHelp(ToolHelp());
    return UnknownSubcommand(words[0]);
  }
  return PrintHelp(Configure(*info).arguments->Help());
}

}  // namespace

std::string ToolHelp() {
  std::string text =
      "Usage: tolvan SUBCOMMAND [ARGUMENTS]\n"
      "       tolvan help [SUBCOMMAND]\n"
      "       tolvan --version\n\n";
  AppendWrapped(kDescription, 0, 0, kHelpWidth, &text);
  text += "\n\nSubcommands:\n";
  for (const CommandInfo& info : Commands()) {
    AppendEntry(info.name, info.summary, kHelpWidth, &text);
  }
  AppendEntry("help", "Show this help, or a subcommand's", kHelpWidth, &text);
  text += "\nOptions:\n";
  AppendEntry("-h, --help", "Show this help and exit", kHelpWidth, &text);
  AppendEntry("--version",
              "Show the tool's and the library's versions and exit", kHelpWidth,
              &text);
  text += "\n";
  AppendWrapped(
      "Run 'tolvan help SUBCOMMAND' or 'tolvan SUBCOMMAND --help' for the "
      "arguments and exit codes of a subcommand.",
      0, 0, kHelpWidth, &text);
  text += "\n\n";
  text += kExitCodes;
  return text;
}

std::string Arguments::Help(int width) const {
  const CLI::App& app = *app_;
  if (width <= 0) width = kHelpWidth;
  const auto columns = static_cast<std::size_t>(width);
  std::string usage = "Usage: " + app.get_name() + " [OPTIONS]";
  std::string arguments;
  std::string options;
  for (const CLI::Option* option : app.get_options()) {
    if (option->nonpositional()) {
      AppendEntry(OptionNames(*option), option->get_description(), columns,
                  &options);
      continue;
    }
    const std::string& name = option->get_name();
    const bool many = option->get_expected_max() > 1;
    const std::string shown = name + (many ? "..." : "");
    usage += " " + (option->get_required() ? shown : "[" + shown + "]");
    AppendEntry(name, option->get_description(), columns, &arguments);
  }
  std::string text = usage + "\n\n";
  AppendWrapped(app.get_description(), 0, 0, columns, &text);
  text += "\n";
  if (!arguments.empty()) text += "\nArguments:\n" + arguments;
  if (!options.empty()) text += "\nOptions:\n" + options;
  if (!app.get_footer().empty()) {
    text += "\n";
    AppendFooter(app.get_footer(), columns, &text);
  }
  return text;
}

// --- Arguments: the declarations, forwarded to CLI11 as they come -------

Argument::Argument(CLI::Option* option, bool repeatable)
    : option_(option), repeatable_(repeatable) {}

Argument& Argument::Required() {
  option_->required();
  return *this;
}

Argument& Argument::Expected(int least, int most) {
  option_->expected(least, most);
  return *this;
}

Argument& Argument::ValueName(const std::string& name) {
  option_->type_name(name);
  return *this;
}

Argument& Argument::InRange(int low, int high) {
  option_->check(CLI::Range(low, high));
  return *this;
}

Argument& Argument::OneOf(const std::vector<std::string>& values) {
  option_->check(CLI::IsMember(values));
  values_ = values;
  return *this;
}

Argument& Argument::NamesAFile(const std::string& offered) {
  static const CLI::Validator check(
      [](std::string& word) {
        return word.empty() ? std::string("must not be an empty name")
                            : std::string();
      },
      "");
  option_->check(check);
  names_a_file_ = true;
  names_a_folder_ = offered == "/";
  extensions_.clear();
  if (!names_a_folder_) {
    std::string_view rest = offered;
    while (!rest.empty()) {
      const std::size_t end = std::min(rest.find(' '), rest.size());
      if (end > 0) extensions_.emplace_back(rest.substr(0, end));
      rest.remove_prefix(std::min(end + 1, rest.size()));
    }
  }
  return *this;
}

Argument& Argument::Offers(const std::vector<std::string>& words) {
  offered_words_ = words;
  return *this;
}

Argument& Argument::Excludes(const Argument& other) {
  option_->excludes(other.option_);
  return *this;
}

Argument& Argument::OneWordEach() {
  option_->allow_extra_args(false);
  return *this;
}

bool Argument::given() const { return option_->count() > 0; }

std::string Argument::name() const { return option_->get_name(); }

Arguments::Arguments(const std::string& summary, const std::string& name,
                     bool with_help)
    : app_(std::make_unique<CLI::App>(summary, name)) {
  if (with_help) {
    app_->set_help_flag("-h,--help", "Show this help and exit");
  } else {
    app_->set_help_flag();
  }
  // Words that no argument takes are collected and named afterwards, in
  // the tool's words.
  app_->allow_extras();
}

Arguments::~Arguments() = default;

Argument& Arguments::Keep(CLI::Option* option, bool repeatable) {
  arguments_.push_back(
      std::unique_ptr<Argument>(new Argument(option, repeatable)));
  return *arguments_.back();
}

Argument& Arguments::Positional(const std::string& name, std::string* value,
                                const std::string& help) {
  return Keep(app_->add_option(name, *value, help), false);
}

Argument& Arguments::Positional(const std::string& name,
                                std::vector<std::string>* values,
                                const std::string& help) {
  return Keep(app_->add_option(name, *values, help), true);
}

Argument& Arguments::Option(const std::string& names, std::string* value,
                            const std::string& help) {
  return Keep(app_->add_option(names, *value, help), false);
}

Argument& Arguments::Option(const std::string& names, int* value,
                            const std::string& help) {
  return Keep(app_->add_option(names, *value, help), false);
}

Argument& Arguments::Option(const std::string& names,
                            std::vector<std::string>* values,
                            const std::string& help) {
  return Keep(app_->add_option(names, *values, help), true);
}

Argument& Arguments::Flag(const std::string& names, bool* value,
                          const std::string& help) {
  return Keep(app_->add_flag(names, *value, help), false);
}

void Arguments::VerbosityFlags(Verbosity* verbosity,
                               const std::string& quiet_help,
                               const std::string& verbose_help) {
  CLI::Option* quiet = app_->add_flag_callback(
      "-q,--quiet", [verbosity] { *verbosity = Verbosity::kQuiet; },
      quiet_help);
  CLI::Option* verbose = app_->add_flag_callback(
      "-v,--verbose", [verbosity] { *verbosity = Verbosity::kVerbose; },
      verbose_help);
  quiet->excludes(verbose);
  Keep(quiet, false);
  Keep(verbose, false);
}

void Arguments::Footer(const std::string& text) { app_->footer(text); }

Arguments::Parsed Arguments::Parse(const std::vector<std::string>& words) {
  Parsed parsed;
  // CLI11 takes the words in reverse order.
  std::vector<std::string> reversed(words.rbegin(), words.rend());
  try {
    app_->parse(reversed);
  } catch (const CLI::CallForHelp&) {
    parsed.kind = Parsed::Kind::kHelp;
    return parsed;
  } catch (const CLI::ParseError& e) {
    // A word no argument took explains the error better than what CLI11
    // met after it ("IN is required" for "convert --version").
    const std::string left_over = LeftOver(*app_);
    parsed.kind = Parsed::Kind::kBad;
    parsed.message = left_over.empty() ? ParseErrorMessage(e) : left_over;
    return parsed;
  }
  if (std::string left_over = LeftOver(*app_); !left_over.empty()) {
    parsed.kind = Parsed::Kind::kBad;
    parsed.message = std::move(left_over);
  }
  return parsed;
}

const Argument* Arguments::Find(const std::string& name) const {
  for (const std::unique_ptr<Argument>& argument : arguments_) {
    if (argument->name() == name) return argument.get();
  }
  return nullptr;
}

std::vector<OptionDescription> Arguments::Describe() const {
  std::vector<OptionDescription> described;
  for (const CLI::Option* option : std::as_const(*app_).get_options()) {
    OptionDescription entry;
    entry.positional = !option->nonpositional();
    if (entry.positional) {
      entry.names.push_back(option->get_name());
    }
    for (const std::string& name : option->get_snames()) {
      entry.names.push_back("-" + name);
    }
    for (const std::string& name : option->get_lnames()) {
      entry.names.push_back("--" + name);
    }
    entry.takes_value = entry.positional || TakesValue(*option);
    if (entry.takes_value) {
      entry.value_name =
          entry.positional ? option->get_name() : ValueName(*option);
    }
    entry.required = option->get_required();
    entry.help = option->get_description();
    for (const std::unique_ptr<Argument>& argument : arguments_) {
      if (argument->option_ != option) continue;
      entry.values = argument->values_;
      entry.names_a_file = argument->names_a_file_;
      entry.names_a_folder = argument->names_a_folder_;
      entry.extensions = argument->extensions_;
      entry.offered = argument->offered_words_;
      entry.repeatable = argument->repeatable_;
    }
    described.push_back(std::move(entry));
  }
  return described;
}

std::vector<std::string> UsualFileUnits() {
  return {"0.1mm", "1mm", "1cm", "0.01in", "0.001in"};
}

std::vector<SubcommandDescription> DescribeSubcommands() {
  std::vector<SubcommandDescription> described;
  for (const CommandInfo& info : Commands()) {
    described.push_back(SubcommandDescription{
        info.name, info.summary, Configure(info).arguments->Describe()});
  }
  return described;
}

std::string ExtraArgumentMessage(const std::string& extra) {
  if (extra.size() > 1 && extra[0] == '-') {
    std::string message = "unknown option " + Quoted(extra);
    if (extra == "--version" || extra == "-V") {
      message += "; 'tolvan --version' shows the versions";
    }
    return message;
  }
  return "unexpected argument " + Quoted(extra);
}

int RunTool(const std::vector<std::string>& args, std::string* command) {
  if (args.empty()) {
    std::cerr << ToolHelp();
    return kExitUsage;
  }
  // The tool's own options come before the subcommand.
  bool help = false;
  bool version = false;
  std::size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word.size() < 2 || word[0] != '-') break;
    if (word == "--") {
      ++i;
      break;
    }
    if (word == "-h" || word == "--help") {
      help = true;
    } else if (word == "--version") {
      version = true;
    } else if (StartsWith(word, "--help=") || StartsWith(word, "--version=")) {
      return UsageFailure("",
                          word.substr(0, word.find('=')) + " takes no value");
    } else {
      return UsageFailure("", ExtraArgumentMessage(word));
    }
  }
  const std::vector<std::string> rest(args.begin() + static_cast<long>(i),
                                      args.end());
  if (version) {
    if (help)
      return UsageFailure("", "--help and --version exclude each other");
    if (!rest.empty()) {
      return UsageFailure(
          "", "unexpected argument " + Quoted(rest[0]) + " after --version");
    }
    return PrintHelp(VersionText() + "\n");
  }
  if (help) return RunHelp(rest);
  if (rest.empty()) return UsageFailure("", "a subcommand is required");
  if (rest[0] == "help") {
    return RunHelp(std::vector<std::string>(rest.begin() + 1, rest.end()));
  }
  const CommandInfo* info = FindCommand(rest[0]);
  if (info == nullptr) return UnknownSubcommand(rest[0]);
  if (command != nullptr) *command = info->name;
  return RunCommand(*info,
                    std::vector<std::string>(rest.begin() + 1, rest.end()));
}

}  // namespace tolvan::cli
