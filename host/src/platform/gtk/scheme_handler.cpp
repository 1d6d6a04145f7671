// The app scheme: assets from the table and the command bridge, plus the services' commands.
#include <gio/gio.h>

#include "core/identity.hpp"
#include "platform/gtk/host_app.hpp"

namespace pagewick::gtk {

namespace {

SoupHeadersPtr response_headers(const char* content_type) {
  SoupHeadersPtr headers(soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE));
  soup_message_headers_append(headers.get(), "Content-Type", content_type);
  soup_message_headers_append(headers.get(), "Access-Control-Allow-Origin", identity::kOrigin);
  return headers;
}

const char* reason_for(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    default:
      return "Internal Server Error";
  }
}

void finish(WebKitURISchemeRequest* request, int status, GObjectPtr<GInputStream> body, gint64 size,
            const char* content_type) {
  auto response = adopt(webkit_uri_scheme_response_new(body.get(), size));
  webkit_uri_scheme_response_set_status(response.get(), status, reason_for(status));
  webkit_uri_scheme_response_set_content_type(response.get(), content_type);
  webkit_uri_scheme_response_set_http_headers(response.get(), response_headers(content_type).release());
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void finish_bytes(WebKitURISchemeRequest* request, int status, std::vector<std::uint8_t> bytes,
                  const char* content_type) {
  // The buffer moves into the GBytes: each asset request expands its entry once and copies nothing.
  auto* owned = new std::vector<std::uint8_t>(std::move(bytes));
  GBytesPtr gbytes(g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); },
      owned));
  const auto size = static_cast<gint64>(g_bytes_get_size(gbytes.get()));
  finish(request, status, adopt(g_memory_input_stream_new_from_bytes(gbytes.get())), size, content_type);
}

void finish_json(WebKitURISchemeRequest* request, int status, const nlohmann::json& value) {
  const std::string text = value.dump();
  finish_bytes(request, status, std::vector<std::uint8_t>(text.begin(), text.end()), "application/json");
}

std::string read_body(WebKitURISchemeRequest* request) {
  auto stream = adopt(webkit_uri_scheme_request_get_http_body(request));
  if (!stream) return {};
  std::string body;
  char buffer[16384];
  for (;;) {
    // Command bodies are small records that WebKit already holds in memory.
    const gssize n = g_input_stream_read(stream.get(), buffer, sizeof buffer, nullptr, nullptr);
    if (n <= 0) break;
    body.append(buffer, static_cast<std::size_t>(n));
  }
  return body;
}

}  // namespace

PendingCommand::PendingCommand(WebKitURISchemeRequest* request, nlohmann::json fields)
    : request_(retain(request)), fields_(std::move(fields)) {}

void PendingCommand::answer(const nlohmann::json& value) {
  finish_json(request_.get(), 200, value);
}

void PendingCommand::fail(const Failure& failure) {
  finish_json(request_.get(), static_cast<int>(failure.status), error_body(failure));
}

void PendingCommand::answer_stream(GObjectPtr<GInputStream> stream, gint64 size) {
  finish(request_.get(), 200, std::move(stream), size, "application/octet-stream");
}

void run_on_worker(std::function<void()> work, std::function<void()> done) {
  struct Job {
    std::function<void()> work, done;
  };
  auto* job = new Job{std::move(work), std::move(done)};
  auto task = adopt(g_task_new(
      nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer) {
        auto* j = static_cast<Job*>(g_task_get_task_data(G_TASK(result)));
        j->done();
      },
      nullptr));
  g_task_set_task_data(task.get(), job, [](gpointer p) { delete static_cast<Job*>(p); });
  g_task_run_in_thread(task.get(), [](GTask* t, gpointer, gpointer data, GCancellable*) {
    static_cast<Job*>(data)->work();
    g_task_return_boolean(t, TRUE);
  });
}

void HostApp::handle_scheme_request(WebKitURISchemeRequest* request) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (is_bridge_url(uri, identity::kOrigin)) {
    handle_bridge_request(request);
    return;
  }
  auto asset = serve_asset(context_->assets, uri, identity::kOrigin);
  if (!asset) {
    ErrorSlot error;
    g_set_error_literal(error.out(), G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such asset");
    webkit_uri_scheme_request_finish_error(request, error.take().get());
    return;
  }
  finish_bytes(request, asset->status, std::move(asset->body), asset->content_type.c_str());
}

void HostApp::handle_bridge_request(WebKitURISchemeRequest* request) {
  BridgeRequest bridge;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  bridge.method = method ? method : "GET";
  bridge.url = webkit_uri_scheme_request_get_uri(request);
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    if (const char* key = soup_message_headers_get_one(headers, kKeyHeader.data())) bridge.key = key;
  }
  // The key is checked before the body is even read.
  if (!key_matches(context_->setup.key,
                   bridge.key ? std::optional<std::string_view>(*bridge.key) : std::nullopt)) {
    finish_json(request, 403, error_body({Status::forbidden, "missing or wrong bridge key"}));
    return;
  }
  bridge.body = read_body(request);
  auto routed = route_bridge_request(bridge, identity::kOrigin, context_->setup.key, context_->permissions,
                                     identity::kWindowLabel);
  if (!routed) {
    finish_json(request, static_cast<int>(routed.failure().status), error_body(routed.failure()));
    return;
  }
  const auto handler = handlers_.find(routed->name);
  if (handler == handlers_.end()) {
    finish_json(request, 403, error_body({Status::forbidden, "command not allowed: " + routed->name}));
    return;
  }
  handler->second(*this, std::make_shared<PendingCommand>(request, std::move(routed->fields)));
}

