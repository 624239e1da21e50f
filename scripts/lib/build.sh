#!/usr/bin/env bash
# Configures (once) and builds a build tree. Usage: build_tree DIR [cmake -D options...]
build_tree() {
  local dir=$1; shift
  # A compiler cache keeps rebuilds of fresh clones on this machine short.
  if command -v ccache >/dev/null; then
    # Paths relative to the checkout, so clones in other folders share the cache.
    export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
    set -- -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache "$@"
  fi
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S . -B "$dir" -G Ninja "$@" >/dev/null || return 1
  else
    cmake "$dir" "$@" >/dev/null || return 1
  fi
  cmake --build "$dir" -j"$(nproc)"
}
