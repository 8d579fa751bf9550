#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop needs is there: the program,
# the engine's catalogues where the program looks for them (../share/locale beside bin/), the
# desktop entry naming the program and its icon, and the icon. Usage: install_test.sh BUILD_DIR
set -euo pipefail
build_dir=$1
prefix=$(mktemp -d "${TMPDIR:-/tmp}/pelmora-install-XXXXXX")
trap 'rm -rf "${prefix}"' EXIT

cmake --install "${build_dir}" --prefix "${prefix}" >/dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }
[ -x "${prefix}/bin/pelmora" ] || fail "no bin/pelmora"
[ -f "${prefix}/bin/../share/locale/de/LC_MESSAGES/comengine.mo" ] || fail "no German catalogue beside bin/"
desktop="${prefix}/share/applications/pelmora.desktop"
[ -f "${desktop}" ] || fail "no desktop entry"
grep -qx 'Exec=pelmora' "${desktop}" || fail "the desktop entry does not start pelmora"
grep -qx 'Icon=pelmora' "${desktop}" || fail "the desktop entry names another icon"
grep -qx 'Type=Application' "${desktop}" || fail "the desktop entry is no application"
icon="${prefix}/share/icons/hicolor/scalable/apps/pelmora.svg"
[ -f "${icon}" ] || fail "no icon"
grep -q '<svg' "${icon}" || fail "the icon is no SVG"
echo PASS
