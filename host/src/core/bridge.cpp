#include "core/bridge.hpp"

#include "core/assets.hpp"

namespace pagewick {

// The text of bridge_script.js, compiled in by the build.
extern const char kBridgeScriptSource[];

bool key_matches(std::string_view expected, std::optional<std::string_view> given) {
  if (!given || given->size() != expected.size() || expected.empty()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    diff |= static_cast<unsigned char>(expected[i] ^ (*given)[i]);
  }
  return diff == 0;
}

bool is_bridge_url(std::string_view url, std::string_view origin) {
  if (url.substr(0, origin.size()) != origin) return false;
  return url.substr(origin.size(), kBridgePath.size()) == kBridgePath;
}

namespace {

// The bridge script sends its fields as JSON text. Any other body (a form, a blob) is refused
// before it is read: the toolkit cannot always hand such a body over safely.
bool json_type(const std::optional<std::string>& type) {
  constexpr std::string_view kJson = "application/json";
  if (!type) return false;
  const std::string_view t(*type);
  return t.substr(0, kJson.size()) == kJson && (t.size() == kJson.size() || t[kJson.size()] == ';');
}

}  // namespace

Result<const CommandSpec*> Bridge::admit_head(const BridgeRequest& request) const {
  if (!key_matches(config_.key, request.key ? std::optional<std::string_view>(*request.key) : std::nullopt)) {
    return Failure{Status::forbidden, "missing or wrong bridge key"};
  }
  // Only the app's own pages may send commands. The web view names the origin of every
  // cross-origin request that may carry the key header (a sandboxed frame's is "null") and leaves
  // it out of same-origin ones.
  if (request.origin && *request.origin != config_.origin) {
    return Failure{Status::forbidden, "commands are accepted from the app's own origin only"};
  }
  if (request.method != "POST") return Failure{Status::bad_request, "commands are sent with POST"};
  if (!is_bridge_url(request.url, config_.origin)) return Failure{Status::not_found, "not a command address"};
  // request_path drops one trailing "/", so "…/__pagewick_bridge__/" has no room for a name.
  const std::string path = request_path(request.url, config_.origin);
  const std::string name = path.size() > kBridgePath.size() ? path.substr(kBridgePath.size()) : std::string();
  const CommandSpec* spec = table_.find(name);
  if (!spec || !table_.permissions().admits(config_.window_label, name)) {
    return Failure{Status::forbidden, "command not allowed: " + display_text(name)};
  }
  if (!json_type(request.content_type)) {
    return Failure{Status::bad_request, "command bodies are sent as application/json"};
  }
  return spec;
}

Result<RoutedCommand> Bridge::admit(const BridgeRequest& request) const {
  auto head = admit_head(request);
  if (!head) return head.failure();
  const CommandSpec* spec = *head;
  if (request.body_truncated || request.body.size() > spec->max_body) {
    return Failure{Status::bad_request, "the command body is too large"};
  }
  RoutedCommand routed{spec, nlohmann::json::object()};
  if (!request.body.empty()) {
    auto fields = parse_wire_json(request.body, WireLimits{spec->max_body, kMaxDepth});
    if (!fields) return fields.failure();
    if (!fields->is_object()) return Failure{Status::bad_request, "the command body is not a JSON record"};
    routed.fields = std::move(*fields);
  }
  // Checked last, so a request refused for anything else leaves the user's action unused.
  if (spec->needs_user_action && !request.user_action && !activation_.consume()) {
    return Failure{Status::forbidden,
                   display_text(spec->name) + " needs a click or a key press of the user first"};
  }
  return routed;
}

void Bridge::handle(const BridgeRequest& request, const Reply& reply) const {
  auto routed = admit(request);
  if (!routed) return reply(routed.failure());
  run_command(*routed->spec, routed->fields, reply);
}

std::vector<std::pair<std::string, std::string>> response_headers(std::string_view content_type,
                                                                  std::string_view origin) {
  return {{"Content-Type", std::string(content_type)},
          {"Access-Control-Allow-Origin", std::string(origin)},
          {"X-Content-Type-Options", "nosniff"}};
}

std::string error_body(const Failure& failure) {
  return dump_wire_json({{"error", failure.message}});
}

NavigationVerdict classify_navigation(std::string_view uri, std::string_view origin, bool new_window) {
  if (new_window) return NavigationVerdict::refuse;
  const bool app = is_app_url(uri, origin);
  const std::string blob = "blob:" + std::string(origin) + "/";
  if (app || uri == "about:blank" || uri == "about:srcdoc" || uri.substr(0, blob.size()) == blob) {
    return NavigationVerdict::allow;
  }
  return NavigationVerdict::refuse;
}

std::string bridge_script(std::string_view key, std::string_view origin) {
  const nlohmann::json config = {{"key", key},
                                 {"base", std::string(origin) + std::string(kBridgePath)},
                                 {"header", kKeyHeader},
                                 {"actionHeader", kUserActionHeader}};
  constexpr std::string_view kPlaceholder = "__PAGEWICK_CONFIG__";
  std::string script = kBridgeScriptSource;
  const auto at = script.find(kPlaceholder);
  if (at != std::string::npos) script.replace(at, kPlaceholder.size(), dump_wire_json(config));
  return script;
}

std::string event_script(std::string_view event, const nlohmann::json& payload) {
  return "window.__pagewickHostDispatch && window.__pagewickHostDispatch(" +
         dump_wire_json(nlohmann::json(event)) + ", " + dump_wire_json(payload) + ");";
}

}  // namespace pagewick
