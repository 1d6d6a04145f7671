/*
 * Runs each piece of work as a GTask on a GLib thread, under a mutex-guarded count that run()
 * raises, finished() lowers and drain() waits on.
 */
#include "platform/gtk/worker_pool.hpp"

#include <gio/gio.h>

#include "platform/gtk/glib_handles.hpp"

namespace pagewick::gtk {

namespace {

struct Job {
  WorkerPool* pool;
  std::function<void()> work;
};

}  // namespace

void WorkerPool::run(std::function<void()> work) {
  {
    // Counted before the task is queued, so a later drain() cannot see zero while the work still
    // waits for a thread.
    std::lock_guard lock(mutex_);
    ++running_;
  }
  auto task = adopt(g_task_new(nullptr, nullptr, nullptr, nullptr));
  g_task_set_task_data(task.get(), new Job{this, std::move(work)},
                       [](gpointer p) { delete static_cast<Job*>(p); });
  g_task_run_in_thread(task.get(), [](GTask* t, gpointer, gpointer data, GCancellable*) {
    auto* job = static_cast<Job*>(data);
    job->work();
    job->work = nullptr;  // what the work held goes before the pool hears it is done
    job->pool->finished();
    g_task_return_boolean(t, TRUE);
  });
}

void WorkerPool::finished() {
  std::lock_guard lock(mutex_);
  // Notifying under the lock keeps a woken drain() from returning, and the pool from being
  // destroyed, while idle_ is still in use.
  if (--running_ == 0) idle_.notify_all();
}

void WorkerPool::drain() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return running_ == 0; });
}

}  // namespace pagewick::gtk
