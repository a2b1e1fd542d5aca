#!/usr/bin/env bash
# The full crash-safety sweep: every write of every operation is a kill point, clean and torn.
#   tests/hostile/crash_sweep.sh [BUILD_DIR]     (default: build/default)
# Prints, per operation, the kill points tried and how many left the old archive, the new
# one, or neither for Torva, and how many Python's zipfile, unzip -t and 7z t could not read.
# TORVA_CRASH_BIG adds the 70,000-entry Zip64 archive and every change to the large-directory
# sweep (several minutes).
set -euo pipefail
build=${1:-$(dirname "${BASH_SOURCE[0]}")/../../build/default}
TORVA_CRASH_FULL=1 TORVA_CRASH_BIG=1 "$build/tests/hostile/torva_hostile_tests" \
  --gtest_filter='Operations/CrashSafety.*:CrashAllOrNothing.*:CrashSafetyLarge.*:CrashSafetyLargeDirectory.*' \
  | grep -E "kills:|OK|FAILED|write calls"
