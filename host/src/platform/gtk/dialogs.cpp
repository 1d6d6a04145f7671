/*
 * Puts up the GTK dialogs for opening files, choosing a save path and reporting a missing web
 * runtime, and renders the window icon from an embedded SVG. The open dialog returns at once and
 * answers later through a callback, while the save and error dialogs block in a nested main loop
 * until the user responds. File extensions are first rewritten as glob patterns that ignore letter
 * case.
 */
#include <cctype>

#include "core/identity.hpp"
#include "platform/gtk/host_app.hpp"

namespace pagewick::gtk {

namespace {

// "pdf" becomes "*.[pP][dD][fF]" so the filter ignores letter case.
std::string any_case_pattern(const std::string& extension) {
  std::string pattern = "*.";
  // Read as unsigned char because std::isalpha is undefined for negative values, which bytes of
  // non-ASCII text have where char is signed.
  for (unsigned char c : extension) {
    if (std::isalpha(c)) {
      pattern += '[';
      pattern += static_cast<char>(std::tolower(c));
      pattern += static_cast<char>(std::toupper(c));
      pattern += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']') {
      // A glob sign is wrapped in brackets so that it stands for itself: the extension "c*"
      // becomes "*.[cC][*]".
      pattern += '[';
      pattern += static_cast<char>(c);
      pattern += ']';
    } else {
      pattern += static_cast<char>(c);
    }
  }
  return pattern;
}

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const auto& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();  // the chooser takes the floating reference
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& ext : f.extensions) gtk_file_filter_add_pattern(filter, any_case_pattern(ext).c_str());
    gtk_file_chooser_add_filter(chooser, filter);
  }
  // A caller that names no filters gets a dialog that offers PDF files alone.
  if (filters.empty()) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, "PDF 文档");
    gtk_file_filter_add_pattern(filter, any_case_pattern("pdf").c_str());
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

}  // namespace

// Returns while the dialog is still open. The callback runs later on the main loop, with the
// chosen paths or, after a cancel, with a successful but empty list.
void show_open_file_dialog(HostApp& app, bool multiple, const std::vector<FileFilter>& filters,
                           std::function<void(Result<std::vector<std::string>>)> done) {
  GtkFileChooserNative* native =
      gtk_file_chooser_native_new(nullptr, app.window(), GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(native), multiple);
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(native), TRUE);
  add_filters(GTK_FILE_CHOOSER(native), filters);

  using Done = std::function<void(Result<std::vector<std::string>>)>;
  g_signal_connect(native, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
                     // The handler takes back the heap copy of the callback and the reference to
                     // the dialog, so both are released on leaving, whatever the response was. It
                     // must therefore run only once for a dialog.
                     std::unique_ptr<Done> done(static_cast<Done*>(data));
                     GObjectPtr<GtkNativeDialog> owned(dialog);
                     std::vector<std::string> chosen;
                     if (response == GTK_RESPONSE_ACCEPT) {
                       GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
                       for (GSList* f = files; f; f = f->next)
                         chosen.emplace_back(static_cast<char*>(f->data));
                       // Both the list and its strings belong to the caller; the paths were copied
                       // into chosen above.
                       g_slist_free_full(files, g_free);
                     }
                     (*done)(std::move(chosen));
                   }),
                   new Done(std::move(done)));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

// Other main-loop callbacks can run while this waits for the user. The result is nullopt on a
// cancel and also when the choice has no local path.
std::optional<std::string> ask_save_path(GtkWindow* parent, const std::string& suggested_name) {
#ifdef PAGEWICK_AUTOMATION
  // Test builds: the desktop tests answer the dialog by writing the chosen path into the file
  // this variable names; an empty file cancels.
  if (const char* answer_file = g_getenv("PAGEWICK_E2E_SAVE_ANSWER")) {
    gchar* text = nullptr;
    // An unreadable answer file counts as a cancel too. The content is used byte for byte, so a
    // trailing newline would become part of the path.
    if (!g_file_get_contents(answer_file, &text, nullptr, nullptr)) return std::nullopt;
    GCharPtr answer(text);
    if (*answer == '\0') return std::nullopt;
    return std::string(answer.get());
  }
#endif
  auto native =
      adopt(gtk_file_chooser_native_new(nullptr, parent, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr));
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native.get()), TRUE);
  // The download code allows overwriting because this question was asked; without it an existing
  // file would be replaced with no warning.
  gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(native.get()), TRUE);
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(native.get()), TRUE);
  if (!suggested_name.empty())
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(native.get()), suggested_name.c_str());
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(native.get())) != GTK_RESPONSE_ACCEPT) return std::nullopt;
  GCharPtr path(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(native.get())));
  if (!path) return std::nullopt;
  return std::string(path.get());
}

void show_runtime_missing_dialog(GtkWindow* parent) {
  constexpr const char* kRuntimeUrl = "https://webkitgtk.org/";
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK,
                                             "Could not find the WebKitGTK Runtime.");
  gtk_window_set_title(GTK_WINDOW(dialog), "Error");
  GCharPtr markup(g_markup_printf_escaped(
      "Make sure it is installed or download it from <a href=\"%s\">%s</a>\n\n"
      "You may have it installed on another user account, but it is not available for this one.",
      kRuntimeUrl, kRuntimeUrl));
  gtk_message_dialog_format_secondary_markup(GTK_MESSAGE_DIALOG(dialog), "%s", markup.get());
  GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
  GList* labels = gtk_container_get_children(GTK_CONTAINER(area));
  // The link sits in one of the message area's labels, which has no accessor of its own, so the
  // handler goes on each label found there.
  for (GList* l = labels; l; l = l->next) {
    if (!GTK_IS_LABEL(l->data)) continue;
    g_signal_connect(l->data, "activate-link", G_CALLBACK(+[](GtkLabel*, const gchar* uri, gpointer) {
                       g_app_info_launch_default_for_uri(uri, nullptr, nullptr);
                       // TRUE stops GTK's default link handler, which would open the address a
                       // second time.
                       return TRUE;
                     }),
                     nullptr);
  }
  // Only the list nodes are ours; the labels belong to the dialog.
  g_list_free(labels);
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

// Each failure yields null, and create_window then sets no icon.
GObjectPtr<GdkPixbuf> window_icon(const AssetTable& assets) {
  const AssetEntry* entry = assets.find("/app-icon.svg");
  if (!entry) return nullptr;
  auto svg = expand(*entry);
  if (!svg) return nullptr;
  auto loader = adopt(gdk_pixbuf_loader_new_with_mime_type("image/svg+xml", nullptr));
  if (!loader) return nullptr;
  // The size has to be set before the first write, since the loader settles it while it parses the
  // data.
  gdk_pixbuf_loader_set_size(loader.get(), 32, 32);
  ErrorSlot error;
  if (!gdk_pixbuf_loader_write(loader.get(), svg->data(), svg->size(), error.out()) ||
      !gdk_pixbuf_loader_close(loader.get(), error.out())) {
    std::fprintf(stderr, "pagewick: window icon: %s\n", error.message());
    return nullptr;
  }
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (!pixbuf) return nullptr;
  // The loader owns this pixbuf and dies with this function, so the image needs a reference of its
  // own. Adding alpha makes a new image instead, which is already ours.
  if (gdk_pixbuf_get_has_alpha(pixbuf)) return retain(pixbuf);
  return adopt(gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0));
}

}  // namespace pagewick::gtk
