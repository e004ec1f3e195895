#!/usr/bin/env bash
# Checks the tool's shell completions by running them in real shells.
# Usage: check-completion.sh TOOL BASH_FILE ZSH_FILE FISH_FILE
#   bash: the function is registered for tolvan, and completes subcommands,
#         options, fixed option values and file names by extension, driven
#         with COMP_WORDS/COMP_CWORD, both alone and with bash-completion's
#         helpers loaded (when installed);
#   zsh:  the script parses, compinit registers _tolvan for tolvan, and a
#         zsh under a pseudo-terminal (zpty) completes "tolvan ex" to
#         "export" (when zsh is installed);
#   fish: `complete -C` completes subcommands and values (when fish is
#         installed).
# Every option with a fixed set of values that TOOL's help lists must be
# completed with that set.
set -uo pipefail
tool=$(realpath "$1") bash_file=$(realpath "$2") zsh_file=$(realpath "$3")
fish_file=$(realpath "$4")
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/files/sub" "$work/files/other"
touch "$work/files/"{a.grd,B.GRD,c.txt,d.dxf,e.rul,f.svg,g.png,h.jsonl,i.csv,j.html}

# Completes WORDS... (the last one is the word under the cursor) in bash,
# in the folder of test files; prints the candidates, sorted, one a line.
bash_complete() {  # bash_complete WITH_BASH_COMPLETION WORD...
  local with=$1
  shift
  (cd "$work/files" && with=$with bash_file=$bash_file bash --norc --noprofile -c '
    if [ "$with" = 1 ]; then source /usr/share/bash-completion/bash_completion; fi
    source "$bash_file"
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="${COMP_WORDS[*]}"
    COMP_POINT=${#COMP_LINE}
    _tolvan tolvan "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    printf "%s\n" "${COMPREPLY[@]}" | sed "s:/$::" | sort -u' bash "$@")
}

# Each case: the words (the last under the cursor) | the candidates.
bash_cases=(
  "tolvan ex|export"
  "tolvan |batch check convert export help html import inspect render"
  "tolvan --v|--version"
  "tolvan help co|convert"
  "tolvan convert |B.GRD a.grd other sub"
  "tolvan convert a.grd |B.GRD a.grd other sub"
  "tolvan convert a.grd a.grd --|--help --in-place --quiet --report --verbose"
  "tolvan check a.grd B.GRD |B.GRD a.grd other sub"
  "tolvan batch |other sub"
  "tolvan batch -j 4 sub |other sub"
  "tolvan batch sub other --log |h.jsonl i.csv other sub"
  "tolvan batch sub other --export |dxf"
  "tolvan batch sub other --html |j.html other sub"
  "tolvan html |h.jsonl other sub"
  "tolvan html h.jsonl -o |j.html other sub"
  "tolvan export a.grd --flavour |aama astm"
  "tolvan export a.grd --flavour = |aama astm"
  "tolvan export a.grd --grading n|nest"
  "tolvan export a.grd --rul-layout |line next-line rule-line"
  "tolvan export a.grd --units 0.|0.001in 0.01in 0.1mm"
  "tolvan export a.grd -o |d.dxf other sub"
  "tolvan export --units 1mm |B.GRD a.grd other sub"
  "tolvan import |d.dxf e.rul other sub"
  "tolvan import d.dxf --dxf-units |cm in mm"
  "tolvan import d.dxf --align |bbox centroid first none"
  "tolvan import d.dxf -o |B.GRD a.grd other sub"
  "tolvan render a.grd -o |f.svg g.png other sub"
  "tolvan render a.grd --extent |"
  "tolvan inspect --j|--json"
  "tolvan inspect -- |B.GRD a.grd other sub"
)

with_list=(0)
if [ -r /usr/share/bash-completion/bash_completion ]; then
  with_list+=(1)
else
  echo "note: bash-completion is not installed; bash checked without it"
fi

if ! out=$(bash --norc -c "source '$bash_file' && complete -p tolvan" 2>&1) ||
    [ "$out" != "complete -F _tolvan tolvan" ]; then
  fail "bash: complete -p tolvan says '$out'"
fi
for with in "${with_list[@]}"; do
  for case in "${bash_cases[@]}"; do
    read -r -a words <<<"${case%%|*}"
    # A case ending in a space completes an empty word.
    [[ ${case%%|*} == *" " ]] && words+=("")
    want=$(tr ' ' '\n' <<<"${case#*|}" | sed '/^$/d' | sort -u)
    got=$(bash_complete "$with" "${words[@]}")
    if [ "$got" != "$want" ]; then
      fail "bash (bash-completion loaded: $with): '${case%%|*}' gives" \
           "'$(echo $got)', not '$(echo $want)'"
    fi
  done
done

# Every option the help gives a fixed set ("astm (default) or aama") is
# completed with it: the sets are the CLI11 checks the parser uses, so the
# help's words must be among the candidates.
for sub in $("$tool" --help | sed -n '/^Subcommands:/,/^$/p' |
             grep -E '^  [a-z]' | awk '$1 != "help" {print $1}'); do
  for option in $("$tool" help "$sub" | grep -oE '^  (-., )?--[a-z-]+ [A-Z_]+' |
                  grep -oE -- '--[a-z-]+'); do
    got=$(bash_complete 0 tolvan "$sub" "$option" "")
    case "$sub $option" in
      *" --flavour") want="aama astm" ;;
      *" --grading") want="both nest rul" ;;
      *" --rul-layout") want="line next-line rule-line" ;;
      *" --export") want="dxf" ;;
      *" --dxf-units") want="cm in mm" ;;
      *" --align") want="bbox centroid first none" ;;
      *) continue ;;
    esac
    [ "$(echo $got)" = "$want" ] ||
      fail "bash: tolvan $sub $option gives '$(echo $got)', not '$want'"
  done
