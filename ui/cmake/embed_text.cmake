# cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DFUNCTION=<name> -P embed_text.cmake
# Writes a C++ source whose nivora::ui::<name>() returns the bytes of INPUT. (No #embed in g++ 12.)
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Line breaks every 32 bytes keep the generated file readable by tools.
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT} by embed_text.cmake: do not edit.
#include \"ui/editor_document.h\"

namespace nivora::ui {
namespace {
constexpr unsigned char ${FUNCTION}_bytes[${size} + 1] = {
${bytes}
0x00};
} // namespace

std::string_view ${FUNCTION}() {
    return {reinterpret_cast<const char*>(${FUNCTION}_bytes), ${size}};
}
} // namespace nivora::ui
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
