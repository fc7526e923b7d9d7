/*
 * Builds the CLAP plug-in descriptor that the host reads. standard_features turns a
 * comma-separated feature list into pointers to CLAP's own feature constants, ending with the null
 * that CLAP's list needs. Descriptor keeps that vector alive next to the descriptor structure that
 * points into it. Every string the descriptor refers to is either a literal or a constant with
 * static storage.
 */
#include "plugin/descriptor.h"

#include <array>
#include <stdexcept>

namespace nivora::plugin {
namespace {

// The closed set of names an item may use. Items are matched by text, but the pointer stored is
// the constant's own.
constexpr std::array known_features = {
    CLAP_PLUGIN_FEATURE_INSTRUMENT,   CLAP_PLUGIN_FEATURE_AUDIO_EFFECT,
    CLAP_PLUGIN_FEATURE_NOTE_EFFECT,  CLAP_PLUGIN_FEATURE_NOTE_DETECTOR,
    CLAP_PLUGIN_FEATURE_ANALYZER,     CLAP_PLUGIN_FEATURE_SYNTHESIZER,
    CLAP_PLUGIN_FEATURE_SAMPLER,      CLAP_PLUGIN_FEATURE_DRUM,
    CLAP_PLUGIN_FEATURE_DRUM_MACHINE, CLAP_PLUGIN_FEATURE_FILTER,
    CLAP_PLUGIN_FEATURE_PHASER,       CLAP_PLUGIN_FEATURE_EQUALIZER,
    CLAP_PLUGIN_FEATURE_DEESSER,      CLAP_PLUGIN_FEATURE_PHASE_VOCODER,
    CLAP_PLUGIN_FEATURE_GRANULAR,     CLAP_PLUGIN_FEATURE_FREQUENCY_SHIFTER,
    CLAP_PLUGIN_FEATURE_PITCH_SHIFTER, CLAP_PLUGIN_FEATURE_DISTORTION,
    CLAP_PLUGIN_FEATURE_TRANSIENT_SHAPER, CLAP_PLUGIN_FEATURE_COMPRESSOR,
    CLAP_PLUGIN_FEATURE_EXPANDER,     CLAP_PLUGIN_FEATURE_GATE,
    CLAP_PLUGIN_FEATURE_LIMITER,      CLAP_PLUGIN_FEATURE_FLANGER,
    CLAP_PLUGIN_FEATURE_CHORUS,       CLAP_PLUGIN_FEATURE_DELAY,
    CLAP_PLUGIN_FEATURE_REVERB,       CLAP_PLUGIN_FEATURE_TREMOLO,
    CLAP_PLUGIN_FEATURE_GLITCH,       CLAP_PLUGIN_FEATURE_UTILITY,
    CLAP_PLUGIN_FEATURE_PITCH_CORRECTION, CLAP_PLUGIN_FEATURE_RESTORATION,
    CLAP_PLUGIN_FEATURE_MULTI_EFFECTS, CLAP_PLUGIN_FEATURE_MIXING,
    CLAP_PLUGIN_FEATURE_MASTERING,    CLAP_PLUGIN_FEATURE_MONO,
    CLAP_PLUGIN_FEATURE_STEREO,       CLAP_PLUGIN_FEATURE_SURROUND,
    CLAP_PLUGIN_FEATURE_AMBISONIC,
};

// Static strings: the descriptor outlives nothing it points into.
constexpr const char* empty = "";
constexpr const char* id_text = "audio.vesk.nivora";

} // namespace

// For "audio-effect,reverb,stereo": each pass takes the text up to the next comma and removes it
// along with the comma. On the last pass find returns npos, so substr takes the rest and the loop
// ends, giving three pointers. An empty text yields the item "", which matches nothing and throws.
std::vector<const char*> standard_features(std::string_view text) {
    std::vector<const char*> out;
    while (true) {
        const auto comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        const char* match = nullptr;
        for (const char* known : known_features) {
            if (item == known) match = known;
        }
        if (match == nullptr) {
            throw std::logic_error("unknown CLAP plugin feature `" + std::string(item) + "`");
        }
        out.push_back(match);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    // The null that ends the list for the host.
    out.push_back(nullptr);
    return out;
}

// features_ is declared before descriptor_, so it is built first. The features pointer then refers
// into the vector's buffer, which stays put: copying is deleted and the vector is never changed
// afterwards.
Descriptor::Descriptor() : features_(standard_features(plugin_features_text)) {
    // Checks at compile time that the header's id and the literal stored in the descriptor agree.
    static_assert(plugin_id == std::string_view(id_text));
    descriptor_.clap_version = CLAP_VERSION;
    descriptor_.id = id_text;
    descriptor_.name = "Nivora";
    descriptor_.vendor = "Vesk Audio";
    descriptor_.url = empty;
    descriptor_.manual_url = empty;
    descriptor_.support_url = empty;
    descriptor_.version = "1.0.1";
    descriptor_.description = "Sparkling Reverb";
    descriptor_.features = features_.data();
}

} // namespace nivora::plugin
