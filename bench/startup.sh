#!/usr/bin/env bash
# Start-up time of ZqClient on loopback: from launching the program to its main window on the
# screen, the splash's fixed 2.5 s wait left out, every start-up window confirmed as soon as it
# shows (bench/startup_bench.cpp). Starts ZqServer on a fresh demo data folder on 127.0.0.1, runs
# the client RUNS times (default 10) on a virtual display (Xvfb; offscreen when there is none)
# and prints each time and the median.
#   bash bench/startup.sh [RUNS]
#   ZQ_BUILD_DIR  the build folder (default ./build-bench, optimised)
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-10}"
bash scripts/deps.sh
build="${ZQ_BUILD_DIR:-build-bench}"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZQ_BUILD_TESTS=OFF -DZQ_BUILD_BENCH=ON
fi
cmake --build "$build" -j2 --target zq_startup_bench ZqServer zqdata

work="$(mktemp -d)"
server_pid=""
cleanup() {
  if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
# Qt wants a private runtime folder; without one it says so on every start.
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

"$build/tools/zqdata/zqdata" create "$work/data" --account 001 --name "演示帐套" --demo >/dev/null
"$build/server/window/ZqServer" --data "$work/data" --port 0 --bind 127.0.0.1 --no-tray >"$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 1 100); do
  grep -q "listening on" "$work/server.log" && break
  sleep 0.1
done
port="$(sed -n 's/.*listening on .*:\([0-9][0-9]*\).*/\1/p' "$work/server.log" | head -n1)"
if [ -z "$port" ]; then
  echo "ZqServer did not start:"; cat "$work/server.log"; exit 1
fi

# A workstation that has run before: the address stored, the server's certificate known,
# System/ present (no first-run steps).
client="$work/client"
mkdir -p "$client/System"
printf '[hostname]\nhostname=127.0.0.1:%s\n' "$port" >"$client/SysConfig.ini"
fingerprint="$(grep -o 'certificate SHA256:[0-9A-F:]*' "$work/server.log" | head -n1 | cut -d' ' -f2)"
printf '127.0.0.1:%s %s\n' "$port" "$fingerprint" >"$client/KnownServers.txt"

display=(env QT_QPA_PLATFORM=offscreen)
where="offscreen"
if command -v xvfb-run >/dev/null; then
  display=(env QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1440x900x24")
  where="Xvfb (xcb)"
fi

# One run without measuring: the first start reads the program and its libraries from disk.
ZQCLIENT_HOME="$client" "${display[@]}" "$build/bench/zq_startup_bench" >/dev/null

# xvfb-run itself takes a while to bring up the display, so the launch is timed inside it.
cat >"$work/launch.sh" <<EOT
#!/usr/bin/env bash
start=\$(date +%s%N)
out=\$(ZQCLIENT_HOME="$client" "$PWD/$build/bench/zq_startup_bench")
shown=\$(sed -n 's/.*main_window_shown_ns=\([0-9]*\).*/\1/p' <<<"\$out")
inproc=\$(sed -n 's/.*in_process_ms=\([0-9]*\).*/\1/p' <<<"\$out")
echo "\$(( (shown - start) / 1000000 )) \$inproc"
EOT
chmod +x "$work/launch.sh"

echo "== start-up to the main window, loopback server on port $port, display $where, $runs runs"
times=()
for i in $(seq 1 "$runs"); do
  read -r total inproc < <("${display[@]}" "$work/launch.sh")
  printf 'run %2d: %4d ms from launch (%d ms inside main)\n' "$i" "$total" "$inproc"
  times+=("$total")
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
n=${#sorted[@]}
echo "min ${sorted[0]} ms, median ${sorted[$((n / 2))]} ms, max ${sorted[$((n - 1))]} ms (splash wait of 2500 ms excluded)"
