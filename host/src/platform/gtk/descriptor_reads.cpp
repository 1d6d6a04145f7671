// The UI-process half of the descriptor read route: loading the web-process extension, and answering
// its read requests with an open file descriptor once the same checks as the scheme route passed.
#include <gio/gunixfdlist.h>

#include <filesystem>

#include "core/commands.hpp"
#include "core/identity.hpp"
#include "platform/gtk/host_app.hpp"
#include "platform/gtk/main_thread_reply.hpp"
#include "platform/gtk/webext/descriptor_message.hpp"

namespace pagewick::gtk {

namespace {

namespace message = descriptor_message;
constexpr const char* kExtensionFile = "libpagewick-webext.so";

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

// The answer of the read_file command, sent back to the web process (on the main thread).
void deliver_read(WebKitUserMessage* request, Result<Answer> result) {
  if (!result) {
    send_reply(request, result.failure().status, result.failure().message, -1);
  } else if (auto* file = std::get_if<FileBody>(&*result)) {
    send_reply(request, Status::ok, "", file->fd());  // the list takes a duplicate; ours closes here
  } else {
    send_reply(request, Status::failed, "read_file answered without a file", -1);
  }
}

gboolean on_user_message(WebKitWebView* view, WebKitUserMessage* request, gpointer self) {
  if (g_strcmp0(webkit_user_message_get_name(request), message::kName) != 0) return FALSE;
  const Bridge& bridge = static_cast<HostApp*>(self)->bridge();
  GVariant* params = webkit_user_message_get_parameters(request);
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE(message::kRequestType))) {
    send_reply(request, Status::bad_request, "malformed read request", -1);
    return TRUE;
  }
  const char* key = nullptr;
  const char* path = nullptr;
  g_variant_get(params, "(&s&s)", &key, &path);
  // The gate of a scheme request: the key, the app's own page, the permission set; then the
  // read_file command itself checks the scope and opens the file it resolved.
  if (!key_matches(bridge.config().key, std::string_view(key))) {
    send_reply(request, Status::forbidden, "missing or wrong bridge key", -1);
    return TRUE;
  }
  const CommandSpec* spec = bridge.table().find(command::kReadFile);
  if (!on_app_page(view) || !spec ||
      !bridge.table().permissions().admits(bridge.config().window_label, command::kReadFile)) {
    send_reply(request, Status::forbidden, std::string("command not allowed: ") + command::kReadFile, -1);
    return TRUE;
  }
  run_on_worker([spec, fields = nlohmann::json{{"path", path}},
                 reply = reply_on_main_thread<WebKitUserMessage, deliver_read>(request)] {
    run_command(*spec, fields, reply);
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
