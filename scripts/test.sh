#!/usr/bin/env bash
# Configure, build and run every test.
#   scripts/test.sh [BUILD_DIR] [extra cmake arguments...]
# BUILD_DIR defaults to "build". TPX_TEST_LABEL, when set, runs only the tests with that
# CTest label.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
jobs=$(nproc 2>/dev/null || echo 4)
cmake -S . -B "$dir" -G Ninja "$@"
cmake --build "$dir" -j "$jobs"
ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$jobs" --timeout 600 \
  ${TPX_TEST_LABEL:+-L "$TPX_TEST_LABEL"}
