// A request from the main thread that the audio thread reset the engine (after a preset load).
#pragma once

#include <atomic>

namespace nivora::shell {

class EngineResetRequest {
  public:
    // [main thread]
    void request() { requested_.store(true, std::memory_order_release); }

    // [audio thread] True once per request: swaps the flag back to false. The plain load first
    // keeps the locked swap off the usual path, where nothing was requested.
    bool take() {
        if (!requested_.load(std::memory_order_relaxed)) return false;
        return requested_.exchange(false, std::memory_order_acq_rel);
    }

  private:
    // Written by the main thread (release, after the new values were published to the fields)
    // and swapped back by the audio thread (acquire).
    std::atomic<bool> requested_{false};
};

} // namespace nivora::shell
