#!/usr/bin/env bash
# Prints FileCrc32's throughput on a warm 1 GiB file next to `cat FILE > /dev/null`
# on the same file. Run after a build: bench/crc32_vs_cat.sh [build-dir]
set -euo pipefail
build=${1:-build}
file=${QUORVIX_BENCH_FILE:-${TMPDIR:-/tmp}/quorvix-crc-bench.bin}
export QUORVIX_BENCH_FILE=$file
[ -f "$file" ] || head -c $((1024 * 1024 * 1024)) /dev/urandom > "$file"
cat "$file" > /dev/null  # warm the page cache
best=999999
for _ in 1 2 3 4 5 6 7; do
  start=$(date +%s%N); cat "$file" > /dev/null; end=$(date +%s%N)
  ms=$(( (end - start) / 1000000 )); [ "$ms" -lt "$best" ] && best=$ms
done
size=$(stat -c %s "$file")
echo "cat FILE > /dev/null: best of 7: ${best} ms, $(awk "BEGIN{printf \"%.1f\", $size/($best/1000)/1e9}") GB/s"
"$build/bench/bench_file_crc32" --benchmark_filter=BM_FileCrc32
