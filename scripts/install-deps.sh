#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Pelmora needs.
set -euo pipefail

packages=(
  build-essential cmake pkg-config ninja-build
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  gettext appstream
  libsqlite3-dev
  libudev-dev
  libutf8proc-dev libvterm-dev
  qt6-base-dev qt6-base-dev-tools
  xvfb xauth xdotool xclip x11-apps imagemagick
  fonts-dejavu-core fonts-dejavu fonts-noto-cjk fonts-noto-color-emoji
  socat ser2net jq lrzsz
  liblua5.4-dev
  dbus lintian
  python3
)

bash "$(dirname "$0")/apt-install.sh" "${packages[@]}"
