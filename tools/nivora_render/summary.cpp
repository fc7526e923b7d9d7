#include "tools/nivora_render/summary.h"

#include "tools/nivora_render/fixed_text.h"

namespace nivora::render {

// Joins the figures into one line, with seconds to two decimals and the levels and realtime factor
// to one, after the output path.
std::string format_summary(const std::string& output_path, const RenderFigures& figures) {
    return "wrote " + output_path + ": input " + fixed_text(figures.input_seconds, 2) + " s, output " +
           fixed_text(figures.output_seconds, 2) + " s, peak " + fixed_text(figures.peak_dbfs, 1) + " dBFS, RMS " +
           fixed_text(figures.rms_dbfs, 1) + " dBFS, " + fixed_text(figures.realtime_factor, 1) + "x realtime";
}

} // namespace nivora::render
