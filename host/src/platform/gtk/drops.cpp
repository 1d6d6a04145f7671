// Files dragged in from other programs: taken on the web view widget before WebKit's own handlers,
// granted, and reported to the page as host events; the page never sees them as a page drop.
#include "platform/gtk/host_app.hpp"

namespace pagewick::gtk {

namespace {

GdkAtom uri_list_atom() {
  return gdk_atom_intern_static_string("text/uri-list");
}

// A drag from another program that carries a list of addresses; drags inside the page stay WebKit's.
bool is_external_file_drag(GdkDragContext* drag) {
  if (gtk_drag_get_source_widget(drag) != nullptr) return false;
  for (GList* t = gdk_drag_context_list_targets(drag); t; t = t->next) {
    if (GDK_POINTER_TO_ATOM(t->data) == uri_list_atom()) return true;
  }
  return false;
}

nlohmann::json position(int x, int y) {
  return {{"x", x}, {"y", y}};
}

}  // namespace

struct DropHandlers {
  static DropState& state(gpointer self) { return *static_cast<HostApp*>(self)->drops_; }

  // The drag now over the window: a new one starts afresh, and a leave that was waiting to see
  // whether a drop follows is called off.
  static DropState& follow(gpointer self, GdkDragContext* drag, gint x, gint y) {
    auto& s = state(self);
    if (s.drag != drag) {
      s.reset();
      s.drag = drag;
    }
    if (s.pending_leave) {
      g_source_remove(s.pending_leave);
      s.pending_leave = 0;
    }
    s.x = x;
    s.y = y;
    return s;
  }

  static void deliver_drop(HostApp* app, GtkWidget* widget, guint time) {
    auto& s = *app->drops_;
    grant_dropped_paths(app->scope(), s.paths);
    app->dispatch_event("drag-drop",
                        {{"type", "drop"}, {"paths", s.paths}, {"position", position(s.x, s.y)}});
    gtk_drag_finish(s.drag, TRUE, FALSE, time);
    (void)widget;
    s.reset();
  }

  static gboolean motion(GtkWidget* widget, GdkDragContext* drag, gint x, gint y, guint time, gpointer self) {
    if (!is_external_file_drag(drag)) return FALSE;
    auto* app = static_cast<HostApp*>(self);
    auto& s = follow(self, drag, x, y);
    if (!s.requested) {
      s.requested = true;
      gtk_drag_get_data(widget, drag, uri_list_atom(), time);
    } else if (s.entered) {
      app->dispatch_event("drag-drop", {{"type", "over"}, {"position", position(x, y)}});
    }
    gdk_drag_status(drag, GDK_ACTION_COPY, time);
    return TRUE;
  }

  static void data_received(GtkWidget* widget, GdkDragContext* drag, gint, gint, GtkSelectionData* data,
                            guint, guint time, gpointer self) {
    auto& s = state(self);
    if (drag != s.drag) return;
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    auto* app = static_cast<HostApp*>(self);
    s.paths.clear();
    GStrvPtr uris(gtk_selection_data_get_uris(data));
    for (gchar** u = uris.get(); u && *u; ++u) {
      GCharPtr path(g_filename_from_uri(*u, nullptr, nullptr));
      if (path) s.paths.emplace_back(path.get());
    }
    s.have_paths = true;
    if (s.dropping) return deliver_drop(app, widget, time);
    if (!s.entered) {
      s.entered = true;
      app->dispatch_event("drag-drop",
                          {{"type", "enter"}, {"paths", s.paths}, {"position", position(s.x, s.y)}});
    }
  }

  static void leave(GtkWidget* widget, GdkDragContext* drag, guint, gpointer self) {
    auto& s = state(self);
    if (drag != s.drag) return;
    g_signal_stop_emission_by_name(widget, "drag-leave");
    // GTK sends a leave right before a drop; wait a turn to see which one this is.
    if (!s.pending_leave) {
      s.pending_leave = g_idle_add(
          [](gpointer p) -> gboolean {
            auto* app = static_cast<HostApp*>(p);
            auto& st = *app->drops_;
            st.pending_leave = 0;
            const bool entered = st.entered;
            st.reset();
            if (entered) app->dispatch_event("drag-drop", {{"type", "leave"}});
            return G_SOURCE_REMOVE;
          },
          self);
    }
  }

  static gboolean drop(GtkWidget* widget, GdkDragContext* drag, gint x, gint y, guint time, gpointer self) {
    if (drag != state(self).drag && !is_external_file_drag(drag)) return FALSE;
    auto& s = follow(self, drag, x, y);
    s.dropping = true;
    if (s.have_paths) {
      deliver_drop(static_cast<HostApp*>(self), widget, time);
    } else {
      s.requested = true;
      gtk_drag_get_data(widget, drag, uri_list_atom(), time);
    }
    return TRUE;
  }
};

void HostApp::install_drop_handling() {
  drops_ = std::make_unique<DropState>();
  GtkWidget* widget = GTK_WIDGET(web_view_);
  g_signal_connect(widget, "drag-motion", G_CALLBACK(DropHandlers::motion), this);
  g_signal_connect(widget, "drag-data-received", G_CALLBACK(DropHandlers::data_received), this);
  g_signal_connect(widget, "drag-leave", G_CALLBACK(DropHandlers::leave), this);
  g_signal_connect(widget, "drag-drop", G_CALLBACK(DropHandlers::drop), this);
}

}  // namespace pagewick::gtk
