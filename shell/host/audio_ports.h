// The fixed audio and note port lists: one stereo input, one stereo output, no note ports.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nivora::shell {

struct AudioPortRecord {
    std::uint32_t id = 0;
    std::string name;
    std::uint32_t channel_count = 2;
    std::uint32_t flags = 0;
    const char* port_type = nullptr; // static string
    std::uint32_t in_place_pair = 0;
};

struct PortLists {
    std::vector<AudioPortRecord> audio_inputs;
    std::vector<AudioPortRecord> audio_outputs;
    // Note ports: none in either direction.
};

PortLists build_port_lists();

} // namespace nivora::shell
