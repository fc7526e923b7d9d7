#include "shell/presets/factory_folder.h"

#include "framework/io/file/preset_tree.h"
#include "framework/io/os_random.h"
#include "framework/json/json_number.h"
#include "framework/log/logger.h"
#include "framework/state/state_blob.h"
#include "product/presets/factory_presets.h"
#include "shell/fields/field_store.h"
#include "shell/presets/preset_file.h"
#include "shell/state/fields_domain.h"

#include <exception>
#include <string>
#include <system_error>

namespace nivora::shell {
namespace {

namespace fs = std::filesystem;

// Written during init, whose records carry the main thread's target.
constexpr std::string_view log_target = "vesk_plugin::shell::main_thread";

// Anything at all under that name, even a dangling link, belongs to the user.
bool anything_at(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    return status.type() != fs::file_type::not_found;
}

void log_failure(std::string error) {
    // The preset file texts carry the editor's "$n" line break, which a log line does not need.
    for (std::size_t at = error.find("$n"); at != std::string::npos; at = error.find("$n", at))
        error.erase(at, 2);
    log::write(log::Level::Error, log_target, "Error writing factory presets: " + error);
}

// Every factory preset through the same fields domain and file writer a user's save uses, so the
// files hold exactly the bytes that save would write for these values.
Result<Unit> save_bank_into(const fs::path& folder) {
    FieldStorePair fields = FieldStore::create_pair();
    FieldsDomain domain(fields.main);
    state::StateDomains domains;
    domains.add(domain);
    for (const product::FactoryPreset& preset : product::factory_presets()) {
        for (const product::PresetValue& value : product::plain_values(preset.settings))
            fields.main.field(value.id).set_base(value.value);
        const fs::path file = folder / io::path_from_utf8(std::string(preset.name) + ".nvr");
        auto saved = save_preset_file(file, domains);
        if (!saved) return saved;
    }
    return Unit{};
}

} // namespace

void install_factory_presets(const fs::path& preset_folder) {
    if (preset_folder.empty()) return;
    // The bank is a convenience: nothing that goes wrong here may stop the instance.
    try {
        const fs::path target = preset_folder / io::path_from_utf8(factory_folder_name);
        if (anything_at(target)) return;
        // A preset folder that could not be created was reported at its own step.
        std::error_code error;
        if (!fs::is_directory(preset_folder, error)) return;
        write_factory_folder(target);
    } catch (const std::exception& failure) {
        log_failure(failure.what());
    }
}

void write_factory_folder(const fs::path& target) {
    // Hidden and beside the target: the rename stays within one file system.
    const fs::path temporary =
        target.parent_path() /
        (".nivora-factory-" +
         json::unsigned_text(static_cast<std::uint32_t>(io::os_random_word())) + ".tmp");
    std::error_code error;
    if (!fs::create_directory(temporary, error)) {
        // Not created here (an error, or the name is taken): not ours to remove.
        log_failure(error ? error.message() : display_path(temporary) + " exists");
        return;
    }
    Result<Unit> written = Unit{};
    try {
        written = save_bank_into(temporary);
    } catch (const std::exception& failure) {
        written = Result<Unit>::failure(failure.what()); // and the half bank goes below
    }
    if (written) {
        fs::rename(temporary, target, error);
        if (!error) {
            log::write(log::Level::Info, log_target,
                       "Wrote the factory presets into " + display_path(target));
            return;
        }
        written = Result<Unit>::failure(error.message());
    }
    std::error_code ignored;
    fs::remove_all(temporary, ignored);
    if (anything_at(target)) return;
    log_failure(written.error());
}

} // namespace nivora::shell
