/*
 * Decodes each frame body from the host by its type tag and hands it to one `on` overload per
 * message type, which drive the single web view held in `view_` (create, replace, script, bounds,
 * visibility, focus, destroy), popup menus, the save dialog and the platform input service.
 * Everything going back to the host is encoded and passed to `Loop::send`. Spectrum frames meet in
 * the middle: the host pushes JSON into `spectrum_frame_` and the document pulls it through the
 * custom protocol, each pull asking the host for the next. `parent_` and `parent_size_` follow the
 * view's life, so each new view reports its parent's size once.
 */
#include "editor/editor_app.h"

#include "framework/json/json_number.h"
#include "framework/log/logger.h"
#include "platform/input/input_services.h"
#include "platform/linux/gtk_menu.h"
#include "platform/linux/gtk_save_dialog.h"
#include "platform/linux/linux_web_view.h"
#include "shell/gui/custom_protocol.h"
#include "shell/gui/web_view_scripts.h"

#include <utility>

namespace nivora::editor {

namespace protocol = platform::editor_protocol;

namespace {
constexpr std::string_view log_target = "vesk_plugin::editor";
} // namespace

EditorApp::EditorApp(platform::GtkRuntime& runtime, Loop loop)
    : runtime_(runtime), loop_(std::move(loop)),
      // No host here: cursor-lock events are collected after every main loop iteration.
      input_(nullptr, platform::make_platform_input_services()) {}

// Shared by every case in `handle`: a body that does not decode as `Message` makes `handle` return
// false, and the caller then treats the channel as broken.
template <class Message>
bool EditorApp::apply(ipc::MessageReader& reader) {
    auto message = protocol::decode<Message>(reader);
    if (!message) return false;
    on(*message);
    return true;
}

// A bad header fails `reader.ok()` before any type is looked at; a type value outside the listed
// cases, Hello included, falls through to `default`.
bool EditorApp::handle(std::string_view body) {
    ipc::MessageReader reader(body);
    if (!reader.ok()) return false;
    switch (static_cast<protocol::Type>(reader.type())) {
    case protocol::Type::create_view:
        return apply<protocol::CreateView>(reader);
    case protocol::Type::evaluate_script:
        return apply<protocol::EvaluateScript>(reader);
    case protocol::Type::set_bounds:
        return apply<protocol::SetBounds>(reader);
    case protocol::Type::set_visible:
        return apply<protocol::SetVisible>(reader);
    case protocol::Type::focus:
        return apply<protocol::Focus>(reader);
    case protocol::Type::destroy_view:
        return apply<protocol::DestroyView>(reader);
    case protocol::Type::spectrum_frame:
        return apply<protocol::SpectrumFrame>(reader);
    case protocol::Type::show_menu:
        return apply<protocol::ShowMenu>(reader);
    case protocol::Type::show_save_dialog:
        return apply<protocol::ShowSaveDialog>(reader);
    case protocol::Type::cursor_lock:
        return apply<protocol::CursorLock>(reader);
    case protocol::Type::keyboard_capture:
        return apply<protocol::KeyboardCapture>(reader);
    case protocol::Type::forward_key:
        return apply<protocol::ForwardKey>(reader);
    case protocol::Type::move_cursor_for_zoom:
        return apply<protocol::MoveCursorForZoom>(reader);
    case protocol::Type::ping:
        return apply<protocol::Ping>(reader);
    case protocol::Type::set_rasterization_scale:
        return apply<protocol::SetRasterizationScale>(reader);
    default:
        // Hello only opens the channel; the rest are ours to send.
        return false;
    }
}

// Zero stands for "no window" here; the menu refuses to open on it, and the save dialog passes it
// on as its parent.
std::uintptr_t EditorApp::view_window() const {
    return view_ != nullptr ? view_->native_window() : 0;
}

// The three callbacks capture `this`, so they reach back into this object from WebKit's handlers
// for as long as the view lives. Navigation returns false, so the view never follows a link itself
// and only the host hears of it.
platform::WebViewConfig EditorApp::view_config(const protocol::CreateView& message) {
    platform::WebViewConfig config;
    config.parent_window = static_cast<std::uintptr_t>(message.parent);
    config.bounds = {message.x, message.y, message.width, message.height};
    config.html = message.html;
    config.init_scripts = message.init_scripts;
    config.custom_protocol = message.custom_protocol;
    config.data_folder = message.data_folder;
    config.on_message = [this](std::string text) {
        send(protocol::DocumentMessage{std::move(text)});
    };
    // The view has already let the document's own load through; anything else is the host's
    // to open (or not) in the user's browser.
    config.on_navigation = [this](const std::string& uri) {
        send(protocol::Navigation{uri});
        return false;
    };
    config.on_custom_protocol = [this](const platform::CustomProtocolRequest& request) {
        return answer_spectrum(request);
    };
    return config;
}

platform::CustomProtocolResponse
EditorApp::answer_spectrum(const platform::CustomProtocolRequest& request) {
    return shell::gui::answer_custom_protocol(
        request, [this](const platform::CustomProtocolRequest&) -> shell::gui::RouteAnswer {
            // The frame is moved out and then reset, since a moved-from optional still holds a
            // value. With one frame stored, two fetches in a row give its JSON and then "null".
            std::string answer = spectrum_frame_ ? std::move(*spectrum_frame_) : "null";
            spectrum_frame_.reset();
            // Frames are fetched, not pushed: each fetch asks the host for the next one.
            send(protocol::WantSpectrumFrame{});
            return answer;
        });
}

// Failure logs, replies with ViewFailed and leaves any existing view untouched. On success the
// input service is detached before the old view is destroyed, so it never refers to a destroyed
// view. Clearing `parent_size_` makes the final `check_parent_size` send the new parent's size
// even when it equals the old one. ViewCreated therefore always reaches the host before that
// ParentSize.
void EditorApp::on(const protocol::CreateView& message) {
    auto created = platform::LinuxWebView::create(runtime_, view_config(message));
    if (!created) {
        log::write(log::Level::Error, log_target, "web view not created: " + created.error());
        send(protocol::ViewFailed{created.error()});
        return;
    }
    // The new view exists before the old one goes, so a failure above leaves the old in place.
    if (view_ != nullptr) {
        input_.detach();
        view_.reset();
    }
    // Only LinuxWebView::create made it.
    view_.reset(static_cast<platform::LinuxWebView*>(created.value().release()));
    parent_ = static_cast<std::uintptr_t>(message.parent);
    input_.attach(parent_, *view_);
    parent_size_.reset();
    send(protocol::ViewCreated{static_cast<std::uint64_t>(view_->native_window())});
    check_parent_size();
}

// This handler and the next three drop their message without a view, yet `handle` still returns
// true for them, so messages arriving before CreateView or after DestroyView are silently ignored.
void EditorApp::on(const protocol::EvaluateScript& message) {
    if (view_ != nullptr) view_->evaluate_script(message.script);
}

void EditorApp::on(const protocol::SetBounds& message) {
    if (view_ != nullptr) view_->set_bounds({message.x, message.y, message.width, message.height});
}

void EditorApp::on(const protocol::SetVisible& message) {
    if (view_ != nullptr) view_->set_visible(message.visible);
}

void EditorApp::on(const protocol::Focus&) {
    if (view_ != nullptr) view_->focus();
}

// Clearing `parent_` and `parent_size_` means a later CreateView starts with no remembered size.
void EditorApp::on(const protocol::DestroyView&) {
    if (view_ == nullptr) return;
    input_.detach();
    view_.reset();
    parent_ = 0;
    parent_size_.reset();
}

// A newer frame overwrites one the document has not fetched, so at most one frame waits and older
// ones are lost.
void EditorApp::on(const protocol::SpectrumFrame& message) {
    spectrum_frame_ = message.json;
}

// Each chosen item is sent with the request id captured when the menu opened. When showing fails,
// the failure is only logged and no MenuChosen goes back to the host.
void EditorApp::on(const protocol::ShowMenu& message) {
    const std::uintptr_t window = view_window();
    if (window == 0) {
        log::write(log::Level::Error, log_target,
                   "Error creating preset selection menu: no editor window");
        return;
    }
    // An owner per menu: its choice maps back to this request alone.
    const std::uint64_t owner = platform::MenuEventChannel::new_owner();
    platform::MenuPopup popup;
    popup.parent_window = window;
    popup.x = message.x;
    popup.y = message.y;
    popup.items = message.items;
    popup.owner = owner;
    popup.on_chosen = [this, owner, request = message.request] {
        for (std::string& id : platform::MenuEventChannel::global().take(owner))
            send(protocol::MenuChosen{request, std::move(id)});
    };
    if (auto shown = platform::GtkMenu().show(popup); !shown) {
        log::write(log::Level::Error, log_target,
                   "Error creating preset selection menu: " + shown.error());
    }
}

// The flag is set before the dialog is deferred, so a second request arriving while the first is
// queued or open is refused at once. The message is captured by value because the decoded message
// does not outlive `handle`.
void EditorApp::on(const protocol::ShowSaveDialog& message) {
    if (save_dialog_busy_) {
        send(protocol::SaveDialogDone{message.request,
                                      static_cast<std::uint8_t>(protocol::SaveOutcome::failed),
                                      "a save dialog is already open"});
        return;
    }
    save_dialog_busy_ = true;
    // The dialog runs a nested loop until it closes; from the channel's own handler that loop
    // could not read the channel.
    loop_.defer([this, message] { run_save_dialog(message); });
}

// The busy flag is cleared as soon as the dialog returns. An error gives `failed` with its text,
// and a chosen path gives `chosen` with that path. A dialog closed without a path leaves `outcome`
// and `text` at SaveDialogDone's defaults.
void EditorApp::run_save_dialog(const protocol::ShowSaveDialog& message) {
    platform::SaveDialogOptions options;
    options.parent_window = view_window();
    options.title = message.title;
    options.start_folder = message.start_folder;
    options.filter_name = message.filter_name;
    options.extension = message.extension;
    platform::GtkSaveDialog dialog;
    auto chosen = dialog.show(options);
    save_dialog_busy_ = false;
    protocol::SaveDialogDone done;
    done.request = message.request;
    if (!chosen) {
        done.outcome = static_cast<std::uint8_t>(protocol::SaveOutcome::failed);
        done.text = chosen.error();
    } else if (chosen.value()) {
        done.outcome = static_cast<std::uint8_t>(protocol::SaveOutcome::chosen);
        done.text = chosen.value()->string();
    }
    send(done);
}

// This handler and the three after it go to the input service whether or not a view exists; any
// events it collects come out through `deliver_input_events`.
void EditorApp::on(const protocol::CursorLock& message) {
    input_.set_cursor_lock({message.locked, message.hide});
}

void EditorApp::on(const protocol::KeyboardCapture& message) {
    input_.set_keyboard_capture({message.active});
}

void EditorApp::on(const protocol::ForwardKey& message) {
    input_.forward_key_press({message.down, message.virtual_key, message.code, message.location,
                              message.repeat, message.alt_key});
}

void EditorApp::on(const protocol::MoveCursorForZoom& message) {
    input_.move_cursor_for_zoom(message.ratio);
}

// The sequence number is echoed unchanged.
void EditorApp::on(const protocol::Ping& message) {
    send(protocol::Pong{message.sequence});
}

// The log shows the scale read back from the view rather than the one requested.
void EditorApp::on(const protocol::SetRasterizationScale& message) {
    if (view_ == nullptr) return;
    view_->set_rasterization_scale(message.scale);
    log::write(log::Level::Debug, log_target,
               "web view rasterization scale " + json::number_text(view_->rasterization_scale()));
}

// Each collected event is turned into a script and run in the document; without a view the events
// are still taken from the input service and discarded.
void EditorApp::deliver_input_events() {
    input_.deliver_events([this](const shell::EditorEvent& event) {
        // Raised in the document straight away; without a view the event has nowhere to go.
        if (view_ != nullptr) view_->evaluate_script(shell::gui::dispatch_event_script(event));
    });
}

// Nothing is sent while there is no view or the parent's size cannot be read. Reports of 800×600
// and then 800×600 again send a single ParentSize; a later 1024×600 sends a second.
void EditorApp::check_parent_size() {
    if (view_ == nullptr) return;
    const auto size = platform::x11_window_size(parent_);
    if (!size) return;
    if (parent_size_ && parent_size_->width == size->width &&
        parent_size_->height == size->height) {
        return;
    }
    parent_size_ = size;
    send(protocol::ParentSize{size->width, size->height});
}

} // namespace nivora::editor
