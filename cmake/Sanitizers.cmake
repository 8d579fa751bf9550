# Sanitizers apply to the whole tree so that libraries and tests agree.
# PELMORA_TEST_LAUNCHER prefixes a test's command where CMake does not do it itself (an add_test whose
# command is not one of our targets): ThreadSanitizer wants the address layout that randomisation
# turns off, and only for the process it runs in, never for the machine.
set(PELMORA_TEST_LAUNCHER)
if(PELMORA_SANITIZE)
    add_compile_options(-fsanitize=${PELMORA_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(-fsanitize=${PELMORA_SANITIZE})
    if(PELMORA_SANITIZE MATCHES "thread")
        set(PELMORA_TEST_LAUNCHER setarch -R)
        # Set before any target exists: test discovery reads it when the tests are declared.
        set(CMAKE_CROSSCOMPILING_EMULATOR ${PELMORA_TEST_LAUNCHER})
    endif()
endif()

# Collects every executable target defined in `dir` and below it.
function(pelmora_collect_executables dir out)
    set(found)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "EXECUTABLE")
            list(APPEND found ${target})
        endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdir ${subdirs})
        pelmora_collect_executables(${subdir} below)
        list(APPEND found ${below})
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# Called once at the end of the top-level list: every executable of a sanitized build gets the
# default options, and with them the suppression files.
function(pelmora_finish_sanitized_executables)
    if(NOT PELMORA_SANITIZE)
        return()
    endif()
    pelmora_collect_executables(${PROJECT_SOURCE_DIR} executables)
    # Built for its libraries alone (inside another tree, without the program and the tests).
    if(NOT executables)
        return()
    endif()
    set(options_source ${PROJECT_SOURCE_DIR}/cmake/sanitizers/default_options.cpp)
    set_source_files_properties(${options_source} TARGET_DIRECTORY ${executables}
        PROPERTIES COMPILE_DEFINITIONS "PELMORA_SANITIZER_DIR=\"${PROJECT_SOURCE_DIR}/cmake/sanitizers\"")
    foreach(target ${executables})
        target_sources(${target} PRIVATE ${options_source})
        # A race of the system libraries' own code alone is theirs; see the file.
        if(PELMORA_SANITIZE MATCHES "thread")
            target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/sanitizers/tsan_report_filter.cpp)
        endif()
    endforeach()
endfunction()
