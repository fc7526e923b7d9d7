// The preset provider behind the discovery factory: it tells a host's preset browser where the
// preset files are and reads each file's name and plug-in.
#pragma once

#include <clap/all.h>
#include <string_view>

namespace nivora::plugin {

inline constexpr std::string_view preset_provider_id = "audio.vesk.nivora.presets";

// [any thread] Static.
const clap_preset_discovery_provider_descriptor_t& preset_provider_descriptor();

// [any thread] A provider for `indexer`, owned by the host until its destroy. Creating one reads
// nothing; its init looks for the preset folder.
const clap_preset_discovery_provider_t*
create_preset_provider(const clap_preset_discovery_indexer_t* indexer);

} // namespace nivora::plugin
