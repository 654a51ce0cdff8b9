#!/usr/bin/env bash
# Configures (once) and builds the tree in ./build with Ninja and ccache.
set -euo pipefail
cd "$(dirname "$0")/.."
# Paths inside the tree are hashed relative to it, so another clone reuses the compiler cache.
export CCACHE_BASEDIR="$PWD"
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
# The benchmarks are built with everything else (never run here: scripts/bench.sh does), so a
# change that breaks one is seen at once.
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZQ_WERROR=$werror -DZQ_BUILD_BENCH=ON "$@"
fi
cmake --build build -j2
