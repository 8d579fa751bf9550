# Sanitizers apply to the whole tree so that libraries and tests agree.
if(PELMORA_SANITIZE)
    add_compile_options(-fsanitize=${PELMORA_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(-fsanitize=${PELMORA_SANITIZE})
endif()
