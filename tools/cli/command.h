// The subcommands of the tool. Each lives in its own <name>_command.cc and
// has one entry in the table of commands.cc; main() builds the command line
// from that table.
#ifndef TOLVAN_TOOLS_COMMAND_H_
#define TOLVAN_TOOLS_COMMAND_H_

#include <memory>
#include <span>
#include <stdexcept>
#include <string>

namespace tolvan::cli {

class Arguments;

class Command {
 public:
  Command() = default;
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;
  virtual ~Command() = default;

  // Declares the subcommand's arguments and options on `arguments`, which
  // the command line made with the subcommand's name and summary.
  virtual void Configure(Arguments& arguments) = 0;

  // Runs the subcommand after its command line was parsed and returns the
  // process's exit code. Throws UsageError for a command line that parsed
  // but makes no sense.
  virtual int Run() = 0;
};

// A command line that parsed but asks for something the subcommand refuses
// (for example an output that is the input). main() prints the message and
// exits with kExitUsage.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct CommandInfo {
  const char* name;
  const char* summary;
  std::unique_ptr<Command> (*make)();
};

// Every subcommand, in the order --help lists them.
std::span<const CommandInfo> Commands();

// The text of `tolvan --version`.
std::string VersionText();

// Factories, one per <name>_command.cc.
std::unique_ptr<Command> MakeConvertCommand();
std::unique_ptr<Command> MakeCheckCommand();
std::unique_ptr<Command> MakeBatchCommand();
std::unique_ptr<Command> MakeInspectCommand();
std::unique_ptr<Command> MakeRenderCommand();
std::unique_ptr<Command> MakeExportCommand();
std::unique_ptr<Command> MakeImportCommand();
std::unique_ptr<Command> MakeHtmlCommand();

}  // namespace tolvan::cli

#endif  // TOLVAN_TOOLS_COMMAND_H_
