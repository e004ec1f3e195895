// tolvan: converts, checks and inspects grade files from the command line.
#include <algorithm>
#include <exception>
#include <iostream>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include "command.h"
#include "outcome.h"
#include "standard_output.h"
#include "temporaries.h"

namespace {

using tolvan::cli::Command;
using tolvan::cli::CommandInfo;

constexpr char kDescription[] =
    "tolvan converts grade files (fixed-column descriptions of one graded "
    "pattern piece) into their normal form, as the TOLVAN plug-in does.";

constexpr char kFooter[] =
    "Run 'tolvan SUBCOMMAND --help' for the arguments and exit codes of a "
    "subcommand.\n"
    "\n"
    "Exit codes:\n"
    "  0  success (for convert: converted, or no conversion needed)\n"
    "  1  check: some file needs conversion; batch: some file failed\n"
    "  2  bad command line\n"
    "  3  an input file or folder cannot be opened\n"
    "  4  an output cannot be created or written (standard output too)\n"
    "  5  a record of the input cannot be read\n"
    "  6  growth records out of sequence, or a line with the INTER mark\n"
    "  7  the run failed inside the library (out of memory)";

// The name of the subcommand being parsed, for the hint after an error.
std::string ParsedCommandName(const CLI::App& app) {
  for (const CLI::App* sub : app.get_subcommands()) return sub->get_name();
  return "";
}

int UsageFailure(const std::string& command, const std::string& message) {
  const std::string prefix = command.empty() ? "tolvan" : "tolvan " + command;
  std::cerr << prefix << ": error: " << message << "\n"
            << "Run '" << prefix << " --help' for usage.\n";
  return tolvan::cli::kExitUsage;
}

// Parses the command line and runs the subcommand; `command` gets its name
// ("" before one is known). Returns the exit code.
int Dispatch(int argc, char** argv, std::string* command_name) {
  CLI::App app(kDescription, "tolvan");
  app.set_version_flag("--version", &tolvan::cli::VersionText,
                       "Show the tool's and the library's versions and exit");
  app.require_subcommand(1);
  app.footer(kFooter);

  std::vector<std::pair<CLI::App*, std::unique_ptr<Command>>> commands;
  for (const CommandInfo& info : tolvan::cli::Commands()) {
    CLI::App* sub = app.add_subcommand(info.name, info.summary);
    std::unique_ptr<Command> command = info.make();
    command->Configure(*sub);
    commands.emplace_back(sub, std::move(command));
  }

  if (argc <= 1) {
    std::cerr << app.help();
    return tolvan::cli::kExitUsage;
  }
  // A first word that is no option and no subcommand is a mistyped
  // subcommand; say so rather than that one is missing.
  if (const std::string first = argv[1];
      !first.empty() && first[0] != '-' &&
      std::none_of(commands.begin(), commands.end(), [&](const auto& entry) {
        return entry.first->check_name(first);
      })) {
    return UsageFailure("", "unknown subcommand '" + first + "'");
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    *command_name = ParsedCommandName(app);
    // --help and --version end the parse with exit code 0; their text goes
    // to standard output like any other, its failures checked.
    if (e.get_exit_code() == 0) {
      std::ostringstream out;
      const int code = app.exit(e, out, std::cerr);
      tolvan::cli::WriteStandardOutput(out.str());
      return code;
    }
    return UsageFailure(*command_name, e.what());
  }

  for (auto& [sub, command] : commands) {
    if (!sub->parsed()) continue;
    *command_name = sub->get_name();
    try {
      return command->Run();
    } catch (const tolvan::cli::UsageError& e) {
      return UsageFailure(sub->get_name(), e.what());
    } catch (const std::bad_alloc&) {
      std::cerr << "tolvan " << sub->get_name() << ": out of memory\n";
      return tolvan::cli::kExitFailedInLibrary;
    } catch (const std::exception& e) {
      std::cerr << "tolvan " << sub->get_name() << ": error: " << e.what()
                << "\n";
      return tolvan::cli::kExitFailedInLibrary;
    }
  }
  return UsageFailure("", "a subcommand is required");
}

}  // namespace

int main(int argc, char** argv) {
  tolvan::cli::RemoveTemporariesOnSignals();
  std::string command;
  int code = Dispatch(argc, argv, &command);
  // A lost line of standard output is a failure, whatever the subcommand
  // made of its own work; a failure it reports already keeps its code.
  if (std::string reason; !tolvan::cli::FinishStandardOutput(&reason)) {
    std::cerr << (command.empty() ? "tolvan" : "tolvan " + command)
              << ": cannot write to standard output: " << reason << "\n";
    if (code == tolvan::cli::kExitOk || code == tolvan::cli::kExitNeedsWork) {
      code = tolvan::cli::kExitOutputNotWritten;
    }
  }
  return code;
}
