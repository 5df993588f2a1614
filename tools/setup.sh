#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config clang lld
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev qt6-charts-dev qt6-image-formats-plugins libgl-dev
  qtkeychain-qt6-dev
  nlohmann-json3-dev libsqlite3-dev sqlite3 libcpp-httplib-dev libsodium-dev libssl-dev openssl
  postgresql libpq-dev nginx-light
  libxlsxwriter-dev liborcus-dev libboost-dev libzip-dev libjpeg-dev
  zint libzint-dev libzxing-dev zbar-tools python3 python3-xlrd python3-openpyxl
  fonts-noto-cjk fonts-lxgw-wenkai fonts-liberation2 python3-fonttools xvfb xauth poppler-utils libfaketime qt6-translations-l10n
  cups cups-daemon cups-client printer-driver-cups-pdf
  # locales with a decimal comma, for the tests that numbers keep their point under one
  locales
  # the load benchmark's reference web server (tools/bench/run-suite.sh); no program uses it
  nginx-light
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Locales that write numbers with a decimal comma: the number and template tests switch to them.
for l in de_DE ru_RU; do
  locale -a | grep -qix "$l.utf8" || $SUDO localedef -i "$l" -f UTF-8 "$l.UTF-8"
done

# The faces Chinese texts are drawn and printed in are the programs' own: the build makes them
# into bin/fonts from fonts-noto-cjk and fonts-lxgw-wenkai (tools/fonts/makefaces.py) and each
# program registers them for itself. Earlier set-ups installed them for the whole machine, where
# every program saw them and fontconfig's choice for Chinese texts changed: taken away again.
old_faces=/usr/local/share/fonts/velmora
if [ -e "$old_faces" ]; then
  $SUDO rm -rf "$old_faces"
  $SUDO fc-cache
fi
