/*
 * Owns at most one editor connection at a time and maps the editor calls onto protocol messages.
 * The connection starts on demand when a view is created, and pump polls it and dispatches each
 * message to handle. A connection that stops running is torn down by end, which also forgets the
 * view and drops pending menus and save dialogs. A process-wide list maps native view windows to
 * sessions for find_editor_session. Menus and save dialogs are numbered, and their answers are
 * matched back by that number.
 */
#include "platform/editor_client/editor_session.h"

#include "framework/boundary.h"
#include "framework/log/logger.h"
#include "platform/editor_client/editor_program_image.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace nivora::platform {
namespace {

constexpr std::string_view log_target = "vesk_plugin::platform::editor";
namespace protocol = editor_protocol;

// Sessions by the window of their view. Instances of several hosts' main threads may register
// at once; the lock only guards the list.
std::mutex sessions_mutex;
std::vector<std::pair<std::uintptr_t, EditorSession*>> sessions;

void register_session(std::uintptr_t window, EditorSession* session) {
    std::lock_guard lock(sessions_mutex);
    // A session appears at most once: its old entry is removed first, and window 0 only removes
    // it.
    std::erase_if(sessions, [&](const auto& entry) { return entry.second == session; });
    if (window != 0) sessions.emplace_back(window, session);
}

template <class Message>
std::optional<Message> read(ipc::MessageReader& reader) {
    // A decode failure is logged with the message type and the caller receives none.
    auto message = protocol::decode<Message>(reader);
    if (!message)
        log::write(log::Level::Warn, log_target,
                   "Malformed message from the editor process, type " +
                       std::to_string(reader.type()));
    return message;
}

} // namespace

EditorSession* find_editor_session(std::uintptr_t view_window) {
    std::lock_guard lock(sessions_mutex);
    // The first matching entry wins; the pointer is returned after the lock is released.
    for (const auto& [window, session] : sessions)
        if (window == view_window) return session;
    return nullptr;
}

Result<LaunchedProgram> launch_embedded_editor() {
    auto folder = editor_cache_folder();
    // Without a cache folder only the in-memory start can work; a failure names the reason.
    return launch_program_image(editor_program_image(),
                                folder ? folder.value() : std::filesystem::path());
}

EditorSession::EditorSession(Launch launch, EditorTimeouts timeouts)
    : launch_(std::move(launch)), timeouts_(timeouts) {}

EditorSession::~EditorSession() {
    end();
}

Result<Unit> EditorSession::start() {
    // When running() is false, end() clears any leftover connection and view state before a new
    // process starts.
    if (running()) return Unit{};
    end();
    auto started = EditorConnection::start(launch_, timeouts_);
    if (!started) return Result<Unit>::failure(started.error());
    connection_ = std::move(started.value());
    return Unit{};
}

void EditorSession::end() {
    // Unregisters this session from the window list, so find_editor_session no longer returns it.
    forget_view();
    menus_.clear();
    save_dialogs_.clear();
    // Resetting the connection runs its destructor, which ends and reaps the process.
    connection_.reset();
}

void EditorSession::forget_view() {
    register_session(0, this);
    view_window_ = 0;
    callbacks_ = WebViewConfig{};
    frame_wanted_ = false;
    parent_size_.reset();
}

Result<std::uint64_t> EditorSession::create_view(WebViewConfig config) {
    using Created = Result<std::uint64_t>;
    // The process starts if needed, and CreateView is sent at once, without waiting for the
    // greeting.
    if (auto started = start(); !started) return Created::failure(started.error());
    protocol::CreateView create;
    create.parent = config.parent_window;
    create.x = config.bounds.x;
    create.y = config.bounds.y;
    create.width = config.bounds.width;
    create.height = config.bounds.height;
    create.html = std::move(config.html);
    create.init_scripts = std::move(config.init_scripts);
    create.custom_protocol = config.custom_protocol;
    create.data_folder = config.data_folder.string();
    connection_->send(create);
    // The previous view's registration and flags are dropped before the new config's callbacks
    // take over.
    forget_view();
    callbacks_ = std::move(config);
    // The generation lets drop_view ignore a view that was already replaced; e.g. after two
    // creates, dropping 1 does nothing.
    return ++view_generation_;
}

void EditorSession::drop_view(std::uint64_t generation) {
    if (generation != view_generation_) return;
    // The editor is gone: so is its process (a new editor starts a new one).
    end();
}

void EditorSession::pump() {
    if (!connection_) return;
    connection_->poll([this](ipc::MessageReader& reader) { handle(reader); });
    // When running() is false after polling, the session clears itself.
    if (!running()) {
        end();
        return;
    }
    // No frame is offered before the greeting.
    if (!connection_->greeted()) return;
    send_wanted_frame();
}

