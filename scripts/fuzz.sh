#!/usr/bin/env bash
# Build every fuzz target with clang and run each for a bounded time.
#   scripts/fuzz.sh [SECONDS_EACH] [BUILD_DIR]
# Each target's corpus lives in BUILD_DIR/corpus/NAME; seeds come from fuzz/**/NAME.seeds/
# when such a folder exists.
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-20}
dir=${2:-build-fuzz}
jobs=$(nproc 2>/dev/null || echo 4)
scripts/deps.sh build fuzz
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DTPX_FUZZ=ON -DTPX_BENCH=OFF
if ! grep -q '^fuzz_all:' <(ninja -C "$dir" -t targets all 2>/dev/null); then
  echo "no fuzz targets"
  exit 0
fi
cmake --build "$dir" -j "$jobs" --target fuzz_all
status=0
while IFS= read -r prog; do
  name=$(basename "$prog")
  corpus="$dir/corpus/$name"
  mkdir -p "$corpus"
  seeds=$(find fuzz -type d -name "$name.seeds" | head -n 1)
  echo "== fuzz $name for ${secs}s"
  if ! "$prog" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
       "$corpus" ${seeds:+"$seeds"} >"$dir/$name.log" 2>&1; then
    tail -n 60 "$dir/$name.log"
    echo "fuzz target $name FAILED"
    status=1
  fi
done < <(find "$dir/fuzz" -type f -executable -name 'fuzz_*' | sort)
exit $status
