// A gesture or value record the main thread hands to the audio thread, which forwards it to the
// host as a CLAP output event.
#pragma once

#include <cstdint>

namespace nivora::shell {

enum class ParamEventKind : std::uint32_t {
    GestureBegin = 0,
    GestureEnd = 1,
    Value = 2,
};

struct ParamEvent {
    ParamEventKind kind = ParamEventKind::Value;
    std::uint32_t param_id = 0;
    double value = 0.0; // meaningful for Value only

    static ParamEvent gesture_begin(std::uint32_t id) {
        return {ParamEventKind::GestureBegin, id, 0.0};
    }
    static ParamEvent gesture_end(std::uint32_t id) {
        return {ParamEventKind::GestureEnd, id, 0.0};
    }
    static ParamEvent value_change(std::uint32_t id, double v) {
        return {ParamEventKind::Value, id, v};
    }
};

static_assert(sizeof(ParamEvent) == 16);

} // namespace nivora::shell
