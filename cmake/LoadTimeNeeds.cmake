# nivora_check_load_time_needs(FILE): fails unless the ELF file needs only the C library (libc,
# libm, the dynamic loader) at load time; the found list goes to `out_var`. Used by the checks on
# the plug-in and on the editor program, which both open everything else at run time.
function(nivora_check_load_time_needs file out_var)
    execute_process(COMMAND readelf -d ${file} OUTPUT_VARIABLE dynamic RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "readelf failed on ${file}")
    endif()
    string(REGEX MATCHALL "Shared library: \\[[^]]+\\]" needed "${dynamic}")
    foreach(lib ${needed})
        if(NOT lib MATCHES "libc\\.so|libm\\.so|ld-linux")
            message(FATAL_ERROR "needs more than the C library at load time: ${lib}")
        endif()
    endforeach()
    set(${out_var} "${needed}" PARENT_SCOPE)
endfunction()
