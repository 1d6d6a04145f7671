// A download the page starts (the "download PDF" link of a document that cannot be shown) is
// saved only where the user says in the save dialog; cancelling writes nothing.
#include "platform/gtk/host_app.hpp"

namespace pagewick::gtk {

namespace {

gboolean decide_destination(WebKitDownload* download, gchar* suggested_name, gpointer self) {
  auto* app = static_cast<HostApp*>(self);
  // Like the file dialog: only right after a user action, and never over another dialog.
  if (!app->bridge().activation().consume() || !app->take_dialog()) {
    webkit_download_cancel(download);
    return TRUE;
  }
  const auto path = ask_save_path(app->window(), suggested_name ? suggested_name : "");
  app->release_dialog();
  if (!path) {
    webkit_download_cancel(download);
    return TRUE;
  }
  GCharPtr uri(g_filename_to_uri(path->c_str(), nullptr, nullptr));
  if (!uri) {
    webkit_download_cancel(download);
    return TRUE;
  }
  // The dialog already asked before replacing an existing file.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, uri.get());
  return TRUE;
}

}  // namespace

void install_download_handling(WebKitWebContext* context, HostApp& app) {
  g_signal_connect(
      context, "download-started",
      G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer self) {
        g_signal_connect(download, "decide-destination", G_CALLBACK(decide_destination), self);
        g_signal_connect(
            download, "failed", G_CALLBACK(+[](WebKitDownload*, GError* error, gpointer) {
              if (!g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) {
                g_printerr("pagewick: download failed: %s\n", error->message);
              }
            }),
            nullptr);
      }),
      &app);
}

}  // namespace pagewick::gtk
