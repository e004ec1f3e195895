// The tool's command line: the words before the subcommand (--help,
// --version, `help`), the subcommand's own arguments through CLI11, the
// help texts, and the messages of a command line that makes no sense, each
// in the tool's own words rather than the parser's.
#ifndef TOLVAN_TOOLS_COMMAND_LINE_H_
#define TOLVAN_TOOLS_COMMAND_LINE_H_

#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "command.h"
#include "messages.h"

namespace tolvan::cli {

// Runs the tool with `args` (the program name left out) and returns the
// process's exit code. `command` (when set) gets the subcommand's name once
// it is known, for main()'s last message. Standard output goes through
// WriteStandardOutput; main() finishes it.
int RunTool(const std::vector<std::string>& args,
            std::string* command = nullptr);

// `tolvan --help`: the subcommands, the options and the exit codes.
std::string ToolHelp();

// `tolvan SUBCOMMAND --help` for the subcommand configured on `app`:
// usage, arguments and options with their descriptions, and the footer,
// wrapped to `width` columns (0: the width of every help text, 79).
std::string SubcommandHelp(const CLI::App& app, int width = 0);

// A subcommand's CLI11 app, configured by its command: what the tool parses
// a subcommand's words with, and what the shell completions are made from.
struct ConfiguredCommand {
  std::unique_ptr<CLI::App> app;
  std::unique_ptr<Command> command;
};
ConfiguredCommand Configure(const CommandInfo& info);

// What was wrong with a command line that made CLI11 throw `error`, in the
// tool's words: "--jobs must be a whole number from 1 to 1024, not 'abc'"
// (for a CLI::Range check), "--all and --glob cannot be given together".
std::string ParseErrorMessage(const CLI::ParseError& error);

// What is wrong with `extra`, a word that no argument or option of a
// subcommand took: "unknown option '--bogus'", "unexpected argument 'c'".
std::string ExtraArgumentMessage(const std::string& extra);

// A check for an argument or option that names a file: an empty word names
// none ("IN must not be an empty name", a usage error), where the system
// would only say that no file of that name exists. `offered` says which
// names the shell completions offer for it: the extensions of the files it
// takes, separated by spaces ("dxf rul"), "/" for a folder, or "" for any
// file.
CLI::Validator NamesAFile(const std::string& offered = "");

// Adds -q/--quiet and -v/--verbose to `app`; they exclude each other.
void AddVerbosityFlags(CLI::App& app, Verbosity* verbosity,
                       const std::string& quiet_help,
                       const std::string& verbose_help);

}  // namespace tolvan::cli

#endif  // TOLVAN_TOOLS_COMMAND_LINE_H_
