#!/usr/bin/env bash
# The cost of the archive lock, the freshness check and the flushes on the small changes:
# add one 1 KiB file to an archive of 2000 files (about 30 MiB), replace one of its entries,
# delete one entry from its middle and add a folder of 100 files of 1 KiB (a batch), with and
# without --no-sync, and set the comment, timed for two torva-cli builds side by side, and
# the delete by zip -d (with and without a sync) beside them.
#
#   bench/lock_cost.sh BASELINE_TORVA_CLI CANDIDATE_TORVA_CLI [RUNS]
#
# Prints the medians and the load average before and after. The archive
# copy for each run is made and synced in --prepare, outside the timing.
set -euo pipefail
base=$1 cand=$2 runs=${3:-15}
dir=${TORVA_BENCH_DIR:-/tmp/torva-bench}/lock-cost
mkdir -p "$dir"
if [ ! -f "$dir/a.zip" ]; then
  python3 - "$dir/a.zip" <<'PY'
import random, sys, zipfile
r = random.Random(7)
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED, compresslevel=1) as z:
    for i in range(2000):
        words = b" ".join(r.choice((b"alpha", b"beta", b"gamma", b"delta", b"%d" % r.randrange(10**6))) for _ in range(9000))
        z.writestr("dir%02d/file%04d.txt" % (i % 50, i), words)
PY
  head -c 1024 /dev/urandom > "$dir/one.bin"
fi
# A file of the name of an entry, for the replacing add.
mkdir -p "$dir/dir24"
[ -f "$dir/dir24/file1024.txt" ] || head -c 40000 /dev/urandom | base64 > "$dir/dir24/file1024.txt"
# The folder of the batch add.
if [ ! -d "$dir/batch" ]; then
  mkdir -p "$dir/batch"
  for i in $(seq -w 1 100); do head -c 1024 /dev/urandom > "$dir/batch/f$i.bin"; done
fi
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
prep="cp $dir/a.zip $dir/w.zip && sync $dir/w.zip"
hyperfine -N --warmup 2 --runs "$runs" --prepare "sh -c '$prep'" --export-json "$dir/runs.json" \
  -n "add, baseline" "$base add $dir/w.zip $dir/one.bin" \
  -n "add, candidate" "$cand add $dir/w.zip $dir/one.bin" \
  -n "add --no-sync, baseline" "$base add --no-sync $dir/w.zip $dir/one.bin" \
  -n "add --no-sync, candidate" "$cand add --no-sync $dir/w.zip $dir/one.bin" \
  -n "delete, baseline" "$base delete $dir/w.zip dir25/file1025.txt" \
  -n "delete, candidate" "$cand delete $dir/w.zip dir25/file1025.txt" \
  -n "delete --no-sync, baseline" "$base delete --no-sync $dir/w.zip dir25/file1025.txt" \
  -n "delete --no-sync, candidate" "$cand delete --no-sync $dir/w.zip dir25/file1025.txt" \
  -n "delete, zip -d; sync" "sh -c 'zip -dq $dir/w.zip dir25/file1025.txt && sync $dir/w.zip'" \
  -n "delete, zip -d" "zip -dq $dir/w.zip dir25/file1025.txt" \
  -n "replace, baseline" "sh -c 'cd $dir && $base add w.zip dir24/file1024.txt'" \
  -n "replace, candidate" "sh -c 'cd $dir && $cand add w.zip dir24/file1024.txt'" \
  -n "replace --no-sync, baseline" "sh -c 'cd $dir && $base add --no-sync w.zip dir24/file1024.txt'" \
  -n "replace --no-sync, candidate" "sh -c 'cd $dir && $cand add --no-sync w.zip dir24/file1024.txt'" \
  -n "batch add, baseline" "sh -c 'cd $dir && $base add -r w.zip batch'" \
  -n "batch add, candidate" "sh -c 'cd $dir && $cand add -r w.zip batch'" \
  -n "batch add --no-sync, baseline" "sh -c 'cd $dir && $base add -r --no-sync w.zip batch'" \
  -n "batch add --no-sync, candidate" "sh -c 'cd $dir && $cand add -r --no-sync w.zip batch'" \
  -n "comment, baseline" "$base comment --set 'a note' $dir/w.zip" \
  -n "comment, candidate" "$cand comment --set 'a note' $dir/w.zip" >/dev/null
python3 - "$dir/runs.json" <<'PY'
import json, sys
rows = json.load(open(sys.argv[1]))["results"]
print("| command | median | min | max |\n|---|---|---|---|")
for r in rows:
    print("| %s | %.1f ms | %.1f ms | %.1f ms |" % (r["command"], r["median"] * 1e3, r["min"] * 1e3, r["max"] * 1e3))
PY
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
