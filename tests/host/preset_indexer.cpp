/*
 * Plays the host side of CLAP preset discovery. The indexer stores each filetype and location a
 * provider declares, and a short-lived Receiver turns every metadata callback for one location
 * into a text line. metadata runs one get_metadata call against such a receiver. crawl walks each
 * declared file location on disk and calls metadata for every file with a declared extension. The
 * provider must therefore declare through clap() before crawl runs, because crawl reads filetypes
 * and locations as they stand.
 */
#include "tests/host/preset_indexer.h"

#include <algorithm>
#include <system_error>

namespace nivora::testing {
namespace {

namespace fs = std::filesystem;

// Null pointers are written as the word null, so a recorded line keeps all its fields whatever the
// provider passed.
std::string text_or_null(const char* text) {
    return text != nullptr ? text : "null";
}

// A location as the provider names it: the path's bytes, UTF-8 on Windows.
std::string location_text(const fs::path& path) {
#if defined(_WIN32)
    // Windows paths are natively UTF-16, so the name goes through u8string to get the UTF-8 bytes
    // the provider sees. Elsewhere the native bytes are used unchanged.
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
#else
    return path.native();
#endif
}

// Inverse of location_text: turns a declared location's bytes back into a path, reading them as
// UTF-8 on Windows.
fs::path location_path(const std::string& text) {
#if defined(_WIN32)
    return fs::path(std::u8string(text.begin(), text.end()));
#else
    return fs::path(text);
#endif
}

// The clap table's receiver_data points at this object, so the object must stay at its address
// from set_up until get_metadata returns.
struct Receiver {
    clap_preset_discovery_metadata_receiver_t clap{};
    FileMetadata metadata;
    bool stop_at_preset = false;
};

void record(const clap_preset_discovery_metadata_receiver_t* r, std::string line) {
    static_cast<Receiver*>(r->receiver_data)->metadata.calls.push_back(std::move(line));
}

void set_up(Receiver& receiver) {
    auto& c = receiver.clap;
    c.receiver_data = &receiver;
    c.on_error = [](const clap_preset_discovery_metadata_receiver_t* r, int32_t os_error,
                    const char* message) {
        record(r, "error:" + std::to_string(os_error) + ":" + text_or_null(message));
    };
    c.begin_preset = [](const clap_preset_discovery_metadata_receiver_t* r, const char* name,
                        const char* load_key) {
        record(r, "preset:" + text_or_null(name) + ":" + text_or_null(load_key));
        // Answering false tells the provider to stop reporting after this preset; stop_at_preset
        // lets a test check that it does.
        return !static_cast<Receiver*>(r->receiver_data)->stop_at_preset;
    };
    c.add_plugin_id = [](const clap_preset_discovery_metadata_receiver_t* r,
                         const clap_universal_plugin_id_t* id) {
        record(r, "plugin:" + text_or_null(id->abi) + ":" + text_or_null(id->id));
    };
    c.set_soundpack_id = [](const clap_preset_discovery_metadata_receiver_t* r, const char* id) {
        record(r, "soundpack:" + text_or_null(id));
    };
    c.set_flags = [](const clap_preset_discovery_metadata_receiver_t* r, uint32_t flags) {
        record(r, "flags:" + std::to_string(flags));
    };
    c.add_creator = [](const clap_preset_discovery_metadata_receiver_t* r, const char* creator) {
        record(r, "creator:" + text_or_null(creator));
    };
    c.set_description = [](const clap_preset_discovery_metadata_receiver_t* r, const char* text) {
        record(r, "description:" + text_or_null(text));
    };
    c.set_timestamps = [](const clap_preset_discovery_metadata_receiver_t* r,
                          clap_timestamp_t created, clap_timestamp_t modified) {
        record(r, "timestamps:" + std::to_string(created) + ":" + std::to_string(modified));
    };
    c.add_feature = [](const clap_preset_discovery_metadata_receiver_t* r, const char* feature) {
        record(r, "feature:" + text_or_null(feature));
    };
    c.add_extra_info = [](const clap_preset_discovery_metadata_receiver_t* r, const char* key,
                          const char* value) {
        record(r, "extra:" + text_or_null(key) + "=" + text_or_null(value));
    };
}

// Recovers the PresetIndexer from indexer_data, which the constructor sets to this.
PresetIndexer& self(const clap_preset_discovery_indexer_t* indexer) {
    return *static_cast<PresetIndexer*>(indexer->indexer_data);
}

} // namespace

PresetIndexer::PresetIndexer() {
    indexer_.clap_version = CLAP_VERSION;
    indexer_.name = "Nivora Test Indexer";
    indexer_.vendor = "Vesk Audio";
    indexer_.url = "https://example.invalid";
    indexer_.version = "1.0";
    indexer_.indexer_data = this;
    indexer_.declare_filetype = [](const clap_preset_discovery_indexer_t* i,
                                   const clap_preset_discovery_filetype_t* type) {
        // A missing description stays absent rather than becoming the word null. Name and
        // extension fall back to null.
        self(i).filetypes.push_back({text_or_null(type->name),
                                     type->description != nullptr
                                         ? std::optional<std::string>(type->description)
                                         : std::nullopt,
                                     text_or_null(type->file_extension)});
        return true;
    };
    indexer_.declare_location = [](const clap_preset_discovery_indexer_t* i,
                                   const clap_preset_discovery_location_t* location) {
        self(i).locations.push_back({location->flags, text_or_null(location->name), location->kind,
                                     location->location != nullptr
                                         ? std::optional<std::string>(location->location)
                                         : std::nullopt});
        return true;
    };
    // Soundpacks are accepted and dropped, and no indexer extension is offered.
    indexer_.declare_soundpack = [](const clap_preset_discovery_indexer_t*,
                                    const clap_preset_discovery_soundpack_t*) { return true; };
    indexer_.get_extension = [](const clap_preset_discovery_indexer_t*,
                                const char*) -> const void* { return nullptr; };
}

FileMetadata PresetIndexer::metadata(const clap_preset_discovery_provider_t* provider,
                                     std::uint32_t kind, const char* location,
                                     bool stop_at_preset) {
    // The receiver lives only for this call, so the provider must report through it before
    // get_metadata returns. The collected lines are then returned by value.
    Receiver receiver;
    set_up(receiver);
    receiver.stop_at_preset = stop_at_preset;
    receiver.metadata.returned = provider->get_metadata(provider, kind, location, &receiver.clap);
    return receiver.metadata;
}

std::vector<std::pair<std::string, FileMetadata>>
PresetIndexer::crawl(const clap_preset_discovery_provider_t* provider) const {
    std::vector<std::pair<std::string, FileMetadata>> found;
    for (const DeclaredLocation& declared : locations) {
        // Only file locations that carry a path can be walked. Other kinds, and file locations
        // declared without a path, are skipped.
        if (declared.kind != CLAP_PRESET_DISCOVERY_LOCATION_FILE || !declared.location) continue;
        const fs::path root = location_path(*declared.location);
        std::error_code error;
        // The error_code overloads are used, so a missing or unreadable root, or a failed step,
        // ends that location's walk quietly instead of throwing.
        for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
             it.increment(error)) {
            if (it->is_directory()) continue;
            const std::string extension = location_text(it->path().extension());
            const bool declared_type =
                std::any_of(filetypes.begin(), filetypes.end(), [&](const DeclaredFiletype& t) {
                    // The declared extension is compared with a dot put in front. For example, a
                    // file "warm.nvp" gives ".nvp", which matches a declared "nvp". The comparison
                    // is byte for byte, so case matters.
                    return extension == "." + t.extension;
                });
            if (!declared_type) continue;
            const std::string location = location_text(it->path());
            // The key is relative to the walked root and uses '/' separators, so one tree gives
            // the same keys, such as "pads/warm.nvp", on Windows and POSIX. The provider still
            // receives the full location string.
            std::string relative = location_text(it->path().lexically_relative(root));
            std::replace(relative.begin(), relative.end(), '\\', '/');
            found.emplace_back(
                std::move(relative),
                metadata(provider, CLAP_PRESET_DISCOVERY_LOCATION_FILE, location.c_str()));
        }
    }
    // Sorting by that key makes the result independent of the order the directory iterator visits
    // files in.
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return found;
}

} // namespace nivora::testing
