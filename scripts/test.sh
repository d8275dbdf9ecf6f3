#!/usr/bin/env bash
# Configure, build and run every test.
#   scripts/test.sh [BUILD_DIR] [extra cmake arguments...]
# BUILD_DIR defaults to "build". The dependencies the build needs are checked first
# (scripts/deps.sh: installed when run as root, else named). TPX_TEST_LABEL, when set, runs
# only the tests with that CTest label.
set -euo pipefail
cd "$(dirname "$0")/.."
case "${1:-}" in
  -h | --help)
    sed -n '2,/^set /{/^set /d;s/^# \{0,1\}//;p}' "$0"
    exit 0
    ;;
  -*)
    echo "test.sh: the build folder comes first; usage: scripts/test.sh [BUILD_DIR] [cmake arguments...]" >&2
    exit 2
    ;;
esac
dir=${1:-build}
shift || true

# The dependency groups of this build: benchmarks unless TPX_BENCH is off, fuzz targets when
# TPX_FUZZ is on.
bench=1 fuzz=0
for a in "$@"; do
  a=${a^^}
  case $a in
    -DTPX_BENCH=* | -DTPX_BENCH:BOOL=*) case ${a#*=} in OFF | 0 | NO | FALSE | N) bench=0 ;; *) bench=1 ;; esac ;;
    -DTPX_FUZZ=* | -DTPX_FUZZ:BOOL=*) case ${a#*=} in ON | 1 | YES | TRUE | Y) fuzz=1 ;; *) fuzz=0 ;; esac ;;
  esac
done
groups=(build)
[ $bench -eq 1 ] && groups+=(bench)
[ $fuzz -eq 1 ] && groups+=(fuzz)
scripts/deps.sh "${groups[@]}"

jobs=$(nproc 2>/dev/null || echo 4)
cmake -S . -B "$dir" -G Ninja "$@"
cmake --build "$dir" -j "$jobs"
ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$jobs" --timeout 600 \
  ${TPX_TEST_LABEL:+-L "$TPX_TEST_LABEL"}