void EditorSession::send_wanted_frame() {
    // Only after the program asked for a frame and a custom-protocol handler is set.
    if (!frame_wanted_ || !callbacks_.on_custom_protocol) return;
    CustomProtocolRequest request{"GET", callbacks_.custom_protocol + "://localhost/fetch"};
    CustomProtocolResponse response = callbacks_.on_custom_protocol(request);
    // A non-200 status or a body of "null" leaves frame_wanted_ set, so the fetch is tried again
    // on the next pump.
    if (response.status != 200 || response.body == "null") return;
    frame_wanted_ = false;
    connection_->send(protocol::SpectrumFrame{std::move(response.body)});
}

void EditorSession::handle(ipc::MessageReader& reader) {
    switch (static_cast<protocol::Type>(reader.type())) {
    case protocol::Type::document_message:
        if (auto message = read<protocol::DocumentMessage>(reader);
            message && callbacks_.on_message)
            callbacks_.on_message(std::move(message->text));
        return;
    case protocol::Type::navigation:
        if (auto navigation = read<protocol::Navigation>(reader);
            navigation && callbacks_.on_navigation)
            (void)callbacks_.on_navigation(navigation->uri);
        return;
    case protocol::Type::want_spectrum_frame:
        // The request only sets a flag; pump fetches and sends the frame.
        if (read<protocol::WantSpectrumFrame>(reader)) frame_wanted_ = true;
        return;
    case protocol::Type::view_created:
        if (auto created = read<protocol::ViewCreated>(reader)) {
            // The session is registered only once the program reports its window, so lookups by
            // that window work from then on.
            view_window_ = static_cast<std::uintptr_t>(created->window);
            register_session(view_window_, this);
        }
        return;
    case protocol::Type::view_failed:
        if (auto failed = read<protocol::ViewFailed>(reader))
            log::write(log::Level::Error, log_target,
                       "The editor cannot be shown: " + failed->reason);
        return;
    case protocol::Type::parent_size:
        if (auto size = read<protocol::ParentSize>(reader))
            parent_size_ = ParentClientSize{size->width, size->height};
        return;
    case protocol::Type::menu_chosen:
        if (auto chosen = read<protocol::MenuChosen>(reader)) {
            // An answer for an unknown request, e.g. one cleared by end, is ignored.
            auto pending = menus_.find(chosen->request);
            if (pending == menus_.end()) return;
            MenuEventChannel::global().post(pending->second.owner, std::move(chosen->id));
            // The callback is moved out and its entry erased before the call, so the callback may
            // open another menu without disturbing this one.
            std::function<void()> on_chosen = std::move(pending->second.on_chosen);
            menus_.erase(pending);
            if (on_chosen) on_chosen();
        }
        return;
    case protocol::Type::save_dialog_done:
        if (auto done = read<protocol::SaveDialogDone>(reader)) {
            auto pending = save_dialogs_.find(done->request);
            if (pending == save_dialogs_.end()) return;
            // Same order as for menus: the entry is erased first, then completed exactly once.
            SaveDialog::Done complete = std::move(pending->second);
            save_dialogs_.erase(pending);
            switch (static_cast<protocol::SaveOutcome>(done->outcome)) {
            case protocol::SaveOutcome::chosen:
                complete(std::optional<std::filesystem::path>(std::filesystem::path(done->text)));
                break;
            case protocol::SaveOutcome::cancelled:
                complete(std::optional<std::filesystem::path>());
                break;
            // Any outcome other than chosen or cancelled becomes a failure carrying the program's
            // text.
            default:
                complete(SaveDialog::Chosen::failure(done->text));
                break;
            }
        }
        return;
    default:
        // Unknown message types are logged at Debug and skipped.
        log::write(log::Level::Debug, log_target,
                   "Editor process message ignored, type " + std::to_string(reader.type()));
        return;
    }
}

void EditorSession::show_menu(const MenuPopup& popup) {
    if (!running()) return;
    // Menus and save dialogs draw their request numbers from the same counter.
    const std::uint32_t request = ++next_request_;
    menus_[request] = PendingMenu{popup.owner, popup.on_chosen};
    connection_->send(protocol::ShowMenu{request, popup.x, popup.y, popup.items});
}

void EditorSession::show_save_dialog(const SaveDialogOptions& options, SaveDialog::Done done) {
    if (!running()) {
        // Without a running process the callback is still called, with a failure, so the caller
        // always gets an answer.
        done(SaveDialog::Chosen::failure("the editor is closed"));
        return;
    }
    const std::uint32_t request = ++next_request_;
    save_dialogs_[request] = std::move(done);
    connection_->send(protocol::ShowSaveDialog{request, options.title,
                                               options.start_folder.string(), options.filter_name,
                                               options.extension});
}

} // namespace nivora::platform
