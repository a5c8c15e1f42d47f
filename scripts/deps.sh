#!/usr/bin/env bash
# Installs the Debian packages the project needs, when any is missing.
# Uses apt-get as root, sudo otherwise.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev sqlite3 libpng-dev
  libpq-dev postgresql-15
  libtomlplusplus-dev liblua5.4-dev
  qt6-base-dev qt6-qpa-plugins libpulse-dev libgl1-mesa-dev
  fonts-liberation fonts-dejavu-core
  xvfb xauth x11-utils xdotool imagemagick pulseaudio pulseaudio-utils sox
  dbus-daemon dbus-bin at-spi2-core python3 python3-pyatspi
  desktop-file-utils appstream
  clang-16 libclang-rt-16-dev valgrind
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}" >&2
if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