done

if command -v zsh >/dev/null; then
  zsh -n "$zsh_file" || fail "zsh: $zsh_file does not parse"
  mkdir -p "$work/zfunc"
  cp "$zsh_file" "$work/zfunc/_tolvan"
  # The completed line is echoed before the mark is printed; zsh reads
  # what is typed in order, so the Tab is done before the Enter. Nothing is
  # typed before the prompt shows that compinit is done (the prompt is set
  # with quotes inside it, so that the terminal's echo of that command line
  # does not look like it): typed earlier, the terminal would echo the
  # whole test at once, mark and all. A hung zsh is stopped after a minute.
  got=$(cd "$work/files" && ZDOTDIR=$work HOME=$work timeout 60 zsh -f -c '
    fpath=("$1" $fpath)
    autoload -Uz compinit && compinit -u -d "$HOME/.zcompdump"
    print -r -- "$_comps[tolvan]"
    zmodload zsh/zpty
    zpty z "zsh -f -i"
    zpty -w z "PS1=\"RE\"\"ADY> \"; fpath=($1 \$fpath); autoload -Uz compinit; compinit -u -d $HOME/.zcompdump2"
    zpty -r z ready "*READY> *"
    zpty -w -n z "tolvan ex"$'"'\t'"'
    zpty -w z ""
    zpty -w z "print END_OF_TEST"
    zpty -r z out "*END_OF_TEST*"
    zpty -d z
    print -r -- "$out"' zsh "$work/zfunc" 2>&1)
  first=$(head -1 <<<"$got")
  [ "$first" = "_tolvan" ] || fail "zsh: compinit registers '$first' for tolvan"
  grep -q "tolvan export" <<<"$got" ||
    fail "zsh: 'tolvan ex<Tab>' does not become 'tolvan export': $(tail -c 300 <<<"$got" | tr -cd '[:print:]\n')"
else
  echo "note: zsh is not installed; its completion was not checked"
fi

if command -v fish >/dev/null; then
  fish_complete() {
    (cd "$work/files" && HOME=$work fish --no-config -c \
      "source '$fish_file'; complete -C '$1'" | cut -f1 | sort -u)
  }
  fish_cases=(
    "tolvan ex|export"
    "tolvan export a.grd --flavour |aama astm"
    "tolvan render a.grd -o |f.svg g.png other/ sub/"
  )
  for case in "${fish_cases[@]}"; do
    want=$(tr ' ' '\n' <<<"${case#*|}" | sed '/^$/d' | sort -u)
    got=$(fish_complete "${case%%|*}")
    [ "$got" = "$want" ] ||
      fail "fish: '${case%%|*}' gives '$(echo $got)', not '$(echo $want)'"
  done
else
  echo "note: fish is not installed; its completion was not checked"
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures completion check(s) failed"
  exit 1
fi
echo "completion: all checks passed"
