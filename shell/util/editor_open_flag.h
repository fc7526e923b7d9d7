// Whether the editor is open, so that the audio thread only prepares spectra while someone looks.
#pragma once

#include <atomic>

namespace nivora::shell {

class EditorOpenFlag {
  public:
    // [main thread] Raised when the editor's web view exists, lowered when it is destroyed.
    void set(bool open) { open_.store(open, std::memory_order_relaxed); }

    // [audio thread]
    bool is_open() const { return open_.load(std::memory_order_relaxed); }

  private:
    // Written by the main thread, read by the audio thread. Relaxed: no data travels with the
    // flag, and a frame made just after the editor closed is harmless.
    std::atomic<bool> open_{false};
};

} // namespace nivora::shell
