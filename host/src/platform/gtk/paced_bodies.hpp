// Response bodies paced to what the web process takes (see core/delivery_window.hpp). The bodies
// of the app scheme are wrapped in a stream whose reads wait while the window is full; checkpoints
// are user messages to the window's page, which WebKit sends down the same queue as the bodies and
// answers from the web process once it has handled everything before them.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>

#include "core/delivery_window.hpp"
#include "platform/gtk/glib_handles.hpp"

namespace pagewick::gtk {

class BodyPacer : public std::enable_shared_from_this<BodyPacer> {
 public:
  explicit BodyPacer(DeliveryWindow::Limits limits) : window_(limits) { g_weak_ref_init(&view_, nullptr); }
  ~BodyPacer() { g_weak_ref_clear(&view_); }
  BodyPacer(const BodyPacer&) = delete;
  BodyPacer& operator=(const BodyPacer&) = delete;

  // The view whose web process the bodies go to.
  void watch(WebKitWebView* view) { g_weak_ref_set(&view_, view); }
  // `body`, read no faster than the web process takes it, and counted as under way until WebKit
  // lets its stream go. The stream keeps the pacer alive.
  GObjectPtr<GInputStream> pace(GObjectPtr<GInputStream> body);

  DeliveryWindow& window() { return window_; }
  // Sends a checkpoint after the bytes handed over so far.
  void checkpoint(DeliveryWindow::Mark mark);

 private:
  DeliveryWindow window_;
  GWeakRef view_;
};

}  // namespace pagewick::gtk
