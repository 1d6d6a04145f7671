/*
 * Preloaded into Pagewick by the runtime-missing desktop test (LD_PRELOAD):
 *   - inside WebKit's web process it ends the process as it starts, as on a machine whose web view
 *     runtime is missing or broken;
 *   - inside the program it writes the title, kind and texts of every message dialog it runs to the
 *     file named by $PAGEWICK_TEST_DIALOG_LOG, then runs the dialog as usual.
 * Built by the test with:
 *   cc -shared -fPIC no-web-process.c -o no-web-process.so $(pkg-config --cflags --libs gtk+-3.0) -ldl
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int in_web_process(void) {
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return 0;
  exe[n] = 0;
  const char *base = strrchr(exe, '/');
  return strcmp(base ? base + 1 : exe, "WebKitWebProcess") == 0;
}

/*
 * The web process ends when it would start its event loop: by then it has told the program its
 * process id (ending before that makes WebKit abort the program), and it has not loaded a page yet.
 */
void g_main_loop_run(GMainLoop *loop) {
  if (in_web_process()) _exit(1);
  void (*real)(GMainLoop *) = (void (*)(GMainLoop *))dlsym(RTLD_NEXT, "g_main_loop_run");
  real(loop);
}

gint gtk_dialog_run(GtkDialog *dialog) {
  gint (*real)(GtkDialog *) = (gint(*)(GtkDialog *))dlsym(RTLD_NEXT, "gtk_dialog_run");
  const char *path = getenv("PAGEWICK_TEST_DIALOG_LOG");
  if (path && GTK_IS_MESSAGE_DIALOG(dialog)) {
    gchar *text = NULL, *secondary = NULL;
    GtkMessageType type = GTK_MESSAGE_OTHER;
    g_object_get(dialog, "text", &text, "secondary-text", &secondary, "message-type", &type, NULL);
    FILE *log = fopen(path, "w");
    if (log) {
      const char *title = gtk_window_get_title(GTK_WINDOW(dialog));
      fprintf(log, "%s\n%s\n%s\n%s", title ? title : "", type == GTK_MESSAGE_ERROR ? "error" : "other",
              text ? text : "", secondary ? secondary : "");
      fclose(log);
    }
    g_free(text);
    g_free(secondary);
  }
  return real(dialog);
}
