// clap.gui: the editor window. Checks at the boundary, then the editor host's operations.
#include "plugin/extension_table.h"
#include "plugin/instance_access.h"
#include "shell/gui/clap_gui.h"
#include "shell/main_thread/main_thread.h"

namespace nivora::plugin {
namespace {

namespace gui = shell::gui;

// Keeps the text and maps the fault kind: Host faults stay host faults, and any other fault counts
// as the plug-in's own.
PluginError plugin_error(const gui::GuiError& error) {
    return error.fault == gui::GuiError::Fault::Host ? PluginError::host(error.text)
                                                     : PluginError::own(error.text);
}

// Each wrapper below reaches the editor through the instance's main-thread object.
shell::MainThread& main_of(PluginInstance& instance) {
    return *instance.main_thread;
}

// Like every wrapper here, this passes the plug-in pointer, Access::Ready and a default answer to
// instance_call, with the work in a lambda that returns Checked so that an error becomes a failure
// rather than a plain value.
bool CLAP_ABI gui_is_api_supported(const clap_plugin_t* plugin, const char* api, bool is_floating) {
    return instance_call(plugin, Access::Ready, false,
                         [&](PluginInstance& instance) -> Checked<bool> {
                             return gui::is_api_supported(main_of(instance), api, is_floating);
                         });
}

bool CLAP_ABI gui_get_preferred_api(const clap_plugin_t* plugin, const char** api,
                                    bool* is_floating) {
    // Uses no instance state; the answer comes from the gui layer alone.
    return instance_call(plugin, Access::Ready, false, [&](PluginInstance&) -> Checked<bool> {
        gui::preferred_api(api, is_floating);
        return true;
    });
}

bool CLAP_ABI gui_create(const clap_plugin_t* plugin, const char* api, bool is_floating) {
    return instance_call(plugin, Access::Ready, false,
                         [&](PluginInstance& instance) -> Checked<bool> {
                             // Either the editor's error, mapped by plugin_error, or the bool it
                             // produced, forwarded unchanged.
                             auto created = gui::create(main_of(instance), api, is_floating);
                             if (!created)
                                 return Checked<bool>::failure(plugin_error(created.error()));
                             return *created;
                         });
}

// destroy gives the host no answer, so it uses the void form and returns Unit.
void CLAP_ABI gui_destroy(const clap_plugin_t* plugin) {
    instance_call_void(plugin, Access::Ready, [&](PluginInstance& instance) -> Checked<Unit> {
        gui::destroy(main_of(instance));
        return Unit{};
    });
}

bool CLAP_ABI gui_set_scale(const clap_plugin_t* plugin, double scale) {
    return instance_call(plugin, Access::Ready, false,
                         [&](PluginInstance& instance) -> Checked<bool> {
                             auto accepted = gui::set_scale(main_of(instance), scale);
                             if (!accepted)
                                 return Checked<bool>::failure(plugin_error(accepted.error()));
                             return true;
                         });
}

bool CLAP_ABI gui_get_size(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height) {
    return instance_call(
        plugin, Access::Ready, false, [&](PluginInstance& instance) -> Checked<bool> {
            // Null output pointers are reported as a failure before the editor is asked, and both
            // are written only after the size is read.
            if (width == nullptr || height == nullptr)
                return Checked<bool>::failure(PluginError::null_argument("uint32_t"));
            const gui::PhysicalSize size = gui::get_size(main_of(instance));
            *width = size.width;
            *height = size.height;
            return true;
        });
}

// Always false: the host is told the view cannot be resized.
bool CLAP_ABI gui_can_resize(const clap_plugin_t* plugin) {
    return instance_call(plugin, Access::Ready, false,
                         [&](PluginInstance&) -> Checked<bool> { return false; });
}

bool CLAP_ABI gui_get_resize_hints(const clap_plugin_t* plugin, clap_gui_resize_hints_t* hints) {
    return instance_call(plugin, Access::Ready, false, [&](PluginInstance&) -> Checked<bool> {
        if (hints == nullptr)
            return Checked<bool>::failure(PluginError::null_argument("clap_gui_resize_hints"));
        *hints = gui::resize_hints();
        return true;
    });
}

bool CLAP_ABI gui_adjust_size(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height) {
    return instance_call(
        plugin, Access::Ready, false, [&](PluginInstance& instance) -> Checked<bool> {
            if (width == nullptr || height == nullptr)
                return Checked<bool>::failure(PluginError::null_argument("uint32_t"));
            // Takes the host's proposed size, lets the editor choose the size it accepts, and
            // writes that back through the same pointers.
            const gui::PhysicalSize size = gui::adjust_size(main_of(instance), *width, *height);
            *width = size.width;
            *height = size.height;
            return true;
        });
}

bool CLAP_ABI gui_set_size(const clap_plugin_t* plugin, uint32_t width, uint32_t height) {
    return instance_call(plugin, Access::Ready, false,
                         [&](PluginInstance& instance) -> Checked<bool> {
                             // Answers true whatever size the editor settles on.
                             gui::set_size(main_of(instance), width, height);
                             return true;
                         });
}

bool CLAP_ABI gui_set_parent(const clap_plugin_t* plugin, const clap_window_t* window) {
    return instance_call(plugin, Access::Ready, false,
                         [&](PluginInstance& instance) -> Checked<bool> {
                             // A parent-window failure flows through plugin_error, so host and own
                             // faults stay distinct.
                             auto placed = gui::set_parent(main_of(instance), window);
                             if (!placed)
                                 return Checked<bool>::failure(plugin_error(placed.error()));
                             return true;
                         });
}

// The transient window is accepted and ignored; the answer is always true.
bool CLAP_ABI gui_set_transient(const clap_plugin_t* plugin, const clap_window_t*) {
    return instance_call(plugin, Access::Ready, false,
                         [&](PluginInstance&) -> Checked<bool> { return true; });
}

// The suggested title is ignored.
void CLAP_ABI gui_suggest_title(const clap_plugin_t* plugin, const char*) {
    instance_call_void(plugin, Access::Ready,
                       [&](PluginInstance&) -> Checked<Unit> { return Unit{}; });
}

// The host's window shows and hides the view; these stop and resume what it costs.
bool CLAP_ABI gui_show(const clap_plugin_t* plugin) {
    return instance_call(plugin, Access::Ready, false,
                         [&](PluginInstance& instance) -> Checked<bool> {
                             gui::show(main_of(instance));
                             return true;
                         });
}

bool CLAP_ABI gui_hide(const clap_plugin_t* plugin) {
    return instance_call(plugin, Access::Ready, false,
                         [&](PluginInstance& instance) -> Checked<bool> {
                             gui::hide(main_of(instance));
                             return true;
                         });
}

// Positional initialisation: the order must follow the fields of clap_plugin_gui_t.
constexpr clap_plugin_gui_t gui_table = {
    gui_is_api_supported,
    gui_get_preferred_api,
    gui_create,
    gui_destroy,
    gui_set_scale,
    gui_get_size,
    gui_can_resize,
    gui_get_resize_hints,
    gui_adjust_size,
    gui_set_size,
    gui_set_parent,
    gui_set_transient,
    gui_suggest_title,
    gui_show,
    gui_hide,
};

} // namespace

// Returns a table with static storage, so the reference stays valid for the life of the process.
const clap_plugin_gui_t& gui_extension() {
    return gui_table;
}

} // namespace nivora::plugin
