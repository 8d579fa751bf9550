# One warning policy for every target of the project.
add_library(pelmora_warnings INTERFACE)
target_compile_options(pelmora_warnings INTERFACE -Wall -Wextra -Wpedantic -Wnon-virtual-dtor
    $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local>
    # g++ 12 at -O3 reports overlapping copies inside libstdc++'s string concatenation that cannot
    # happen (GCC bug 105329).
    $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-restrict>)
if(PELMORA_WERROR)
    target_compile_options(pelmora_warnings INTERFACE -Werror)
endif()
