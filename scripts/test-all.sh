#!/usr/bin/env bash
# Sets up a Debian 12 machine and runs every test of Pelmora:
#   1. builds the three configurations of scripts/build-configurations.sh, one after the other
#      (g++; clang with AddressSanitizer + UndefinedBehaviorSanitizer; g++ with ThreadSanitizer),
#      each with warnings as errors, and lists the Debian package of the g++ build;
#   2. runs the whole test suite of each, one suite after another;
#   3. runs each fuzz target for a few seconds.
# A sanitizer report fails the test it shows in; cmake/sanitizers/ holds the suppression files.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/build-configurations.sh

bash scripts/install-deps.sh

jobs=$(nproc)
build_root=${PELMORA_BUILD_ROOT:-build}
configurations=(full clang tsan)
started=${SECONDS}

for name in "${configurations[@]}"; do
    echo "=== build ${name} ==="
    config="config_${name}[@]"
    configure_and_build "${build_root}/${name}" "${!config}"
    echo "--- ${name} built at $((SECONDS - started)) s"
done

# The Debian package of the g++ build, and what it holds.
(cd "${build_root}/full" && cpack -G DEB)
dpkg-deb --info "${build_root}"/full/pelmora_*.deb
dpkg-deb --contents "${build_root}"/full/pelmora_*.deb

# The suites run one after another, each with its own log; a suite's log is printed when it failed.
# Not side by side: tests that wait for a freed pty's number to come back could take another suite's.
echo "=== tests of ${configurations[*]}, one after another ==="
failed=()
for name in "${configurations[@]}"; do
    if ctest --test-dir "${build_root}/${name}" --output-on-failure -j "${jobs}" \
        >"${build_root}/${name}-tests.log" 2>&1; then
        echo "--- ${name}: $(grep -E 'tests passed' "${build_root}/${name}-tests.log")"
    else
        failed+=("${name}")
    fi
done
for name in "${failed[@]}"; do
    echo "=== ${name} FAILED ==="
    cat "${build_root}/${name}-tests.log"
done
echo "--- tests done at $((SECONDS - started)) s"
[ "${#failed[@]}" -eq 0 ] || exit 1

bash scripts/fuzz-smoke.sh "${build_root}/clang"
echo "--- all done at $((SECONDS - started)) s"
