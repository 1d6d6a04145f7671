#include "platform/gtk/paced_bodies.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <utility>

// A filter stream over a body: its asynchronous reads (the only kind WebKit makes) take room in
// the pacer's window first, and wait in line while there is none.
G_DECLARE_FINAL_TYPE(PagewickPacedStream, pagewick_paced_stream, PAGEWICK, PACED_STREAM, GFilterInputStream)

struct _PagewickPacedStream {
  GFilterInputStream parent_instance;
  std::shared_ptr<pagewick::gtk::BodyPacer>* pacer;  // owned; set once, right after creation
};

G_DEFINE_TYPE(PagewickPacedStream, pagewick_paced_stream, G_TYPE_FILTER_INPUT_STREAM)

namespace {

using pagewick::gtk::BodyPacer;
using pagewick::gtk::ErrorSlot;
using pagewick::gtk::GObjectPtr;

// One read hands over at most this much, so a full window is overshot by little.
constexpr gsize kPiece = 64 * 1024;
constexpr char kCheckpointMessage[] = "pagewick.delivered";

struct ReadJob {
  GObjectPtr<GTask> task;  // holds the stream, and so the pacer
  void* buffer;
  gsize count;
  std::shared_ptr<BodyPacer> pacer;
};

// Hands the room back, completes the read and then, behind the bytes just handed over, sends a
// checkpoint when one is due.
void finish_read(ReadJob& job, gssize n, ErrorSlot& error) {
  const auto mark = job.pacer->window().sent(job.count, n > 0 ? static_cast<std::uint64_t>(n) : 0);
  if (n < 0) {
    g_task_return_error(job.task.get(), error.take().release());
  } else {
    g_task_return_int(job.task.get(), n);
  }
  if (mark) job.pacer->checkpoint(*mark);
}

void on_base_read(GObject* base, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::shared_ptr<ReadJob>> job(static_cast<std::shared_ptr<ReadJob>*>(data));
  ErrorSlot error;
  const gssize n = g_input_stream_read_finish(G_INPUT_STREAM(base), result, error.out());
  finish_read(**job, n, error);
}

void start_read(std::shared_ptr<ReadJob> job) {
  GTask* task = job->task.get();
  // A request given up while it waited (its page went, say) reads nothing more.
  if (g_task_return_error_if_cancelled(task)) {
    job->pacer->window().sent(job->count, 0);
    return;
  }
  auto* stream = G_FILTER_INPUT_STREAM(g_task_get_source_object(task));
  void* buffer = job->buffer;
  const gsize count = job->count;
  g_input_stream_read_async(g_filter_input_stream_get_base_stream(stream), buffer, count,
                            g_task_get_priority(task), g_task_get_cancellable(task), on_base_read,
                            new std::shared_ptr<ReadJob>(std::move(job)));
}

void paced_read_async(GInputStream* stream, void* buffer, gsize count, int priority,
                      GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
  auto job = std::make_shared<ReadJob>(
      ReadJob{pagewick::gtk::adopt(g_task_new(stream, cancellable, callback, data)), buffer,
              std::min(count, kPiece), *PAGEWICK_PACED_STREAM(stream)->pacer});
  g_task_set_priority(job->task.get(), priority);
  auto& window = job->pacer->window();
  if (window.try_reserve(job->count)) return start_read(std::move(job));
  window.wait(job->count, [job] { start_read(job); });
}

gssize paced_read_finish(GInputStream*, GAsyncResult* result, GError** error) {
  return g_task_propagate_int(G_TASK(result), error);
}

struct CheckpointAnswer {
  std::weak_ptr<BodyPacer> pacer;
  pagewick::DeliveryWindow::Mark mark;
};

void take(CheckpointAnswer& answer) {
  if (auto pacer = answer.pacer.lock()) pacer->window().taken(answer.mark);
}

}  // namespace

static void pagewick_paced_stream_init(PagewickPacedStream* self) {
  self->pacer = nullptr;
}

static void pagewick_paced_stream_finalize(GObject* object) {
  if (auto* pacer = PAGEWICK_PACED_STREAM(object)->pacer) {
    (*pacer)->window().body_ended();
    delete pacer;
  }
  G_OBJECT_CLASS(pagewick_paced_stream_parent_class)->finalize(object);
}

static void pagewick_paced_stream_class_init(PagewickPacedStreamClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = pagewick_paced_stream_finalize;
  auto* input = G_INPUT_STREAM_CLASS(klass);
  input->read_async = paced_read_async;
  input->read_finish = paced_read_finish;
}

namespace pagewick::gtk {

GObjectPtr<GInputStream> BodyPacer::pace(GObjectPtr<GInputStream> body) {
  auto* stream = PAGEWICK_PACED_STREAM(
      g_object_new(pagewick_paced_stream_get_type(), "base-stream", body.get(), nullptr));
  stream->pacer = new std::shared_ptr<BodyPacer>(shared_from_this());
  window_.body_begun();
  return adopt(G_INPUT_STREAM(stream));
}

void BodyPacer::checkpoint(DeliveryWindow::Mark mark) {
  auto* answer = new CheckpointAnswer{weak_from_this(), mark};
  auto view = adopt(static_cast<WebKitWebView*>(g_weak_ref_get(&view_)));
  if (!view) {
    // No web process is left to take the bytes: they are as good as taken.
    g_idle_add_once(
        [](gpointer data) {
          std::unique_ptr<CheckpointAnswer> owned(static_cast<CheckpointAnswer*>(data));
          take(*owned);
        },
        answer);
    return;
  }
  webkit_web_view_send_message_to_page(
      view.get(), webkit_user_message_new(kCheckpointMessage, nullptr), nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<CheckpointAnswer> owned(static_cast<CheckpointAnswer*>(data));
        ErrorSlot error;
        auto reply =
            adopt(webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, error.out()));
        // Any answer will do, "unhandled" too: the web process gives it only after handling all
        // that was sent before it. A message that could not be delivered has no web process left
        // to wait for.
        take(*owned);
      },
      answer);
}

}  // namespace pagewick::gtk
