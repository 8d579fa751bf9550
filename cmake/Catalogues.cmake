# Compiles the gettext catalogues po/<domain>/<language>.po into the build tree's locale folder (where
# the programs and tests of the build find them at run time) and installs them under the prefix.
# Makes the target <domain>_catalogues.
find_program(PELMORA_MSGFMT msgfmt REQUIRED)
function(pelmora_add_catalogues domain)
    set(catalogue_files)
    foreach(language ${ARGN})
        set(source ${PROJECT_SOURCE_DIR}/po/${domain}/${language}.po)
        set(output ${PROJECT_BINARY_DIR}/locale/${language}/LC_MESSAGES/${domain}.mo)
        add_custom_command(OUTPUT ${output}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/locale/${language}/LC_MESSAGES
            COMMAND ${PELMORA_MSGFMT} --check -o ${output} ${source}
            DEPENDS ${source}
            COMMENT "Compiling the ${language} message catalogue of ${domain}")
        list(APPEND catalogue_files ${output})
        install(FILES ${output} DESTINATION ${CMAKE_INSTALL_LOCALEDIR}/${language}/LC_MESSAGES)
    endforeach()
    add_custom_target(${domain}_catalogues ALL DEPENDS ${catalogue_files})
endfunction()
