# Linux x86-64 binaries that load on older distributions than this build machine's: this
# machine's compiler, linked against Debian 11's C library (scripts/sysroot makes the folder).
#
#   cmake -S . -B build-portable -DCMAKE_TOOLCHAIN_FILE=cmake/linux-portable.cmake \
#         -DNIVORA_SYSROOT=$(scripts/sysroot)
#
# What is left newer than the floor comes from the compiler's own static C++ library, which was
# built against this machine's C library; platform/linux/old_glibc supplies it (NIVORA_OLD_GLIBC).
# Not a cross build: what is built here also runs here (on a newer C library, which is fine).
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)

set(NIVORA_SYSROOT "$ENV{NIVORA_SYSROOT}" CACHE PATH "Folder made by scripts/sysroot")
if(NOT NIVORA_SYSROOT OR NOT EXISTS "${NIVORA_SYSROOT}/.complete")
    message(FATAL_ERROR "NIVORA_SYSROOT must name a folder made by scripts/sysroot (got '${NIVORA_SYSROOT}')")
endif()
# Try-compiles read the toolchain file again with none of the cache: hand the folder on.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES NIVORA_SYSROOT)
set(CMAKE_SYSROOT "${NIVORA_SYSROOT}")
set(NIVORA_OLD_GLIBC ON CACHE BOOL "" FORCE)
# The compiler searches its own multiarch folder (this machine's /usr/lib/x86_64-linux-gnu) before
# the sysroot's, for libraries and for the start files alike: name the sysroot's first.
set(nivora_sysroot_lib "${NIVORA_SYSROOT}/usr/lib/x86_64-linux-gnu")
set(nivora_sysroot_link "-B${nivora_sysroot_lib}/ -L${nivora_sysroot_lib} -L${NIVORA_SYSROOT}/lib/x86_64-linux-gnu")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${nivora_sysroot_link}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${nivora_sysroot_link}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${nivora_sysroot_link}")

set(CMAKE_FIND_ROOT_PATH "${NIVORA_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${NIVORA_SYSROOT}")
set(ENV{PKG_CONFIG_LIBDIR} "${NIVORA_SYSROOT}/usr/lib/x86_64-linux-gnu/pkgconfig:${NIVORA_SYSROOT}/usr/share/pkgconfig")
