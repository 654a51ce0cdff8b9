#!/usr/bin/env bash
# Builds the screenshot tool and takes pictures of the client's windows on a virtual display
# (Xvfb), into docs/screenshots (or the folder given).
#   ZQ_BUILD_DIR  the build folder to use (default ./build)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
build="${ZQ_BUILD_DIR:-build}"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" -j2 --target zq_screenshots
out="${1:-docs/screenshots}"
mkdir -p "$out"
# The xcb platform on a 1440 x 900 screen, as on a cashier's desk; no window manager, so the
# pictures show the windows without a frame.
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1440x900x24" "$build/tests/frontdesk/zq_screenshots" "$out"
