#!/usr/bin/env bash
# Extracts one large deflated entry (about 320 MB) with ExtractZipFirstEntry,
# `unzip` and `bsdtar`, one after another on the same archive, and prints the
# times. Run after a build: bench/zip_vs_tools.sh [build-dir]
set -euo pipefail
build=$(realpath "${1:-build}")
work=${TMPDIR:-/tmp}/quorvix-zip-bench
mkdir -p "$work"
cd "$work"
if [ ! -f big.zip ]; then
  # Text-like data: base64 of random bytes, deflated to about three quarters.
  head -c 240000000 /dev/urandom | base64 -w 100 > entry.bin
  zip -q -6 big.zip entry.bin
  rm entry.bin
fi
ls -l big.zip
best() {  # best wall time of three runs of "$@", in seconds
  local b=999
  for _ in 1 2 3; do
    rm -rf out && mkdir out
    local s=$(date +%s%N); "$@" >/dev/null 2>&1; local e=$(date +%s%N)
    b=$(awk -v b="$b" -v t="$(( e - s ))" 'BEGIN{t/=1e9; print (t<b)?t:b}')
  done
  echo "$b"
}
echo "unzip:  $(best sh -c 'cd out && unzip -o -q ../big.zip') s"
echo "bsdtar: $(best sh -c 'cd out && bsdtar -xf ../big.zip') s"
cp big.zip out.zip
QUORVIX_BENCH_ZIP=$work/out.zip "$build/bench/bench_zip_extract" 2>/dev/null | grep BM_
