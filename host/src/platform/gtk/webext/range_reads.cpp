// Range reads of a held file, in the web process. The page opens a granted file once (the UI process
// checks the key and the read scope and answers with its descriptor, as for a whole read) and then
// reads the ranges the PDF engine asks for, instead of copying the whole file into the page. The
// descriptor stays open until the page closes it, so a file replaced on disk (a new file renamed
// over it) is still read from the bytes first seen; a file changed in place, truncated or grown is
// noticed by its size and modification time, checked around every read, and the read is refused
// rather than answered with a mix of old and new bytes.
#include "platform/gtk/webext/range_reads.hpp"

#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/range_reads.hpp"
#include "platform/gtk/glib_handles.hpp"
#include "platform/gtk/webext/descriptor_message.hpp"

namespace pagewick::gtk {

namespace {

namespace message = descriptor_message;

// Statuses handed to the page beside the usual ones: 0 says the route itself failed (the bridge may
// read through the scheme instead), 409 that the file changed since it was opened.
constexpr guint kRouteFailed = 0;
constexpr guint kOk = 200;
constexpr guint kBadRange = 400;
constexpr guint kNotOpen = 404;
constexpr guint kChanged = 409;
constexpr guint kReadFailed = 500;
constexpr guint kBusy = 503;

template <typename T>
using Ref = GObjectPtr<T>;

// Each held file costs the web process a descriptor: past this many the page reads files whole.
constexpr std::size_t kMaxHeldFiles = 256;

FileStamp stamp_of(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_size),
          static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

// One open file; the descriptor closes when the page has closed it and no read still uses it.
struct HeldFile {
  int fd;
  FileStamp stamp;
  // Set when the page closes the file: a digest still running on it stops early.
  std::atomic<bool> dropped{false};
  explicit HeldFile(int descriptor, FileStamp first) : fd(descriptor), stamp(first) {}
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  ~HeldFile() { close(fd); }
};

// Touched on the web process's main thread only; the readers get their own reference.
std::unordered_map<double, std::shared_ptr<HeldFile>>& held_files() {
  static std::unordered_map<double, std::shared_ptr<HeldFile>> files;
  return files;
}
double next_handle = 1;

void call_done(JSCValue* done, guint status, const std::string& text, JSCValue* value, double number) {
  JSCValue* result = jsc_value_function_call(done, G_TYPE_UINT, status, G_TYPE_STRING, text.c_str(),
                                             JSC_TYPE_VALUE, value, G_TYPE_DOUBLE, number, G_TYPE_NONE);
  if (result) g_object_unref(result);
}

void fail(JSCContext* context, JSCValue* done, guint status, const std::string& text) {
  Ref<JSCValue> null(jsc_value_new_null(context));
  call_done(done, status, text, null.get(), 0);
}

// ---- opening ---------------------------------------------------------------------------------

struct OpenJob {
  Ref<JSCContext> context;
  Ref<JSCValue> done;
};

void on_open_reply(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<OpenJob> job(static_cast<OpenJob*>(data));
  JSCContext* context = job->context.get();
  JSCValue* done = job->done.get();
  GError* error = nullptr;
  Ref<WebKitUserMessage> reply(
      webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &error));
  if (!reply) {
    const std::string text = error ? error->message : "no answer";
    g_clear_error(&error);
    return fail(context, done, kRouteFailed, text);
  }
  GVariant* params = webkit_user_message_get_parameters(reply.get());
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE(message::kReplyType))) {
    return fail(context, done, kRouteFailed, "malformed answer");
  }
  guint status = 0;
  const char* text = nullptr;
  g_variant_get(params, "(u&s)", &status, &text);
  GUnixFDList* fds = webkit_user_message_get_fd_list(reply.get());
  if (status != kOk) return fail(context, done, status, text ? text : "");
  if (!fds || g_unix_fd_list_get_length(fds) != 1) return fail(context, done, kRouteFailed, "no descriptor");
  const int fd = g_unix_fd_list_get(fds, 0, &error);  // a duplicate of our own
  if (fd < 0) {
    const std::string why = error ? error->message : "no descriptor";
    g_clear_error(&error);
    return fail(context, done, kRouteFailed, why);
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return fail(context, done, kRouteFailed, "not a regular file");
  }
  const double handle = next_handle++;
  auto file = std::make_shared<HeldFile>(fd, stamp_of(info));
  const double size = static_cast<double>(file->stamp.size);
  held_files().emplace(handle, std::move(file));
  Ref<JSCValue> value(jsc_value_new_number(context, handle));
  call_done(done, kOk, "", value.get(), size);
}

