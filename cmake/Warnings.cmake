# One warning policy for every target of the project.
add_library(pelmora_warnings INTERFACE)
target_compile_options(pelmora_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor)
if(PELMORA_WERROR)
    target_compile_options(pelmora_warnings INTERFACE -Werror)
endif()
