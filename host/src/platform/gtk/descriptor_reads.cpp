// The UI-process half of the descriptor read route: loading the web-process extension, and answering
// its read requests with an open file descriptor once the same checks as the scheme route passed.
#include <gio/gunixfdlist.h>

#include <filesystem>

#include "core/commands.hpp"
#include "core/identity.hpp"
#include "core/wire_json.hpp"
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
  // GVariant strings must be UTF-8; error texts may carry system messages in the locale's encoding.
  GCharPtr valid(g_utf8_make_valid(text.c_str(), static_cast<gssize>(text.size())));
  // The reply takes the floating parameters.
  GVariant* params = g_variant_new(message::kReplyType, static_cast<guint32>(status), valid.get());
  WebKitUserMessage* reply = webkit_user_message_new_with_fd_list(message::kName, params, fds.get());
  webkit_user_message_send_reply(request, reply);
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

// The read request as the bridge sees a scheme request: the same gate admits both routes. The
// sending view's address stands for the Origin header.
BridgeRequest as_bridge_request(WebKitWebView* view, const char* key, const char* path) {
  BridgeRequest request;
  request.method = "POST";
  request.url = std::string(identity::kOrigin) + std::string(kBridgePath) + command::kReadFile;
  request.key = key;
  const char* uri = webkit_web_view_get_uri(view);
  if (!uri || !is_app_url(uri, identity::kOrigin)) request.origin = "null";
  request.content_type = "application/json";
  request.body = dump_wire_json({{"path", path}});
  return request;
}

gboolean on_user_message(WebKitWebView* view, WebKitUserMessage* request, gpointer self) {
  if (g_strcmp0(webkit_user_message_get_name(request), message::kName) != 0) return FALSE;
  auto* app = static_cast<HostApp*>(self);
  GVariant* params = webkit_user_message_get_parameters(request);
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE(message::kRequestType))) {
    send_reply(request, Status::bad_request, "malformed read request", -1);
    return TRUE;
  }
  const char* key = nullptr;
  const char* path = nullptr;
  g_variant_get(params, "(&s&s)", &key, &path);
  auto routed = app->bridge().admit(as_bridge_request(view, key, path));
  if (!routed) {
    send_reply(request, routed.failure().status, routed.failure().message, -1);
    return TRUE;
  }
  if (routed->spec->name != command::kReadFile) {
    send_reply(request, Status::forbidden, "the descriptor route reads files only", -1);
    return TRUE;
  }
  app->workers().run([spec = routed->spec, fields = std::move(routed->fields),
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
