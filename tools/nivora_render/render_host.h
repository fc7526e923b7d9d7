// The minimal clap_host of the render tool. Its one thread is both the plug-in's main thread
// and its audio thread: a request_callback only raises a flag, and the render loop calls
// on_main_thread between blocks.
#pragma once

#include <clap/all.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace nivora::render {

class RenderHost {
public:
    RenderHost();
    RenderHost(const RenderHost&) = delete;
    RenderHost& operator=(const RenderHost&) = delete;

    const clap_host_t* clap() const { return &host_; }

    // True once per request_callback since the last call.
    bool take_callback_request() { return callback_requested_.exchange(false, std::memory_order_acq_rel); }

    struct LogMessage {
        clap_log_severity severity;
        std::string text;
    };
    // While held, the plug-in's log messages are kept instead of printed, so that a failing
    // step can give the plug-in's reason within its one error line.
    void hold_log();
    // Stops holding and hands over what was held; past a few messages, the last one counts
    // how many more there were.
    std::vector<LogMessage> release_log();
    // "plug-in <severity>: <text>" on standard error.
    static void print(const LogMessage& message);

private:
    static RenderHost& self(const clap_host_t* host);
    // The plug-in may log from any of its threads.
    std::mutex log_mutex_;
    bool holding_log_ = false;
    std::vector<LogMessage> held_log_;
    std::size_t dropped_log_ = 0;
    clap_host_t host_{};
    clap_host_log_t log_{};
    clap_host_params_t params_{};
    // Written by the plug-in through request_callback, read by the render loop.
    std::atomic<bool> callback_requested_{false};
};

} // namespace nivora::render
