#!/usr/bin/env bash
# The run command: installs what is needed, builds, prepares a data folder with the registry
# and a demo account set (kept between runs; --fresh makes a new one), starts ZqServer on it in
# the background, points the client's folder at it and runs ZqClient; when the client ends, the
# server is stopped. Without a desktop (no DISPLAY or WAYLAND_DISPLAY) the server runs in the
# foreground instead until Ctrl+C, for zqcli.
#   ZQ_DATA        the data folder (default ./run/data)
#   ZQ_PORT        the port to listen on (default 211; without root a port below 1024 falls back to 2110)
#   ZQ_BIND        the address to listen on (default: the server's own default, every address)
#   ZQCLIENT_HOME  the client's folder with SysConfig.ini and System/ (default ./run/client)
set -euo pipefail
cd "$(dirname "$0")/.."
fresh=0
for a in "$@"; do [ "$a" = "--fresh" ] && fresh=1; done
bash scripts/deps.sh
bash scripts/build.sh
data="${ZQ_DATA:-$PWD/run/data}"
if [ $fresh -eq 1 ] && [ -d "$data" ]; then
  rm -rf "$data"
fi
if [ -f "$data/ZqSys.db" ]; then
  echo "data folder already present: $data (use --fresh for a new one)"
else
  ./build/tools/zqdata/zqdata create "$data" --account 001 --name "演示帐套" --demo
fi
./build/tools/zqdata/zqdata info "$data"

server=./build/server/window/ZqServer
client=./build/client/app/ZqClient
cli=./build/tools/zqcli/zqcli
if [ ! -x "$server" ]; then
  echo "ZqServer was not built; the data folder is ready in $data"
  exit 0
fi

port="${ZQ_PORT:-211}"
if [ "$(id -u)" -ne 0 ] && [ "$port" -lt 1024 ]; then
  if [ -z "${ZQ_PORT:-}" ]; then
    echo "port $port needs root; listening on 2110 instead."
    echo "  (to serve 211 without root: sudo setcap cap_net_bind_service=+ep $server)"
    port=2110
  else
    echo "port $port below 1024 may need root, or: sudo setcap cap_net_bind_service=+ep $server"
  fi
fi

args=(--data "$data" --port "$port")
[ -n "${ZQ_BIND:-}" ] && args+=(--bind "$ZQ_BIND")
[ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && args+=(--no-tray)

popt=""
[ "$port" != 211 ] && popt=" --port $port"
hints() {
  cat <<EOT
From another terminal, try:
  $cli$popt call GetAccounts
  $cli$popt --account 001 --user SYS sql "select BH, Status, DJBH from CY_HouseTable"
  $cli$popt --account 001 --user SYS --json fetch pHp
  $cli$popt --account 001 --user SYS exec "update CY_HouseTable set Status = '维修' where BH = 'C01'"
  $cli$popt --account 001 --user SYS call GetServerDateTime
The demo user SYS has an empty password; for a user with a password set ZQ_PASSWORD.
EOT
}

if [ ! -x "$client" ] || [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  if [ ! -x "$client" ]; then
    echo "ZqClient was not built; serving the data folder only."
  else
    echo "No desktop (DISPLAY is not set): ZqClient needs one, so only the server runs."
    echo "  (on a machine without a screen: xvfb-run -a bash scripts/run.sh, and a VNC viewer or screenshots)"
  fi
  echo
  echo "Starting ZqServer on port $port (Ctrl+C stops it)."
  hints
  echo
  exec "$server" "${args[@]}"
fi

# The client's folder: SysConfig.ini names the server started here. Only the address line is
# replaced, so receipt printer settings kept in the same file survive.
home="${ZQCLIENT_HOME:-$PWD/run/client}"
mkdir -p "$home"
config="$home/SysConfig.ini"
address="127.0.0.1:$port"
if [ -f "$config" ] && grep -qi '^[[:space:]]*hostname[[:space:]]*=' "$config"; then
  sed -i -E "0,/^[[:space:]]*[Hh][Oo][Ss][Tt][Nn][Aa][Mm][Ee][[:space:]]*=.*/s//hostname=$address/" "$config"
elif [ -f "$config" ]; then
  printf '[hostname]\nhostname=%s\n' "$address" >>"$config"
else
  printf '[hostname]\nhostname=%s\n' "$address" >"$config"
fi

mkdir -p run
log="$PWD/run/server.log"
"$server" "${args[@]}" >"$log" 2>&1 &
server_pid=$!
stop_server() {
  if kill -0 "$server_pid" 2>/dev/null; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
}
trap stop_server EXIT INT TERM

# The client asks for the server at once: wait until it listens (a few seconds at most).
for _ in $(seq 1 100); do
  grep -q "listening on" "$log" 2>/dev/null && break
  if ! kill -0 "$server_pid" 2>/dev/null; then
    echo "ZqServer ended before it listened:"
    cat "$log"
    exit 1
  fi
  sleep 0.1
done
if ! grep -q "listening on" "$log"; then
  echo "ZqServer did not start listening; its output is in $log"
  exit 1
fi

echo "ZqServer is serving $data on port $port (log: $log); it stops when the client ends."
echo "Starting ZqClient (client folder $home): confirm the address, choose 演示帐套, log in as SYS with no password."
hints
echo
status=0
ZQCLIENT_HOME="$home" "$client" || status=$?
exit $status
