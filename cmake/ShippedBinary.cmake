# nivora_shipped_binary(target): the link every binary we ship on Linux shares. The C++ library
# goes inside (distributions carry older ones than our compiler's); the unwinder is the system's
# libgcc_s, present on every distribution, because the compiler's static one calls a C library
# function (_dl_find_object) that only newer systems have. In builds against an older C library
# (cmake/linux-portable.cmake) the few newer functions the static C++ library still calls are
# supplied from platform/old_glibc.
function(nivora_shipped_binary target)
    if(WIN32)
        return()
    endif()
    target_link_options(${target} PRIVATE -static-libstdc++ -Wl,--as-needed)
    if(NIVORA_OLD_GLIBC)
        target_link_libraries(${target} PRIVATE nivora_old_glibc)
    endif()
endfunction()
