#!/usr/bin/env bash
# Runs one fuzz target for a while, in the background-friendly way the project uses:
#   fuzz/run.sh BUILD_DIR TARGET SECONDS
# The working corpus lives in BUILD_DIR/fuzz-work/TARGET (seeded from fuzz/corpus/TARGET);
# crashers land in BUILD_DIR/fuzz-work/TARGET-artifacts/, the log in BUILD_DIR/fuzz-work/TARGET.log.
# The last lines of the log carry the executions run and the coverage reached (cov:).
set -euo pipefail
build=$(cd "$1" && pwd) target=$2 seconds=$3
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$build/fuzz-work
mkdir -p "$work/$target" "$work/$target-artifacts" "$work/tmp-$target"
cp -n "$here/corpus/$target/"* "$work/$target/" 2>/dev/null || true
export TMPDIR=$work/tmp-$target   # Test() writes its temporary files here
export QT_QPA_PLATFORM=offscreen
mkdir -p "$work/run-$target" && cd "$work/run-$target"   # libFuzzer writes fuzz-0.log here
exec "$build/fuzz/$target" "$work/$target" \
  -max_total_time="$seconds" -jobs=1 -workers=1 -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
  -artifact_prefix="$work/$target-artifacts/" >"$work/$target.log" 2>&1
