// tolvan_completions SHELL FILE: writes the tool's completion script for
// bash, zsh or fish to FILE. Run by the build (cmake/TolvanPackage.cmake).
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "cli/completion.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: tolvan_completions bash|zsh|fish FILE\n";
    return 2;
  }
  const std::string shell = argv[1];
  std::string script;
  if (shell == "bash") {
    script = tolvan::cli::BashCompletion();
  } else if (shell == "zsh") {
    script = tolvan::cli::ZshCompletion();
  } else if (shell == "fish") {
    script = tolvan::cli::FishCompletion();
  } else {
    std::cerr << "tolvan_completions: unknown shell '" << shell << "'\n";
    return 2;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << script;
  out.close();
  if (!out) {
    std::cerr << "tolvan_completions: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
