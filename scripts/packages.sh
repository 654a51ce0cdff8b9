#!/usr/bin/env bash
# Builds the Debian packages zqserver, zqclient and zqtools with cpack from the build tree
# (./build, or $ZQ_BUILD_DIR) into FOLDER (default: <build>/packages). Prints their paths.
#   bash scripts/packages.sh [FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${ZQ_BUILD_DIR:-build}")
out=$(realpath -m "${1:-$build/packages}")
if [ ! -f "$build/build.ninja" ]; then
  bash scripts/build.sh
fi
cmake --build "$build" -j2 --target ZqServer ZqClient zqcli zqdesk zqdata zq_package_units
mkdir -p "$out"
rm -f "$out"/*.deb
(cd "$build" && cpack -G DEB -B "$out" >"$out/cpack.log") || { cat "$out/cpack.log" >&2; exit 1; }
rm -rf "$out/_CPack_Packages"
ls "$out"/*.deb
