// A host's preset browser for tests: an indexer that keeps what a preset provider declares, a
// metadata receiver that keeps what the provider reports for one file, and the crawl a host makes
// through the declared folders.
#pragma once

#include <clap/all.h>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nivora::testing {

struct DeclaredFiletype {
    std::string name;
    std::optional<std::string> description;
    std::string extension;
};

struct DeclaredLocation {
    std::uint32_t flags = 0;
    std::string name;
    std::uint32_t kind = 0;
    std::optional<std::string> location;
};

// What the provider reported for one file, in order: "preset:<name>:<load_key or null>",
// "plugin:<abi>:<id>", "error:<os_error>:<message>", and "soundpack", "flags", "creator",
// "description", "timestamps", "feature", "extra" lines for anything else.
struct FileMetadata {
    bool returned = false;
    std::vector<std::string> calls;
};

class PresetIndexer {
  public:
    PresetIndexer();
    PresetIndexer(const PresetIndexer&) = delete;
    PresetIndexer& operator=(const PresetIndexer&) = delete;

    const clap_preset_discovery_indexer_t* clap() const { return &indexer_; }

    std::vector<DeclaredFiletype> filetypes;
    std::vector<DeclaredLocation> locations;

    // get_metadata for one location. `stop_at_preset`: the receiver's begin_preset answers false.
    static FileMetadata metadata(const clap_preset_discovery_provider_t* provider,
                                 std::uint32_t kind, const char* location,
                                 bool stop_at_preset = false);

    // As a host crawls: every file below each declared file location whose extension is a
    // declared one, with its path relative to that location (the raw name bytes, '/' between
    // folders), in path order.
    std::vector<std::pair<std::string, FileMetadata>>
    crawl(const clap_preset_discovery_provider_t* provider) const;

  private:
    clap_preset_discovery_indexer_t indexer_{};
};

} // namespace nivora::testing
