/*
 * Builds the preset and user data folder paths from the answers of a FolderQueries, falling back
 * to the system default when the environment variable gives nothing, and makes each result
 * absolute.
 */
#include "framework/io/directories.h"

#include <system_error>

namespace nivora::io {
namespace {

const std::filesystem::path product_folder = std::filesystem::path("Vesk Audio") / "Nivora";

} // namespace

std::filesystem::path absolute_path(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    // When the current directory cannot be read, the path comes back unchanged rather than as a
    // failure.
    return error ? path : absolute;
}

Result<std::filesystem::path> preset_folder(const FolderQueries& queries) {
    std::optional<std::filesystem::path> root = queries.environment_path(program_data_variable);
    if (!root) {
        auto fallback = queries.default_program_data();
        if (!fallback) return fallback;
        root = std::move(*fallback);
    }
    return absolute_path(*root / product_folder / "Presets");
}

Result<std::filesystem::path> user_data_folder(const FolderQueries& queries) {
    auto root = queries.roaming_app_data();
    if (!root) return root;
    return absolute_path(*root / product_folder);
}

} // namespace nivora::io
