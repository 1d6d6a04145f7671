// The app scheme: translates WebKit's scheme requests into assets and bridge requests, and the
// core's answers back into responses. Every check lives in the core bridge.
#include <gio/gio.h>
#include <gio/gunixinputstream.h>

#include "core/identity.hpp"
#include "platform/gtk/host_app.hpp"
#include "platform/gtk/main_thread_reply.hpp"

namespace pagewick::gtk {

namespace {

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
    case 413:
      return "Content Too Large";
    default:
      return "Internal Server Error";
  }
}

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Status, type and headers all come from the core, which decides them once.
void finish(WebKitURISchemeRequest* request, int status, GObjectPtr<GInputStream> body, gint64 size,
            const std::string& content_type, const HeaderList& header_list) {
  auto response = adopt(webkit_uri_scheme_response_new(body.get(), size));
  webkit_uri_scheme_response_set_status(response.get(), status, reason_for(status));
  webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
  SoupHeadersPtr headers(soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE));
  for (const auto& [name, value] : header_list) {
    soup_message_headers_append(headers.get(), name.c_str(), value.c_str());
  }
  // Lets the page read a body into one buffer of the right size instead of growing one.
  if (size >= 0) soup_message_headers_set_content_length(headers.get(), size);
  webkit_uri_scheme_response_set_http_headers(response.get(), headers.release());
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// The body is shared: asset requests in flight at the same time read one expansion between them,
// each through its own stream over the same bytes, paced to what the web process takes.
void finish_shared(WebKitURISchemeRequest* request, BodyPacer& pacer, int status, ExpandedAssets::Bytes bytes,
                   const std::string& content_type, const HeaderList& header_list) {
  auto* owner = new ExpandedAssets::Bytes(std::move(bytes));
  GBytesPtr gbytes(
      g_bytes_new_with_free_func((*owner)->data(), (*owner)->size(),
                                 [](gpointer p) { delete static_cast<ExpandedAssets::Bytes*>(p); }, owner));
  const auto size = static_cast<gint64>(g_bytes_get_size(gbytes.get()));
  finish(request, status, pacer.pace(adopt(g_memory_input_stream_new_from_bytes(gbytes.get()))), size,
         content_type, header_list);
}

void finish_bytes(WebKitURISchemeRequest* request, int status, std::string bytes,
                  const std::string& content_type, const HeaderList& header_list) {
  GBytesPtr gbytes(g_bytes_new(bytes.data(), bytes.size()));
  const auto size = static_cast<gint64>(g_bytes_get_size(gbytes.get()));
  finish(request, status, adopt(g_memory_input_stream_new_from_bytes(gbytes.get())), size, content_type,
         header_list);
}

void finish_text(WebKitURISchemeRequest* request, int status, const std::string& text) {
  finish_bytes(request, status, text, "application/json",
               response_headers("application/json", identity::kOrigin));
}

void finish_answer(WebKitURISchemeRequest* request, Result<Answer> result) {
  if (!result) {
    return finish_text(request, static_cast<int>(result.failure().status), error_body(result.failure()));
  }
  if (auto* file = std::get_if<FileBody>(&*result)) {
    // WebKit pulls the body from the file as the page consumes it; the stream closes the file.
    const gint64 size = file->size();
    auto stream = adopt(g_unix_input_stream_new(file->release(), TRUE));
    return finish(request, 200, std::move(stream), size, "application/octet-stream",
                  response_headers("application/octet-stream", identity::kOrigin));
  }
  finish_text(request, 200, dump_wire_json(std::get<nlohmann::json>(*result)));
}

// Reads at most one buffer more than the command may carry, so an oversized body is never held
// whole. Called only for a request whose head the bridge admitted: only the bridge script holds the
// key, and it sends its fields as one JSON text. WebKit hands a blob or form body over by resolving
// it against a blob registry that only the network process has, and crashes doing so here; the
// head check refuses every such body (no key, or not typed application/json) before this runs.
std::string read_body(WebKitURISchemeRequest* request, std::size_t limit, bool& truncated) {
  truncated = false;
  auto stream = adopt(webkit_uri_scheme_request_get_http_body(request));
  if (!stream) return {};
  std::string body;
  char buffer[16384];
  while (body.size() <= limit) {
    const gssize n = g_input_stream_read(stream.get(), buffer, sizeof buffer, nullptr, nullptr);
    if (n <= 0) return body;
    body.append(buffer, static_cast<std::size_t>(n));
  }
  truncated = true;
  body.clear();
  return body;
}

}  // namespace

void HostApp::handle_scheme_request(WebKitURISchemeRequest* request) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (is_bridge_url(uri, identity::kOrigin)) {
    handle_bridge_request(request);
    return;
  }
  ErrorSlot error;
  if (!body_pacer_->window().has_room_for_body()) {
    g_set_error_literal(error.out(), G_IO_ERROR, G_IO_ERROR_BUSY, "too many assets under way");
    webkit_uri_scheme_request_finish_error(request, error.take().get());
    return;
  }
  auto asset = serve_asset(context_->assets, expanded_assets_, uri, identity::kOrigin);
  if (!asset) {
    g_set_error_literal(error.out(), G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such asset");
    webkit_uri_scheme_request_finish_error(request, error.take().get());
    return;
  }
  finish_shared(request, *body_pacer_, asset->status, std::move(asset->body), asset->content_type,
                asset->headers);
}

void HostApp::handle_bridge_request(WebKitURISchemeRequest* request) {
  BridgeRequest bridge;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  bridge.method = method ? method : "GET";
  bridge.url = webkit_uri_scheme_request_get_uri(request);
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    if (const char* key = soup_message_headers_get_one(headers, kKeyHeader.data())) bridge.key = key;
    if (const char* origin = soup_message_headers_get_one(headers, "Origin")) bridge.origin = origin;
    if (const char* type = soup_message_headers_get_one(headers, "Content-Type")) bridge.content_type = type;
    bridge.user_action = soup_message_headers_get_one(headers, kUserActionHeader.data()) != nullptr;
  }
  Reply reply = reply_on_main_thread<WebKitURISchemeRequest, finish_answer>(request);
  // The headers decide first; the body of a refused request is never touched.
  auto head = bridge_->admit_head(bridge);
  if (!head) return reply(head.failure());
  bridge.body = read_body(request, (*head)->max_body, bridge.body_truncated);
  auto routed = bridge_->admit(bridge);
  if (!routed) return reply(routed.failure());
  if (routed->spec->run_on == RunOn::main) return run_command(*routed->spec, routed->fields, reply);
  workers_.run([spec = routed->spec, fields = std::move(routed->fields), reply] {
    run_command(*spec, fields, reply);
  });
}

}  // namespace pagewick::gtk
