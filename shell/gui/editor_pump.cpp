/*
 * Drives the web view backend's pump while an editor exists. start registers a host timer with the
 * 16 ms period, and on_timer pumps when the id matches. Without timer support, or when the host
 * refuses, a CallbackRequestThread requests main-thread callbacks and on_tick pumps instead. stop
 * undoes whichever is active, and the destructor calls it.
 */
#include "shell/gui/editor_pump.h"

#include "framework/boundary.h"
#include "framework/log/logger.h"

namespace nivora::shell::gui {
namespace {
constexpr std::string_view log_target = "vesk_plugin::shell::gui";
}

CallbackRequestThread::CallbackRequestThread(const clap_host_t* host,
                                             std::chrono::milliseconds period)
    : host_(host), period_(period) {
    thread_ = std::thread([this] {
        catch_at_boundary_void([&] { run(); },
                               [] {
                                   log::write(
                                       log::Level::Error, log_target,
                                       "Plugin panicked: the editor callback thread stopped");
                               });
    });
}

CallbackRequestThread::~CallbackRequestThread() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex so that the wait predicate cannot miss it between its check and its
        // sleep.
        stopping_ = true;
    }
    stop_signal_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void CallbackRequestThread::run() {
    std::unique_lock lock(mutex_);
    // wait_for returns false after each full period without a stop, so each pass of the loop makes
    // exactly one callback request.
    while (!stop_signal_.wait_for(lock, period_, [&] { return stopping_; })) {
        // request_callback may be called from any thread; the lock only guards `stopping_`.
        lock.unlock();
        if (host_ != nullptr && host_->request_callback != nullptr) host_->request_callback(host_);
        lock.lock();
    }
}

EditorPump::EditorPump(const clap_host_t* host, const clap_host_timer_support_t* timers,
                       std::shared_ptr<platform::WebViewBackend> backend)
    : host_(host), timers_(timers), backend_(std::move(backend)) {}

EditorPump::~EditorPump() {
    stop();
}

void EditorPump::start() {
    if (running()) return;
    if (timers_ != nullptr && timers_->register_timer != nullptr) {
        clap_id id = CLAP_INVALID_ID;
        // A host that returns true but leaves the id invalid counts as a refusal and falls through
        // to the thread.
        if (timers_->register_timer(host_, static_cast<uint32_t>(period.count()), &id) &&
            id != CLAP_INVALID_ID) {
            timer_id_ = id;
            return;
        }
        log::write(log::Level::Warn, log_target,
                   "Host refused the editor timer; asking for callbacks instead");
    }
    fallback_ = std::make_unique<CallbackRequestThread>(host_, period);
}

void EditorPump::stop() {
    if (timer_id_) {
        const clap_id id = *timer_id_;
        // The id is cleared first, so running() is false afterwards and a later start registers a
        // new timer.
        timer_id_.reset();
        if (timers_ != nullptr && timers_->unregister_timer != nullptr)
            (void)timers_->unregister_timer(host_, id);
    }
    fallback_.reset();
}

bool EditorPump::on_timer(clap_id timer_id) {
    // An id that is not the editor's, or any id while the fallback runs, returns false and pumps
    // nothing.
    if (!timer_id_ || *timer_id_ != timer_id) return false;
    if (backend_) backend_->pump();
    return true;
}

void EditorPump::on_tick() {
    // Only the fallback makes the tick pump; with a host timer, on_timer alone pumps.
    if (fallback_ != nullptr && backend_) backend_->pump();
}

} // namespace nivora::shell::gui
