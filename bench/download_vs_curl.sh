#!/usr/bin/env bash
# Serves a 1 GiB file and 1,000 small files from nginx on a free loopback port
# and prints the download figures of StartDownload next to the curl tool's.
# Run after a build: bench/download_vs_curl.sh [build-dir]
set -euo pipefail
. "$(dirname "$0")/../scripts/lib/nginx.sh"
build=$(realpath "${1:-build}")
work=$(mktemp -d "${TMPDIR:-/tmp}/quorvix-dl-bench.XXXXXX")
trap 'stop_nginx "$work/server"; rm -rf "$work"' EXIT
mkdir -p "$work/www/small" "$work/out"
head -c $((1024 * 1024 * 1024)) /dev/urandom > "$work/www/big.bin"
for i in $(seq 0 999); do head -c 2000 /dev/urandom > "$work/www/small/f$i"; done
start_nginx "$work/www" "$work/server"
port=$NGINX_PORT
url=http://127.0.0.1:$port
cat "$work/www/big.bin" > /dev/null
for round in 1 2; do
  rm -f "$work/out/big"
  s=$(date +%s%N); curl -s -o "$work/out/big" "$url/big.bin"; e=$(date +%s%N)
  echo "curl: $(awk -v t=$(( e - s )) 'BEGIN{printf "%.3f s, %.0f MB/s", t/1e9, 1073741824/(t/1e9)/1e6}')"
  rm -f "$work/out/big"
  "$build/bench/bench_download" big "$url/big.bin" "$work/out/big"
done
for i in $(seq 0 999); do echo "url = \"$url/small/f$i\""; echo "output = \"$work/out/c$i\""; done > "$work/curl.cfg"
s=$(date +%s%N); curl -s -K "$work/curl.cfg"; e=$(date +%s%N)
echo "curl: 1000 files with one connection in $(awk -v t=$(( e - s )) 'BEGIN{printf "%.3f s, %.3f ms per file", t/1e9, t/1e9}')"
"$build/bench/bench_download" many "$url/small/%s" 1000 "$work/out"
