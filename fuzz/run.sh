#!/usr/bin/env bash
# Builds one libFuzzer target with clang and runs it for a while.
#   fuzz/run.sh NAME SECONDS     e.g. fuzz/run.sh pg_array 300
# NAME is a target without its "_fuzz" suffix; its seeds are fuzz/corpus/NAME.
# New inputs go to build-fuzz/corpus/NAME, so the checked-in seeds only change
# by hand; a crash leaves its input in build-fuzz/artifacts/NAME/ and fails the run.
# Set CC/CXX to use another clang (the default is Debian's clang 19, whose libFuzzer reads
# libstdc++ 12's <expected>).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -ne 2 ]; then
  echo "usage: $0 NAME SECONDS" >&2
  exit 2
fi
name=$1
seconds=$2
source scripts/lib/packages.sh
source scripts/lib/build.sh
ensure_packages "${BUILD_PACKAGES[@]}" clang-19 libclang-rt-19-dev

export CC=${CC:-clang-19} CXX=${CXX:-clang++-19}
dir=build-fuzz
# A tree configured with another compiler (an older clang) is configured afresh; its corpus stays.
if [ -f "$dir/CMakeCache.txt" ] &&
  ! grep -qx "CMAKE_CXX_COMPILER:[A-Z]*=$(command -v "$CXX")" "$dir/CMakeCache.txt"; then
  rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles" "$dir/build.ninja"
fi
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja -DBUILD_FUZZ=ON -DBUILD_TESTS=OFF -DBUILD_BENCH=OFF \
    -DBUILD_UI=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$dir" --target "${name}_fuzz" -j2

mkdir -p "$dir/corpus/$name" "$dir/artifacts/$name"
"$dir/fuzz/${name}_fuzz" -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix="$dir/artifacts/$name/" "$dir/corpus/$name" "fuzz/corpus/$name"