// open(key, path, done(status, text, handle, size)): every outcome reaches done exactly once.
void open_function(GPtrArray* args, gpointer page) {
  if (args->len != 3) return;
  auto* key = static_cast<JSCValue*>(g_ptr_array_index(args, 0));
  auto* path = static_cast<JSCValue*>(g_ptr_array_index(args, 1));
  auto* done = static_cast<JSCValue*>(g_ptr_array_index(args, 2));
  if (!jsc_value_is_string(key) || !jsc_value_is_string(path) || !jsc_value_is_function(done)) return;
  if (held_files().size() >= kMaxHeldFiles) {
    return fail(jsc_value_get_context(done), done, kRouteFailed, "too many files held open");
  }
  auto job = std::make_unique<OpenJob>(OpenJob{retain(jsc_value_get_context(done)), retain(done)});
  GCharPtr key_text(jsc_value_to_string(key));
  GCharPtr path_text(jsc_value_to_string(path));
  // The same request as a whole read: the UI process checks it the same way and opens the file.
  WebKitUserMessage* request = webkit_user_message_new(
      message::kName, g_variant_new(message::kRequestType, key_text.get(), path_text.get()));  // floating
  webkit_web_page_send_message_to_view(WEBKIT_WEB_PAGE(page), request, nullptr, on_open_reply, job.release());
}

// ---- reading ---------------------------------------------------------------------------------

struct ReadJob {
  Ref<JSCContext> context;
  Ref<JSCValue> done;
  Ref<JSCValue> array;  // keeps the bytes alive and unmoved while a worker fills them
  std::shared_ptr<HeldFile> file;
  guint8* data = nullptr;
  ReadSlice slice{0, 0};
  guint status = kOk;
  std::string error;
};

bool unchanged(const HeldFile& file) {
  struct stat info {};
  return fstat(file.fd, &info) == 0 && stamp_of(info) == file.stamp;
}

