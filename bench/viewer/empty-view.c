/*
 * WebKit's own floor for the memory benchmark: one window with one web view set up as the program
 * sets up its own (a profile folder of its own, the web-process sandbox, no developer extras, and
 * the CPU drawing the program chooses on a machine without a GPU), showing an empty page in the
 * colour of the program's desktop, so that the peer benchmark can see its first paint.
 * Measuring tool only; it holds none of the program's code.
 * Built by bench/viewer/program.mjs with:
 *   cc empty-view.c -o empty-view $(pkg-config --cflags --libs webkit2gtk-4.1)
 * Usage: empty-view PROFILE_FOLDER [gpu]   ("gpu" leaves WebKit's default drawing paths on)
 */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

int main(int argc, char **argv) {
  if (argc < 2) {
    g_printerr("usage: empty-view PROFILE_FOLDER [gpu]\n");
    return 64;
  }
  gtk_init(&argc, &argv);
  char *cache = g_build_filename(argv[1], "Cache", NULL);
  WebKitWebsiteDataManager *data =
      webkit_website_data_manager_new("base-data-directory", argv[1], "base-cache-directory", cache, NULL);
  WebKitWebContext *context = webkit_web_context_new_with_website_data_manager(data);
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  WebKitWebView *view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, NULL));
  WebKitSettings *settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  if (argc < 3 || g_strcmp0(argv[2], "gpu") != 0) {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_enable_2d_canvas_acceleration(settings, FALSE);
  }
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  webkit_web_view_load_html(view, "<!doctype html><html><body style=background:#1d4ed8></body></html>", "about:blank");
  gtk_widget_show_all(window);
  gtk_main();
  g_free(cache);
  return 0;
}
