# The build configurations of CI, sourced by test-all.sh and the fuzz scripts (not run by itself).
# Each is configured once and built once; the sanitized ones take the whole tree, Qt included.
#   full   g++, optimised, as users build it;
#   clang  clang with AddressSanitizer + UndefinedBehaviorSanitizer, and the fuzz targets: it is also
#          the tree's clang build with warnings as errors, beside the g++ one;
#   tsan   g++ with ThreadSanitizer (clang's static runtime clashes with a test that replaces the
#          global allocator).
config_full=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
config_clang=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug
    -DPELMORA_SANITIZE=address,undefined -DPELMORA_BUILD_FUZZ=ON)
config_tsan=(-DCMAKE_BUILD_TYPE=Debug -DPELMORA_SANITIZE=thread)
# The long fuzz runs want speed more than debugging comfort, and no tests.
config_fuzz_long=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
    -DPELMORA_SANITIZE=address,undefined -DPELMORA_BUILD_FUZZ=ON -DPELMORA_BUILD_TESTS=OFF)

# configure_and_build DIR CONFIG_ARGS...: one configuration, warnings as errors, all cores.
configure_and_build() {
    local dir=$1; shift
    cmake -S . -B "${dir}" -G Ninja -DPELMORA_WERROR=ON "$@"
    cmake --build "${dir}" -j "$(nproc)"
}
