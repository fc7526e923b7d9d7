// clap.audio-ports, clap.note-ports and clap.latency: small fixed answers.
#include "plugin/extension_table.h"
#include "plugin/instance_access.h"
#include "shell/main_thread/main_thread.h"

#include <algorithm>
#include <cstring>

namespace nivora::plugin {
namespace {

using shell::MainThread;

// The count comes from whichever port list matches the direction.
uint32_t CLAP_ABI audio_ports_count(const clap_plugin_t* plugin, bool is_input) {
    return instance_call(plugin, Access::Ready, 0u, [&](PluginInstance& instance) -> Checked<uint32_t> {
        const auto& ports = instance.main_thread->ports;
        return static_cast<uint32_t>(is_input ? ports.audio_inputs.size() : ports.audio_outputs.size());
    });
}

bool CLAP_ABI audio_ports_get(const clap_plugin_t* plugin, uint32_t index, bool is_input,
                              clap_audio_port_info_t* info) {
    // A null info pointer is a failure, while an index past the list is a plain false.
    return instance_call(plugin, Access::Ready, false, [&](PluginInstance& instance) -> Checked<bool> {
        if (info == nullptr) return Checked<bool>::failure(PluginError::null_argument("clap_audio_port_info"));
        const auto& ports = instance.main_thread->ports;
        const auto& list = is_input ? ports.audio_inputs : ports.audio_outputs;
        if (index >= list.size()) return false;
        const auto& port = list[index];
        info->id = port.id;
        // With CLAP_NAME_SIZE at 256, a 300-byte name keeps its first 255 bytes and gets a zero at
        // 255. A shorter name is copied whole and terminated right after.
        const std::size_t n = std::min<std::size_t>(port.name.size(), CLAP_NAME_SIZE - 1);
        std::memcpy(info->name, port.name.data(), n);
        // Only the bytes up to n and the terminator are written; the rest of the field is left as
        // it was.
        info->name[n] = '\0';
        info->flags = port.flags;
        info->channel_count = port.channel_count;
        info->port_type = port.port_type;
        info->in_place_pair = port.in_place_pair;
        return true;
    });
}

// There are no note ports in either direction.
uint32_t CLAP_ABI note_ports_count(const clap_plugin_t* plugin, bool /*is_input*/) {
    return instance_call(plugin, Access::Ready, 0u,
                         [&](PluginInstance&) -> Checked<uint32_t> { return 0u; });
}

bool CLAP_ABI note_ports_get(const clap_plugin_t* plugin, uint32_t /*index*/, bool /*is_input*/,
                             clap_note_port_info_t* info) {
    // With a count of zero every index is out of range. info is still checked first, so a null
    // pointer reports as a failure rather than false.
    return instance_call(plugin, Access::Ready, false, [&](PluginInstance&) -> Checked<bool> {
        if (info == nullptr) return Checked<bool>::failure(PluginError::null_argument("clap_note_port_info"));
        return false;
    });
}

uint32_t CLAP_ABI latency_get(const clap_plugin_t* plugin) {
    return instance_call(plugin, Access::Ready, 0u, [&](PluginInstance& instance) -> Checked<uint32_t> {
        // The latency is read from the main-thread object, not fixed here.
        return instance.main_thread->latency;
    });
}

// These positional tables follow the order of the fields in each CLAP structure.
const clap_plugin_audio_ports_t audio_ports_table = {audio_ports_count, audio_ports_get};
const clap_plugin_note_ports_t note_ports_table = {note_ports_count, note_ports_get};
const clap_plugin_latency_t latency_table = {latency_get};

} // namespace

// Each returns a namespace-scope table, so the references stay valid for the life of the process.
const clap_plugin_audio_ports_t& audio_ports_extension() { return audio_ports_table; }
const clap_plugin_note_ports_t& note_ports_extension() { return note_ports_table; }
const clap_plugin_latency_t& latency_extension() { return latency_table; }

} // namespace nivora::plugin
