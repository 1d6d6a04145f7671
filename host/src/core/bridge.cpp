#include "core/bridge.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "core/assets.hpp"

namespace pagewick {

bool key_matches(std::string_view expected, std::optional<std::string_view> given) {
  if (!given || given->size() != expected.size() || expected.empty()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    diff |= static_cast<unsigned char>(expected[i] ^ (*given)[i]);
  }
  return diff == 0;
}

PermissionSet PermissionSet::for_main_window() {
  PermissionSet set;
  set.label_ = "main";
  set.commands_ = {command::kOpenFileDialog, command::kReadFile,    command::kPathExists,
                   command::kOpenUrl,        command::kCloseWindow, command::kRememberOpenPaths};
  return set;
}

bool PermissionSet::admits(std::string_view label, std::string_view name) const {
  if (name == command::kRememberOpenPaths) return true;
  return label == label_ && commands_.find(name) != commands_.end();
}

bool url_in_scope(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  std::string scheme(url.substr(0, colon));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return scheme == "mailto" || scheme == "tel" || scheme == "http" || scheme == "https";
}

bool is_bridge_url(std::string_view url, std::string_view origin) {
  if (url.substr(0, origin.size()) != origin) return false;
  return url.substr(origin.size(), kBridgePath.size()) == kBridgePath;
}

Result<RoutedCommand> route_bridge_request(const BridgeRequest& request, std::string_view origin,
                                           std::string_view key, const PermissionSet& permissions,
                                           std::string_view label) {
  if (!key_matches(key, request.key ? std::optional<std::string_view>(*request.key) : std::nullopt)) {
    return Failure{Status::forbidden, "missing or wrong bridge key"};
  }
  if (request.method != "POST") return Failure{Status::bad_request, "commands are sent with POST"};
  if (!is_bridge_url(request.url, origin)) return Failure{Status::not_found, "not a command address"};
  // request_path drops one trailing "/", so "…/__pagewick_bridge__/" has no room for a name.
  const std::string path = request_path(request.url, origin);
  std::string name = path.size() > kBridgePath.size() ? path.substr(kBridgePath.size()) : std::string();
  if (!permissions.admits(label, name)) {
    return Failure{Status::forbidden, "command not allowed: " + name};
  }
  RoutedCommand routed{std::move(name), nlohmann::json::object()};
  if (!request.body.empty()) {
    routed.fields = nlohmann::json::parse(request.body, nullptr, false);
    if (routed.fields.is_discarded() || !routed.fields.is_object()) {
      return Failure{Status::bad_request, "the command body is not a JSON record"};
    }
  }
  return routed;
}

Result<std::string> text_field(const nlohmann::json& fields, const char* name) {
  const auto it = fields.find(name);
  if (it == fields.end() || !it->is_string()) {
    return Failure{Status::bad_request, std::string("invalid args `") + name + "`: expected a text"};
  }
  return it->get<std::string>();
}

Result<std::vector<std::string>> text_list_field(const nlohmann::json& fields, const char* name) {
  const auto it = fields.find(name);
  if (it == fields.end() || !it->is_array() ||
      !std::all_of(it->begin(), it->end(), [](const nlohmann::json& v) { return v.is_string(); })) {
    return Failure{Status::bad_request, std::string("invalid args `") + name + "`: expected a list of texts"};
  }
  return it->get<std::vector<std::string>>();
}

Result<std::string> admit_read(const ReadScope& scope, const std::string& path) {
  if (!scope.admits(path)) return Failure{Status::forbidden, "forbidden path: " + path};
  return path;
}

Result<bool> path_exists(const ReadScope& scope, const std::string& path) {
  if (!scope.admits(path)) return Failure{Status::forbidden, "forbidden path: " + path};
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(path, ec);
  return !ec && std::filesystem::exists(status);
}

Result<Unit> admit_url(const std::string& url) {
  if (!url_in_scope(url)) return Failure{Status::forbidden, "url not allowed: " + url};
  return Unit{};
}

bool has_pdf_name(std::string_view path) {
  const auto slash = path.find_last_of("/\\");
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.size() <= 4) return false;
  std::string ext(name.substr(name.size() - 4));
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".pdf";
}

