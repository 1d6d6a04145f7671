// A command's answer that may arrive on a worker thread, handed to the main thread to finish a
// WebKit request there, where the last reference to the request is also dropped.
#pragma once

#include <memory>

#include "core/commands.hpp"
#include "platform/gtk/glib_handles.hpp"

namespace pagewick::gtk {

template <typename Request, void (*Finish)(Request*, Result<Answer>)>
Reply reply_on_main_thread(Request* request) {
  auto slot = std::make_shared<GObjectPtr<Request>>(retain(request));
  return [slot](Result<Answer> result) {
    struct Delivery {
      GObjectPtr<Request> request;
      Result<Answer> result;
    };
    auto* delivery = new Delivery{std::move(*slot), std::move(result)};
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer p) -> gboolean {
          auto* d = static_cast<Delivery*>(p);
          if (d->request) Finish(d->request.get(), std::move(d->result));
          return G_SOURCE_REMOVE;
        },
        delivery, [](gpointer p) { delete static_cast<Delivery*>(p); });
  };
}

}  // namespace pagewick::gtk
