# cmake -DUI_DIR=<ui folder> -P npm_ci.cmake
# Installs the editor's node modules with `npm ci`, only when they are missing or older than
# package-lock.json. Several builds may share one checkout: a file lock keeps them apart.
if(NOT UI_DIR)
    message(FATAL_ERROR "UI_DIR is not set")
endif()
find_program(NPM npm REQUIRED)
file(LOCK "${UI_DIR}/.npm-ci.lock" GUARD PROCESS TIMEOUT 900)
set(installed "${UI_DIR}/node_modules/.package-lock.json")
if(EXISTS "${installed}" AND NOT "${UI_DIR}/package-lock.json" IS_NEWER_THAN "${installed}")
    return()
endif()
message(STATUS "npm ci in ${UI_DIR}")
execute_process(
    COMMAND "${NPM}" ci --no-audit --no-fund --loglevel=error
    WORKING_DIRECTORY "${UI_DIR}"
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "npm ci failed (${result})")
endif()
# npm keeps the old hidden lockfile's time when nothing changed: mark the install as current.
file(TOUCH "${installed}")
