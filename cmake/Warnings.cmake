# One warning policy for every target of the project.
add_library(pelmora_warnings INTERFACE)
target_compile_options(pelmora_warnings INTERFACE -Wall -Wextra -Wpedantic -Wnon-virtual-dtor
    $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local>) # clang has no -Wshadow=local
if(PELMORA_WERROR)
    target_compile_options(pelmora_warnings INTERFACE -Werror)
endif()
