#!/usr/bin/env bash
# Installs what the benchmarks under bench/ need besides the build tools: libvterm (the reference
# terminal), valgrind (instruction counts), and the serial peers' libraries (Qt's serial port module,
# libserialport), for the whole-program benchmark Xvfb, xterm, picocom and Xlib with XTest, and
# what the xterm emulation is compared with by hand (vttest in xterm, the programs whose sessions
# tests/terminal/sessions/ recorded), and tio, the peer of the reconnect benchmark; the whole-program
# benchmark's other peers, st and alacritty (on Mesa's software renderer), and stress-ng for its loaded
# runs; minicom's runscript, the peer of the prompt benchmark. CI does not run benchmarks.
set -euo pipefail
cd "$(dirname "$0")"
bash apt-install.sh libvterm-dev valgrind pkg-config python3 qt6-serialport-dev libserialport-dev \
    xvfb xterm picocom xfonts-base libx11-dev libxtst-dev \
    vttest xdotool kconfig-frontends-nox dialog vim less procps tio \
    stterm alacritty libgl1-mesa-dri stress-ng minicom
