#!/usr/bin/env bash
# Time from a mocked adapter's udev events to what the program does about them, under umockdev:
# the remove event to the link's lost state, the add events of the same adapter under another
# ttyUSBn to the link's found state, the remove event to the lost state on the window's screen,
# and the remove event to the end of a naructl batch port. The figures are the adapter tests' own
# "[ measured ]" lines; each run is one run of those tests. Prints one line per figure and run.
# Usage: bench/adapter_unplug.sh [RUNS]   (builds the default preset's adapter tests first)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
cmake --build --preset default --target naru_adapter_tests naru_adapter_window_tests >/dev/null
bin=build/default/tests/adapters
for run in $(seq "$runs"); do
  for t in naru_adapter_tests naru_adapter_window_tests; do
    [ -x "$bin/$t" ] || continue
    QT_QPA_PLATFORM=offscreen umockdev-wrapper "$bin/$t" --gtest_filter='*Unplug*:*Pulled*' 2>/dev/null |
      sed -n "s/^\[ measured \] /run $run: /p"
  done
done
