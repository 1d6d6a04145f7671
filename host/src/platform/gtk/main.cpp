// Process start: the bridge key, the bridge script, the context on its own thread,
// the window, then the event loop until the window is gone.
#include <glib/gstdio.h>
#include <pthread.h>
#include <sys/random.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "core/identity.hpp"
#include "core/z85.hpp"
#include "platform/gtk/host_app.hpp"

namespace {

std::string make_bridge_key() {
  std::array<std::uint8_t, 16> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t n = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::perror("pagewick: getrandom");
      std::exit(EXIT_FAILURE);
    }
    filled += static_cast<std::size_t>(n);
  }
  return *pagewick::z85_encode(bytes);
}

// Building the context fills large tables; it gets a thread with a generous stack of its own.
std::unique_ptr<pagewick::gtk::HostContext> build_context_on_big_stack(pagewick::gtk::HostSetup setup) {
  struct Job {
    pagewick::gtk::HostSetup setup;
    std::unique_ptr<pagewick::gtk::HostContext> context;
  } job{std::move(setup), nullptr};
  pthread_attr_t attr;
  pthread_t thread;
  if (pthread_attr_init(&attr) != 0 || pthread_attr_setstacksize(&attr, 8u << 20) != 0 ||
      pthread_create(
          &thread, &attr,
          [](void* p) -> void* {
            auto* j = static_cast<Job*>(p);
            j->context = pagewick::gtk::build_context(std::move(j->setup));
            return nullptr;
          },
          &job) != 0) {
    std::fputs("unable to create thread with 8MiB stack\n", stderr);
    std::abort();
  }
  pthread_attr_destroy(&attr);
  pthread_join(thread, nullptr);
  return std::move(job.context);
}

// The web view needs an existing home folder (it crashes on one that is missing), and the profile
// must be writable: without either the program says why and ends, instead of crashing later.
bool user_folders_usable(const pagewick::gtk::UserFolders& folders) {
  const char* home = g_get_home_dir();
  if (!home || !g_file_test(home, G_FILE_TEST_IS_DIR)) {
    std::fprintf(stderr, "pagewick: the home folder %s does not exist; set HOME to an existing folder\n",
                 home ? home : "(none)");
    return false;
  }
  if (g_mkdir_with_parents(folders.profile.c_str(), 0700) != 0 ||
      g_access(folders.profile.c_str(), W_OK) != 0) {
    const int err = errno;
    std::fprintf(stderr, "pagewick: cannot use the profile folder %s: %s\n", folders.profile.c_str(),
                 g_strerror(err));
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // The program takes no arguments: a path on the command line opens nothing.
  (void)argc;
  (void)argv;
  gtk_init(nullptr, nullptr);

  pagewick::gtk::HostSetup setup;
  setup.key = make_bridge_key();
  setup.bridge_script = pagewick::bridge_script(setup.key, pagewick::identity::kOrigin);

  auto context = build_context_on_big_stack(std::move(setup));
  if (!context) {
    std::fputs("pagewick: could not build the host context\n", stderr);
    return EXIT_FAILURE;
  }
  if (!user_folders_usable(context->folders)) return EXIT_FAILURE;
  g_set_prgname("pagewick");
  g_set_application_name(pagewick::identity::kProductName);
  pagewick::gtk::HostApp app(std::move(context));
  app.start();
  gtk_main();
  return app.exit_status();
}
