// The plug-in descriptor: built at the first successful entry init, owned with its strings.
#pragma once

#include <clap/all.h>

#include <string>
#include <string_view>
#include <vector>

namespace nivora::plugin {

inline constexpr std::string_view plugin_id = "audio.vesk.nivora";
inline constexpr std::string_view plugin_features_text = "audio-effect,reverb,stereo";

class Descriptor {
public:
    Descriptor();
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    const clap_plugin_descriptor_t* get() const { return &descriptor_; }

private:
    std::vector<const char*> features_;
    clap_plugin_descriptor_t descriptor_{};
};

// Maps "a,b,c" to the standard CLAP feature strings; an unknown item is a programming error,
// thrown as "unknown CLAP plugin feature `item`".
std::vector<const char*> standard_features(std::string_view text);

} // namespace nivora::plugin
