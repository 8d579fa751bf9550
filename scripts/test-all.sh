#!/usr/bin/env bash
# Sets up a Debian 12 machine and runs every test of Pelmora:
#   1. the whole tree (engine, terminal, Qt widgets, application), warnings as errors, and its
#      Debian package, listed;
#   2. the engine and terminal core under AddressSanitizer + UndefinedBehaviorSanitizer;
#   3. the engine and terminal core under ThreadSanitizer;
#   4. each fuzz target for a few seconds.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)
build_root=${PELMORA_BUILD_ROOT:-build}

configure_and_test() {
    local name=$1; shift
    echo "=== ${name} ==="
    cmake -S . -B "${build_root}/${name}" -G Ninja -DPELMORA_WERROR=ON "$@"
    cmake --build "${build_root}/${name}" -j "${jobs}"
    ctest --test-dir "${build_root}/${name}" --output-on-failure -j "${jobs}"
}

configure_and_test full -DCMAKE_BUILD_TYPE=RelWithDebInfo

# The Debian package of that build, and what it holds.
(cd "${build_root}/full" && cpack -G DEB)
dpkg-deb --info "${build_root}"/full/pelmora_*.deb
dpkg-deb --contents "${build_root}"/full/pelmora_*.deb
configure_and_test asan -DCMAKE_BUILD_TYPE=Debug -DPELMORA_WITH_QT=OFF -DPELMORA_SANITIZE=address,undefined
# ThreadSanitizer needs an address space layout it can map; newer kernels randomise too widely.
if [ "$(cat /proc/sys/vm/mmap_rnd_bits 2>/dev/null || echo 28)" -gt 28 ] && [ -w /proc/sys/vm/mmap_rnd_bits ]; then
    echo 28 > /proc/sys/vm/mmap_rnd_bits
fi
configure_and_test tsan -DCMAKE_BUILD_TYPE=Debug -DPELMORA_WITH_QT=OFF -DPELMORA_SANITIZE=thread

bash scripts/fuzz-smoke.sh "${build_root}/fuzz"
