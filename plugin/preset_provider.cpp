/*
 * Implements the preset discovery provider. create_preset_provider allocates a PresetProvider
 * whose embedded clap table points back at it through provider_data, and provider_destroy deletes
 * it again. Init declares the preset file type and the preset folder to the indexer, and
 * get_metadata checks one named file, then gives the receiver its stem as the preset name together
 * with this plug-in's id. Every callback runs through provider_call, and provider_of turns the
 * host's pointer back into the record, reporting a null one.
 */
#include "plugin/preset_provider.h"

#include "framework/boundary.h"
#include "framework/io/directories.h"
#include "framework/log/logger.h"
#include "framework/result.h"
#include "platform/folders.h"
#include "plugin/descriptor.h"
#include "plugin/report_error.h"
#include "shell/presets/preset_check.h"
#include "shell/presets/preset_location.h"
#include "shell/presets/preset_module.h"

#include <string>

namespace nivora::plugin {
namespace {

// Target used for the log entry written when the preset folder cannot be found.
constexpr std::string_view log_target = "vesk_plugin::plugin";

constexpr const char* provider_id_text = "audio.vesk.nivora.presets";
// The descriptor needs a NUL-terminated char pointer, which a string_view does not promise; this
// assert keeps that literal equal to the header's id.
static_assert(preset_provider_id == std::string_view(provider_id_text));

// Fields in order: CLAP version, id, name, vendor.
const clap_preset_discovery_provider_descriptor_t descriptor = {CLAP_VERSION, provider_id_text,
                                                                "Nivora presets", "Vesk Audio"};

struct PresetProvider {
    // The table handed to the host; its provider_data points at this record, which is how
    // provider_of finds it.
    clap_preset_discovery_provider_t clap;
    // Not owned: stored by create_preset_provider and read by provider_init.
    const clap_preset_discovery_indexer_t* indexer;
};

template <class R, class Body>
R provider_call(R failure, Body&& body) noexcept {
    return catch_at_boundary(failure, std::forward<Body>(body),
                             [] { report_factory_error("Preset provider panicked"); });
}

// Checks both the table pointer and provider_data, reporting on stderr and returning null if
// either is missing.
PresetProvider* provider_of(const clap_preset_discovery_provider_t* provider) {
    if (provider == nullptr || provider->provider_data == nullptr) {
        report_factory_error("Preset provider method was called with null provider pointer");
        return nullptr;
    }
    return static_cast<PresetProvider*>(provider->provider_data);
}

void declare_preset_folder(const clap_preset_discovery_indexer_t& indexer) {
    // The folder an instance's preset module uses; it may not exist yet, which the host's
    // crawl takes as an empty folder.
    auto folder = io::preset_folder(platform::system_folders());
    // A missing folder is only logged; init still succeeds with the file type declared.
    if (!folder) {
        log::write(log::Level::Error, log_target,
                   "Error finding the preset folder: " + folder.error());
        return;
    }
    const auto location = shell::location_from_path(*folder);
    // A path that cannot be turned into a location, or an indexer without declare_location, is
    // skipped without a report.
    if (!location || indexer.declare_location == nullptr) return;
    // Users save their own presets into this folder, so none of it is declared factory content.
    const clap_preset_discovery_location_t declared = {
        CLAP_PRESET_DISCOVERY_IS_USER_CONTENT, "Nivora preset folder",
        CLAP_PRESET_DISCOVERY_LOCATION_FILE, location->c_str()};
    indexer.declare_location(&indexer, &declared);
}

bool CLAP_ABI provider_init(const clap_preset_discovery_provider_t* provider) {
    return provider_call(false, [&] {
        PresetProvider* self = provider_of(provider);
        // The only way init fails; a folder that cannot be declared still returns true.
        if (self == nullptr) return false;
        const clap_preset_discovery_indexer_t& indexer = *self->indexer;
        // Copied into a std::string so that c_str gives a NUL-terminated extension that outlives
        // the declare_filetype call.
        const std::string extension(shell::preset_extension);
        // Name, no description, extension.
        const clap_preset_discovery_filetype_t filetype = {"Nivora preset", nullptr,
                                                           extension.c_str()};
        if (indexer.declare_filetype != nullptr) indexer.declare_filetype(&indexer, &filetype);
        declare_preset_folder(indexer);
        return true;
    });
}

void CLAP_ABI provider_destroy(const clap_preset_discovery_provider_t* provider) {
    provider_call(Unit{}, [&] {
        // After a null pointer is reported, provider_of returns null and deleting null does
        // nothing.
        delete provider_of(provider);
        return Unit{};
    });
}

bool CLAP_ABI provider_get_metadata(const clap_preset_discovery_provider_t* provider,
                                    uint32_t location_kind, const char* location,
                                    const clap_preset_discovery_metadata_receiver_t* receiver) {
    return provider_call(false, [&] {
        if (provider_of(provider) == nullptr) return false;
        if (receiver == nullptr) {
            report_factory_error("Preset provider method was called with null metadata receiver");
            return false;
        }
        // Passes the OS error code (0 when the fault is not the OS's) and the text to on_error
        // when the receiver has one, and always returns false.
        const auto fail = [&](int32_t os_error, const std::string& text) {
            if (receiver->on_error != nullptr) receiver->on_error(receiver, os_error, text.c_str());
            return false;
        };
        // For an unsupported kind of 3, for example, the text starts "Preset location kind 3 is
        // not supported".
        if (location_kind != CLAP_PRESET_DISCOVERY_LOCATION_FILE) {
            return fail(0, "Preset location kind " + std::to_string(location_kind) +
                               " is not supported: Nivora reads presets from files only");
        }
        if (location == nullptr) return fail(0, "No preset file was named");
        const std::filesystem::path file = shell::path_from_location(location);
        auto checked = shell::check_preset_file(file);
        // The check's error supplies both the OS code and the message text.
        if (!checked)
            return fail(checked.error().os_error, shell::plain_text(checked.error().message));
        // The stem drops the folder and extension, so "Init Preset.nvr" is named "Init Preset".
        const std::string name = shell::display_path(file.stem());
        // A receiver that declines the preset, or has no begin_preset, still gets true: the file
        // itself was read without error.
        if (receiver->begin_preset == nullptr ||
            !receiver->begin_preset(receiver, name.c_str(), nullptr))
            return true;
        if (receiver->add_plugin_id != nullptr) {
            // Copied into a std::string for a NUL-terminated id; "clap" names the id's ABI.
            const std::string id(plugin_id);
            const clap_universal_plugin_id_t plugin = {"clap", id.c_str()};
            receiver->add_plugin_id(receiver, &plugin);
        }
        return true;
    });
}

const void* CLAP_ABI provider_get_extension(const clap_preset_discovery_provider_t* /*provider*/,
                                            const char* /*extension_id*/) {
    // The provider offers no extensions.
    return nullptr;
}

} // namespace

const clap_preset_discovery_provider_descriptor_t& preset_provider_descriptor() {
    return descriptor;
}

const clap_preset_discovery_provider_t*
create_preset_provider(const clap_preset_discovery_indexer_t* indexer) {
    // Value-initialised first; the table and indexer are filled in below, and the host owns the
    // record until provider_destroy.
    auto* provider = new PresetProvider{};
    provider->clap = {&descriptor,           provider,
                      provider_init,         provider_destroy,
                      provider_get_metadata, provider_get_extension};
    provider->indexer = indexer;
    return &provider->clap;
}

} // namespace nivora::plugin
