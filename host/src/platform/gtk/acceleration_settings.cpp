// Chooses the web view's GPU paths from the OpenGL the window really gets: on a CPU rasterizer
// (a machine without a GPU, a virtual display) GL compositing and GPU canvases are several times
// slower than WebKit's plain CPU drawing.
#include <epoxy/gl.h>

#include <cstdio>

#include "core/acceleration.hpp"
#include "platform/gtk/host_app.hpp"

namespace pagewick::gtk {

namespace {

// The renderer of a GL context made on a window of its own that is never shown: a GL context made
// on the program's window would switch that window to GL drawing and leave it blank.
std::optional<std::string> probe_gl_renderer() {
  GtkWidget* probe = gtk_window_new(GTK_WINDOW_POPUP);
  gtk_widget_realize(probe);
  std::optional<std::string> text;
  if (GdkWindow* surface = gtk_widget_get_window(probe)) {
    ErrorSlot error;
    auto context = adopt(gdk_window_create_gl_context(surface, error.out()));
    if (context && gdk_gl_context_realize(context.get(), error.out())) {
      gdk_gl_context_make_current(context.get());
      if (const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER))) text = renderer;
      gdk_gl_context_clear_current();
    }
  }
  gtk_widget_destroy(probe);
  return text;
}

}  // namespace

void choose_acceleration_settings(WebKitSettings* settings) {
  const auto renderer = probe_gl_renderer();
  const auto choice = choose_acceleration(classify_gl_renderer(renderer));
  if (!choice.gl_compositing) {
    std::fprintf(stderr, "pagewick: OpenGL renderer %s: drawing without GPU compositing\n",
                 renderer ? renderer->c_str() : "(none)");
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  if (!choice.canvas_acceleration) webkit_settings_set_enable_2d_canvas_acceleration(settings, FALSE);
}

}  // namespace pagewick::gtk
