// The minimal clap_host of the render tool. Its one thread is both the plug-in's main thread
// and its audio thread: a request_callback only raises a flag, and the render loop calls
// on_main_thread between blocks.
#pragma once

#include <clap/all.h>

#include <atomic>

namespace nivora::render {

class RenderHost {
public:
    RenderHost();
    RenderHost(const RenderHost&) = delete;
    RenderHost& operator=(const RenderHost&) = delete;

    const clap_host_t* clap() const { return &host_; }

    // True once per request_callback since the last call.
    bool take_callback_request() { return callback_requested_.exchange(false, std::memory_order_acq_rel); }

private:
    static RenderHost& self(const clap_host_t* host);
    clap_host_t host_{};
    clap_host_log_t log_{};
    clap_host_params_t params_{};
    // Written by the plug-in through request_callback, read by the render loop.
    std::atomic<bool> callback_requested_{false};
};

} // namespace nivora::render
