#!/usr/bin/env bash
# The build and test dependencies, each with the Debian package that provides it:
#
#   group  what                              Debian package
#   build  CMake 3.25 or later               cmake
#   build  Ninja                             ninja-build
#   build  g++ (GCC 12)                      g++
#   build  GoogleTest                        libgtest-dev
#   build  GoogleMock                        libgmock-dev
#   bench  Google Benchmark                  libbenchmark-dev
#   bench  RapidJSON (a benchmark reference) rapidjson-dev
#   fuzz   clang                             clang
#   fuzz   clang's fuzzer runtime            libclang-rt-dev
#
#   scripts/deps.sh [--check] [GROUP...]
#
# Checks the groups given (default: all). What is missing is installed when we are root and
# apt-get is there (not with --check); otherwise one line names the missing packages and the
# exit status is 1. scripts/test.sh, scripts/fuzz.sh and .ci/run use it before they build.
set -uo pipefail

usage() {
  sed -n '2,/^set /{/^set /d;s/^# \{0,1\}//;p}' "${BASH_SOURCE[0]}"
}

# "package|what" when the dependency is missing, nothing when it is there.
missing() {
  case $1 in
    cmake)
      local v
      v=$(cmake --version 2>/dev/null | sed -n '1s/^cmake version \([0-9]*\)\.\([0-9]*\).*/\1 \2/p')
      if [ -z "$v" ] || [ "${v% *}" -lt 3 ] || { [ "${v% *}" -eq 3 ] && [ "${v#* }" -lt 25 ]; }; then
        echo "cmake|CMake 3.25 or later"
      fi
      ;;
    ninja) command -v ninja >/dev/null || echo "ninja-build|Ninja" ;;
    g++) command -v g++ >/dev/null || echo "g++|g++" ;;
    gtest) header gtest/gtest.h || echo "libgtest-dev|GoogleTest" ;;
    gmock) header gmock/gmock.h || echo "libgmock-dev|GoogleMock" ;;
    benchmark) header benchmark/benchmark.h || echo "libbenchmark-dev|Google Benchmark" ;;
    rapidjson) header rapidjson/document.h || echo "rapidjson-dev|RapidJSON" ;;
    clang) command -v clang >/dev/null && command -v clang++ >/dev/null || echo "clang|clang" ;;
    fuzzer)
      local rt
      rt=$(clang -print-runtime-dir 2>/dev/null) || rt=
      compgen -G "${rt:-/nonexistent}/libclang_rt.fuzzer*.a" >/dev/null || echo "libclang-rt-dev|clang's fuzzer runtime"
      ;;
  esac
}

# Whether the C++ compiler finds the header (in /usr/include when there is no compiler).
header() {
  if command -v g++ >/dev/null; then
    echo "#include <$1>" | g++ -std=c++20 -x c++ -E - >/dev/null 2>&1
  else
    [ -f "/usr/include/$1" ]
  fi
}

check=0
groups=()
for arg in "$@"; do
  case $arg in
    -h | --help)
      usage
      exit 0
      ;;
    --check) check=1 ;;
    build | bench | fuzz) groups+=("$arg") ;;
    *)
      echo "deps.sh: unknown argument '$arg'; usage: scripts/deps.sh [--check] [build|bench|fuzz]..." >&2
      exit 2
      ;;
  esac
done
[ ${#groups[@]} -gt 0 ] || groups=(build bench fuzz)

# Sets need to the packages of what is missing, what to their names.
collect() {
  need=() what=()
  local g d p deps
  for g in "${groups[@]}"; do
    case $g in
      build) deps=(cmake ninja g++ gtest gmock) ;;
      bench) deps=(benchmark rapidjson) ;;
      fuzz) deps=(clang fuzzer) ;;
    esac
    for d in "${deps[@]}"; do
      p=$(missing "$d")
      [ -n "$p" ] && need+=("${p%%|*}") what+=("${p#*|}")
    done
  done
}

collect
[ ${#need[@]} -eq 0 ] && exit 0
if [ $check -eq 0 ] && [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
  echo "deps.sh: installing ${need[*]}"
  apt-get update -q && apt-get install -y -q "${need[@]}"
  collect
  [ ${#need[@]} -eq 0 ] && exit 0
fi
list=$(printf '%s, ' "${what[@]}")
echo "missing ${list%, }: install the Debian packages with apt-get install ${need[*]}" >&2
exit 1
