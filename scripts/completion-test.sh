#!/usr/bin/env bash
# Drives the shell completions of a build with real shells against settings files in a
# temporary folder: bash through COMP_WORDS, fish through `complete -C`, zsh's parsing of
# the script list. Usage: scripts/completion-test.sh [build-dir]
set -euo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."
completions="$PWD/$build/data/completions"
[ -f "$completions/tiloma" ] || { echo "completion-test: $completions is missing" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tiloma-completion-test.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
failures=0
passes=0
check() {
  local what=$1 expected=$2 actual=$3
  if [ "$expected" = "$actual" ]; then
    passes=$((passes + 1))
  else
    failures=$((failures + 1))
    printf 'completion-test: %s\n  expected: %s\n  actual:   %s\n' "$what" "$expected" "$actual" >&2
  fi
}

# Menu order is by group number, groups and keys in any case, the first of a repeated group
# counts, groups at or past ScriptCount are not scripts, CR LF line ends, an empty name.
mkdir -p "$work/utf8/Tiloma" "$work/latin1/Tiloma" "$work/empty"
printf '\xEF\xBB\xBF\r\nActiveIndex = 0\r\nScriptCount = 4\r\n%s' \
  $'[script_2]\r\nname = Battery\r\n[Script_0]\r\nName = CPU Load\r\nName = Second Name\r\n[Script_3]\r\nName = \r\n[Script_0]\r\nName = Impostor\r\n[Script_7]\r\nName = Past The Count\r\n[Script_01]\r\nName = Leading Zero\r\n' \
  > "$work/utf8/Tiloma/settings.scrp"
# No UTF-8 mark: Latin-1, as the program reads it.
printf 'ScriptCount = 1\n[Script_0]\nName = Caf\xe9 Time\n' > "$work/latin1/Tiloma/settings.scrp"

# bash: the words as readline splits them ("=" is a word break), the last one being completed.
bash_complete() {
  local config=$1
  shift
  XDG_CONFIG_HOME=$config LC_ALL=C.UTF-8 bash --norc --noprofile -c '
    source "$0"
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="${COMP_WORDS[*]}"
    COMP_POINT=${#COMP_LINE}
    _tiloma tiloma "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd " " -' "$completions/tiloma" "$@"
}

check "bash registers the function" "complete -F _tiloma tiloma" \
  "$(bash --norc --noprofile -c 'source "$0"; complete -p tiloma' "$completions/tiloma")"

u="$work/utf8"
# The words as readline gives them, separated by commas; a trailing comma is an empty word.
while IFS='|' read -r words expected; do
  IFS=, read -ra argv <<< "$words"
  [[ $words == *, ]] && argv+=("")
  check "bash: $words" "$expected" "$(bash_complete "$u" "${argv[@]}")"
done <<'EOF'
tiloma,--sw|--switch
tiloma,--switch,|1 2 3
tiloma,--switch,2|2
tiloma,--switch,9|
tiloma,--switch,=,|1 2 3
tiloma,--switch,=,3|3
tiloma,--script,|1 2 3 Battery CPU\ Load
tiloma,--script,B|Battery
tiloma,--script,CPU\ L|CPU\ Load
tiloma,--script,I|
tiloma,--terminal,--js|--json
tiloma,--terminal,--no|--no-attach
tiloma,--refresh,--script,B|Battery
EOF
check "bash: --switch= when = is no word break" "--switch=1 --switch=2 --switch=3" \
  "$(bash_complete "$u" tiloma --switch=)"
check "bash: no settings file and no program, no scripts" "" \
  "$(PATH=/usr/bin:/bin bash_complete "$work/empty" tiloma --switch "")"
# Before the first save the program names its built-in scripts, in the user's language.
mkdir -p "$work/bin"
ln -sf "$PWD/$build/tiloma" "$work/bin/tiloma"
check "bash: no settings file, the built-in scripts" \
  "1 2 3 Battery\ Percentage CPU\ Load\ Average Local\ Wi-Fi\ IP" \
  "$(PATH="$work/bin:$PATH" LANGUAGE=en bash_complete "$work/empty" tiloma --script "")"
[ ! -e "$work/empty/Tiloma" ] || check "bash: listing the scripts writes nothing" "" "Tiloma/"
check "bash: a Latin-1 name is offered in UTF-8" "1 Café\ Time" \
  "$(bash_complete "$work/latin1" tiloma --script "")"

# A file of many groups, in falling order: the first 1,000 by number, as the program loads.
mkdir -p "$work/many/Tiloma"
{
  printf 'ScriptCount = 5000\n'
  for ((i = 4999; i >= 0; i--)); do printf '[Script_%d]\nName = S%d\n' "$i" "$i"; done
} > "$work/many/Tiloma/settings.scrp"
many=$(bash_complete "$work/many" tiloma --script S99 | tr ' ' '\n')
check "bash: of many scripts, the first 1,000 by number" "S99 S990 S991 S992 S993 S994 S995 S996 S997 S998 S999" \
  "$(echo "$many" | paste -sd " " -)"
check "bash: the 1,000th position is the last" "1000" \
  "$(bash_complete "$work/many" tiloma --switch 100 | tr ' ' '\n' | tail -n 1)"

# The flags offered are those of --help.
help_flags=$("$build/tiloma" --help | grep -o -- "--[a-z][a-z0-9-]*" | LC_ALL=C sort -u | paste -sd " " -)
bash_flags=$(bash_complete "$u" tiloma --)
check "bash offers the flags of --help" "$help_flags" "$bash_flags"

# fish: its own completion engine, with the script names as descriptions.
fish_complete() {
  XDG_CONFIG_HOME=$1 fish --no-config -c "source '$completions/tiloma.fish'; complete -C '$2'" |
    paste -sd "|" -
}
check "fish: --switch numbers with their names" $'1\tCPU Load|2\tBattery|3' \
  "$(fish_complete "$u" 'tiloma --switch ')"
check "fish: --switch= numbers" $'--switch=1\tCPU Load|--switch=2\tBattery|--switch=3' \
  "$(fish_complete "$u" 'tiloma --switch=')"
check "fish: --script by name" $'Battery\tThe script, by position or name' \
  "$(fish_complete "$u" 'tiloma --script B')"
check "fish: --refresh --script by name" $'Battery\tThe script, by position or name' \
  "$(fish_complete "$u" 'tiloma --refresh --script B')"
check "fish: no settings file, the built-in scripts in German" \
  $'1\tCPU-Last|2\tAkkuladestand|3\tLokale WLAN-IP' \
  "$(PATH="$work/bin:$PATH" LANGUAGE=de fish_complete "$work/empty" 'tiloma --switch ')"
fish_flags=$(fish_complete "$u" 'tiloma --' | tr '|' '\n' | cut -f1 | LC_ALL=C sort -u |
  paste -sd " " -)
check "fish offers the flags of --help" "$help_flags" "$fish_flags"

# zsh: the file parses, and its lists reach _describe and compadd as zsh shows them (a colon
# in a name escaped, so it is no description separator).
mkdir -p "$work/colon/Tiloma"
printf '\xEF\xBB\xBF\nScriptCount = 2\n[Script_0]\nName = Build: main\n[Script_1]\nName = Two Words\n' \
  > "$work/colon/Tiloma/settings.scrp"
check "zsh: the file parses" "" "$(zsh -n "$completions/_tiloma" 2>&1)"
zsh_lists=$(XDG_CONFIG_HOME="$work/colon" zsh -f -c '
  _arguments() { :; }
  _describe() { print -r -- "described:${(j:,:)${(P)4}}"; }
  compadd() { print -r -- "added:${(j:,:)${(P)2}}"; }
  source "$0"
  _tiloma_scripts' "$completions/_tiloma" | paste -sd "|" -)
check "zsh: positions described by name, names added" \
  'described:1:Build\: main,2:Two Words|added:Build: main,Two Words' "$zsh_lists"
zsh_builtins=$(XDG_CONFIG_HOME="$work/empty" PATH="$work/bin:$PATH" LANGUAGE=fr zsh -f -c '
  _arguments() { :; }
  _describe() { print -r -- "described:${(j:,:)${(P)4}}"; }
  compadd() { print -r -- "added:${(j:,:)${(P)2}}"; }
  source "$0"
  _tiloma_scripts' "$completions/_tiloma" | paste -sd "|" -)
check "zsh: no settings file, the built-in scripts in French" \
  'described:1:Charge CPU moyenne,2:Niveau de batterie,3:IP Wi-Fi locale|added:Charge CPU moyenne,Niveau de batterie,IP Wi-Fi locale' \
  "$zsh_builtins"

# zsh for real: an interactive zsh on a pseudo-terminal, compinit with the completion on
# fpath, Tab pressed after the words; the listing is read until it shows (or a deadline).
cat > "$work/drive.zsh" <<'ZSH'
zmodload zsh/zpty zsh/datetime
zpty -b z 'zsh -f -i'
zpty -w z "PS1='> '; fpath=($1 \$fpath); autoload -Uz compinit; compinit -u -D; tiloma() { :; }"
for line in "${@:2}"; do
  zpty -n -w z $'\C-u'"$line"$'\t\t'
  out=
  deadline=$((EPOCHREALTIME + 20))
  while (( EPOCHREALTIME < deadline )) && [[ $out != *"Two Words"* && $out != *"--terminal"* ]]; do
    zpty -r -t z chunk && out+=$chunk
  done
  print -r -- "${out//$'\r'/}" | grep -ao -e '[0-9]  -- [A-Za-z: ]*[a-z]' -e 'tiloma --terminal' |
    sort -u
done
zpty -d z
ZSH
zsh_listing=$(XDG_CONFIG_HOME="$work/colon" timeout 120 zsh -f "$work/drive.zsh" "$completions" \
  'tiloma --switch ' 'tiloma --switch=' 'tiloma --ter' 'tiloma --refresh --script=' 2>&1 |
  sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g; s/ *$//' | paste -sd '|' -)
check "zsh lists the scripts by number and name, and completes a flag" \
  "1  -- Build: main|2  -- Two Words|1  -- Build: main|2  -- Two Words|tiloma --terminal|1  -- Build: main|2  -- Two Words" \
  "$zsh_listing"

echo "completion-test: $passes passed, $failures failed"
[ "$failures" -eq 0 ]
