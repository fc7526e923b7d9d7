# Cross build for Windows x86-64 with Debian's mingw-w64, tests run through Wine.
#
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
#
# The -posix compilers, because std::thread and std::mutex need the POSIX thread model in
# mingw-w64's libstdc++. The runtime (libgcc, libstdc++, winpthread) is linked statically so
# every binary imports system DLLs only.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(NIVORA_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${NIVORA_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${NIVORA_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${NIVORA_MINGW_TRIPLET}-windres)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Test executables run through Wine (ctest and gtest discovery alike).
find_program(NIVORA_WINE wine)
if(NIVORA_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${NIVORA_WINE})
endif()

# Libraries and headers of the target come from the mingw-w64 tree only; programs from the build
# machine. The one header-only package we use from Debian (nlohmann-json) is offered through a
# folder of its own below, so /usr/include (glibc's headers) never reaches a Windows compile.
get_property(nivora_in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
set(nivora_mingw_extra ${CMAKE_BINARY_DIR}/mingw-extra)
if(NOT nivora_in_try_compile AND EXISTS /usr/include/nlohmann/json.hpp
   AND NOT EXISTS ${nivora_mingw_extra}/share/cmake/nlohmann_json/nlohmann_jsonConfig.cmake)
    file(MAKE_DIRECTORY ${nivora_mingw_extra}/include ${nivora_mingw_extra}/share/cmake)
    file(CREATE_LINK /usr/include/nlohmann ${nivora_mingw_extra}/include/nlohmann SYMBOLIC)
    # The package's files locate its headers relative to themselves: copied here, they name
    # the folder above.
    file(COPY /usr/share/cmake/nlohmann_json DESTINATION ${nivora_mingw_extra}/share/cmake)
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${NIVORA_MINGW_TRIPLET} ${nivora_mingw_extra})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
