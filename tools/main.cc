// tolvan: converts, checks and inspects grade files from the command line.
#include <string>
#include <vector>

#include "command_line.h"

int main(int argc, char** argv) {
  return tolvan::cli::RunTool(std::vector<std::string>(argv + 1, argv + argc));
}
