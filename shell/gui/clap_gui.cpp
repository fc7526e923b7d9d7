/*
 * Carries out the host's GUI calls and the editor's periodic tick on the main thread, all through
 * the GuiState held by MainThread. create only checks support and resets state; set_parent builds
 * the web view inside the host's window, attaches input and starts the pump; destroy tears all of
 * that down. Host sizes come from the logical size and the scale factor, and the logical size
 * comes from the display scale through layout_size. gui_tick follows the parent window's scale and
 * other instances' display scale, fits the view to its parent, settles the rasterization scale and
 * logs the scaling state whenever it changes.
 */
#include "shell/gui/clap_gui.h"

#include "framework/json/json_number.h"
#include "framework/log/logger.h"
#include "shell/gui/web_view_host.h"
#include "shell/gui/window_api.h"
#include "shell/main_thread/main_thread.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace nivora::shell::gui {
namespace {

constexpr std::string_view log_target = "vesk_plugin::shell::gui";
// Two client-to-logical ratios closer than this are one rasterization scale.
constexpr double rasterization_ratio_tolerance = 0.02;

// Merges several lambdas into one callable, so that std::visit in handle_builtin picks the lambda
// matching each message type.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// Deduction guide so Overloaded{...} can be built straight from lambdas without naming their
// types.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

void debug(const std::string& text) {
    log::write(log::Level::Debug, log_target, text);
}

std::string number(double value) {
    return json::number_text(value);
}
std::string size_text(std::uint32_t width, std::uint32_t height) {
    return json::unsigned_text(width) + "x" + json::unsigned_text(height);
}

bool same_bounds(const platform::WebViewBounds& a, const platform::WebViewBounds& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// The parent's client size when the platform knows it, else the editor's own physical size.
std::optional<ClientSize> view_area(GuiState& gui) {
    // With a parent whose client size is unknown, this falls through to the editor's own physical
    // size.
    if (gui.parent_window) {
        if (auto client = gui.platform.windows->client_size(*gui.parent_window)) return client;
    }
    const PhysicalSize size = gui.physical_size();
    return ClientSize{size.width, size.height};
}

// Fits the web view to the parent's client area; an empty area leaves the bounds alone.
void fit_to_parent(GuiState& gui) {
    if (!gui.web_view) return;
    const auto area = view_area(gui);
    // A zero width or height keeps the previous bounds instead of collapsing the view.
    if (!area || area->width == 0 || area->height == 0) return;
    const platform::WebViewBounds wanted{0, 0, area->width, area->height};
    // fit_to_parent runs on every tick, so unchanged bounds must not reach the platform call.
    if (gui.web_view_bounds && same_bounds(*gui.web_view_bounds, wanted)) return;
    const auto set = [&] { gui.web_view->set_bounds(wanted); };
    // With a parent window, set_bounds runs inside that window's context.
    if (gui.parent_window) {
        gui.platform.windows->in_window_context(*gui.parent_window, set);
    } else {
        set();
    }
    gui.web_view_bounds = wanted;
}

// The parent's scale factor when the host has not set one; none keeps the current factor.
double parent_scale(GuiState& gui, std::uintptr_t parent) {
    if (gui.host_scale_set) return gui.scale_factor;
    const auto scale = gui.platform.windows->scale_factor(parent);
    // A missing, non-finite or non-positive parent scale keeps the current factor, so the scale
    // factor stays finite and positive.
    if (!scale || !std::isfinite(*scale) || *scale <= 0.0) return gui.scale_factor;
    return *scale;
}

// The display scale becomes `value`; the editor grows or shrinks with it.
void apply_display_scale(MainThread& main, double value, bool move_cursor) {
    GuiState& gui = *main.gui;
    // Going from 10 to 12, for example, gives a ratio of 1.2 for the cursor move.
    const double ratio = value / gui.display_scale; // display scales are never 0 (8..14)
    gui.display_scale = value;
    // From the scale itself, not carried over by the ratio: the carried product drifts across
    // the .5 rounding boundary (11 -> 12 -> 11 gave 423.49999999999994 for 423.5), so the same
    // scale would ask the host for another size depending on the way there.
    gui.logical_size = layout_size(value);
    // Without a view only the state changes; set_parent later sizes the view from this logical
    // size.
    if (!gui.web_view) return;
    fit_to_parent(gui);
    request_resize(main);
    // Only editor-requested changes move the cursor; changes followed from other instances pass
    // false.
    if (move_cursor) gui.input->move_cursor_for_zoom(ratio);
}

void poll_parent_scale(MainThread& main) {
    GuiState& gui = *main.gui;
    // A scale set by the host overrides the parent's, so the parent is not polled at all.
    if (!gui.web_view || !gui.parent_window || gui.host_scale_set) return;
    const double scale = parent_scale(gui, *gui.parent_window);
    if (scale == gui.scale_factor) return;
    debug("parent window scale factor changed " + number(gui.scale_factor) + " -> " +
          number(scale));
    gui.scale_factor = scale;
    request_resize(main);
}

void follow_other_instances(MainThread& main) {
    GuiState& gui = *main.gui;
    if (!gui.shared_display_scale) return;
    std::optional<double> last;
    // Drains every queued value and keeps only the newest, so intermediate steps are never
    // applied.
    while (auto value = gui.shared_display_scale->try_receive())
        last = value;
    if (!last) return;
    const double value = sanitize_display_scale(*last);
    if (value == gui.display_scale) return;
    // The document is told before the change is applied, and the value is not set on the shared
    // channel again, so instances do not echo it back and forth.
    gui.dispatch_event(display_scale_event(value));
    apply_display_scale(main, value, false);
}

void update_rasterization(GuiState& gui) {
    // Resetting the candidate means any later ratio must again hold for two ticks.
    if (!gui.web_view || !gui.parent_window) {
        gui.rasterization_candidate.reset();
        return;
    }
    const auto client = gui.platform.windows->client_size(*gui.parent_window);
    const LogicalSize logical = gui.logical_size;
    // The negated comparisons also reject a NaN logical size.
    if (!client || client->width == 0 || client->height == 0 || !(logical.width > 0.0) ||
        !(logical.height > 0.0)) {
        gui.rasterization_candidate.reset();
        return;
    }
    // A client area of 846x600 over a logical 423x300 gives 2.0 on both axes.
    const double ratio_x = client->width / logical.width;
    const double ratio_y = client->height / logical.height;
    // With a tolerance of 0.02, ratios of 2.0 and 2.01 count as one scale, while 2.0 and 2.05
    // reset the candidate.
    if (std::abs(ratio_x - ratio_y) > rasterization_ratio_tolerance) {
        gui.rasterization_candidate.reset();
        return;
    }
    const double target = std::min(ratio_x, ratio_y);
    // The first tick only records the target; from the second tick with the same exact value
    // onward, it is applied on each tick while it holds.
    if (!gui.rasterization_candidate || *gui.rasterization_candidate != target) {
        // A new ratio must hold for two ticks before it is applied (the host resizes in steps).
        gui.rasterization_candidate = target;
        return;
    }
    // A failure is logged as a warning and the candidate is kept.
    if (auto applied = gui.platform.windows->apply_rasterization_scale(*gui.web_view, target);
        !applied) {
        log::write(log::Level::Warn, log_target,
                   "Error setting WebView rasterization scale: " + applied.error());
    }
}

void report_scaling(GuiState& gui) {
    // Skips building the report entirely when Info is disabled.
    if (!log::enabled(log::Level::Info)) return;
    const PhysicalSize size = gui.physical_size();
    std::string report = "gui scaling state:";
    report +=
        "\n  gui: logical=" + number(gui.logical_size.width) + "x" +
        number(gui.logical_size.height) + " host_size=" + size_text(size.width, size.height) +
        " scale_factor=" + number(gui.scale_factor) +
        " source=" + (gui.host_scale_set ? "host" : "parent_window") +
        " display_scale=" + number(gui.display_scale) + " rasterization_target=" +
        (gui.rasterization_candidate ? number(*gui.rasterization_candidate) : std::string("none"));
    // Passes 0 when there is no parent and the raw view pointer, which is null without a view.
    for (const std::string& line : gui.platform.windows->scaling_report_lines(
             gui.parent_window.value_or(0), gui.web_view.get())) {
        report += "\n" + line;
    }
    // Only a report that differs from the previous one is logged, so a steady state logs once.
    if (report == gui.last_scaling_report) return;
    log::write(log::Level::Info, log_target, report);
    gui.last_scaling_report = std::move(report);
}

} // namespace

// Only the embedded window API is accepted; a null name or a floating window is refused.
bool is_api_supported(const char* api, bool is_floating) {
    return api != nullptr && std::strcmp(api, window_api) == 0 && !is_floating;
}

// The host-facing check also requires an installed platform backend.
bool is_api_supported(MainThread& main, const char* api, bool is_floating) {
    const GuiState& gui = *main.gui;
    return is_api_supported(api, is_floating) && gui.platform.backend &&
           gui.platform.backend->installed();
}

// Either out-pointer may be null and is then left unwritten.
void preferred_api(const char** api, bool* is_floating) {
    if (api != nullptr) *api = window_api;
    if (is_floating != nullptr) *is_floating = false;
}

GuiResult<bool> create(MainThread& main, const char* api, bool is_floating) {
    // An unsupported API returns false rather than a failure.
    if (!is_api_supported(api, is_floating)) return false;
    GuiState& gui = *main.gui;
    debug("host gui create");
    // Without the toolkit (a headless machine, missing libraries) the host must not open a window.
    if (!gui.platform.backend || !gui.platform.backend->available()) {
        return GuiResult<bool>::failure(
            {"The editor cannot be shown on this system", GuiError::Fault::Plugin});
    }
    // No view is built here; the parent, the scale factor, host scale ownership and visibility
    // start fresh until set_parent.
    gui.parent_window.reset();
    gui.scale_factor = 1.0;
    gui.host_scale_set = false;
    gui.hidden = false;
    return true;
}

void destroy(MainThread& main) {
    GuiState& gui = *main.gui;
    debug("host gui destroy");
    // Input is detached while the view it was attached to still exists.
    if (gui.web_view) gui.input->detach();
    gui.web_view.reset();
    gui.web_view_bounds.reset();
    gui.pump->stop();
    // A create without set_parent may have started what the view would have used.
    if (gui.platform.backend) gui.platform.backend->release();
    // Resets the scale factor to 1.0 and hands scale ownership back to the parent, so the next
    // create starts from the same state.
    gui.parent_window.reset();
    gui.rasterization_candidate.reset();
    gui.scale_factor = 1.0;
    gui.host_scale_set = false;
    gui.editor_open->set(false);
}

GuiResult<Unit> set_scale(MainThread& main, double scale) {
    GuiState& gui = *main.gui;
    // NaN, infinities, zero and negatives fail as a host fault and leave the current factor
    // untouched.
    if (!std::isfinite(scale) || scale <= 0.0) {
        debug("host set_scale(" + number(scale) + ") rejected");
        return GuiResult<Unit>::failure(
            {"GUI scale factor must be finite and positive", GuiError::Fault::Host});
    }
    debug("host set_scale(" + number(scale) + ") accepted");
    const double old = gui.scale_factor;
    gui.scale_factor = scale;
    // From now until destroy or create resets it, the parent window's scale is ignored.
    gui.host_scale_set = true;
    // The host is asked for a new size only when the factor changed and a view exists.
    if (scale != old && gui.web_view) request_resize(main);
    return Unit{};
}

PhysicalSize get_size(MainThread& main) {
    const PhysicalSize size = main.gui->physical_size();
    debug("host get_size -> " + size_text(size.width, size.height));
    return size;
}

// The editor cannot be resized on either axis; the aspect fields are filled even though the ratio
// is not enforced.
clap_gui_resize_hints_t resize_hints() {
    clap_gui_resize_hints_t hints{};
    hints.can_resize_horizontally = false;
    hints.can_resize_vertically = false;
    hints.preserve_aspect_ratio = false;
    hints.aspect_ratio_width = 1;
    hints.aspect_ratio_height = 1;
    return hints;
}

PhysicalSize adjust_size(MainThread& main, std::uint32_t proposed_width,
                         std::uint32_t proposed_height) {
    GuiState& gui = *main.gui;
    debug("host adjust_size(" + size_text(proposed_width, proposed_height) + ")");
    // The layout is fixed: whatever the host proposes, the editor keeps its own size.
    const PhysicalSize size = physical_size(layout_size(gui.display_scale), gui.scale_factor);
    debug("host adjust_size -> " + size_text(size.width, size.height));
    return size;
}

void set_size(MainThread& main, std::uint32_t width, std::uint32_t height) {
    GuiState& gui = *main.gui;
    debug("host set_size(" + size_text(width, height) + ")");
    // The scale factor is finite and above zero by construction (1.0 or an accepted set_scale).
    gui.logical_size = {width / gui.scale_factor, height / gui.scale_factor};
    fit_to_parent(gui);
}

GuiResult<Unit> set_parent(MainThread& main, const clap_window_t* window) {
    GuiState& gui = *main.gui;
    debug(std::string("host gui set_parent (state_just_loaded_by_host=") +
          (main.tick_state.state_just_loaded_by_host ? "true" : "false") + ")");
    const auto handle = native_parent_handle(window);
    // A handle that cannot be read and a null handle fail with distinct host errors.
    if (!handle) return GuiResult<Unit>::failure({no_parent_window_error, GuiError::Fault::Host});
    if (*handle == 0)
        return GuiResult<Unit>::failure({null_parent_window_error, GuiError::Fault::Host});

    // The new scale is worked out before the view is built, so the fallback bounds below use it.
    const double scale = parent_scale(gui, *handle);
    debug("host set_parent: scale factor " + number(scale));

    platform::WebViewBounds bounds;
    // Uses the parent's client area when it is positive; otherwise the logical size at the new
    // scale.
    if (auto client = gui.platform.windows->client_size(*handle);
        client && client->width > 0 && client->height > 0) {
        bounds = {0, 0, client->width, client->height};
    } else {
        const PhysicalSize size = physical_size(gui.logical_size, scale);
        bounds = {0, 0, size.width, size.height};
    }
    auto built = build_web_view(main, *handle, bounds);
    // A failed build returns before any state changes, so an earlier view, parent and scale stay
    // as they were.
    if (!built) return GuiResult<Unit>::failure({built.error(), GuiError::Fault::Plugin});

    // The new view is in place; only now does an earlier one go.
    const double old_scale = gui.scale_factor;
    gui.scale_factor = scale;
    gui.parent_window = *handle;
    // Input leaves the old view before that view is replaced and destroyed.
    if (gui.web_view) gui.input->detach();
    std::unique_ptr<platform::WebView> old_view = std::exchange(gui.web_view, std::move(*built));
    old_view.reset();
    gui.web_view_bounds = bounds;
    // A new view starts its rasterization check over.
    gui.rasterization_candidate.reset();
    gui.input->attach(*handle, *gui.web_view);
    // A host that hid the editor before set_parent keeps it reported as closed.
    gui.editor_open->set(!gui.hidden);
    gui.pump->start();
    fit_to_parent(gui);
    // A resize is requested only when the parent's scale differs from the factor in use before.
    if (scale != old_scale) request_resize(main);
    return Unit{};
}

void show(MainThread& main) {
    GuiState& gui = *main.gui;
    debug("host gui show");
    // Repeated shows send no second visibility event.
    if (!gui.hidden) return;
    gui.hidden = false;
    // The editor counts as open only once a view exists.
    if (gui.web_view) gui.editor_open->set(true);
    gui.dispatch_event(visibility_event(true));
}

void hide(MainThread& main) {
    GuiState& gui = *main.gui;
    debug("host gui hide");
    if (gui.hidden) return;
    gui.hidden = true;
    gui.editor_open->set(false);
    // Frames the spectrum stream has waiting are dropped while the editor is hidden.
    if (main.spectrum_stream) main.spectrum_stream->discard_waiting();
    gui.dispatch_event(visibility_event(false));
}

bool on_timer(MainThread& main, clap_id timer_id) {
    return main.gui->pump->on_timer(timer_id);
}

void set_display_scale(MainThread& main, double requested) {
    GuiState& gui = *main.gui;
    const double value = sanitize_display_scale(requested);
    // Compares bit patterns because == treats 0.0 and -0.0 as equal and a NaN as unequal to
    // itself; any difference tells the document the value actually used.
    if (std::bit_cast<std::uint64_t>(value) != std::bit_cast<std::uint64_t>(requested)) {
        // The document asked for a scale it cannot have; tell it which one it got.
        gui.dispatch_event(display_scale_event(value));
    }
    // An unchanged value is neither broadcast nor applied.
    if (value == gui.display_scale) return;
    // Other instances pick this value up in follow_other_instances.
    if (gui.shared_display_scale) gui.shared_display_scale->set(value);
    apply_display_scale(main, value, true);
}

void request_resize(MainThread& main) {
    GuiState& gui = *main.gui;
    const PhysicalSize size = gui.physical_size();
    // Without the host's GUI extension or its request_resize callback, the request is only logged.
    if (gui.host_gui == nullptr || gui.host_gui->request_resize == nullptr) {
        log::write(log::Level::Error, log_target,
                   "Error requesting resize: host GUI extension is unavailable");
        return;
    }
    // A refusal is logged and not retried.
    if (!gui.host_gui->request_resize(gui.host, size.width, size.height)) {
        log::write(log::Level::Error, log_target,
                   "Error requesting resize: host refused " + size_text(size.width, size.height));
    }
}

// Events are delivered before the scale checks, and fit_to_parent runs after them, so bounds
// changed by a new scale are applied in the same tick.
void gui_tick(MainThread& main) {
    GuiState& gui = *main.gui;
    gui.pump->on_tick();
    gui.input->deliver_events([&](const EditorEvent& event) { gui.dispatch_event(event); });
    poll_parent_scale(main);
    follow_other_instances(main);
    fit_to_parent(gui);
    update_rasterization(gui);
    report_scaling(gui);
}

void handle_builtin(MainThread& main, const BuiltinMessage& message) {
    namespace m = editor_message;
    GuiState& gui = *main.gui;
    // Each BuiltinMessage alternative is sent to its handler; an alternative without a matching
    // lambda fails to compile.
    std::visit(
        Overloaded{
            [&](const m::SetDisplayScale& set) { set_display_scale(main, set.value); },
            [&](const m::SetCursorLock& lock) { gui.input->set_cursor_lock(lock); },
            [&](const m::SetKeyboardCapture& capture) {
                debug(std::string("editor keyboard capture ") + (capture.active ? "on" : "off"));
                gui.input->set_keyboard_capture(capture);
            },
            [&](const m::ForwardKeyPress& key) { gui.input->forward_key_press(key); },
            [&](const m::ErrorAcknowledged& ack) { main.tick_state.errors.acknowledge(ack.id); },
        },
        message);
}

} // namespace nivora::shell::gui
