#!/usr/bin/env bash
# Makes the Debian package from the build (as `cpack -G DEB` does) in a temporary folder and checks
# it: its dependencies, that it holds what a desktop and a shell need under /usr, that lintian finds no
# errors in it, that its AppStream metainfo validates, that the program in it runs, and that the man
# page and the README name every option the program's --help lists. Usage: package_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build_dir=$1
source_dir=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/pelmora-package-XXXXXX")
trap 'rm -rf "${work}"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB --config "${build_dir}/CPackConfig.cmake" -B "${work}" >/dev/null
package=$(ls "${work}"/pelmora_*.deb)
depends=$(dpkg-deb -f "${package}" Depends)
for needed in libqt6core6 libqt6gui6 libqt6widgets6 qt6-qpa-plugins libsqlite3-0 libudev1; do
  grep -qE "(^|, )${needed}( |,|$)" <<<"${depends}" || fail "Depends lacks ${needed}: ${depends}"
done

contents=$(dpkg-deb -c "${package}" | awk '{print $6}')
for file in ./usr/bin/pelmora ./usr/share/applications/pelmora.desktop \
            ./usr/share/icons/hicolor/scalable/apps/pelmora.svg \
            ./usr/share/metainfo/org.pelmora.Pelmora.metainfo.xml ./usr/share/man/man1/pelmora.1.gz \
            ./usr/share/locale/de/LC_MESSAGES/comengine.mo ./usr/share/locale/de/LC_MESSAGES/pelmora.mo; do
  grep -qx "${file}" <<<"${contents}" || fail "the package lacks ${file}"
done

# Debian's own checks: no errors (the licence and the changelog where Debian keeps them among them).
lintian --fail-on error "${package}" >"${work}/lintian.log" 2>&1 ||
  fail "lintian reports errors: $(grep -E '^E:' "${work}/lintian.log" || cat "${work}/lintian.log")"
for file in ./usr/share/doc/pelmora/copyright ./usr/share/doc/pelmora/changelog.gz; do
  grep -qx "${file}" <<<"${contents}" || fail "the package lacks ${file}"
done

dpkg-deb -x "${package}" "${work}/root"
appstreamcli validate --no-net "${work}/root/usr/share/metainfo/org.pelmora.Pelmora.metainfo.xml" >/dev/null ||
  fail "appstreamcli rejects the metainfo"
version=$(env -u DISPLAY -u QT_QPA_PLATFORM "${work}/root/usr/bin/pelmora" --version)
[ "${version}" = "Pelmora $(dpkg-deb -f "${package}" Version)" ] || fail "the packaged program says ${version}"

manual=$(zcat "${work}/root/usr/share/man/man1/pelmora.1.gz" | sed 's/\\-/-/g')
for option in $("${work}/root/usr/bin/pelmora" --help | grep -oE -- '--[a-z][a-z-]+' | sort -u); do
  [ "${option}" = --help-all ] && continue
  grep -q -- "${option}" <<<"${manual}" || fail "the man page does not name ${option}"
  grep -q -- "${option}" "${source_dir}/README.md" || fail "README.md does not name ${option}"
done
echo PASS
