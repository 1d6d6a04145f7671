// The command bridge between the page and the host: routing of a request (key, permission set,
// arguments) and the bodies of the commands that need no toolkit.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/read_scope.hpp"
#include "core/result.hpp"

namespace pagewick {

inline constexpr std::string_view kBridgePath = "/__pagewick_bridge__/";
inline constexpr std::string_view kKeyHeader = "X-Pagewick-Key";

namespace command {
inline constexpr const char* kOpenFileDialog = "open_file_dialog";
inline constexpr const char* kReadFile = "read_file";
inline constexpr const char* kPathExists = "path_exists";
inline constexpr const char* kOpenUrl = "open_url";
inline constexpr const char* kCloseWindow = "close_window";
inline constexpr const char* kRememberOpenPaths = "remember_open_paths";
}  // namespace command

// Compares in time independent of where the texts differ.
bool key_matches(std::string_view expected, std::optional<std::string_view> given);

// The commands a window may send, fixed at build time.
class PermissionSet {
 public:
  static PermissionSet for_main_window();
  bool admits(std::string_view label, std::string_view command) const;

 private:
  std::string label_;
  std::set<std::string, std::less<>> commands_;
};

// mailto, tel, http and https addresses (scheme in any letter case).
bool url_in_scope(std::string_view url);

struct BridgeRequest {
  std::string method;
  std::string url;
  std::optional<std::string> key;
  std::string body;
};

struct RoutedCommand {
  std::string name;
  nlohmann::json fields;
};

// Whether a scheme request addresses the bridge rather than an asset.
bool is_bridge_url(std::string_view url, std::string_view origin);

// The key is checked before anything else; then the command name against the permission set,
// then the body as a JSON record.
Result<RoutedCommand> route_bridge_request(const BridgeRequest& request, std::string_view origin,
                                           std::string_view key, const PermissionSet& permissions,
                                           std::string_view label);

// Field readers: a missing field or one of the wrong type is an argument error.
Result<std::string> text_field(const nlohmann::json& fields, const char* name);
Result<std::vector<std::string>> text_list_field(const nlohmann::json& fields, const char* name);

// Read-file: the path to open, once the read scope admits it.
Result<std::string> admit_read(const ReadScope& scope, const std::string& path);
// Path-exists: whether anything exists at an admitted path.
Result<bool> path_exists(const ReadScope& scope, const std::string& path);
Result<Unit> admit_url(const std::string& url);
// Grants each non-empty path whose file name ends in ".pdf" (any case); others are skipped.
void remember_open_paths(ReadScope& scope, const std::vector<std::string>& paths);
// The dialog's chosen file gets the file grant before the command answers with it.
Result<std::string> grant_chosen_file(ReadScope& scope, const std::string& path);
// Dropped items: regular files by the file grant, anything else by the folder grant.
void grant_dropped_paths(ReadScope& scope, const std::vector<std::string>& paths);

bool has_pdf_name(std::string_view path);

nlohmann::json error_body(const Failure& failure);

enum class NavigationVerdict {
  allow,     // the app origin and the page's own in-memory documents
  hand_out,  // refused in the web view, given to the system's default handler
  refuse,    // refused and dropped
};

// The web view only ever shows the app origin; new windows are never opened.
NavigationVerdict classify_navigation(std::string_view uri, std::string_view origin, bool new_window);

// The script the web view runs at document start in the top frame of the app origin.
std::string bridge_script(std::string_view key, std::string_view origin);

// The script that hands a host event to the page's handlers.
std::string event_script(std::string_view event, const nlohmann::json& payload);

}  // namespace pagewick
