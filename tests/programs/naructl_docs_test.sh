#!/usr/bin/env bash
# naructl's manual page and bash completion against the built program and its sources: the page
# has a section for each command, every environment variable the sources read, the job log and
# the settings files, and the README's port table, and renders without a warning; completion
# offers each command, the options of its usage line and nothing that the command refuses, the
# setting names after get and set, and a command's own words only where they belong.
set -euo pipefail
naructl=$1 manual_gz=$2 completion=$3 sources=$4
fail() { echo "FAIL: $*" >&2; exit 1; }

overview=$("$naructl" --help)
commands=$(sed -n '/^Commands:/,/^$/s/^  \([a-z][a-z-]*\) .*/\1/p' <<<"$overview")
[[ -n $commands ]] || fail "no commands in naructl --help"

page=$(zcat "$manual_gz")
for command in $commands; do
  grep -q -x "\\.SS $command" <<<"$page" || fail "the manual page has no section for '$command'"
done
warnings=$(zcat "$manual_gz" | MANWIDTH=80 man --warnings -l - 2>&1 >/dev/null || true)
[[ -z $warnings ]] || fail "man warns: $warnings"
rendered=$(zcat "$manual_gz" | MANWIDTH=200 man -l - 2>/dev/null)
section() { sed -n "/^$1\$/,/^[A-Z]/p" <<<"$rendered"; }

# Every variable that the program's sources read is in its help and in the page's ENVIRONMENT.
# (EnvironmentText is the UTF-8 reading of one, which Windows needs.)
variables=$(cd "$sources" && grep -rhoE '(getenv|EnvironmentText)\("[A-Z_]+"\)' cli link joblog settings firmware/core \
  report text pages/core | sed -E 's/(getenv|EnvironmentText)\("(.*)"\)/\2/' | sort -u)
[[ -n $variables ]] || fail "no getenv in the sources"
environment=$(section ENVIRONMENT)
for variable in $variables; do
  grep -q -w -- "$variable" <<<"$(sed -n '/^Environment:/,/^$/p' <<<"$overview")" ||
    fail "naructl --help does not name $variable"
  grep -q -w -- "$variable" <<<"$environment" || fail "the manual page's ENVIRONMENT lacks $variable"
done
files=$(section FILES)
for file in naru/jobs.sqlite naru/firmware.conf /etc/naru/firmware.conf naru-configurator.conf; do
  grep -q -F -- "$file" <<<"$files" || fail "the manual page's FILES lacks $file"
done
# The port table as the README gives it (en dashes there, hyphens on the page).
rows=$(sed -n 's/^| \(COM[0-9]*–COM[0-9]*\) | \(\/dev\/[a-zA-Z]*[0-9]*–[0-9]*\) |$/\1 \2/p' "$sources/README.md" | sed 's/–/-/g')
[[ $(wc -l <<<"$rows") -ge 4 ]] || fail "no port table in the README"
ports=$(section 'SERIAL PORTS' | tr -s ' ' | sed 's/‐/-/g')
while read -r names device; do
  grep -q -F -- "$names $device" <<<"$ports" || fail "the manual page's port table lacks $names $device"
done <<<"$rows"
grep -q 'n-th serial device' <<<"$rendered" && fail "the manual page still says COMn is the n-th serial device"

complete_words() {
  PATH="$(dirname "$naructl"):$PATH" bash -c 'source "$0"; COMP_WORDS=("${@}"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _naructl; printf "%s\n" "${COMPREPLY[@]}"' "$completion" "$@"
}
offered=$(complete_words naructl "")
# Arguments with which each command gets past its own checks (the options are judged first).
declare -A sample=([set]=filterTime=10 [get]=filterTime [read-config]=/nonexistent/x.kcfg
  [write-config]=/nonexistent/x.kcfg [report]=/nonexistent/x.pdf [firmware]=/nonexistent/x.hex
  [calibrate]=empty [password]=change [table]="get /nonexistent/x.csv")
refusal='unknown option|takes no --|works with one sensor at a time|asks nothing|writes nothing|files only'
empty_ports=$(mktemp -d)
trap 'rm -rf "$empty_ports"' EXIT
# The command's verdict on one option: its refusal on standard error, or nothing.
refused() {
  local command=$1 option=$2 value=()
  case $option in --port | --ports) value=(COM1) ;; --timeout-ms | --count | --interval-ms | --points) value=(0) ;;
    --serial) value=(1A2B3C4D) ;; --since) value=(2026-01-01) ;; --note | --separator | --recover | --csv) ;;
  esac
  [[ $command/$option == live/--csv || $option == --recover || $option == --note ]] && value=(/nonexistent/x)
  [[ $option == --separator ]] && value=(';')
  # No waiting for a sensor where the command looks for one.
  local quick=()
  [[ $option != --timeout-ms ]] && "$naructl" "$command" --help | sed -n 1p | grep -q -- --timeout-ms &&
    quick=(--timeout-ms 0)
  # shellcheck disable=SC2086
  NARU_PORT_DIR=$empty_ports NARU_PASSWORD=x HOME=$empty_ports XDG_DATA_HOME=$empty_ports timeout 20 \
    "$naructl" $command ${sample[$command]:-} "$option" "${value[@]}" "${quick[@]}" </dev/null 2>&1 >/dev/null |
    grep -E "$refusal" || true
}
shared=$(sed -n '/^Options of every command/,/^$/p' <<<"$overview" | grep -o -- '--[a-z][a-z-]*' | grep -v -x -e --version -e --help)
for command in $commands; do
  grep -q -x "$command" <<<"$offered" || fail "completion does not offer '$command'"
  usage=$("$naructl" "$command" --help | sed -n '1p')
  options=$(complete_words naructl "$command" --)
  for option in $(grep -o -- '--[a-z][a-z-]*' <<<"$usage" | sort -u); do
    grep -q -x -- "$option" <<<"$options" || fail "completion of '$command' does not offer $option"
  done
  [[ $command == table ]] && continue  # its forms differ: below
  for option in $options; do
    [[ $option == --help ]] && continue
    why=$(refused "$command" "$option")
    [[ -z $why ]] || fail "completion of '$command' offers $option, which it refuses: $why"
  done
  for option in $shared --yes --first; do
    grep -q -x -- "$option" <<<"$options" && continue
    [[ -n $(refused "$command" "$option") ]] || fail "'$command' takes $option, which its usage does not name"
  done
done

# The forms of table: each offers its own options, and the words only right after 'table'.
for form in get set clear; do
  options=$(complete_words naructl table "$form" x --)
  case $form in get) path=/nonexistent/x.csv ;; set) path=/nonexistent/x.csv ;; clear) path= ;; esac
  for option in $options; do
    [[ $option == --help || $option == --csv || $option == --kctf || $option == --separator ]] && continue
    sample[table]="$form $path"
    why=$(refused table "$option")
    [[ -z $why ]] || fail "completion of 'table $form' offers $option, which it refuses: $why"
  done
done
grep -q -x -- --yes <<<"$(complete_words naructl table set x.csv --)" && fail "completion offers --yes for 'table set'"
[[ $(complete_words naructl table "") == $'clear\nget\nset\nthin' ]] || fail "completion after 'table' is not its forms"
grep -q -x -E 'get|set|thin' <<<"$(complete_words naructl table set "")" && fail "completion offers table's forms after 'table set'"
grep -q -x filterTime <<<"$(complete_words naructl get "")" || fail "completion offers no setting names after 'get'"
grep -q -x baudRate= <<<"$(complete_words naructl set "")" || fail "completion offers no NAME= after 'set'"
echo "manual page and completion cover: $(echo $commands)"
