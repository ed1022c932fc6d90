#!/usr/bin/env bash
# naructl's manual page and bash completion know every command of the built program: the page
# has a section for each and renders without a warning; completion offers each command and the
# options of its usage line.
set -euo pipefail
naructl=$1 manual_gz=$2 completion=$3
fail() { echo "FAIL: $*" >&2; exit 1; }

commands=$("$naructl" --help | sed -n '/^Commands:/,/^$/s/^  \([a-z][a-z-]*\) .*/\1/p')
[[ -n $commands ]] || fail "no commands in naructl --help"

page=$(zcat "$manual_gz")
for command in $commands; do
  grep -q -x "\\.SS $command" <<<"$page" || fail "the manual page has no section for '$command'"
done
warnings=$(zcat "$manual_gz" | MANWIDTH=80 man --warnings -l - 2>&1 >/dev/null || true)
[[ -z $warnings ]] || fail "man warns: $warnings"

complete_words() {
  bash -c 'source "$0"; COMP_WORDS=("${@}"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _naructl
           printf "%s\n" "${COMPREPLY[@]}"' "$completion" "$@"
}
offered=$(PATH="$(dirname "$naructl"):$PATH" complete_words naructl "")
for command in $commands; do
  grep -q -x "$command" <<<"$offered" || fail "completion does not offer '$command'"
  usage=$("$naructl" "$command" --help | sed -n '1p')
  options=$(PATH="$(dirname "$naructl"):$PATH" complete_words naructl "$command" --)
  for option in $(grep -o -- '--[a-z][a-z-]*' <<<"$usage" | sort -u); do
    grep -q -x -- "$option" <<<"$options" || fail "completion of '$command' does not offer $option"
  done
done
echo "manual page and completion cover: $(echo $commands)"