void read_range_on_worker(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* job = static_cast<ReadJob*>(data);
  const HeldFile& file = *job->file;
  auto changed = [job] {
    job->status = kChanged;
    job->error = "the file changed on disk since it was opened";
  };
  // Checked before and after: a writer in between shows in the stamp read after the bytes.
  if (!unchanged(file)) {
    changed();
    return g_task_return_boolean(task, TRUE);
  }
  std::uint64_t got = 0;
  while (got < job->slice.length) {
    const ssize_t n =
        pread(file.fd, job->data + got, job->slice.length - got, static_cast<off_t>(job->slice.offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      job->status = kReadFailed;
      job->error = std::string("read failed: ") + std::strerror(errno);
      return g_task_return_boolean(task, TRUE);
    }
    if (n == 0) break;
    got += static_cast<std::uint64_t>(n);
  }
  if (got < job->slice.length || !unchanged(file)) changed();
  g_task_return_boolean(task, TRUE);
}

void on_range_read(GObject*, GAsyncResult* result, gpointer) {
  std::unique_ptr<ReadJob> job(static_cast<ReadJob*>(g_task_get_task_data(G_TASK(result))));
  if (job->status != kOk) return fail(job->context.get(), job->done.get(), job->status, job->error);
  call_done(job->done.get(), kOk, "", job->array.get(), static_cast<double>(job->slice.length));
}

// read(handle, offset, length, done(status, text, bytes, length)): the bytes in a new Uint8Array.
void read_function(GPtrArray* args, gpointer) {
  if (args->len != 4) return;
  auto* handle = static_cast<JSCValue*>(g_ptr_array_index(args, 0));
  auto* offset = static_cast<JSCValue*>(g_ptr_array_index(args, 1));
  auto* length = static_cast<JSCValue*>(g_ptr_array_index(args, 2));
  auto* done = static_cast<JSCValue*>(g_ptr_array_index(args, 3));
  if (!jsc_value_is_function(done)) return;
  JSCContext* context = jsc_value_get_context(done);
  if (!jsc_value_is_number(handle) || !jsc_value_is_number(offset) || !jsc_value_is_number(length)) {
    return fail(context, done, kBadRange, "bad range");
  }
  const auto found = held_files().find(jsc_value_to_double(handle));
  if (found == held_files().end()) return fail(context, done, kNotOpen, "the file is not open");
  const auto slice =
      clamp_range(jsc_value_to_double(offset), jsc_value_to_double(length), found->second->stamp.size);
  if (!slice) return fail(context, done, kBadRange, "bad range");

  auto job = std::make_unique<ReadJob>();
  job->context = retain(context);
  job->done = retain(done);
  job->file = found->second;
  job->slice = *slice;
  // The array lives in JavaScriptCore's own heap (memory owned here could not back it).
  job->array.reset(jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, slice->length));
  if (!job->array) return fail(context, done, kReadFailed, "out of memory");
  if (slice->length > 0) {
    gsize size = 0;
    job->data = static_cast<guint8*>(jsc_value_typed_array_get_data(job->array.get(), &size));
    if (!job->data || size != slice->length) return fail(context, done, kReadFailed, "no array memory");
  }
  GTask* task = g_task_new(nullptr, nullptr, on_range_read, nullptr);
  g_task_set_task_data(task, job.release(), nullptr);
  g_task_run_in_thread(task, read_range_on_worker);
  g_object_unref(task);
}

// ---- digest ----------------------------------------------------------------------------------

struct DigestJob {
  Ref<JSCContext> context;
  Ref<JSCValue> done;
  std::shared_ptr<HeldFile> file;
  guint status = kOk;
  std::string error;
  std::string hex;
};

