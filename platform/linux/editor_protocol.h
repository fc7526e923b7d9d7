// The messages between an instance (in the host's process) and its editor process. The channel
// is a stream socket pair; each message is one frame of framework/ipc/message_codec.h. Both
// sides first send `Hello` with `editor_protocol_version`; a side that reads another version
// (or anything malformed) closes the channel. A new message or field means a new version: the
// plug-in and its editor program always come from one build, so no side needs to read an older
// form.
//
// Each message is a struct with its type and a `fields` function that hands every field, in
// wire order, to a writer or a reader, so one list defines both directions of the coding.
#pragma once

#include "framework/ipc/message_codec.h"
#include "platform/native_menu.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nivora::platform::editor_protocol {

inline constexpr std::uint32_t editor_protocol_version = 2;

enum class Type : std::uint16_t {
    // Both ways: the first message of each side.
    hello = 1,
    // Host to editor process.
    create_view = 10,
    evaluate_script,
    set_bounds,
    set_visible,
    focus,
    destroy_view,
    spectrum_frame,
    show_menu,
    show_save_dialog,
    cursor_lock,
    keyboard_capture,
    forward_key,
    move_cursor_for_zoom,
    ping,
    set_rasterization_scale,
    // Editor process to host.
    start_failed = 100,
    view_created,
    view_failed,
    document_message,
    navigation,
    want_spectrum_frame,
    menu_chosen,
    save_dialog_done,
    parent_size,
    pong,
};

// Both ways, first. The editor process sends it once GTK runs on the display.
struct Hello {
    static constexpr Type type = Type::hello;
    std::uint32_t version = editor_protocol_version;
    template <class F>
    void fields(F& f) {
        f(version);
    }
};

// ---- host to editor process ----

// Builds the web view in `parent` (an X11 window id), answered by ViewCreated or ViewFailed.
// A view already there is replaced.
struct CreateView {
    static constexpr Type type = Type::create_view;
    std::uint64_t parent = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::string html;
    std::vector<std::string> init_scripts;
    std::string custom_protocol;
    std::string data_folder;
    template <class F>
    void fields(F& f) {
        f(parent), f(x), f(y), f(width), f(height), f(html), f(init_scripts), f(custom_protocol),
            f(data_folder);
    }
};

struct EvaluateScript {
    static constexpr Type type = Type::evaluate_script;
    std::string script;
    template <class F>
    void fields(F& f) {
        f(script);
    }
};

struct SetBounds {
    static constexpr Type type = Type::set_bounds;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    template <class F>
    void fields(F& f) {
        f(x), f(y), f(width), f(height);
    }
};

struct SetVisible {
    static constexpr Type type = Type::set_visible;
    bool visible = true;
    template <class F>
    void fields(F& f) {
        f(visible);
    }
};

struct Focus {
    static constexpr Type type = Type::focus;
    template <class F>
    void fields(F&) {}
};

// The view goes; the process stays until the channel closes.
struct DestroyView {
    static constexpr Type type = Type::destroy_view;
    template <class F>
    void fields(F&) {}
};

// The newest spectrum frame (the route's JSON), sent only after WantSpectrumFrame.
struct SpectrumFrame {
    static constexpr Type type = Type::spectrum_frame;
    std::string json;
    template <class F>
    void fields(F& f) {
        f(json);
    }
};

// A popup menu over the view at (x, y) logical pixels; a chosen item comes back as MenuChosen
// with the same request number. Nothing comes back when the menu closes without a choice.
struct ShowMenu {
    static constexpr Type type = Type::show_menu;
    std::uint32_t request = 0;
    double x = 0.0;
    double y = 0.0;
    std::vector<MenuItem> items;
    template <class F>
    void fields(F& f) {
        f(request), f(x), f(y), f(items);
    }
};

// The save-file dialog over the view; always answered by SaveDialogDone.
struct ShowSaveDialog {
    static constexpr Type type = Type::show_save_dialog;
    std::uint32_t request = 0;
    std::string title;
    std::string start_folder;
    std::string filter_name;
    std::string extension; // without the dot
    template <class F>
    void fields(F& f) {
        f(request), f(title), f(start_folder), f(filter_name), f(extension);
    }
};

// The document's SetCursorLock: the editor process runs the lock and raises the
// "VeskPlugin__CursorLockMove"/"VeskPlugin__CursorLockEnd" events in its document itself.
struct CursorLock {
    static constexpr Type type = Type::cursor_lock;
    bool locked = false;
    bool hide = false;
    template <class F>
    void fields(F& f) {
        f(locked), f(hide);
    }
};

struct KeyboardCapture {
    static constexpr Type type = Type::keyboard_capture;
    bool active = false;
    template <class F>
    void fields(F& f) {
        f(active);
    }
};

