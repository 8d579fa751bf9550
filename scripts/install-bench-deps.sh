#!/usr/bin/env bash
# Installs what the serial benchmark's peer readers need on top of install-deps.sh: Qt's serial port
# module and libserialport. Not needed to build or test Pelmora. Safe to run again.
set -euo pipefail

packages=(
  qt6-serialport-dev
  libserialport-dev
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
else
  echo "All benchmark packages are installed."
fi
