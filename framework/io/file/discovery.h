// Finding presets: one scan of the preset folder, and the scan thread that repeats it.
#pragma once

#include "framework/io/file/preset_tree.h"
#include "framework/result.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace nivora::io {

// [any thread] Reads `folder` recursively. Entries of each folder are taken in the order of
// their raw name bytes; symbolic links are skipped; a sub-folder becomes a node (one that cannot
// be read is left out); a regular file whose extension equals one of `extensions` (lower case,
// without the dot) ignoring ASCII case is a preset; names that are not valid Unicode are
// skipped. A folder that does not exist scans as an empty tree; any other error reading
// `folder` itself fails with the system's text.
Result<PresetFolderNode> scan_preset_folder(const std::filesystem::path& folder,
                                            const std::vector<std::string>& extensions);

// The scan thread of one preset module: scans at once, then every `period` until dropped.
// Every successful scan becomes the newest result (also when nothing changed) and
// `on_scanned` runs on the scan thread (it asks the host for a main-thread callback); a
// failed scan logs "Error scanning directory: {error}" and keeps the previous result.
class PresetDiscovery {
  public:
    PresetDiscovery(std::filesystem::path folder, std::vector<std::string> extensions,
                    std::function<void()> on_scanned,
                    std::chrono::milliseconds period = std::chrono::seconds(5));
    // [main thread] Wakes the thread and waits for it to finish its current scan.
    ~PresetDiscovery();
    PresetDiscovery(const PresetDiscovery&) = delete;
    PresetDiscovery& operator=(const PresetDiscovery&) = delete;

    // [main thread] The newest scan result not taken yet; older ones were dropped.
    std::optional<PresetFolderNode> take_newest();

  private:
    void run();

    const std::filesystem::path folder_;
    const std::vector<std::string> extensions_;
    const std::function<void()> on_scanned_;
    const std::chrono::milliseconds period_;

    // Guards `newest_` and `stopping_`; held only to swap values, never across a scan.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<PresetFolderNode> newest_;
    bool stopping_ = false;
    std::thread thread_; // last: starts once everything above exists
};

} // namespace nivora::io
