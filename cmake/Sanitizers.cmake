# Sanitizer and fuzzing builds (clang 14 with its compiler-rt; see scripts/suites/sanitizers.sh).
#
#   NIVORA_SANITIZE  ""       plain build
#                    address  AddressSanitizer + UndefinedBehaviorSanitizer (+ LeakSanitizer)
#                    thread   ThreadSanitizer
#   NIVORA_FUZZ      ON       every target gets libFuzzer's coverage instrumentation and the
#                             targets in tests/fuzz link libFuzzer; without it they link a small
#                             driver that replays their seed corpus. Needs clang.
#
# The flags go on every target, the plug-in included: the test executables load nivora.clap and
# the sanitizer runtime in the executable must see its memory, threads and undefined behaviour.
set(NIVORA_SANITIZE "" CACHE STRING "Sanitizer build: empty, address (ASan+UBSan) or thread (TSan)")
set_property(CACHE NIVORA_SANITIZE PROPERTY STRINGS "" address thread)
option(NIVORA_FUZZ "Instrument for libFuzzer and link the fuzz targets with it (clang)" OFF)

if(NIVORA_FUZZ AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "NIVORA_FUZZ needs clang (libFuzzer)")
endif()

set(nivora_sanitizer_flags "")
if(NIVORA_SANITIZE STREQUAL "address")
    # Any undefined behaviour stops the test, so a report can never scroll by in a passing run.
    list(APPEND nivora_sanitizer_flags -fsanitize=address,undefined -fno-sanitize-recover=all)
elseif(NIVORA_SANITIZE STREQUAL "thread")
    list(APPEND nivora_sanitizer_flags -fsanitize=thread)
elseif(NOT NIVORA_SANITIZE STREQUAL "")
    message(FATAL_ERROR "NIVORA_SANITIZE must be empty, address or thread, not '${NIVORA_SANITIZE}'")
endif()

if(nivora_sanitizer_flags)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(WARNING "Sanitizer builds are made and tested with clang 14")
    endif()
    list(APPEND nivora_sanitizer_flags -fno-omit-frame-pointer)
    add_compile_options(${nivora_sanitizer_flags})
    add_link_options(${nivora_sanitizer_flags})
endif()
if(NIVORA_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link)
    add_link_options(-fsanitize=fuzzer-no-link)
endif()

# The sanitized plug-in shares the executable's libstdc++ instead of carrying its own: the
# runtime then intercepts its operator new/delete and exception throws (a private copy hides
# them, and unwinding through it leaves stale stack poisoning behind), and the sanitizer
# symbols it references resolve from the executable at load time, so --no-undefined goes too.
# The shipped binary is the plain build's; this one is for finding faults.
#
# Test executables that count allocations by replacing the global operator new cannot link with
# ThreadSanitizer: its static runtime defines operator new too, and its shared runtime does not
# start on this system. They test single-threaded signal processing (the engine and its FFT),
# where TSan has nothing to find, so the TSan build leaves them out (their "<name>_NOT_BUILT"
# placeholders are not run).
set(NIVORA_TSAN_SKIPPED_TARGETS engine_test engine_glue_test nivora_fft_tests)
function(nivora_adjust_sanitized_targets)
    if(TARGET nivora)
        get_target_property(options nivora LINK_OPTIONS)
        if(options)
            list(REMOVE_ITEM options -static-libstdc++ -static-libgcc -Wl,--no-undefined)
            set_target_properties(nivora PROPERTIES LINK_OPTIONS "${options}")
        endif()
    endif()
    if(NIVORA_SANITIZE STREQUAL "thread")
        foreach(target ${NIVORA_TSAN_SKIPPED_TARGETS})
            if(TARGET ${target})
                set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL TRUE)
            endif()
        endforeach()
    endif()
endfunction()
if(nivora_sanitizer_flags OR NIVORA_FUZZ)
    cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL nivora_adjust_sanitized_targets)
endif()
