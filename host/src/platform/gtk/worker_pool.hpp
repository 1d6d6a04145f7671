// Worker threads for commands that touch the file system or other programs. The pool counts the
// work it started, so the window's owner can wait for all of it before the scope and services
// that the work uses go away.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>

namespace pagewick::gtk {

class WorkerPool {
 public:
  WorkerPool() = default;
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  ~WorkerPool() { drain(); }

  // Runs work on a thread of GLib's shared pool.
  void run(std::function<void()> work);
  // Waits until every piece of work started so far has finished.
  void drain();

 private:
  void finished();

  std::mutex mutex_;
  std::condition_variable idle_;
  std::size_t running_ = 0;
};

}  // namespace pagewick::gtk
