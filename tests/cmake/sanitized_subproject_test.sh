#!/usr/bin/env bash
# A sanitized build configures also as a part of another tree that takes only the libraries (no
# program, no tests): a parent project that adds this source tree as a subdirectory.
# Usage: sanitized_subproject_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "${work}"' EXIT
cat >"${work}/CMakeLists.txt" <<LIST
cmake_minimum_required(VERSION 3.25)
project(Parent C CXX)
add_subdirectory("${source_dir}" pelmora)
LIST
for sanitizers in address,undefined thread; do
    if ! cmake -S "${work}" -B "${work}/build-${sanitizers}" -G Ninja -DPELMORA_SANITIZE=${sanitizers} \
        -DPELMORA_WITH_QT=OFF -DPELMORA_BUILD_TESTS=OFF >"${work}/log" 2>&1; then
        cat "${work}/log"
        echo "FAIL: -DPELMORA_SANITIZE=${sanitizers} does not configure inside another tree"
        exit 1
    fi
done
echo PASS
