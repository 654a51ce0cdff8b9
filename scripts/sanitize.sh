#!/usr/bin/env bash
# Builds the tree with AddressSanitizer and UndefinedBehaviorSanitizer in ./build-asan and runs
# the whole suite under them (leak checking on). Slower than the test command; not part of CI.
# First, clang checks the thread-safety annotations (common/thread_safety.h) of the server's
# libraries in ./build-tsa: a guarded member used without its mutex fails the build.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
if ! command -v clang++ >/dev/null; then
  apt-get install -y -qq --no-install-recommends clang >/dev/null
fi
if [ ! -f build-tsa/build.ninja ]; then
  CC=clang CXX=clang++ cmake -S . -B build-tsa -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZQ_THREAD_SAFETY=ON \
    -DZQ_BUILD_TESTS=OFF
fi
cmake --build build-tsa -j2 --target zq_sql zq_log zq_net zq_module zq_serverapp
if [ ! -f build-asan/build.ninja ]; then
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZQ_SANITIZE=ON
fi
cmake --build build-asan -j2
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-asan --output-on-failure -j2 --timeout 900