HostService dialog_service() {
  return {"dialog", {{command::kOpenFileDialog, [](HostApp& app, std::shared_ptr<PendingCommand> pending) {
                        show_open_file_dialog(app, pending);
                      }}}};
}

namespace {

struct OpenedFile {
  GObjectPtr<GInputStream> stream;
  gint64 size = 0;
};

Result<OpenedFile> open_for_reading(const ReadScope& scope, const std::string& path) {
  auto admitted = admit_read(scope, path);
  if (!admitted) return admitted.failure();
  auto file = adopt(g_file_new_for_path(path.c_str()));
  ErrorSlot error;
  auto stream = adopt(g_file_read(file.get(), nullptr, error.out()));
  if (!stream) {
    const bool missing = g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_NOT_FOUND);
    return Failure{missing ? Status::not_found : Status::failed,
                   std::string("cannot read ") + path + ": " + error.message()};
  }
  ErrorSlot info_error;
  auto info = adopt(g_file_input_stream_query_info(stream.get(), G_FILE_ATTRIBUTE_STANDARD_SIZE, nullptr,
                                                   info_error.out()));
  if (!info) return Failure{Status::failed, std::string("cannot read ") + path + ": " + info_error.message()};
  return OpenedFile{GObjectPtr<GInputStream>(G_INPUT_STREAM(stream.release())),
                    g_file_info_get_size(info.get())};
}

}  // namespace

HostService file_system_service() {
  HostService service{"file-system", {}};
  service.commands[command::kReadFile] = [](HostApp& app, std::shared_ptr<PendingCommand> pending) {
    auto path = text_field(pending->fields(), "path");
    if (!path) return pending->fail(path.failure());
    auto result = std::make_shared<std::optional<Result<OpenedFile>>>();
    ReadScope* scope = &app.scope();
    run_on_worker([scope, p = *path, result] { result->emplace(open_for_reading(*scope, p)); },
                  [pending, result] {
                    auto& r = **result;
                    if (!r) return pending->fail(r.failure());
                    // WebKit pulls the body from the file stream as the page consumes it.
                    pending->answer_stream(std::move(r->stream), r->size);
                  });
  };
  service.commands[command::kPathExists] = [](HostApp& app, std::shared_ptr<PendingCommand> pending) {
    auto path = text_field(pending->fields(), "path");
    if (!path) return pending->fail(path.failure());
    auto result = std::make_shared<std::optional<Result<bool>>>();
    ReadScope* scope = &app.scope();
    run_on_worker([scope, p = *path, result] { result->emplace(path_exists(*scope, p)); },
                  [pending, result] {
                    auto& r = **result;
                    if (!r) return pending->fail(r.failure());
                    pending->answer(*r);
                  });
  };
  return service;
}

HostService url_opener_service() {
  HostService service{"url-opener", {}};
  service.commands[command::kOpenUrl] = [](HostApp&, std::shared_ptr<PendingCommand> pending) {
    auto url = text_field(pending->fields(), "url");
    if (!url) return pending->fail(url.failure());
    auto result = std::make_shared<std::optional<Result<Unit>>>();
    run_on_worker(
        [u = *url, result] {
          auto admitted = admit_url(u);
          if (!admitted) return result->emplace(admitted.failure()), void();
          ErrorSlot error;
          if (!g_app_info_launch_default_for_uri(u.c_str(), nullptr, error.out())) {
            result->emplace(
                Failure{Status::failed, std::string("cannot open ") + u + ": " + error.message()});
          } else {
            result->emplace(Unit{});
          }
        },
        [pending, result] {
          auto& r = **result;
          if (!r) return pending->fail(r.failure());
          pending->answer(nullptr);
        });
  };
  return service;
}

CommandHandler remember_open_paths_handler() {
  return [](HostApp& app, std::shared_ptr<PendingCommand> pending) {
    auto paths = text_list_field(pending->fields(), "paths");
    if (!paths) return pending->fail(paths.failure());
    remember_open_paths(app.scope(), *paths);
    pending->answer(nullptr);
  };
}

HostService window_commands() {
  HostService service{"window", {}};
  service.commands[command::kCloseWindow] = [](HostApp& app, std::shared_ptr<PendingCommand> pending) {
    auto label = text_field(pending->fields(), "label");
    if (!label) return pending->fail(label.failure());
    if (*label != identity::kWindowLabel) return pending->fail({Status::not_found, "no window " + *label});
    pending->answer(nullptr);
    app.close();
  };
  return service;
}

}  // namespace pagewick::gtk
