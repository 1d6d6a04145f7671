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
#include <string>
#include <thread>
#include <vector>

#include "core/identity.hpp"
#include "core/read_slices.hpp"
#include "platform/gtk/webext/descriptor_message.hpp"
#include "platform/gtk/webext/range_reads.hpp"

namespace {

namespace message = pagewick::descriptor_message;

// One read in flight: the page's completion callback, and once the descriptor is here, the array
// the worker fills. The JSCValue references keep both alive (and the array unmoved) until the end.
struct ReadJob {
  JSCContext* context = nullptr;
  JSCValue* done = nullptr;
  JSCValue* array = nullptr;
  guint8* data = nullptr;
  gsize size = 0;
  gsize filled = 0;
  int fd = -1;
  std::string error;

  ~ReadJob() {
    if (fd >= 0) close(fd);
    if (array) g_object_unref(array);
    if (done) g_object_unref(done);
    if (context) g_object_unref(context);
  }
};

// done(status, errorText, bytes, length): status 200 with the bytes, anything else with a text.
// Status 0 means the route itself failed, so the bridge may still read through the scheme.
void complete(ReadJob* job, guint status, const std::string& text) {
  JSCValue* bytes = job->array && status == 200 ? job->array : jsc_value_new_null(job->context);
  if (bytes == job->array) g_object_ref(bytes);
  JSCValue* result =
      jsc_value_function_call(job->done, G_TYPE_UINT, status, G_TYPE_STRING, text.c_str(), JSC_TYPE_VALUE,
                              bytes, G_TYPE_DOUBLE, static_cast<double>(job->filled), G_TYPE_NONE);
  g_object_unref(bytes);
  if (result) g_object_unref(result);
  delete job;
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

// A large file is read by a few threads at once, each into its own part of the one array.
void read_on_worker(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* job = static_cast<ReadJob*>(data);
  const auto slices = pagewick::split_read(job->size, std::min(g_get_num_processors(), 4u), 8u << 20);
  std::vector<gsize> got(slices.size(), 0);
  std::vector<std::string> errors(slices.size());
  std::vector<std::thread> helpers;
  for (std::size_t i = 1; i < slices.size(); i++) {
    helpers.emplace_back([&, i] { read_slice(job->fd, job->data, slices[i], got[i], errors[i]); });
  }
  if (!slices.empty()) read_slice(job->fd, job->data, slices[0], got[0], errors[0]);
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

void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
  auto* job = static_cast<ReadJob*>(data);
  GError* error = nullptr;
  WebKitUserMessage* reply =
      webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &error);
  if (!reply) {
    const std::string text = error ? error->message : "no answer";
    g_clear_error(&error);
    return complete(job, 0, text);
  }
  GVariant* params = webkit_user_message_get_parameters(reply);
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE(message::kReplyType))) {
    g_object_unref(reply);
    return complete(job, 0, "malformed answer");
  }
  guint status = 0;
  const char* text = nullptr;
  g_variant_get(params, "(u&s)", &status, &text);
  const std::string error_text = text ? text : "";
  GUnixFDList* fds = webkit_user_message_get_fd_list(reply);
  if (status != 200 || !fds || g_unix_fd_list_get_length(fds) != 1) {
    g_object_unref(reply);
    return complete(job, status == 200 ? 0 : status, status == 200 ? "no descriptor" : error_text);
  }
  job->fd = g_unix_fd_list_get(fds, 0, &error);  // a duplicate of our own, closed by the job
  g_object_unref(reply);
  if (job->fd < 0) {
    const std::string why = error ? error->message : "no descriptor";
    g_clear_error(&error);
    return complete(job, 0, why);
  }
  struct stat info {};
  if (fstat(job->fd, &info) != 0 || !S_ISREG(info.st_mode)) return complete(job, 0, "not a regular file");
  job->size = static_cast<gsize>(info.st_size);
  // The array lives in JavaScriptCore's own heap (memory owned here could not back it).
  job->array = jsc_value_new_typed_array(job->context, JSC_TYPED_ARRAY_UINT8, job->size);
  if (!job->array) return complete(job, 0, "out of memory");
  if (job->size > 0) {
    gsize length = 0;
    job->data = static_cast<guint8*>(jsc_value_typed_array_get_data(job->array, &length));
    if (!job->data || length != job->size) return complete(job, 0, "no array memory");
  }
  GTask* task = g_task_new(
      nullptr, nullptr,
      [](GObject*, GAsyncResult* res, gpointer) {
        auto* j = static_cast<ReadJob*>(g_task_get_task_data(G_TASK(res)));
        if (!j->error.empty()) return complete(j, 500, j->error);
        complete(j, 200, "");
      },
      nullptr);
  g_task_set_task_data(task, job, nullptr);
  g_task_run_in_thread(task, read_on_worker);
  g_object_unref(task);
}

// read(key, path, done): forwards the request; every outcome reaches done exactly once.
void read_function(GPtrArray* args, gpointer page) {
  if (args->len != 3) return;
  auto* key = static_cast<JSCValue*>(g_ptr_array_index(args, 0));
  auto* path = static_cast<JSCValue*>(g_ptr_array_index(args, 1));
  auto* done = static_cast<JSCValue*>(g_ptr_array_index(args, 2));
  if (!jsc_value_is_string(key) || !jsc_value_is_string(path) || !jsc_value_is_function(done)) return;

  auto* job = new ReadJob;
  job->context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(done)));
  job->done = JSC_VALUE(g_object_ref(done));
  char* key_text = jsc_value_to_string(key);
  char* path_text = jsc_value_to_string(path);
  WebKitUserMessage* request =
      webkit_user_message_new(message::kName, g_variant_new(message::kRequestType, key_text, path_text));
  g_free(key_text);
  g_free(path_text);
  webkit_web_page_send_message_to_view(WEBKIT_WEB_PAGE(page), request, nullptr, on_reply, job);
}

bool on_app_origin(const char* uri) {
  const std::string prefix = std::string(pagewick::identity::kOrigin) + "/";
  return uri && std::strncmp(uri, prefix.c_str(), prefix.size()) == 0;
}

// Offered only to the top frame of the app's own pages, before any of their scripts run.
void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  if (!webkit_frame_is_main_frame(frame) || !on_app_origin(webkit_frame_get_uri(frame))) return;
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  JSCValue* function = jsc_value_new_function_variadic(context, message::kGlobalName,
                                                       G_CALLBACK(read_function), page, nullptr, G_TYPE_NONE);
  JSCValue* global = jsc_context_get_global_object(context);
  jsc_value_object_define_property_data(global, message::kGlobalName, JSC_VALUE_PROPERTY_CONFIGURABLE,
                                        function);
  g_object_unref(global);
  g_object_unref(function);
  pagewick::gtk::define_range_reads(context, page);
  g_object_unref(context);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension*) {
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), nullptr);
}
