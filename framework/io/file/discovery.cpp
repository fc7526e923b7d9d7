/*
 * Scans the preset folder into a tree of sub-folders and preset file names, and repeats that scan
 * on a background thread that publishes each successful tree under a mutex. The constructor starts
 * the thread last. The destructor sets the stop flag under the lock, wakes the sleep and joins.
 * take_newest hands over the newest tree and leaves nothing behind.
 */
#include "framework/io/file/discovery.h"

#include "framework/boundary.h"
#include "framework/io/io_log.h"
#include "framework/log/logger.h"

#include <algorithm>
#include <system_error>

namespace nivora::io {
namespace {

namespace fs = std::filesystem;

bool is_missing(const std::error_code& error) {
    // A missing folder and a path component that is not a directory both count as absent.
    return error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory;
}

bool has_allowed_extension(const fs::path& name, const std::vector<std::string>& extensions) {
    const auto extension = utf8_from_path(name.extension());
    // A size under 2 means no extension or a bare dot; the dot is then dropped and ASCII letters
    // lowered, so an extension such as .TXT matches txt.
    if (!extension || extension->size() < 2) return false;
    std::string lowered = extension->substr(1);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return std::find(extensions.begin(), extensions.end(), lowered) != extensions.end();
}

// The entries of one folder in raw name order, or the error that stopped reading it.
Result<std::vector<fs::directory_entry>, std::error_code> read_folder(const fs::path& folder) {
    using R = Result<std::vector<fs::directory_entry>, std::error_code>;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    std::vector<fs::directory_entry> entries;
    const fs::directory_iterator end;
    // An error from construction or from any increment ends the loop, and the whole folder then
    // fails rather than returning a partial list.
    while (!error && it != end) {
        entries.push_back(*it);
        it.increment(error);
    }
    if (error) return R::failure(error);
    // Sorting by native name makes the order independent of how the system lists entries; on
    // Windows native names are wide strings, so the order follows their UTF-16 units.
    std::sort(entries.begin(), entries.end(),
              [](const fs::directory_entry& a, const fs::directory_entry& b) {
                  return a.path().filename().native() < b.path().filename().native();
              });
    return entries;
}

void scan_into(PresetFolderNode& node, const std::vector<fs::directory_entry>& entries,
               const std::vector<std::string>& extensions) {
    for (const fs::directory_entry& entry : entries) {
        const fs::path name = entry.path().filename();
        auto utf8 = utf8_from_path(name);
        if (!utf8) continue;
        std::error_code error;
        const fs::file_status status = entry.symlink_status(error);
        // symlink_status looks at the link itself, so links to folders are skipped rather than
        // followed, which also keeps the recursion from looping.
        if (error || fs::is_symlink(status)) continue;
        if (fs::is_directory(status)) {
            auto children = read_folder(entry.path());
            // An unreadable sub-folder is left out silently; only a failure on the root is
            // reported.
            if (!children) continue;
            PresetFolderNode child;
            child.name = std::move(*utf8);
            scan_into(child, *children, extensions);
            node.folders.push_back(std::move(child));
        } else if (fs::is_regular_file(status) && has_allowed_extension(name, extensions)) {
            node.files.push_back(std::move(*utf8));
        }
    }
}

} // namespace

Result<PresetFolderNode> scan_preset_folder(const fs::path& folder,
                                            const std::vector<std::string>& extensions) {
    PresetFolderNode root;
    root.name = utf8_from_path(folder.filename()).value_or("");
    auto entries = read_folder(folder);
    if (!entries) {
        // An absent root gives an empty tree that still carries the folder's name.
        if (is_missing(entries.error())) return root;
        return Result<PresetFolderNode>::failure(entries.error().message());
    }
    scan_into(root, *entries, extensions);
    return root;
}

PresetDiscovery::PresetDiscovery(fs::path folder, std::vector<std::string> extensions,
                                 std::function<void()> on_scanned, std::chrono::milliseconds period)
    : folder_(std::move(folder)), extensions_(std::move(extensions)),
      on_scanned_(std::move(on_scanned)), period_(period), thread_([this] { run(); }) {}

PresetDiscovery::~PresetDiscovery() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

std::optional<PresetFolderNode> PresetDiscovery::take_newest() {
    std::lock_guard lock(mutex_);
    return std::exchange(newest_, std::nullopt);
}

void PresetDiscovery::run() {
    catch_at_boundary_void(
        [&] {
            std::unique_lock lock(mutex_);
            // The lock is released around the scan so take_newest and the destructor never wait on
            // disk I/O; stopping_ is checked again after relocking so a tree finished during
            // shutdown is discarded.
            while (!stopping_) {
                lock.unlock();
                auto tree = scan_preset_folder(folder_, extensions_);
                lock.lock();
                if (stopping_) break;
                if (tree) {
                    newest_ = std::move(*tree);
                    lock.unlock();
                    // The callback runs without the lock, so it can reach code that takes the lock
                    // without deadlocking.
                    if (on_scanned_) on_scanned_();
                    lock.lock();
                } else {
                    log::write(log::Level::Error, io_log_target,
                               "Error scanning directory: " + tree.error());
                }
                // The predicate ends the wait early once stopping_ is set and ignores spurious
                // wakeups; otherwise the next scan starts after one period.
                wake_.wait_for(lock, period_, [&] { return stopping_; });
            }
        },
        [] { log::write(log::Level::Error, io_log_target, "Plugin panicked"); });
}

} // namespace nivora::io
