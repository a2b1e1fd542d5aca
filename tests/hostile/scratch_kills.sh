#!/usr/bin/env bash
# 100 random kills of every change: none may leave temporary data behind.
#   tests/hostile/scratch_kills.sh [BUILD_DIR]   (default: build/default)
set -euo pipefail
build=${1:-$(dirname "${BASH_SOURCE[0]}")/../../build/default}
TORVA_SCRATCH_KILLS="${TORVA_SCRATCH_KILLS:-100}" "$build/tests/hostile/torva_hostile_tests" --gtest_filter='ScratchKills.*'
