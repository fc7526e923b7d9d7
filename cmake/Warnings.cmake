# nivora_warnings(target): the one warning set every target of ours uses.
function(nivora_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wnon-virtual-dtor)
    if(NIVORA_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()
