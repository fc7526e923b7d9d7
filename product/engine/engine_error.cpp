/*
 * Turns an EngineError into text. prefix() picks a fixed string for each kind, display() and
 * write_display() append the carried text to it (write_display into a caller's buffer without
 * allocating), and debug() gives the variant name. Equality compares the kind and the contents of
 * the text.
 */
#include "product/engine/engine_error.h"

#include <cstring>

namespace nivora::product {

const char* EngineError::prefix() const {
    switch (kind_) {
    case Kind::InvalidConfig:
        return "invalid Nivora config: ";
    case Kind::InvalidParams:
        return "invalid Nivora params: ";
    case Kind::InvalidBuffers:
        return "invalid Nivora buffers: ";
    case Kind::ConfigureFailed:
        return "Nivora rejected the requested configuration";
    case Kind::ProcessFailed:
        return "Nivora failed to process audio!";
    }
    // Reached only when kind_ holds a value outside the five enumerators; the empty prefix then
    // leaves just the text.
    return "";
}

std::string EngineError::display() const {
    return std::string(prefix()) + text_;
}

std::size_t EngineError::write_display(std::span<char> out) const {
    if (out.empty()) return 0;
    std::size_t written = 0;
    for (const char* part : {prefix(), text_}) {
        // The `written + 1 < out.size()` test keeps one slot for the NUL: an 8-char buffer takes
        // at most 7 characters, then out[7] = '\0'. Once the buffer is full, the rest of both
        // parts is skipped.
        for (const char* c = part; *c != '\0' && written + 1 < out.size(); ++c) {
            out[written++] = *c;
        }
    }
    out[written] = '\0';
    return written;
}

std::string EngineError::debug() const {
    switch (kind_) {
    case Kind::InvalidConfig:
        return std::string("InvalidConfig(\"") + text_ + "\")";
    case Kind::InvalidParams:
        return std::string("InvalidParams(\"") + text_ + "\")";
    case Kind::InvalidBuffers:
        return std::string("InvalidBuffers(\"") + text_ + "\")";
    case Kind::ConfigureFailed:
        return "ConfigureFailed";
    case Kind::ProcessFailed:
        return "ProcessFailed";
    }
    return "";
}

bool operator==(const EngineError& a, const EngineError& b) {
    // Texts are compared by content with strcmp, not by address, so two equal literals stored
    // apart still compare equal.
    return a.kind_ == b.kind_ && std::strcmp(a.text_, b.text_) == 0;
}

} // namespace nivora::product
