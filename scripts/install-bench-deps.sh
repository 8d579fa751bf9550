#!/usr/bin/env bash
# Installs what the benchmarks under bench/ need besides the build tools: libvterm (the reference
# terminal), valgrind (instruction counts), and the serial peers' libraries (Qt's serial port module,
# libserialport). CI does not run benchmarks. Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(libvterm-dev valgrind pkg-config python3 qt6-serialport-dev libserialport-dev)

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
fi
