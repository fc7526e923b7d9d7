# include()d by build_document.cmake, or run alone: cmake -DUI_DIR=<ui folder> -P npm_ci.cmake
# Installs the editor's node modules with `npm ci`, only when they are missing or older than
# package-lock.json. Several builds may share one checkout: a file lock keeps them apart
# (held until the calling script ends).
if(NOT UI_DIR)
    message(FATAL_ERROR "UI_DIR is not set")
endif()
find_program(NIVORA_NPM_PROGRAM npm REQUIRED)
file(LOCK "${UI_DIR}/.npm-ci.lock" GUARD PROCESS TIMEOUT 900)
set(_installed "${UI_DIR}/node_modules/.package-lock.json")
if(NOT EXISTS "${_installed}" OR "${UI_DIR}/package-lock.json" IS_NEWER_THAN "${_installed}")
    message(STATUS "npm ci in ${UI_DIR}")
    execute_process(
        COMMAND "${NIVORA_NPM_PROGRAM}" ci --no-audit --no-fund --loglevel=error
        WORKING_DIRECTORY "${UI_DIR}"
        RESULT_VARIABLE _result)
    if(NOT _result EQUAL 0)
        message(FATAL_ERROR "npm ci failed (${_result})")
    endif()
    # npm may keep the hidden lockfile's old time: mark the install as current.
    file(TOUCH "${_installed}")
endif()
