#!/usr/bin/env bash
# Installs the packages of FOLDER (scripts/packages.sh) with dpkg into a scratch root, checks
# what they put there, then runs the installed server on the installed data folder and asks it
# something with the installed zqcli.
#   bash scripts/package_check.sh FOLDER
set -euo pipefail
pkgs=$(realpath "$1")
root=$(mktemp -d)
server_pid=
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$root"
}
trap cleanup EXIT
fail() { echo "package check: $*" >&2; exit 1; }

mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
# The scratch root holds no system to run the scripts in: they run outside it with DPKG_ROOT set,
# and the libraries the packages depend on are this machine's.
dpkg --root="$root" --force-script-chrootless --force-depends --log=/dev/null -i "$pkgs"/*.deb >"$root.dpkg.log" 2>&1 \
  || { cat "$root.dpkg.log" >&2; rm -f "$root.dpkg.log"; fail "dpkg -i failed"; }
rm -f "$root.dpkg.log"
for p in zqserver zqclient zqtools; do
  dpkg --root="$root" -s "$p" 2>/dev/null | grep -q '^Status: install ok installed' || fail "$p is not installed"
done

for f in usr/bin/ZqServer lib/systemd/system/zqserver.service lib/systemd/system/zqserver.socket \
         usr/lib/zqclient/ZqClient usr/bin/zqclient usr/share/applications/zqclient.desktop \
         usr/share/icons/hicolor/scalable/apps/zqclient.svg usr/bin/zqcli usr/bin/zqdesk usr/bin/zqdata; do
  [ -e "$root/usr/$f" ] || [ -e "$root/$f" ] || fail "missing /$f"
done
# Debian 12 keeps units under /lib (merged into /usr/lib on a merged-/usr system): either will do.
units="$root/lib/systemd/system"
[ -e "$units/zqserver.service" ] || units="$root/usr/lib/systemd/system"
grep -q '^ExecStart=/usr/bin/ZqServer --data /var/lib/zqserver --no-tray$' "$units/zqserver.service" \
  || fail "the service does not start the installed server on /var/lib/zqserver"
grep -q '^User=zqserver$' "$units/zqserver.service" || fail "the service does not run as zqserver"
grep -q '^ListenStream=211$' "$units/zqserver.socket" || fail "the socket does not listen on 211"
[ "$(stat -c %a "$root/var/lib/zqserver")" = 700 ] || fail "/var/lib/zqserver is not 0700"
dpkg-deb -f "$pkgs"/zqclient_*.deb Depends | grep -q 'fonts-noto-cjk' || fail "the client does not depend on a CJK font"
dpkg-deb -f "$pkgs"/zqserver_*.deb Depends | grep -q 'adduser' || fail "the server does not depend on adduser"
for s in postinst prerm postrm; do
  dpkg-deb -I "$pkgs"/zqserver_*.deb "$s" >/dev/null 2>&1 || fail "the server package has no $s"
done

# The installed programs, run; zqcli keeps what it learns about servers under the scratch root.
export XDG_CONFIG_HOME="$root/config"
data="$root/var/lib/zqserver"
out="$root/server.out"
"$root/usr/bin/ZqServer" --data "$data" --port 0 --bind 127.0.0.1 --no-tray >"$out" 2>"$root/server.err" &
server_pid=$!
port=
for _ in $(seq 1 300); do
  port=$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$out")
  [ -n "$port" ] && break
  kill -0 "$server_pid" 2>/dev/null || { cat "$root/server.err" >&2; fail "the installed server ended"; }
  sleep 0.1
done
[ -n "$port" ] || fail "the installed server did not listen"
answer=$("$root/usr/bin/zqcli" --port "$port" --account 001 --user SYS sql "select count(*) as n from AppUser where uCode = 'SYS'" 2>"$root/zqcli.err") \
  || { cat "$root/zqcli.err" >&2; fail "zqcli got no answer from the installed server"; }
echo "$answer" | grep -qw 1 || fail "unexpected answer: $answer"
kill "$server_pid"; wait "$server_pid" || true; server_pid=
bad=$(find "$data" -type f ! -perm 0600 -printf '%p %m\n')
[ -z "$bad" ] || fail "files of the data folder not 0600: $bad"
echo "package check: installed $(ls "$pkgs"/*.deb | xargs -n1 basename | tr '\n' ' ')into a scratch root; the installed server answered zqcli on port $port"
