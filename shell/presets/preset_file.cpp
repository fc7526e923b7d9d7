/*
 * Reads and writes preset files through the state blob and turns every failure into an editor text
 * that names the path. A save writes a randomly named temporary file beside the target and renames
 * it into place only after both the blob write and the writer's finish succeed. On any failure the
 * writer is released and the temporary file removed. The file also turns paths into display text
 * and editor texts into plain text.
 */
#include "shell/presets/preset_file.h"

#include "framework/io/file/buffered_file.h"
#include "framework/io/file/preset_tree.h"
#include "framework/io/os_random.h"
#include "framework/json/json_number.h"
#include "framework/json/utf8.h"

#include <system_error>

namespace nivora::shell {
namespace {

std::filesystem::path temporary_beside(const std::filesystem::path& path) {
    // Short, so that a preset name near the system's length limit still leaves room; hidden and
    // without the preset extension, so that no scan lists it.
    return path.parent_path() / (".nivora-save-" + json::unsigned_text(static_cast<std::uint32_t>(io::os_random_word())) + ".tmp");
}

} // namespace

std::string display_path(const std::filesystem::path& path) {
    // A path that has a UTF-8 form is shown as it is.
    if (auto utf8 = io::utf8_from_path(path)) return *utf8;
#if defined(_WIN32)
    // On Windows, a path with no UTF-8 form is replaced as a whole by a single fixed text.
    return "\xEF\xBF\xBD";
#else
    // On POSIX, the native bytes are converted lossily, so only the unreadable parts are replaced.
    return json::lossy_utf8(path.native());
#endif
}

// Builds the result one character at a time: "Error: $n  Try" gives "Error:\nTry", since spaces
// before the break are popped and spaces after it are skipped.
std::string plain_text(std::string_view editor_text) {
    std::string text;
    std::size_t at = 0;
    while (at < editor_text.size()) {
        // Near the end, substr returns a shorter view, so a lone "$" at the end is copied as a
        // plain character.
        if (editor_text.substr(at, 2) != "$n") {
            text += editor_text[at++];
            continue;
        }
        // The editor trims the pieces around its break.
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        text += '\n';
        at += 2;
        while (at < editor_text.size() && editor_text[at] == ' ')
            ++at;
    }
    return text;
}

Result<Unit, PresetFileError> load_preset_file(const std::filesystem::path& path,
                                               state::StateDomains& domains) {
    using R = Result<Unit, PresetFileError>;
    auto reader = io::FileReader::open(path);
    if (!reader) {
        // Open failures keep the system's error number in os_error; load failures below leave it
        // at 0.
        return R::failure(
            {"Error opening preset file " + display_path(path) + ": $n" + reader.error().text,
             reader.error().number});
    }
    auto loaded = state::load_state(domains, **reader);
    if (!loaded) {
        return R::failure(
            {"Error loading preset file " + display_path(path) + ": $n" + loaded.error()});
    }
    return Unit{};
}

Result<Unit> save_preset_file(const std::filesystem::path& path,
                              const state::StateDomains& domains) {
    const std::filesystem::path temporary = temporary_beside(path);
    auto writer = io::FileWriter::create(temporary);
    if (!writer) {
        return Result<Unit>::failure("Error creating preset file " + display_path(path) + ": $n" +
                                     writer.error());
    }
    auto written = state::save_state(domains, **writer, true);
    // finish runs only after the blob write succeeds, and its result becomes the save's result, so
    // buffered bytes that fail to reach the file still fail the save.
    if (written) written = (*writer)->finish();
    if (written) {
        std::error_code error;
        // Renaming only after everything is written means `path` holds either the old file or the
        // complete new one.
        std::filesystem::rename(temporary, path, error);
        if (error) written = Result<Unit>::failure(error.message());
    }
    if (!written) {
        // The writer is released first, so the temporary file is no longer held open by it when
        // removal is tried.
        writer->reset();
        std::error_code ignored;
        // Removal errors are ignored; the failure reported is the write's, not the cleanup's.
        std::filesystem::remove(temporary, ignored);
        return Result<Unit>::failure("Error writing preset file " + display_path(path) + ": $n" +
                                     written.error());
    }
    return Unit{};
}

} // namespace nivora::shell
