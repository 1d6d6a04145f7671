// The UI-process half of the descriptor read route: loading the web-process extension, and answering
// its read requests with an open file descriptor once the same checks as the scheme route passed.
#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/identity.hpp"
#include "platform/gtk/host_app.hpp"
#include "platform/gtk/webext/descriptor_message.hpp"

namespace pagewick::gtk {

namespace {

namespace message = descriptor_message;
constexpr const char* kExtensionFile = "libpagewick-webext.so";

// An opened file descriptor, closed unless handed on.
class OwnedFd {
 public:
  explicit OwnedFd(int fd = -1) : fd_(fd) {}
  OwnedFd(OwnedFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  OwnedFd& operator=(OwnedFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~OwnedFd() { reset(); }
  int get() const { return fd_; }

 private:
  void reset() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  int fd_;
};

// Opens the file the scope admitted; never follows the page into anything but a regular file.
Result<OwnedFd> open_admitted(const ReadScope& scope, const std::string& path) {
  auto admitted = admit_read(scope, path);
  if (!admitted) return admitted.failure();
  // Non-blocking so that a FIFO cannot hold the worker; it is refused just below anyway.
  OwnedFd fd(open(admitted->c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.get() < 0) {
    const int error = errno;
    return Failure{error == ENOENT ? Status::not_found : Status::failed,
                   "cannot read " + path + ": " + std::strerror(error)};
  }
  struct stat info {};
  if (fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return Failure{Status::failed, "cannot read " + path + ": not a regular file"};
  }
  return fd;
}

void send_reply(WebKitUserMessage* request, Status status, std::string text, int fd) {
  GObjectPtr<GUnixFDList> fds;
  if (fd >= 0) {
    fds = adopt(g_unix_fd_list_new());
    ErrorSlot error;
    if (g_unix_fd_list_append(fds.get(), fd, error.out()) < 0) {  // appends a duplicate
      status = Status::failed;
      text = error.message();
      fds.reset();
    }
  }
  // The reply takes the floating parameters.
  GVariant* params = g_variant_new(message::kReplyType, static_cast<guint32>(status), text.c_str());
  WebKitUserMessage* reply = webkit_user_message_new_with_fd_list(message::kName, params, fds.get());
  webkit_user_message_send_reply(request, reply);
}

bool on_app_page(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  const std::string prefix = std::string(identity::kOrigin) + "/";
  return uri && std::string_view(uri).starts_with(prefix);
}

gboolean on_user_message(WebKitWebView* view, WebKitUserMessage* request, gpointer self) {
  if (g_strcmp0(webkit_user_message_get_name(request), message::kName) != 0) return FALSE;
  auto& app = *static_cast<HostApp*>(self);
  GVariant* params = webkit_user_message_get_parameters(request);
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE(message::kRequestType))) {
    send_reply(request, Status::bad_request, "malformed read request", -1);
    return TRUE;
  }
  const char* key = nullptr;
  const char* path = nullptr;
  g_variant_get(params, "(&s&s)", &key, &path);
  // The same gate as a scheme request: the app's own page, the key, then the permission set.
  if (!on_app_page(view) || !key_matches(app.context().setup.key, std::string_view(key))) {
    send_reply(request, Status::forbidden, "missing or wrong bridge key", -1);
    return TRUE;
  }
  if (!app.context().permissions.admits(identity::kWindowLabel, command::kReadFile)) {
    send_reply(request, Status::forbidden, std::string("command not allowed: ") + command::kReadFile, -1);
    return TRUE;
  }
  auto held = retain(request);
  auto result = std::make_shared<std::optional<Result<OwnedFd>>>();
  ReadScope* scope = &app.scope();
  run_on_worker([scope, p = std::string(path), result] { result->emplace(open_admitted(*scope, p)); },
                [held = std::shared_ptr<WebKitUserMessage>(held.release(), GObjectUnref{}), result] {
                  auto& r = **result;
                  if (!r) return send_reply(held.get(), r.failure().status, r.failure().message, -1);
                  send_reply(held.get(), Status::ok, "", r->get());
                });
  return TRUE;
}

std::optional<std::string> executable_folder() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return exe.parent_path().string();
}

}  // namespace

std::optional<std::string> find_web_extension_folder() {
  const auto base = executable_folder();
  if (!base) return std::nullopt;
  // The build tree keeps it beside the executable; an installed program below lib/.
  for (const char* relative : {"webext", "../lib/pagewick"}) {
    const auto folder = std::filesystem::path(*base) / relative;
    std::error_code ec;
    if (std::filesystem::is_regular_file(folder / kExtensionFile, ec)) {
      return std::filesystem::weakly_canonical(folder, ec).string();
    }
  }
  return std::nullopt;
}

void load_web_extension(WebKitWebContext* context) {
  const auto folder = find_web_extension_folder();
  if (!folder) return;  // without it read_file goes through the scheme
  webkit_web_context_set_web_extensions_directory(context, folder->c_str());
  // The web process may only load what its sandbox lets it see.
  webkit_web_context_add_path_to_sandbox(context, folder->c_str(), TRUE);
}

void install_descriptor_reads(HostApp& app) {
  g_signal_connect(app.web_view(), "user-message-received", G_CALLBACK(on_user_message), &app);
}

}  // namespace pagewick::gtk
