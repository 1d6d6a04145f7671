// Owning handles for GLib and GObject values, so no bare unref or free is scattered through the
// backend.
#pragma once

#include <glib-object.h>
#include <libsoup/soup.h>

#include <memory>
#include <utility>

namespace pagewick::gtk {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes over a reference the caller already owns ("transfer full").
template <typename T>
GObjectPtr<T> adopt(T* object) {
  return GObjectPtr<T>(object);
}
// Adds a reference of our own ("transfer none").
template <typename T>
GObjectPtr<T> retain(T* object) {
  if (object) g_object_ref(object);
  return GObjectPtr<T>(object);
}

struct GFree {
  void operator()(gpointer p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<char, GFree>;

struct GErrorFree {
  void operator()(GError* e) const {
    if (e) g_error_free(e);
  }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GStrvFree {
  void operator()(gchar** v) const { g_strfreev(v); }
};
using GStrvPtr = std::unique_ptr<gchar*, GStrvFree>;

struct GBytesUnref {
  void operator()(GBytes* b) const {
    if (b) g_bytes_unref(b);
  }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

struct SoupHeadersUnref {
  void operator()(SoupMessageHeaders* h) const {
    if (h) soup_message_headers_unref(h);
  }
};
using SoupHeadersPtr = std::unique_ptr<SoupMessageHeaders, SoupHeadersUnref>;

// Any other owned value with its own free function, e.g. OwnedPtr<WebKitUserScript,
// webkit_user_script_unref>.
template <auto Free>
struct FreeWith {
  template <typename T>
  void operator()(T* p) const {
    if (p) Free(p);
  }
};
template <typename T, auto Free>
using OwnedPtr = std::unique_ptr<T, FreeWith<Free>>;

// Fills a GError out-parameter and owns the result.
class ErrorSlot {
 public:
  GError** out() { return &raw_; }
  GErrorPtr take() { return GErrorPtr(std::exchange(raw_, nullptr)); }
  ~ErrorSlot() {
    if (raw_) g_error_free(raw_);
  }
  const char* message() const { return raw_ ? raw_->message : "unknown error"; }
  explicit operator bool() const { return raw_ != nullptr; }
  const GError* get() const { return raw_; }

 private:
  GError* raw_ = nullptr;
};

}  // namespace pagewick::gtk
