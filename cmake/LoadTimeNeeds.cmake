# nivora_check_load_time_needs(FILE): fails unless the ELF file needs only the C library (libc and
# its companions libm, libpthread, libdl, librt, the dynamic loader) and the system's unwinder
# (libgcc_s, on every distribution) at load time; the found list goes to `out_var`. Used by the
# checks on the plug-in and on the editor program, which both open everything else at run time.
function(nivora_check_load_time_needs file out_var)
    execute_process(COMMAND readelf -d ${file} OUTPUT_VARIABLE dynamic RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "readelf failed on ${file}")
    endif()
    string(REGEX MATCHALL "Shared library: \\[[^]]+\\]" needed "${dynamic}")
    foreach(lib ${needed})
        if(NOT lib MATCHES "^Shared library: \\[(libc\\.so\\.6|libm\\.so\\.6|libpthread\\.so\\.0|libdl\\.so\\.2|librt\\.so\\.1|libgcc_s\\.so\\.1|ld-linux-x86-64\\.so\\.2)\\]$")
            message(FATAL_ERROR "needs more than the C library and libgcc_s at load time: ${lib}")
        endif()
    endforeach()
    set(${out_var} "${needed}" PARENT_SCOPE)
endfunction()
