/*
 * Turns the document's input requests into calls on the window system's input services, and hands
 * the results back as editor events. attach remembers the parent window and the view and installs
 * an accelerator handler on it; detach removes both and ends any lock. Cursor lock events gathered
 * by the services become JSON events through cursor_lock_event and go out on the tick through
 * deliver_events. Both kinds of key forwarding, accelerators and forwarded presses, are skipped
 * while capture_ marks a focused text field.
 */
#include "shell/gui/platform_editor_input.h"

#include "framework/json/json_writer.h"
#include "framework/log/logger.h"

#include <string>

namespace nivora::shell::gui {
namespace {

constexpr std::string_view log_target = "vesk_plugin::shell::gui::input";

// Both lock events carry the same two modifier keys, so their detail objects share these two
// members.
void write_modifiers(json::JsonWriter& detail, const platform::LockModifiers& modifiers) {
    detail.key("shiftKey").boolean(modifiers.shift).key("altKey").boolean(modifiers.alt);
}

} // namespace

EditorEvent cursor_lock_event(const platform::CursorLockEvent& event) {
    json::JsonWriter detail;
    detail.begin_object();
    // A move's detail is {"movementX":dx,"movementY":dy,"shiftKey":…,"altKey":…}; any other event
    // is taken as an end, which carries only the modifiers.
    if (const auto* move = std::get_if<platform::CursorLockMove>(&event)) {
        detail.key("movementX").integer(move->dx).key("movementY").integer(move->dy);
        write_modifiers(detail, move->modifiers);
        detail.end_object();
        return {"VeskPlugin__CursorLockMove", detail.take()};
    }
    write_modifiers(detail, std::get<platform::CursorLockEnd>(event).modifiers);
    detail.end_object();
    return {"VeskPlugin__CursorLockEnd", detail.take()};
}

PlatformEditorInput::PlatformEditorInput(const clap_host_t* host,
                                         std::unique_ptr<platform::InputServices> services)
    : host_(host), services_(std::move(services)) {}

void PlatformEditorInput::attach(std::uintptr_t parent, platform::WebView& view) {
    // Attaching to a different view clears the old view's handler, so that view no longer calls
    // into this object.
    if (view_ != nullptr && view_ != &view) view_->set_accelerator_handler({});
    parent_ = parent;
    view_ = &view;
    // Keys the engine takes as accelerators never reach the document's own forwarding: they go to
    // the host here, unless a text field has the focus.
    view.set_accelerator_handler([this](const platform::AcceleratorKey& key) {
        // A false result reports the key as not handled here.
        if (capture_ || view_ == nullptr) return false;
        const std::uintptr_t target = services_->key_target(parent_, view_->native_window());
        auto posted = services_->post_key_message(target, key.message, key.virtual_key, key.lparam);
        if (!posted) {
            log::write(log::Level::Warn, log_target, "keyboard forwarding " + posted.error());
            return false;
        }
        return true;
    });
}

void PlatformEditorInput::detach() {
    // Ends any running lock before the view is dropped, and clears capture so that the next attach
    // starts with forwarding on.
    services_->stop_cursor_lock();
    if (view_ != nullptr) view_->set_accelerator_handler({});
    view_ = nullptr;
    capture_ = false;
}

void PlatformEditorInput::set_cursor_lock(const editor_message::SetCursorLock& message) {
    if (!message.locked) {
        services_->stop_cursor_lock();
        return;
    }
    if (view_ == nullptr) {
        log::write(log::Level::Error, log_target,
                   "Error starting cursor lock: no editor window registered");
        return;
    }
    // A lock that is already running is kept, and only the pointer visibility below is updated, so
    // a repeated lock message does not restart it.
    if (!services_->cursor_lock_active()) {
        const clap_host_t* host = host_;
        // The callback asks the host for a main-thread callback, so the next tick runs
        // deliver_events. It captures the host pointer, not this object.
        auto started = services_->start_cursor_lock(view_->native_window(), [host] {
            if (host != nullptr && host->request_callback != nullptr) host->request_callback(host);
        });
        if (!started) {
            // The drag goes on without a lock: the document follows the plain pointer.
            log::write(log::Level::Error, log_target,
                       "Error starting cursor lock: " + started.error());
            return;
        }
    }
    services_->set_pointer_hidden(message.hide);
}

void PlatformEditorInput::set_keyboard_capture(const editor_message::SetKeyboardCapture& message) {
    capture_ = message.active;
}

void PlatformEditorInput::forward_key_press(const editor_message::ForwardKeyPress& message) {
    if (view_ == nullptr || capture_) return;
    const platform::ForwardedKey key{message.down,   message.virtual_key,
                                     message.code,   static_cast<std::int32_t>(message.location),
                                     message.repeat, message.alt_key};
    const std::uintptr_t target = services_->key_target(parent_, view_->native_window());
    if (auto posted = services_->post_key(target, key); !posted) {
        log::write(log::Level::Warn, log_target, "keyboard forwarding " + posted.error());
    }
}

void PlatformEditorInput::move_cursor_for_zoom(double ratio) {
    // The state is read through take() before the early returns below, then passed to
    // plan_cursor_move with the window origin, the pointer and the ratio; a step is recorded back
    // only when its move did not fail.
    const auto kept = cursor_move_.take();
    if (view_ == nullptr) return;
    const auto origin = services_->window_origin(view_->native_window());
    if (!origin) {
        log::write(log::Level::Warn, log_target,
                   "Error moving mouse cursor: could not determine WebView screen origin");
        return;
    }
    const auto current = services_->pointer_position();
    if (!current) {
        log::write(log::Level::Error, log_target, "Error moving mouse cursor: " + current.error());
        return;
    }
    const platform::CursorMoveStep step =
        platform::plan_cursor_move(origin.value(), current.value(), ratio, kept);
    if (step.move) {
        if (auto moved = services_->move_pointer(step.target); !moved) {
            log::write(log::Level::Error, log_target, "Error moving mouse cursor: " + moved.error());
            return;
        }
    }
    cursor_move_.completed(step);
}

void PlatformEditorInput::deliver_events(const std::function<void(const EditorEvent&)>& dispatch) {
    for (const platform::CursorLockEvent& event : services_->take_cursor_lock_events()) {
        // Dropped by the dispatch while no view exists; an end still ends the lock.
        dispatch(cursor_lock_event(event));
        if (std::holds_alternative<platform::CursorLockEnd>(event)) services_->stop_cursor_lock();
    }
}

} // namespace nivora::shell::gui
