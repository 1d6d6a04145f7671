// Web-process extension (webkit2gtk-web-extension-4.1): gives the bridge script a fast read of a
// granted file. The web process never opens a user path: it forwards the key and path to the UI
// process, which checks both, opens the file and answers with its descriptor; this side only reads
// that descriptor, on a worker thread, straight into a JavaScript Uint8Array.
#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/app_origin.hpp"
#include "core/identity.hpp"
#include "core/read_slices.hpp"
#include "platform/gtk/glib_handles.hpp"
#include "platform/gtk/webext/descriptor_message.hpp"
#include "platform/gtk/webext/range_reads.hpp"

namespace {

namespace message = pagewick::descriptor_message;
using pagewick::gtk::adopt;
using pagewick::gtk::GCharPtr;
using pagewick::gtk::GObjectPtr;
using pagewick::gtk::retain;

// Owns a descriptor received from the UI process.
class OwnedFd {
 public:
  OwnedFd() = default;
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  ~OwnedFd() {
    if (fd_ >= 0) close(fd_);
  }
  void reset(int fd) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }
  int get() const { return fd_; }

 private:
  int fd_ = -1;
};

// One read in flight: the page's completion callback, and once the descriptor is here, the array
// the worker fills. The references keep both alive (and the array unmoved) until the end. A job is
// owned by exactly one step at a time and complete() takes it, so done runs exactly once.
struct ReadJob {
  GObjectPtr<JSCContext> context;
  GObjectPtr<JSCValue> done;
  GObjectPtr<JSCValue> array;
  guint8* data = nullptr;
  gsize size = 0;
  gsize filled = 0;
  OwnedFd fd;
  std::string error;
};
using JobPtr = std::unique_ptr<ReadJob>;

// done(status, errorText, bytes, length): status 200 with the bytes, anything else with a text.
// Status 0 means the route itself failed, so the bridge may still read through the scheme.
void complete(JobPtr job, guint status, const std::string& text) {
  auto bytes =
      job->array && status == 200 ? retain(job->array.get()) : adopt(jsc_value_new_null(job->context.get()));
  auto result = adopt(jsc_value_function_call(job->done.get(), G_TYPE_UINT, status, G_TYPE_STRING,
                                              text.c_str(), JSC_TYPE_VALUE, bytes.get(), G_TYPE_DOUBLE,
                                              static_cast<double>(job->filled), G_TYPE_NONE));
}

// Reads one slice with pread; false with a message on an error, short reads end at the file's end.
bool read_slice(int fd, guint8* into, pagewick::ReadSlice slice, gsize& got, std::string& error) {
  got = 0;
  while (got < slice.length) {
    // Bounded reads keep each system call's copy short enough to be interrupted cleanly.
    const gsize want = std::min<gsize>(slice.length - got, 16u << 20);
    const ssize_t n = pread(fd, into + slice.offset + got, want, static_cast<off_t>(slice.offset + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      error = std::string("read failed: ") + std::strerror(errno);
      return false;
    }
    if (n == 0) break;  // the file shrank since it was opened
    got += static_cast<gsize>(n);
  }
  return true;
}

// A large file is read by a few threads at once, each into its own part of the one array. When no
// helper thread can be started, this thread reads that slice itself.
void read_on_worker(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* job = static_cast<ReadJob*>(data);
  const auto slices = pagewick::split_read(job->size, std::min(g_get_num_processors(), 4u), 8u << 20);
  std::vector<gsize> got(slices.size(), 0);
  std::vector<std::string> errors(slices.size());
  std::vector<std::thread> helpers;
  for (std::size_t i = 1; i < slices.size(); i++) {
    const auto read = [&, i] { read_slice(job->fd.get(), job->data, slices[i], got[i], errors[i]); };
    try {
      helpers.emplace_back(read);
    } catch (const std::system_error&) {
      read();
    }
  }
  if (!slices.empty()) read_slice(job->fd.get(), job->data, slices[0], got[0], errors[0]);
  for (auto& helper : helpers) helper.join();
  // The bytes count up to the first slice that came back short (the file shrank meanwhile).
  for (std::size_t i = 0; i < slices.size(); i++) {
    if (!errors[i].empty()) {
      job->error = errors[i];
      break;
    }
    job->filled += got[i];
    if (got[i] < slices[i].length) break;
  }
  g_task_return_boolean(task, TRUE);
}

void on_read(GObject*, GAsyncResult* result, gpointer) {
  JobPtr job(static_cast<ReadJob*>(g_task_get_task_data(G_TASK(result))));
  const std::string error = job->error;
  if (!error.empty()) return complete(std::move(job), 500, error);
  complete(std::move(job), 200, "");
}

// The UI process's answer: the opened file's descriptor, or a refusal.
void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
  JobPtr job(static_cast<ReadJob*>(data));
  GError* raw_error = nullptr;
  auto reply =
      adopt(webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &raw_error));
  std::unique_ptr<GError, decltype(&g_error_free)> error(raw_error, g_error_free);
  if (!reply) return complete(std::move(job), 0, error ? error->message : "no answer");
  GVariant* params = webkit_user_message_get_parameters(reply.get());
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE(message::kReplyType))) {
    return complete(std::move(job), 0, "malformed answer");
  }
  guint status = 0;
  const char* text = nullptr;
  g_variant_get(params, "(u&s)", &status, &text);
  const std::string error_text = text ? text : "";
  GUnixFDList* fds = webkit_user_message_get_fd_list(reply.get());
  if (status != 200 || !fds || g_unix_fd_list_get_length(fds) != 1) {
    return complete(std::move(job), status == 200 ? 0 : status, status == 200 ? "no descriptor" : error_text);
  }
  job->fd.reset(g_unix_fd_list_get(fds, 0, &raw_error));  // a duplicate of our own
  error.reset(raw_error);
  if (job->fd.get() < 0) return complete(std::move(job), 0, error ? error->message : "no descriptor");
  struct stat info {};
  if (fstat(job->fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return complete(std::move(job), 0, "not a regular file");
  }
  job->size = static_cast<gsize>(info.st_size);
  // The array lives in JavaScriptCore's own heap (memory owned here could not back it).
  job->array = adopt(jsc_value_new_typed_array(job->context.get(), JSC_TYPED_ARRAY_UINT8, job->size));
  if (!job->array) return complete(std::move(job), 0, "out of memory");
  if (job->size > 0) {
    gsize length = 0;
    job->data = static_cast<guint8*>(jsc_value_typed_array_get_data(job->array.get(), &length));
    if (!job->data || length != job->size) return complete(std::move(job), 0, "no array memory");
  }
  auto task = adopt(g_task_new(nullptr, nullptr, on_read, nullptr));
  // The task holds the job until on_read takes it back.
  g_task_set_task_data(task.get(), job.release(), nullptr);
  g_task_run_in_thread(task.get(), read_on_worker);
}

