// The one-line report printed after a successful render.
#pragma once

#include <string>

namespace nivora::render {

struct RenderFigures {
    double input_seconds = 0.0;
    double output_seconds = 0.0;
    double peak_dbfs = 0.0;
    double rms_dbfs = 0.0;
    // Seconds of output audio per CPU second spent processing.
    double realtime_factor = 0.0;
};

// e.g. "wrote out.wav: input 3.00 s, output 4.25 s, peak -5.8 dBFS, RMS -24.1 dBFS, 61.3x realtime"
std::string format_summary(const std::string& output_path, const RenderFigures& figures);

} // namespace nivora::render
