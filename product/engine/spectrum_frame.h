// One editor spectrum: five per-band vectors of equal length K (the engine's band count).
#pragma once

#include "engine/editor_spectra.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace nivora::product {

struct SpectrumFrame {
    // The levels are linear powers: the audio thread fills many more frames than the editor
    // shows, so the dB conversion (spectrum_db) is left to the reader of the frames it serves.
    std::vector<float> hz;      // band centre frequencies, Hz
    std::vector<float> target;  // target level
    std::vector<float> left;    // left sparkle level
    std::vector<float> right;   // right sparkle level
    std::vector<float> shimmer; // shimmer sparkle level

    // [main thread] Sizes all five vectors to `band_count` (allocates). Frames are sized once, at
    // activation, so that filling one on the audio thread never allocates.
    void resize_for(std::uint32_t band_count) {
        for (std::vector<float>* v : {&hz, &target, &left, &right, &shimmer}) {
            v->assign(band_count, 0.0f);
        }
    }

    // True when all five vectors have exactly `band_count` entries.
    bool sized_for(std::size_t band_count) const {
        return hz.size() == band_count && target.size() == band_count &&
               left.size() == band_count && right.size() == band_count &&
               shimmer.size() == band_count;
    }
};

// A level of a frame in the editor's dB: floored at -60, clamped at 24.
inline float spectrum_db(float power) {
    return engine::EditorSpectra::to_db(power);
}

} // namespace nivora::product
