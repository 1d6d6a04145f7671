// Chooses the web view's GPU paths from the OpenGL the window really gets: on a CPU rasterizer
// (a machine without a GPU, a virtual display) GL compositing and GPU canvases are several times
// slower than WebKit's plain CPU drawing.
#include <epoxy/gl.h>

#include <cstdio>

#include "core/acceleration.hpp"
#include "platform/gtk/host_app.hpp"

namespace pagewick::gtk {

namespace {

// The renderer of a GL context made for the (realized) window, or nothing without GL.
std::optional<std::string> probe_gl_renderer(GtkWindow* window) {
  gtk_widget_realize(GTK_WIDGET(window));
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  if (!surface) return std::nullopt;
  ErrorSlot error;
  auto context = adopt(gdk_window_create_gl_context(surface, error.out()));
  if (!context || !gdk_gl_context_realize(context.get(), error.out())) return std::nullopt;
  gdk_gl_context_make_current(context.get());
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  std::optional<std::string> text;
  if (renderer) text = renderer;
  gdk_gl_context_clear_current();
  return text;
}

}  // namespace

void choose_acceleration_settings(GtkWindow* window, WebKitSettings* settings) {
  const auto renderer = probe_gl_renderer(window);
  const auto choice = choose_acceleration(classify_gl_renderer(renderer));
  if (!choice.gl_compositing) {
    std::fprintf(stderr, "pagewick: OpenGL renderer %s: drawing without GPU compositing\n",
                 renderer ? renderer->c_str() : "(none)");
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  if (!choice.canvas_acceleration) webkit_settings_set_enable_2d_canvas_acceleration(settings, FALSE);
}

}  // namespace pagewick::gtk
