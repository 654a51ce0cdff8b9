#!/usr/bin/env bash
# The crash harness: ZqServer killed with SIGKILL at random moments (100 times by default) while
# 8 workstations run bill cycles, two of them on the same tables; then the data is checked.
#   bash scripts/crash.sh [--kills N] [--workstations W] [--seed S] [--keep DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh
cmake --build build -j2 --target zq_crash_harness ZqServer
exec build/tests/crash/zq_crash_harness "$@"
