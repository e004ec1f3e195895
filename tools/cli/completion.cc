#include "cli/completion.h"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <utility>

namespace tolvan::cli {
namespace {

constexpr char kGenerated[] =
    "Made by tolvan_completions from the tool's own command line at build "
    "time; do not edit.";

// The first lines of a completion script.
std::string Heading(const std::string& shell) {
  return "# " + shell + " completion for tolvan.\n# " + kGenerated + "\n\n";
}

std::string Joined(const std::vector<std::string>& words,
                   std::string_view separator) {
  std::string joined;
  for (const std::string& word : words) {
    if (!joined.empty()) joined += separator;
    joined += word;
  }
  return joined;
}

// The description of an option for a completion list: its first clause.
std::string Short(std::string text) {
  for (const char* end : {"; ", " (", ": "}) {
    const std::size_t at = text.find(end);
    if (at != std::string::npos && at > 10) text.resize(at);
  }
  return text;
}

// One argument or option of a subcommand.
struct Entry {
  std::vector<std::string> names;  // "-o", "--output"; "IN" for an argument
  std::string description;
  bool takes_value = false;
  bool repeatable = false;  // an option given more than once; many arguments
  Offered offered;
};

struct CommandModel {
  std::string name;
  std::string summary;
  std::vector<Entry> options;
  std::vector<Entry> arguments;  // in order; the last may take many words
};

std::vector<CommandModel> Model() {
  std::vector<CommandModel> model;
  for (const SubcommandDescription& subcommand : DescribeSubcommands()) {
    CommandModel command{subcommand.name, subcommand.summary, {}, {}};
    for (const OptionDescription& option : subcommand.options) {
      Entry entry{option.names, option.help, option.takes_value,
                  option.repeatable, OfferedFor(option)};
      (option.positional ? command.arguments : command.options)
          .push_back(std::move(entry));
    }
    model.push_back(std::move(command));
  }
  return model;
}

std::vector<std::string> CommandNames(const std::vector<CommandModel>& model) {
  std::vector<std::string> names;
  for (const CommandModel& command : model) names.push_back(command.name);
  names.push_back("help");
  return names;
}

// ---- bash ----

// A word list for compgen -W, in single quotes.
std::string BashWords(const std::vector<std::string>& words) {
  return "'" + Joined(words, " ") + "'";
}

// The bash statement that fills COMPREPLY with what `offered` offers.
std::string BashOffer(const Offered& offered) {
  switch (offered.kind) {
    case Offered::Kind::kNothing:
      return ":";
    case Offered::Kind::kWords:
      return "COMPREPLY=($(compgen -W " + BashWords(offered.words) +
             " -- \"$cur\"))";
    case Offered::Kind::kFiles:
      return offered.words.empty()
                 ? "_tolvan_files"
                 : "_tolvan_files " + Joined(offered.words, " ");
    case Offered::Kind::kFolders:
      return "_tolvan_folders";
  }
  return ":";
}

std::string BashCommand(const CommandModel& command) {
  std::vector<std::string> option_words;
  std::vector<std::string> value_options;
  // The options that take a value, grouped by what is offered for it.
  std::vector<std::pair<std::string, std::vector<std::string>>> value_cases;
  for (const Entry& option : command.options) {
    option_words.insert(option_words.end(), option.names.begin(),
                        option.names.end());
    if (!option.takes_value) continue;
    value_options.push_back(Joined(option.names, "|"));
    const std::string offer = BashOffer(option.offered);
    auto same = std::find_if(value_cases.begin(), value_cases.end(),
                             [&](const auto& c) { return c.first == offer; });
    if (same == value_cases.end()) {
      value_cases.push_back({offer, {}});
      same = value_cases.end() - 1;
    }
    same->second.push_back(Joined(option.names, "|"));
  }
  std::string out = "_tolvan_" + command.name + "() {\n";
  if (!value_cases.empty()) {
    out += "  case $prev in\n";
    for (const auto& [offer, names] : value_cases) {
      out += "    " + Joined(names, "|") + ")\n      " + offer +
             "\n      return ;;\n";
    }
    out += "  esac\n";
  }
  // Which argument the word under the cursor is: the words before it that
  // are no option and no option's value, or every word after "--".
  out +=
      "  local n=0 j ended=0\n"
      "  for ((j = $1 + 1; j < cword; j++)); do\n"
      "    if ((ended)); then ((n += 1)); continue; fi\n"
      "    case ${COMP_WORDS[j]} in\n"
      "      --) ended=1 ;;\n"
      "      =) ((j += 1)) ;;\n";
  if (!value_options.empty()) {
    out += "      " + Joined(value_options, "|") +
           ") [[ ${COMP_WORDS[j + 1]-} == = ]] || ((j += 1)) ;;\n";
  }
  out +=
      "      -?*) ;;\n"
      "      *) ((n += 1)) ;;\n"
      "    esac\n"
      "  done\n"
      "  if ((!ended)) && [[ $cur == -* ]]; then\n"
      "    COMPREPLY=($(compgen -W " +
      BashWords(option_words) +
      " -- \"$cur\"))\n"
      "    return\n"
      "  fi\n"
      "  case $n in\n";
  for (std::size_t i = 0; i < command.arguments.size(); ++i) {
    const Entry& argument = command.arguments[i];
    const bool last = i + 1 == command.arguments.size();
    out += "    " + (last && argument.repeatable ? "*" : std::to_string(i)) +
           ") " + BashOffer(argument.offered) + " ;;\n";
  }
  // After the last argument, the options.
  if (command.arguments.empty() || !command.arguments.back().repeatable) {
    out += "    *) ((ended)) || COMPREPLY=($(compgen -W " +
           BashWords(option_words) + " -- \"$cur\")) ;;\n";
  }
  out += "  esac\n}\n\n";
  return out;
}

// ---- zsh ----

// `text` in single quotes for zsh.
std::string ZshQuoted(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// `text` inside the [...] or between the colons of an _arguments entry.
std::string ZshEntryText(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    if (c == '[' || c == ']' || c == ':' || c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

// The _files pattern of extensions: "*.(#i)(dxf|rul)(-.)" matches DXF too.
std::string ZshAction(const Offered& offered) {
  switch (offered.kind) {
    case Offered::Kind::kNothing:
      return " ";
    case Offered::Kind::kWords:
      return "(" + Joined(offered.words, " ") + ")";
    case Offered::Kind::kFiles:
      if (offered.words.empty()) return "_files";
      return "_files -g \"*.(#i)(" + Joined(offered.words, "|") + ")(-.)\"";
    case Offered::Kind::kFolders:
      return "_files -/";
  }
  return " ";
}

// "grade file" for an option named --output: the message above the list.
std::string ZshMessage(const Entry& entry) {
  std::string name = entry.names.back();
  while (!name.empty() && name[0] == '-') name.erase(0, 1);
  return ZshEntryText(name);
}

std::string ZshCommand(const CommandModel& command) {
  std::string out = "_tolvan_" + command.name + "() {\n  _arguments -s -S";
  for (const Entry& option : command.options) {
    const std::string exclusion =
        option.repeatable ? "*" : "(" + Joined(option.names, " ") + ")";
    for (const std::string& name : option.names) {
      std::string entry = exclusion + name;
      if (option.takes_value) entry += name.size() == 2 ? "+" : "=";
      entry += "[" + ZshEntryText(option.description) + "]";
      if (option.takes_value) {
        entry += ":" + ZshMessage(option) + ":" + ZshAction(option.offered);
      }
      out += " \\\n    " + ZshQuoted(entry);
    }
  }
  for (std::size_t i = 0; i < command.arguments.size(); ++i) {
    const Entry& argument = command.arguments[i];
    const bool last = i + 1 == command.arguments.size();
    const std::string position =
        last && argument.repeatable ? "*" : std::to_string(i + 1);
    out += " \\\n    " +
           ZshQuoted(position + ":" + ZshEntryText(argument.names[0]) + ":" +
                     ZshAction(argument.offered));
  }
  return out + "\n}\n\n";
}

// ---- fish ----

std::string FishQuoted(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "'";
}

// The complete options that offer what `offered` offers.
std::string FishOffer(const Offered& offered) {
  switch (offered.kind) {
    case Offered::Kind::kNothing:
      return " -x";
    case Offered::Kind::kWords:
      return " -x -a " + FishQuoted(Joined(offered.words, " "));
    case Offered::Kind::kFiles: {
      if (offered.words.empty()) return " -r -F";
      return " -x -a " +
             FishQuoted("(__tolvan_files " + Joined(offered.words, " ") + ")");
    }
    case Offered::Kind::kFolders:
      return " -x -a '(__fish_complete_directories)'";
  }
  return " -x";
}

}  // namespace

Offered OfferedFor(const OptionDescription& option) {
  Offered offered;
  if (!option.takes_value) return offered;
  if (!option.values.empty() || !option.offered.empty()) {
    offered.kind = Offered::Kind::kWords;
    offered.words = option.values.empty() ? option.offered : option.values;
  } else if (option.names_a_folder) {
    offered.kind = Offered::Kind::kFolders;
  } else if (option.names_a_file) {
    offered.kind = Offered::Kind::kFiles;
    offered.words = option.extensions;
  }
  return offered;
}

std::string BashCompletion() {
  const std::vector<CommandModel> model = Model();
  std::string out = Heading("bash") +
                    // With bash-completion loaded, _filedir quotes names,
                    // follows ~ and matches extensions in either case.
                    "# Folders, and the files that end in one of the "
                    "extensions given (any file without).\n"
                    "_tolvan_files() {\n"
                    "  if declare -F _filedir >/dev/null; then\n"
                    "    if (($#)); then\n"
                    "      local IFS='|'\n"
                    "      _filedir \"$*\"\n"
                    "    else\n"
                    "      _filedir\n"
                    "    fi\n"
                    "    return\n"
                    "  fi\n"
                    "  compopt -o filenames 2>/dev/null\n"
                    "  local IFS=$'\\n' extension\n"
                    "  if (($# == 0)); then\n"
                    "    COMPREPLY=($(compgen -f -- \"$cur\"))\n"
                    "    return\n"
                    "  fi\n"
                    "  COMPREPLY=($(compgen -d -- \"$cur\"))\n"
                    "  for extension; do\n"
                    "    COMPREPLY+=($(compgen -f -X \"!*.$extension\" -- "
                    "\"$cur\"))\n"
                    "    COMPREPLY+=($(compgen -f -X \"!*.${extension^^}\" -- "
                    "\"$cur\"))\n"
                    "  done\n"
                    "}\n\n"
                    "_tolvan_folders() {\n"
                    "  if declare -F _filedir >/dev/null; then\n"
                    "    _filedir -d\n"
                    "    return\n"
                    "  fi\n"
                    "  compopt -o filenames 2>/dev/null\n"
                    "  local IFS=$'\\n'\n"
                    "  COMPREPLY=($(compgen -d -- \"$cur\"))\n"
                    "}\n\n";
  for (const CommandModel& command : model) out += BashCommand(command);
  out +=
      "_tolvan() {\n"
      "  local cur=${COMP_WORDS[COMP_CWORD]} prev= cword=$COMP_CWORD\n"
      "  ((cword > 0)) && prev=${COMP_WORDS[cword - 1]}\n"
      "  # bash splits \"--flavour=aama\" into \"--flavour\" \"=\" "
      "\"aama\".\n"
      "  if [[ $cur == = ]]; then\n"
      "    cur=\n"
      "  elif [[ $prev == = ]] && ((cword > 1)); then\n"
      "    prev=${COMP_WORDS[cword - 2]}\n"
      "  fi\n"
      "  COMPREPLY=()\n"
      "  local i command=\n"
      "  for ((i = 1; i < cword; i++)); do\n"
      "    case ${COMP_WORDS[i]} in\n"
      "      -*) ;;\n"
      "      *) command=${COMP_WORDS[i]}; break ;;\n"
      "    esac\n"
      "  done\n"
      "  case $command in\n"
      "    '')\n"
      "      if [[ $cur == -* ]]; then\n"
      "        COMPREPLY=($(compgen -W '-h --help --version' -- \"$cur\"))\n"
      "      else\n"
      "        COMPREPLY=($(compgen -W " +
      BashWords(CommandNames(model)) +
      " -- \"$cur\"))\n"
      "      fi ;;\n"
      "    help)\n"
      "      ((cword == i + 1)) &&\n"
      "        COMPREPLY=($(compgen -W " +
      BashWords(CommandNames(model)) + " -- \"$cur\")) ;;\n";
  for (const CommandModel& command : model) {
    out += "    " + command.name + ") _tolvan_" + command.name + " \"$i\" ;;\n";
  }
  out +=
      "  esac\n"
      "}\n\n"
      "complete -F _tolvan tolvan\n";
  return out;
}

std::string ZshCompletion() {
  const std::vector<CommandModel> model = Model();
  std::string out = "#compdef tolvan\n" + Heading("zsh");
  for (const CommandModel& command : model) out += ZshCommand(command);
  out += "_tolvan_commands() {\n  local -a commands=(";
  for (const CommandModel& command : model) {
    out += "\n    " + ZshQuoted(command.name + ":" + command.summary);
  }
  out += "\n    " + ZshQuoted("help:Show the tool's help, or a subcommand's") +
         ")\n  _describe -t commands 'tolvan subcommand' commands\n}\n\n";
  out +=
      "_tolvan() {\n"
      "  local curcontext=$curcontext state line ret=1\n"
      "  typeset -A opt_args\n"
      "  _arguments -C \\\n"
      "    '(- *)'{-h,--help}'[Show this help and exit]' \\\n"
      "    '(- *)--version[Show the tool'\\''s and the library'\\''s "
      "versions and exit]' \\\n"
      "    '1: :->command' \\\n"
      "    '*:: :->argument' && ret=0\n"
      "  case $state in\n"
      "    command) _tolvan_commands && ret=0 ;;\n"
      "    argument)\n"
      "      curcontext=${curcontext%:*:*}:tolvan-$line[1]:\n"
      "      case $line[1] in\n"
      "        help) ((CURRENT == 2)) && _tolvan_commands && ret=0 ;;\n";
  for (const CommandModel& command : model) {
    out += "        " + command.name + ") _tolvan_" + command.name +
           " && ret=0 ;;\n";
  }
  out +=
      "      esac ;;\n"
      "  esac\n"
      "  return ret\n"
      "}\n\n"
      "_tolvan \"$@\"\n";
  return out;
}

std::string FishCompletion() {
  const std::vector<CommandModel> model = Model();
  std::string out = Heading("fish") +
                    // __fish_complete_suffix only puts the files with
                    // the suffix first; this offers no other file.
                    "function __tolvan_files --description 'Folders, and "
                    "files with one of the extensions'\n"
                    "    set -l pattern (string join '|' -- $argv)\n"
                    "    for name in (complete -C \"__fish_command_without_"
                    "completions \"(commandline -ct) | string split -f1 "
                    "\\t)\n"
                    "        if string match -q -- '*/' $name\n"
                    "            or string match -qri -- \"\\.($pattern)\\$\" "
                    "$name\n"
                    "            echo $name\n"
                    "        end\n"
                    "    end\n"
                    "end\n\n"
                    "complete -c tolvan -f\n"
                    "complete -c tolvan -n __fish_use_subcommand -s h -l help "
                    "-d 'Show this help and exit'\n"
                    "complete -c tolvan -n __fish_use_subcommand -l version "
                    "-d 'Show the versions and exit'\n";
  for (const CommandModel& command : model) {
    out += "complete -c tolvan -n __fish_use_subcommand -a " + command.name +
           " -d " + FishQuoted(command.summary) + "\n";
  }
  out +=
      "complete -c tolvan -n __fish_use_subcommand -a help -d 'Show the "
      "tool\\'s help, or a subcommand\\'s'\n"
      "complete -c tolvan -n '__fish_seen_subcommand_from help' -a " +
      FishQuoted(Joined(CommandNames(model), " ")) + "\n";
  for (const CommandModel& command : model) {
    const std::string condition =
        "complete -c tolvan -n '__fish_seen_subcommand_from " + command.name +
        "'";
    for (const Entry& option : command.options) {
      std::string line = condition;
      for (const std::string& name : option.names) {
        line += (name.size() == 2 ? " -s " + name.substr(1)
                                  : " -l " + name.substr(2));
      }
      if (option.takes_value) line += FishOffer(option.offered);
      out += line + " -d " + FishQuoted(Short(option.description)) + "\n";
    }
    // fish cannot tell the arguments apart by position: the first one's
    // kind stands for all (the arguments of a subcommand name files of
    // one kind).
    if (!command.arguments.empty()) {
      out += condition + FishOffer(command.arguments.front().offered) + "\n";
    }
  }
  return out;
}

}  // namespace tolvan::cli
