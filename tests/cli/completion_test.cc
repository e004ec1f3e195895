// What the shell completions offer for an option, from its description in
// the table of options. The scripts themselves are run in real shells by
// tests/package/check-completion.sh (ctest package.completion).
#include "cli/completion.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tolvan::cli {
namespace {

using ::testing::AnyOf;
using ::testing::HasSubstr;

OptionDescription Described(bool takes_value) {
  OptionDescription option;
  option.names = {"--x"};
  option.takes_value = takes_value;
  return option;
}

TEST(OfferedForTest, FixedSetThenUsualWordsThenFiles) {
  using Kind = Offered::Kind;
  struct Case {
    const char* what;
    OptionDescription option;
    Kind kind;
    std::vector<std::string> words;
  };
  std::vector<Case> cases;
  cases.push_back({"a flag", Described(false), Kind::kNothing, {}});
  cases.push_back({"a free value", Described(true), Kind::kNothing, {}});
  {
    OptionDescription option = Described(true);
    option.values = {"astm", "aama"};
    option.offered = {"ignored"};
    cases.push_back({"a fixed set", option, Kind::kWords, {"astm", "aama"}});
  }
  {
    OptionDescription option = Described(true);
    option.offered = {"mm", "in"};
    cases.push_back({"usual words", option, Kind::kWords, {"mm", "in"}});
  }
  {
    OptionDescription option = Described(true);
    option.names_a_file = true;
    option.extensions = {"dxf", "rul"};
    cases.push_back({"files", option, Kind::kFiles, {"dxf", "rul"}});
  }
  {
    OptionDescription option = Described(true);
    option.names_a_file = true;
    cases.push_back({"any file", option, Kind::kFiles, {}});
  }
  {
    OptionDescription option = Described(true);
    option.names_a_file = true;
    option.names_a_folder = true;
    cases.push_back({"a folder", option, Kind::kFolders, {}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Offered offered = OfferedFor(c.option);
    EXPECT_EQ(offered.kind, c.kind);
    EXPECT_EQ(offered.words, c.words);
  }
}

// Every subcommand reaches each script, with the table's words in it.
TEST(CompletionTest, ScriptsNameEverySubcommandAndOption) {
  const std::vector<SubcommandDescription> table = DescribeSubcommands();
  const std::string bash = BashCompletion();
  const std::string zsh = ZshCompletion();
  const std::string fish = FishCompletion();
  EXPECT_THAT(bash, HasSubstr("complete -F _tolvan tolvan\n"));
  EXPECT_EQ(zsh.rfind("#compdef tolvan\n", 0), 0u);
  EXPECT_THAT(fish, HasSubstr("complete -c tolvan -f\n"));
  for (const SubcommandDescription& subcommand : table) {
    SCOPED_TRACE(subcommand.name);
    EXPECT_THAT(bash, HasSubstr("_tolvan_" + subcommand.name + "()"));
    EXPECT_THAT(zsh, HasSubstr("_tolvan_" + subcommand.name + "()"));
    EXPECT_THAT(fish,
                HasSubstr("__fish_seen_subcommand_from " + subcommand.name));
    for (const OptionDescription& option : subcommand.options) {
      if (option.positional) continue;
      for (const std::string& name : option.names) {
        EXPECT_THAT(bash, HasSubstr(name)) << name;
        // After its exclusions "(-o --output)", or "*" when repeatable.
        EXPECT_THAT(zsh, AnyOf(HasSubstr(")" + name), HasSubstr("*" + name)))
            << name;
      }
    }
  }
  EXPECT_THAT(bash, HasSubstr("_tolvan_files dxf rul"));
  EXPECT_THAT(zsh, HasSubstr("*.(#i)(svg|png|pdf)(-.)"));
  EXPECT_THAT(fish, HasSubstr("-l dxf-units -x -a 'mm cm in'"));
  EXPECT_THAT(fish, HasSubstr("-l align -x -a 'none first bbox centroid'"));
  EXPECT_THAT(zsh, HasSubstr(":align:(none first bbox centroid)"));
}

}  // namespace
}  // namespace tolvan::cli