// read(key, path, done): forwards the request; every outcome reaches done exactly once.
void read_function(GPtrArray* args, gpointer page) {
  auto* done = args->len == 3 ? static_cast<JSCValue*>(g_ptr_array_index(args, 2)) : nullptr;
  if (!done || !jsc_value_is_function(done)) {
    // Nothing to answer to: the caller hears it as an exception.
    if (args->len > 0) {
      auto context = retain(jsc_value_get_context(static_cast<JSCValue*>(g_ptr_array_index(args, 0))));
      jsc_context_throw(context.get(), "read(key, path, done) needs a function to answer to");
    }
    return;
  }
  auto job = std::make_unique<ReadJob>();
  job->context = retain(jsc_value_get_context(done));
  job->done = retain(done);
  auto* key = static_cast<JSCValue*>(g_ptr_array_index(args, 0));
  auto* path = static_cast<JSCValue*>(g_ptr_array_index(args, 1));
  if (!jsc_value_is_string(key) || !jsc_value_is_string(path)) {
    return complete(std::move(job), 400, "read(key, path, done) takes two texts and a function");
  }
  GCharPtr key_text(jsc_value_to_string(key));
  GCharPtr path_text(jsc_value_to_string(path));
  WebKitUserMessage* request = webkit_user_message_new(
      message::kName, g_variant_new(message::kRequestType, key_text.get(), path_text.get()));
  // The message is floating: sending it takes it. on_reply takes the job back.
  webkit_web_page_send_message_to_view(WEBKIT_WEB_PAGE(page), request, nullptr, on_reply, job.release());
}

// Offered only to the top frame of the app's own pages, before any of their scripts run.
void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  const char* uri = webkit_frame_get_uri(frame);
  if (!webkit_frame_is_main_frame(frame) || !uri || !pagewick::is_app_url(uri, pagewick::identity::kOrigin)) {
    return;
  }
  auto context = adopt(webkit_frame_get_js_context_for_script_world(frame, world));
  auto function = adopt(jsc_value_new_function_variadic(
      context.get(), message::kGlobalName, G_CALLBACK(read_function), page, nullptr, G_TYPE_NONE));
  auto global = adopt(jsc_context_get_global_object(context.get()));
  jsc_value_object_define_property_data(global.get(), message::kGlobalName, JSC_VALUE_PROPERTY_CONFIGURABLE,
                                        function.get());
  pagewick::gtk::define_range_reads(context.get(), page);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension*) {
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), nullptr);
}