void remember_open_paths(ReadScope& scope, const std::vector<std::string>& paths) {
  for (const auto& path : paths) {
    // Any script in the page can send this command: only documents the interface could have
    // opened by path are granted, never arbitrary files.
    if (path.empty() || !has_pdf_name(path)) continue;
    scope.grant_file(path);
  }
}

Result<std::string> grant_chosen_file(ReadScope& scope, const std::string& path) {
  if (!scope.grant_file(path)) return Failure{Status::failed, "could not grant the chosen file: " + path};
  return path;
}

void grant_dropped_paths(ReadScope& scope, const std::vector<std::string>& paths) {
  for (const auto& path : paths) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec) && !ec) {
      scope.grant_file(path);
    } else {
      scope.grant_folder(path);
    }
  }
}

NavigationVerdict classify_navigation(std::string_view uri, std::string_view origin, bool new_window) {
  if (url_in_scope(uri)) return NavigationVerdict::hand_out;
  if (new_window) return NavigationVerdict::refuse;
  const bool app =
      uri.substr(0, origin.size()) == origin && (uri.size() == origin.size() || uri[origin.size()] == '/' ||
                                                 uri[origin.size()] == '?' || uri[origin.size()] == '#');
  const std::string blob = "blob:" + std::string(origin) + "/";
  if (app || uri == "about:blank" || uri == "about:srcdoc" || uri.substr(0, blob.size()) == blob) {
    return NavigationVerdict::allow;
  }
  return NavigationVerdict::refuse;
}

nlohmann::json error_body(const Failure& failure) {
  return {{"error", failure.message}};
}

std::string bridge_script(std::string_view key, std::string_view origin) {
  const nlohmann::json config = {
      {"key", key}, {"base", std::string(origin) + std::string(kBridgePath)}, {"header", kKeyHeader}};
  return "(() => {\n"
         "  \"use strict\";\n"
         "  const config = " +
         config.dump() +
         ";\n"
         "  const send = window.fetch.bind(window);\n"
         "  const handlers = new Map();\n"
         "  async function invoke(command, fields) {\n"
         "    const response = await send(config.base + encodeURIComponent(String(command)), {\n"
         "      method: \"POST\",\n"
         "      headers: { [config.header]: config.key, \"Content-Type\": \"application/json\" },\n"
         "      body: JSON.stringify(fields === undefined ? {} : fields),\n"
         "      cache: \"no-store\",\n"
         "    });\n"
         "    if (!response.ok) {\n"
         "      let text = \"host command failed (\" + response.status + \")\";\n"
         "      try {\n"
         "        const body = await response.json();\n"
         "        if (body && typeof body.error === \"string\") text = body.error;\n"
         "      } catch (_) {}\n"
         "      throw new Error(text);\n"
         "    }\n"
         "    const type = response.headers.get(\"Content-Type\") || \"\";\n"
         "    if (type.startsWith(\"application/octet-stream\")) return response.arrayBuffer();\n"
         "    return response.json();\n"
         "  }\n"
         "  function listen(event, handler) {\n"
         "    if (typeof handler !== \"function\") throw new TypeError(\"handler must be a function\");\n"
         "    let set = handlers.get(event);\n"
         "    if (!set) handlers.set(event, (set = new Set()));\n"
         "    const entry = (payload) => handler(payload);\n"
         "    set.add(entry);\n"
         "    return () => { set.delete(entry); };\n"
         "  }\n"
         "  function dispatch(event, payload) {\n"
         "    const set = handlers.get(event);\n"
         "    if (!set) return;\n"
         "    for (const entry of [...set]) {\n"
         "      try { entry(payload); } catch (error) { console.error(error); }\n"
         "    }\n"
         "  }\n"
         "  Object.defineProperty(window, \"__pagewickHostDispatch\", { value: dispatch, enumerable: false "
         "});\n"
         "  Object.defineProperty(window, \"__PAGEWICK_HOST__\", {\n"
         "    value: Object.freeze({ invoke, listen }),\n"
         "    enumerable: true,\n"
         "  });\n"
         "})();\n";
}

std::string event_script(std::string_view event, const nlohmann::json& payload) {
  return "window.__pagewickHostDispatch && window.__pagewickHostDispatch(" + nlohmann::json(event).dump() +
         ", " + payload.dump() + ");";
}

}  // namespace pagewick
