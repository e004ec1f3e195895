// tolvan: converts, checks and inspects grade files from the command line.
#include <csignal>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/messages.h"
#include "cli/outcome.h"
#include "files/standard_output.h"
#include "files/standard_streams.h"
#include "files/temporaries.h"

int main(int argc, char** argv) {
  tolvan::cli::OccupyClosedStandardStreams();
  // A write beyond the file-size limit (ulimit -f) fails with EFBIG, as a
  // full disk does, instead of ending the tool with its temporary files.
  std::signal(SIGXFSZ, SIG_IGN);
  tolvan::cli::RemoveTemporariesOnSignals();
  std::string command;
  int code = tolvan::cli::RunTool(
      std::vector<std::string>(argv + 1, argv + argc), &command);
  // A lost line of standard output is a failure, whatever the subcommand
  // made of its own work; a failure it reports already keeps its code.
  if (std::string reason; !tolvan::cli::FinishStandardOutput(&reason)) {
    tolvan::cli::Messages(command).Error("cannot write to standard output: " +
                                         reason);
    if (code == tolvan::cli::kExitOk || code == tolvan::cli::kExitNeedsWork) {
      code = tolvan::cli::kExitOutputNotWritten;
    }
  }
  return code;
}
