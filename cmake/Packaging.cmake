# Installing and packaging the plug-in.
#
#   cmake --install <build> --prefix /usr      -> /usr/lib/clap/nivora.clap
#   cpack (in a Linux build)                  -> nivora_<version>_amd64.deb
#   cpack (in a Windows build)                -> nivora-<version>-windows-x64.zip
#
# scripts/package makes both from the builds that ship (the Linux one against the old C library).
if(WIN32)
    # The zip holds nivora.clap alone, for the user's CLAP folder.
    install(TARGETS nivora LIBRARY DESTINATION . COMPONENT plugin)
else()
    install(TARGETS nivora LIBRARY DESTINATION lib/clap COMPONENT plugin)
endif()

set(NIVORA_PACKAGE_CONTACT "Vesk Audio" CACHE STRING "The package's maintainer field")
set(CPACK_PACKAGE_NAME nivora)
set(CPACK_PACKAGE_VENDOR "Vesk Audio")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Nivora, a stereo spectral reverb (CLAP plug-in)")
set(CPACK_PACKAGE_CONTACT "${NIVORA_PACKAGE_CONTACT}")
set(CPACK_COMPONENTS_ALL plugin)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)

if(WIN32)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
    set(CPACK_PACKAGE_FILE_NAME "nivora-${PROJECT_VERSION}-windows-x64")
else()
    set(CPACK_GENERATOR DEB)
    set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
    set(CPACK_DEBIAN_FILE_NAME "nivora_${PROJECT_VERSION}_amd64.deb")
    set(CPACK_DEBIAN_PACKAGE_SECTION sound)
    # What loads it: the C library of glibc 2.28 or later and the system's unwinder (libgcc1
    # before Debian 11, libgcc-s1 since). Only the editor needs GTK and WebKitGTK (4.1 or 4.0).
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.28), libgcc-s1 | libgcc1")
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgtk-3-0, libwebkit2gtk-4.1-0 | libwebkit2gtk-4.0-37")
    set(CPACK_PACKAGE_DESCRIPTION "The plug-in installs to /usr/lib/clap, where CLAP hosts look for plug-ins. Its editor needs GTK 3 and WebKitGTK 4.1 or 4.0.")
endif()
include(CPack)
