# The editor program loads with the C library alone: GTK, WebKit and X11 are opened at run time.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/LoadTimeNeeds.cmake)
nivora_check_load_time_needs(${PROGRAM} needed)
message(STATUS "needs: ${needed}")
