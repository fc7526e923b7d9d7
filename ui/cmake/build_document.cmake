# cmake -DUI_DIR=<ui folder> -DOUT_DIR=<folder> -P build_document.cmake
# Builds the editor document into OUT_DIR/index.html: node modules first when needed, then
# Vite, both under the install lock so a concurrent `npm ci` cannot pull modules away.
if(NOT OUT_DIR)
    message(FATAL_ERROR "OUT_DIR is not set")
endif()
include("${CMAKE_CURRENT_LIST_DIR}/npm_ci.cmake")
find_program(NIVORA_NODE_PROGRAM node REQUIRED)
execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env "NIVORA_UI_OUT_DIR=${OUT_DIR}"
            "${NIVORA_NODE_PROGRAM}" node_modules/vite/bin/vite.js build --logLevel warn
    WORKING_DIRECTORY "${UI_DIR}"
    RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
    message(FATAL_ERROR "editor document build failed (${_result})")
endif()
