/*
 * Shows GTK's file chooser in save mode as a modal dialog, starting the GTK runtime first if
 * needed. The result is a failure when GTK cannot start or the chooser cannot be made, an empty
 * optional when the user cancels, and otherwise the chosen path. The dialog is destroyed before
 * returning on every path after it was created.
 */
#include "platform/linux/gtk_save_dialog.h"

#include "platform/linux/gtk_runtime.h"

namespace nivora::platform {

Result<std::optional<std::filesystem::path>> GtkSaveDialog::show(
    const SaveDialogOptions& options) {
    // Returns the runtime already running when there is one, so only the first dialog pays for
    // opening GTK.
    auto started = GtkRuntime::start();
    if (!started) return Chosen::failure(started.error());
    const gtk::GtkApi& api = started.value()->api();

    gtk::GtkWidget* dialog = api.gtk_file_chooser_dialog_new(
        options.title.c_str(), nullptr, gtk::GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel",
        gtk::GTK_RESPONSE_CANCEL, "_Save", gtk::GTK_RESPONSE_ACCEPT, nullptr);
    if (dialog == nullptr) return Chosen::failure("the file chooser could not be created");
    auto* chooser = reinterpret_cast<gtk::GtkFileChooser*>(dialog);
    // Makes GTK ask before an existing file is replaced, so an accepted name may already exist
    // only if the user agreed.
    api.gtk_file_chooser_set_do_overwrite_confirmation(chooser, 1);
    if (!options.start_folder.empty()) {
        api.gtk_file_chooser_set_current_folder(chooser, options.start_folder.c_str());
    }
    gtk::GtkFileFilter* filter = api.gtk_file_filter_new();
    api.gtk_file_filter_set_name(filter, options.filter_name.c_str());
    // An extension of "preset" gives the pattern "*.preset"; the extension is expected without its
    // dot.
    const std::string pattern = "*." + options.extension;
    api.gtk_file_filter_add_pattern(filter, pattern.c_str());
    api.gtk_file_chooser_add_filter(chooser, filter); // the chooser takes the filter

    std::optional<std::filesystem::path> chosen;
    // Blocks in the dialog's own nested loop until it is answered or closed; any response other
    // than Save, closing included, leaves `chosen` empty.
    if (api.gtk_dialog_run(reinterpret_cast<gtk::GtkDialog*>(dialog)) ==
        gtk::GTK_RESPONSE_ACCEPT) {
        if (gtk::gchar* name = api.gtk_file_chooser_get_filename(chooser); name != nullptr) {
            chosen = std::filesystem::path(name);
            // GTK hands back a newly allocated string, so it is freed once the path has copied it.
            api.g_free(name);
        }
    }
    // Destroyed on both the Save and the Cancel path, after the filename has been read.
    api.gtk_widget_destroy(dialog);
    return chosen;
}

} // namespace nivora::platform
