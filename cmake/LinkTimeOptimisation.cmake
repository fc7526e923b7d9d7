# Link-time optimisation for the plug-in we ship (NIVORA_LTO, on by default in Release builds with
# GCC on Linux). A host that runs one-frame blocks calls through about twenty small functions in
# four libraries per frame; optimised as one unit they inline across the library lines, which
# measured 1.16 times as fast at block 1 (nothing changes at large blocks, nor in the floats).
#
# Objects are compiled "fat" (bytecode and ordinary code): only the plug-in's own link runs the
# link-time optimiser; tests and tools link the same libraries the ordinary way, as quickly as ever.
set(nivora_lto_default OFF)
if(CMAKE_BUILD_TYPE STREQUAL "Release" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT WIN32
   AND NOT NIVORA_SANITIZE AND NOT NIVORA_FUZZ)
    set(nivora_lto_default ON)
endif()
option(NIVORA_LTO "Link-time optimisation of the plug-in (GCC)" ${nivora_lto_default})

if(NIVORA_LTO)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        message(FATAL_ERROR "NIVORA_LTO needs GCC")
    endif()
    # Fat objects carry ordinary symbols, so the plain archiver indexes them and the plug-in's
    # link still finds each member's bytecode.
    add_compile_options(-flto=auto -ffat-lto-objects)
endif()

# nivora_link_time_optimised(target): target's link runs the link-time optimiser under NIVORA_LTO.
function(nivora_link_time_optimised target)
    if(NIVORA_LTO)
        target_link_options(${target} PRIVATE -flto=auto)
    endif()
endfunction()
