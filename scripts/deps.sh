#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the programs need.
# Idempotent: packages already present are left alone.
set -euo pipefail
packages=(
  cmake ninja-build g++ ccache pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite
  libsqlite3-dev sqlite3 libsodium-dev
  postgresql libpq-dev
  libsystemd-dev systemd libssl-dev openssl dpkg-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libxlsxwriter-dev qt6-serialport-dev qt6-charts-dev libqt6opengl6-dev
  fonts-noto-cjk poppler-utils unzip zip
  unicode-data bzip2
  xvfb xauth
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages: ${missing[*]} (run as root to install them)" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
