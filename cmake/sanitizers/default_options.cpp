// The sanitizers' default options, built into every executable of a sanitized build, so that a test,
// the program or a fuzz target run by hand reads the same suppression files as CI does. Options in
// the environment (ASAN_OPTIONS and the rest) still come after these and win.

#ifndef PELMORA_SANITIZER_DIR
#error "PELMORA_SANITIZER_DIR names the folder of the suppression files"
#endif

#define PELMORA_SANITIZER_HOOK extern "C" __attribute__((visibility("default"), used)) const char*

PELMORA_SANITIZER_HOOK __asan_default_options() {
    return "detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1";
}

PELMORA_SANITIZER_HOOK __lsan_default_options() {
    return "suppressions=" PELMORA_SANITIZER_DIR "/lsan.supp";
}

PELMORA_SANITIZER_HOOK __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1";
}

PELMORA_SANITIZER_HOOK __tsan_default_options() {
    return "suppressions=" PELMORA_SANITIZER_DIR "/tsan.supp:second_deadlock_stack=1";
}