// A key the document did not use, for the host's window (dropped while a text field captures).
struct ForwardKey {
    static constexpr Type type = Type::forward_key;
    bool down = false;
    std::uint32_t virtual_key = 0;
    std::string code;
    std::uint32_t location = 0;
    bool repeat = false;
    bool alt_key = false;
    template <class F>
    void fields(F& f) {
        f(down), f(virtual_key), f(code), f(location), f(repeat), f(alt_key);
    }
};

// The editor grew or shrank by `ratio`: the pointer follows the control under it.
struct MoveCursorForZoom {
    static constexpr Type type = Type::move_cursor_for_zoom;
    double ratio = 1.0;
    template <class F>
    void fields(F& f) {
        f(ratio);
    }
};

// Answered by Pong with the same number; an editor process that stops answering is hung.
struct Ping {
    static constexpr Type type = Type::ping;
    std::uint32_t sequence = 0;
    template <class F>
    void fields(F& f) {
        f(sequence);
    }
};

// Render the view at `scale` physical pixels per CSS pixel: the host's window holds the editor
// at that ratio to its logical size. A scale that is not finite and above zero is ignored.
struct SetRasterizationScale {
    static constexpr Type type = Type::set_rasterization_scale;
    double scale = 1.0;
    template <class F>
    void fields(F& f) {
        f(scale);
    }
};

// ---- editor process to host ----

// Instead of Hello: the editor cannot run here (no display, libraries missing); then it exits.
struct StartFailed {
    static constexpr Type type = Type::start_failed;
    std::string reason;
    template <class F>
    void fields(F& f) {
        f(reason);
    }
};

struct ViewCreated {
    static constexpr Type type = Type::view_created;
    std::uint64_t window = 0; // the view's own X11 window, a child of the parent now
    template <class F>
    void fields(F& f) {
        f(window);
    }
};

struct ViewFailed {
    static constexpr Type type = Type::view_failed;
    std::string reason;
    template <class F>
    void fields(F& f) {
        f(reason);
    }
};

// `window.ipc.postMessage(text)` from the document, unchanged.
struct DocumentMessage {
    static constexpr Type type = Type::document_message;
    std::string text;
    template <class F>
    void fields(F& f) {
        f(text);
    }
};

// The document tried to navigate to `uri`; the editor process has already cancelled it, and the
// host decides whether to open it in the user's browser.
struct Navigation {
    static constexpr Type type = Type::navigation;
    std::string uri;
    template <class F>
    void fields(F& f) {
        f(uri);
    }
};

// The document fetched a spectrum frame: the host sends the next one it has.
struct WantSpectrumFrame {
    static constexpr Type type = Type::want_spectrum_frame;
    template <class F>
    void fields(F&) {}
};

struct MenuChosen {
    static constexpr Type type = Type::menu_chosen;
    std::uint32_t request = 0;
    std::string id;
    template <class F>
    void fields(F& f) {
        f(request), f(id);
    }
};

enum class SaveOutcome : std::uint8_t { chosen = 0, cancelled = 1, failed = 2 };

struct SaveDialogDone {
    static constexpr Type type = Type::save_dialog_done;
    std::uint32_t request = 0;
    std::uint8_t outcome = static_cast<std::uint8_t>(SaveOutcome::cancelled);
    std::string text; // the chosen path, or the error for `failed`
    template <class F>
    void fields(F& f) {
        f(request), f(outcome), f(text);
    }
};

// The host's window (the view's parent) has this client size now; sent when it changes.
struct ParentSize {
    static constexpr Type type = Type::parent_size;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    template <class F>
    void fields(F& f) {
        f(width), f(height);
    }
};

struct Pong {
    static constexpr Type type = Type::pong;
    std::uint32_t sequence = 0;
    template <class F>
    void fields(F& f) {
        f(sequence);
    }
};

// Menus nest, so their items have a coding of their own; every other field goes straight to
// the codec.
struct MenuItemsWriter {
    ipc::MessageWriter& writer;
    void operator()(const std::vector<MenuItem>& items);
    template <class T>
    void operator()(const T& value) {
        writer(value);
    }
};
struct MenuItemsReader {
    ipc::MessageReader& reader;
    int depth = 0;
    void operator()(std::vector<MenuItem>& items);
    template <class T>
    void operator()(T& value) {
        reader(value);
    }
};

// The frame of a message.
template <class Message>
std::string encode(const Message& message) {
    ipc::MessageWriter writer(static_cast<std::uint16_t>(Message::type));
    MenuItemsWriter items{writer};
    auto field = [&](const auto& value) { items(value); };
    const_cast<Message&>(message).fields(field);
    return writer.finish();
}

// The message in `reader` (whose type the caller has checked); none when malformed.
template <class Message>
std::optional<Message> decode(ipc::MessageReader& reader) {
    Message message;
    MenuItemsReader items{reader};
    auto field = [&](auto& value) { items(value); };
    message.fields(field);
    if (!reader.complete()) return std::nullopt;
    return message;
}

} // namespace nivora::platform::editor_protocol
