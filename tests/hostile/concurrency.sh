#!/usr/bin/env bash
# The full concurrency run: 50 pairs of each kind of concurrent torva-cli commands on one
# archive (the test suite runs a few).
#   tests/hostile/concurrency.sh [BUILD_DIR]   (default build/default)
set -euo pipefail
build="${1:-build/default}"
TORVA_CONCURRENCY_PAIRS="${TORVA_CONCURRENCY_PAIRS:-50}" \
  "$build/tests/cli/torva_cli_tests" --gtest_filter='CliConcurrency.*:ArchiveLock.*'
TORVA_CONCURRENCY_PAIRS="${TORVA_CONCURRENCY_PAIRS:-50}" \
  "$build/tests/engine/torva_engine_tests" --gtest_filter='ArchiveLock.*'
