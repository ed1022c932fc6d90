#!/usr/bin/env bash
# Runs a test program under umockdev-wrapper. umockdev's preload asserts when a device node it
# mocks is removed between its lstat and its readlink of that node (libumockdev-preload.c,
# is_emulated_device): a race inside the mocking library that the tests' pulled adapters can meet
# while the program under test looks at /dev. When that assertion, and nothing else, ended the
# run, the run is made once more; every other failure stands as it is.
#
# The program's standard error goes to a file, shown after the run: a pipe to a reader would keep
# the run waiting as long as any process that inherited the pipe lives on.
set -uo pipefail
wrapper=$1
shift
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
for attempt in 1 2; do
  "$wrapper" "$@" 2>"$errors"
  status=$?
  cat "$errors" >&2
  [ "$status" -eq 0 ] && exit 0
  if [ "$attempt" -eq 1 ] && grep -q 'libumockdev-preload.c:[0-9]*: is_emulated_device: Assertion' "$errors"; then
    echo "run-mocked: umockdev's own assertion ended the run (a mocked node removed while it was looked at); running it again" >&2
    continue
  fi
  exit "$status"
done
