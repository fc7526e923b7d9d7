# cmake -DFILE=<elf> [-DALSO_NEEDED=<soname;...>] -P check_portable_binary.cmake
#
# Fails unless the binary would load on a Linux distribution as old as Debian 10 or RHEL 8:
# no glibc symbol version newer than GLIBC_2.28, no libgcc_s version newer than GCC_7.0.0 (what
# GCC 8's libgcc_s has), and no library needed at load time beyond the C library, libgcc_s and
# ALSO_NEEDED. Reads what the dynamic linker reads: the NEEDED entries and the version needs.
cmake_minimum_required(VERSION 3.25)
set(max_glibc 2.28)
set(max_gcc 7.0.0)
set(allowed libc.so.6 libm.so.6 libpthread.so.0 libdl.so.2 librt.so.1 libgcc_s.so.1
    ld-linux-x86-64.so.2 ${ALSO_NEEDED})

execute_process(COMMAND readelf -d -V -W ${FILE} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "readelf failed on ${FILE}")
endif()

set(problems "")
string(REGEX MATCHALL "Shared library: \\[[^]]+\\]" needed_lines "${dump}")
set(needed "")
foreach(line ${needed_lines})
    string(REGEX REPLACE "Shared library: \\[([^]]+)\\]" "\\1" lib "${line}")
    list(APPEND needed ${lib})
    if(NOT lib IN_LIST allowed)
        list(APPEND problems "needs ${lib}")
    endif()
endforeach()

# "File: libc.so.6  Cnt: 15" opens a library's list; "Name: GLIBC_2.14  Flags: ..." follow.
string(REGEX MATCHALL "(File: [^ ]+|Name: [A-Za-z_]+[0-9][0-9.]*)" entries "${dump}")
set(versions "")
set(file "")
foreach(entry ${entries})
    if(entry MATCHES "^File: (.+)$")
        set(file ${CMAKE_MATCH_1})
    elseif(entry MATCHES "^Name: GLIBC_([0-9.]+)$")
        list(APPEND versions "GLIBC_${CMAKE_MATCH_1}")
        if(CMAKE_MATCH_1 VERSION_GREATER max_glibc)
            list(APPEND problems "${file} GLIBC_${CMAKE_MATCH_1}")
        endif()
    elseif(entry MATCHES "^Name: GCC_([0-9.]+)$")
        list(APPEND versions "GCC_${CMAKE_MATCH_1}")
        if(CMAKE_MATCH_1 VERSION_GREATER max_gcc)
            list(APPEND problems "${file} GCC_${CMAKE_MATCH_1}")
        endif()
    elseif(entry MATCHES "^Name: ([A-Za-z_]+[0-9.]+)$")
        # Any other versioned library (libstdc++'s GLIBCXX_, say) is one we do not allow.
        list(APPEND problems "${file} ${CMAKE_MATCH_1}")
    endif()
endforeach()

if(problems)
    list(JOIN problems ", " text)
    message(FATAL_ERROR "${FILE} would not load on older systems: ${text}")
endif()
list(REMOVE_DUPLICATES versions)
list(SORT versions COMPARE NATURAL)
set(newest_glibc 0)
foreach(version ${versions})
    if(version MATCHES "^GLIBC_(.+)$" AND CMAKE_MATCH_1 VERSION_GREATER newest_glibc)
        set(newest_glibc ${CMAKE_MATCH_1})
    endif()
endforeach()
get_filename_component(name ${FILE} NAME)
list(JOIN needed " " needed_text)
message(STATUS "${name} needs GLIBC_${newest_glibc} at most, and ${needed_text}")
