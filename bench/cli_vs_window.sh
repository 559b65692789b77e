#!/usr/bin/env bash
# The command line against the window on the same photo sets, in one run: the window's Create
# Panorama and Save Panoramic Image (driven under Xvfb by the CliRoad window test, which then
# runs velmora-stitch on the same photos) against velmora-stitch's own jobs. Each set runs in
# a fresh test process, ROUNDS times, so that the peak memory is that set's alone. Prints the
# time and the memory rise during the jobs on both roads, and their ratios (command line over
# window; the goal is at most 1.05). The test keeps both roads on one processor, where the
# engine's results repeat exactly, so the figures compare the roads at one thread each.
#   bash bench/cli_vs_window.sh [build-folder] [rounds]
set -euo pipefail
build=${1:-build}
rounds=${2:-3}
test_gui=$build/tests/gui/test_gui
[ -x "$test_gui" ] || { echo "no $test_gui: build first" >&2; exit 1; }
times=$(mktemp)
trap 'rm -f "$times"' EXIT
for set in grid6 roofs; do
  for ((i = 1; i <= rounds; i++)); do
    VELMORA_ROAD_TIMES=$times xvfb-run -a "$test_gui" --gtest_filter="Sets/CliRoad.*/$set" \
      > /dev/null 2>&1
  done
done
awk '
  { n[$1]++; wt[$1] += $2; ct[$1] += $3; wm[$1] += $4; cm[$1] += $5 }
  END {
    printf "%-8s %6s %10s %10s %7s %12s %12s %7s\n", "set", "rounds", "window s", "cli s",
           "ratio", "window KiB", "cli KiB", "ratio"
    for (s in n)
      printf "%-8s %6d %10.2f %10.2f %7.3f %12.0f %12.0f %7.3f\n", s, n[s], wt[s] / n[s],
             ct[s] / n[s], ct[s] / wt[s], wm[s] / n[s], cm[s] / n[s], cm[s] / wm[s]
  }' "$times"
