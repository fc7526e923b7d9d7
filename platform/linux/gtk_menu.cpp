/*
 * Builds a GTK popup menu from a tree of MenuItem and shows it at a point inside an X11 window
 * that GTK already manages. Each leaf item carries a heap-allocated Choice as its signal data:
 * choosing the item posts the owner and id to the MenuEventChannel and runs the popup's callback,
 * and GLib frees the Choice through free_choice. The menu destroys itself on "selection-done".
 * Every GTK callback runs its body through catch_at_boundary_void, so a failure is logged instead
 * of crossing back into GTK's C code.
 */
#include "platform/linux/gtk_menu.h"

#include "framework/boundary.h"
#include "framework/log/logger.h"
#include "platform/linux/gtk_runtime.h"

#include <memory>

namespace nivora::platform {
namespace {

constexpr std::string_view log_target = "vesk_plugin::platform::linux";

// What an item's "activate" handler needs; freed by GLib with the item.
struct Choice {
    std::uint64_t owner = 0;
    std::string id;
    // Held by value per item, so the callback outlives the MenuPopup it was copied from.
    std::function<void()> on_chosen;
};

template <class Handler>
gtk::GCallback as_callback(Handler handler) {
    // GLib calls the handler with the signal's real signature, so each handler's parameters must
    // match that signal's.
    return reinterpret_cast<gtk::GCallback>(handler);
}

void log_panic(const char* where) {
    log::write(log::Level::Error, log_target, std::string(where) + " panicked");
}

// [main thread, GTK signal] An item was chosen.
void on_activate(gtk::GtkWidget* /*item*/, gtk::gpointer data) {
    catch_at_boundary_void(
        [&] {
            const auto* choice = static_cast<const Choice*>(data);
            MenuEventChannel::global().post(choice->owner, choice->id);
            if (choice->on_chosen) choice->on_chosen();
        },
        [] { log_panic("menu item handler"); });
}

// Destroy notifier for an item's signal data; it owns the only pointer to the Choice.
void free_choice(gtk::gpointer data, gtk::GClosure* /*closure*/) {
    catch_at_boundary_void([&] { delete static_cast<Choice*>(data); },
                           [] { log_panic("menu item teardown"); });
}

// [main thread, GTK signal] The menu closed, after the chosen item's handler or without a choice:
// it is not shown again. ("deactivate" would come before the item's "activate".)
void on_selection_done(gtk::GtkWidget* menu, gtk::gpointer data) {
    catch_at_boundary_void(
        [&] {
            const auto* api = static_cast<const gtk::GtkApi*>(data);
            // The menu's items are destroyed with it.
            api->gtk_widget_destroy(menu);
        },
        [] { log_panic("menu close handler"); });
}

gtk::GtkWidget* build_menu(const gtk::GtkApi& api, const std::vector<MenuItem>& items,
                           const MenuPopup& popup) {
    gtk::GtkWidget* menu = api.gtk_menu_new();
    for (const MenuItem& item : items) {
        gtk::GtkWidget* widget = api.gtk_menu_item_new_with_label(item.text.c_str());
        // An item with children becomes a submenu parent with no "activate" handler; the same
        // popup is passed down, so nested leaves report the same owner and callback.
        if (!item.children.empty()) {
            api.gtk_menu_item_set_submenu(reinterpret_cast<gtk::GtkMenuItem*>(widget),
                                          build_menu(api, item.children, popup));
        } else {
            // Ownership passes to GLib on release; free_choice deletes the Choice later.
            auto choice = std::make_unique<Choice>(Choice{popup.owner, item.id, popup.on_chosen});
            api.g_signal_connect_data(widget, "activate", as_callback(&on_activate),
                                      choice.release(), &free_choice, gtk::G_CONNECT_DEFAULT);
        }
        // Disabled items are still built and connected but cannot be chosen.
        api.gtk_widget_set_sensitive(widget, item.enabled ? 1 : 0);
        api.gtk_menu_shell_append(reinterpret_cast<gtk::GtkMenuShell*>(menu), widget);
    }
    return menu;
}

} // namespace

Result<Unit> GtkMenu::show(const MenuPopup& popup) {
    auto started = GtkRuntime::start();
    if (!started) return Result<Unit>::failure(started.error());
    GtkRuntime& runtime = *started.value();
    const gtk::GtkApi& api = runtime.api();
    // A null result means GTK does not manage this X11 window, so the menu has nothing to anchor
    // to.
    gtk::GdkWindow* window = api.gdk_x11_window_lookup_for_display(
        runtime.display(), static_cast<gtk::Window>(popup.parent_window));
    if (window == nullptr) return Result<Unit>::failure("the editor window is not GTK's");

    gtk::GtkWidget* menu = build_menu(api, popup.items, popup);
    // No destroy notifier: the table belongs to the runtime and must outlive the menu. The
    // const_cast only fits gpointer; the handler reads the table as const.
    api.g_signal_connect_data(menu, "selection-done", as_callback(&on_selection_done),
                              const_cast<gtk::GtkApi*>(&api), nullptr, gtk::G_CONNECT_AFTER);
    api.gtk_widget_show_all(menu);
    // A 1×1 rectangle with both gravities north-west puts the menu's top-left corner at the point;
    // for example, x=100, y=40 opens the menu at (100, 40) in the window.
    const gtk::GdkRectangle at{static_cast<int>(popup.x), static_cast<int>(popup.y), 1, 1};
    api.gtk_menu_popup_at_rect(reinterpret_cast<gtk::GtkMenu*>(menu), window, &at,
                               gtk::GDK_GRAVITY_NORTH_WEST, gtk::GDK_GRAVITY_NORTH_WEST, nullptr);
    // Returns once the menu is shown; the choice arrives later through the event channel.
    return Unit{};
}

} // namespace nivora::platform