void digest_on_worker(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* job = static_cast<DigestJob*>(data);
  const HeldFile& file = *job->file;
  auto finish = [task, job](guint status, std::string error) {
    job->status = status;
    job->error = std::move(error);
    g_task_return_boolean(task, TRUE);
  };
  if (!unchanged(file)) return finish(kChanged, "the file changed on disk since it was opened");
  std::unique_ptr<GChecksum, decltype(&g_checksum_free)> checksum(g_checksum_new(G_CHECKSUM_SHA256),
                                                                  g_checksum_free);
  // Streamed in pieces: a large file costs this thread a megabyte, never a copy in the page.
  std::vector<guint8> piece(1 << 20);
  std::uint64_t offset = 0;
  while (offset < file.stamp.size) {
    if (file.dropped) return finish(kNotOpen, "the file is not open");
    const ssize_t n = pread(file.fd, piece.data(), piece.size(), static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return finish(kReadFailed, std::string("read failed: ") + std::strerror(errno));
    if (n == 0) break;
    g_checksum_update(checksum.get(), piece.data(), n);
    offset += static_cast<std::uint64_t>(n);
  }
  if (offset != file.stamp.size || !unchanged(file)) {
    return finish(kChanged, "the file changed on disk since it was opened");
  }
  job->hex = g_checksum_get_string(checksum.get());
  finish(kOk, "");
}

// Each digest reads its whole file on a worker thread: past two at once the others wait their turn,
// and past the number of files a page may hold the page is refused.
constexpr std::size_t kMaxDigestsRunning = 2;
std::size_t digests_running = 0;  // these two on the main thread only
std::deque<std::unique_ptr<DigestJob>>& waiting_digests() {
  static std::deque<std::unique_ptr<DigestJob>> jobs;
  return jobs;
}

void start_digest(std::unique_ptr<DigestJob> job);

void on_digest(GObject*, GAsyncResult* result, gpointer) {
  std::unique_ptr<DigestJob> job(static_cast<DigestJob*>(g_task_get_task_data(G_TASK(result))));
  --digests_running;
  if (!waiting_digests().empty()) {
    std::unique_ptr<DigestJob> next = std::move(waiting_digests().front());
    waiting_digests().pop_front();
    start_digest(std::move(next));
  }
  if (job->status != kOk) return fail(job->context.get(), job->done.get(), job->status, job->error);
  Ref<JSCValue> value(jsc_value_new_string(job->context.get(), job->hex.c_str()));
  call_done(job->done.get(), kOk, "", value.get(), static_cast<double>(job->file->stamp.size));
}

void start_digest(std::unique_ptr<DigestJob> job) {
  ++digests_running;
  GTask* task = g_task_new(nullptr, nullptr, on_digest, nullptr);
  g_task_set_task_data(task, job.release(), nullptr);
  g_task_run_in_thread(task, digest_on_worker);
  g_object_unref(task);
}

// digest(handle, done(status, text, sha256, size)): the SHA-256 of the whole file as first seen, in
// lower-case hexadecimal, computed on a worker thread.
void digest_function(GPtrArray* args, gpointer) {
  if (args->len != 2) return;
  auto* handle = static_cast<JSCValue*>(g_ptr_array_index(args, 0));
  auto* done = static_cast<JSCValue*>(g_ptr_array_index(args, 1));
  if (!jsc_value_is_function(done)) return;
  JSCContext* context = jsc_value_get_context(done);
  if (!jsc_value_is_number(handle)) return fail(context, done, kNotOpen, "the file is not open");
  const auto found = held_files().find(jsc_value_to_double(handle));
  if (found == held_files().end()) return fail(context, done, kNotOpen, "the file is not open");
  auto job = std::make_unique<DigestJob>();
  job->context = retain(context);
  job->done = retain(done);
  job->file = found->second;
  if (digests_running < kMaxDigestsRunning) return start_digest(std::move(job));
  if (waiting_digests().size() >= kMaxHeldFiles)
    return fail(context, done, kBusy, "too many digests asked for");
  waiting_digests().push_back(std::move(job));
}

// close(handle): the descriptor closes once the reads still running on it are done.
void close_function(GPtrArray* args, gpointer) {
  if (args->len != 1) return;
  auto* handle = static_cast<JSCValue*>(g_ptr_array_index(args, 0));
  if (!jsc_value_is_number(handle)) return;
  const auto found = held_files().find(jsc_value_to_double(handle));
  if (found == held_files().end()) return;
  found->second->dropped = true;
  held_files().erase(found);
}

void define(JSCContext* context, JSCValue* global, const char* name, GCallback callback, gpointer data) {
  Ref<JSCValue> function(
      jsc_value_new_function_variadic(context, name, callback, data, nullptr, G_TYPE_NONE));
  jsc_value_object_define_property_data(global, name, JSC_VALUE_PROPERTY_CONFIGURABLE, function.get());
}

}  // namespace

void define_range_reads(JSCContext* context, WebKitWebPage* page) {
  // A new document in the top frame: the files the page before it held are closed.
  for (auto& entry : held_files()) entry.second->dropped = true;
  held_files().clear();
  waiting_digests().clear();
  Ref<JSCValue> global(jsc_context_get_global_object(context));
  define(context, global.get(), kRangeOpenName, G_CALLBACK(open_function), page);
  define(context, global.get(), kRangeReadName, G_CALLBACK(read_function), nullptr);
  define(context, global.get(), kRangeCloseName, G_CALLBACK(close_function), nullptr);
  define(context, global.get(), kRangeDigestName, G_CALLBACK(digest_function), nullptr);
}

}  // namespace pagewick::gtk
