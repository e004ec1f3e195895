/*
 * Holds the fixed table that ties each subcommand's name and summary to the factory that makes it,
 * and builds the multi-line version text from constants; neither function keeps state that
 * changes.
 */
#include <array>
#include <string>

#include "cli/command.h"
#include "plugin/version.h"

namespace tolvan::cli {

// The length of the array is deduced from its entries, so adding one leaves no count to update.
std::span<const CommandInfo> Commands() {
  // A new subcommand: one <name>_command.cc with its factory, one line here.
  static constexpr std::array kCommands = {
      CommandInfo{"convert", "Convert one grade file", &MakeConvertCommand},
      CommandInfo{"check",
                  "Tell which grade files need conversion, writing nothing",
                  &MakeCheckCommand},
      CommandInfo{"batch", "Convert every grade file under a folder",
                  &MakeBatchCommand},
      CommandInfo{"inspect",
                  "Show what a grade file holds and what conversion would "
                  "change",
                  &MakeInspectCommand},
      CommandInfo{"render",
                  "Draw the size nest of a grade file: an SVG or PNG picture, "
                  "or a PDF to print at true size",
                  &MakeRenderCommand},
      CommandInfo{"export", "Export a graded piece as DXF + RUL (ASTM or AAMA)",
                  &MakeExportCommand},
      CommandInfo{"import", "Make grade files of graded pieces in DXF and RUL",
                  &MakeImportCommand},
  };
  // The returned span only points at the entries, which is why the array is static: a plain local
  // would be gone before the caller read it.
  return kCommands;
}

// No line break follows the interface level, so a caller that needs the last line ended must add
// one.
std::string VersionText() {
  // Starting from a std::string makes each + append text; two string literals cannot be added to
  // each other.
  return std::string("tolvan ") + TOLVAN_TOOL_VERSION +
         " (command-line tool)\n"
         "library: " +
         kCurrentBanner +
         " (current edition: the conversion this tool runs)\n"
         "legacy edition: " +
         kLegacyBanner +
         " (the same conversion under the older banner; not used by the "
         "tool)\n"
         "interface level: " +
         std::to_string(kInterfaceLevel);
}

}  // namespace tolvan::cli
