// Worker threads for commands that touch the file system or other programs.
#include "platform/gtk/host_app.hpp"

namespace pagewick::gtk {

void run_on_worker(std::function<void()> work) {
  auto task = adopt(g_task_new(nullptr, nullptr, nullptr, nullptr));
  g_task_set_task_data(task.get(), new std::function<void()>(std::move(work)),
                       [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
  g_task_run_in_thread(task.get(), [](GTask* t, gpointer, gpointer data, GCancellable*) {
    (*static_cast<std::function<void()>*>(data))();
    g_task_return_boolean(t, TRUE);
  });
}

}  // namespace pagewick::gtk
