// Keeps the web view's toolkit running while an editor exists. The host's timer (about every
// 16 ms) pumps it; a host without timer support instead gets a small thread that asks for a
// main-thread callback at the same rate, and the tick pumps.
#pragma once

#include "platform/web_view.h"

#include <atomic>
#include <chrono>
#include <clap/all.h>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace nivora::shell::gui {

// The fallback: a thread that asks the host for a main-thread callback every period until
// dropped.
class CallbackRequestThread {
  public:
    // [main thread]
    CallbackRequestThread(const clap_host_t* host, std::chrono::milliseconds period);
    // [main thread] Stops the thread and waits for it (at most one host call long).
    ~CallbackRequestThread();
    CallbackRequestThread(const CallbackRequestThread&) = delete;
    CallbackRequestThread& operator=(const CallbackRequestThread&) = delete;

  private:
    void run(); // [request thread]

    const clap_host_t* host_;
    const std::chrono::milliseconds period_;
    // Written by the owner, read by the thread; the condition variable wakes it at once.
    std::mutex mutex_;
    std::condition_variable stop_signal_;
    bool stopping_ = false;
    std::thread thread_;
};

class EditorPump {
  public:
    static constexpr std::chrono::milliseconds period{16};

    // [main thread] `timers` may be null (host without timer support).
    EditorPump(const clap_host_t* host, const clap_host_timer_support_t* timers,
               std::shared_ptr<platform::WebViewBackend> backend);
    ~EditorPump();
    EditorPump(const EditorPump&) = delete;
    EditorPump& operator=(const EditorPump&) = delete;

    // [main thread] Starts pumping (timer, or the fallback thread); again while running: nothing.
    void start();
    // [main thread] Stops pumping; the timer is unregistered, the thread joined.
    void stop();
    // [main thread] The host's timer fired; true when it was the editor's.
    bool on_timer(clap_id timer_id);
    // [main thread] Each tick: pumps when the fallback thread drives the ticks.
    void on_tick();

    bool running() const { return timer_id_.has_value() || fallback_ != nullptr; }

  private:
    const clap_host_t* host_;
    const clap_host_timer_support_t* timers_;
    std::shared_ptr<platform::WebViewBackend> backend_;
    std::optional<clap_id> timer_id_;
    std::unique_ptr<CallbackRequestThread> fallback_;
};

} // namespace nivora::shell::gui
