// The command bridge between the page and the host: every request passes the same checks here
// (key, origin, method, size, permission set, body) before its command runs, and every answer
// gets the same response head. The toolkit layer only translates requests and answers.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/app_origin.hpp"
#include "core/commands.hpp"
#include "core/result.hpp"
#include "core/user_activation.hpp"
#include "core/wire_json.hpp"

namespace pagewick {

inline constexpr std::string_view kBridgePath = "/__pagewick_bridge__/";
inline constexpr std::string_view kKeyHeader = "X-Pagewick-Key";
// Set by the bridge script on a command sent right after a press of the user, one per press.
inline constexpr std::string_view kUserActionHeader = "X-Pagewick-User-Action";

// Compares in time independent of where the texts differ.
bool key_matches(std::string_view expected, std::optional<std::string_view> given);

struct BridgeRequest {
  std::string method;
  std::string url;
  std::optional<std::string> key;
  std::optional<std::string> origin;  // the Origin header: absent when same-origin, "null" when opaque
  std::string body;
  bool body_truncated = false;  // the body was longer than the reader was willing to read
  std::optional<std::string> content_type;
  bool user_action = false;  // the bridge script saw a fresh press of the user for this command
};

struct RoutedCommand {
  const CommandSpec* spec;
  nlohmann::json fields;
};

// Whether a scheme request addresses the bridge rather than an asset.
bool is_bridge_url(std::string_view url, std::string_view origin);

struct BridgeConfig {
  std::string origin;
  std::string key;
  std::string window_label;
};

class Bridge {
 public:
  Bridge(BridgeConfig config, CommandTable table) : config_(std::move(config)), table_(std::move(table)) {}

  // The one gate of every route. The head first, from the request's headers alone: the key, the
  // sender's origin, method, address, permission set and the body's type. A transport reads the
  // body only once its head is admitted (admit_head), then admits the whole request: the
  // command's body size limit, the body (nested at most kMaxDepth levels) and, for a command that
  // needs one, a fresh user action, which it uses up.
  Result<const CommandSpec*> admit_head(const BridgeRequest& request) const;
  Result<RoutedCommand> admit(const BridgeRequest& request) const;
  // Admits and runs the request; reply is called exactly once, possibly on another thread.
  void handle(const BridgeRequest& request, const Reply& reply) const;

  // A click or key press of the user that the toolkit saw in the window (main thread): a second
  // source of user actions besides the bridge script's, for what is not a command (downloads).
  void note_user_input() const { activation_.note_input(); }

  static constexpr std::size_t kMaxDepth = 16;
  const BridgeConfig& config() const { return config_; }
  const CommandTable& table() const { return table_; }
  UserActivation& activation() const { return activation_; }

 private:
  BridgeConfig config_;
  CommandTable table_;
  mutable UserActivation activation_;
};

// The headers of every answer from the app scheme.
std::vector<std::pair<std::string, std::string>> response_headers(std::string_view content_type,
                                                                  std::string_view origin);
std::string error_body(const Failure& failure);

enum class NavigationVerdict {
  allow,   // the app origin and the page's own in-memory documents
  refuse,  // refused and dropped; only the open-URL command hands addresses to the system
};

// The web view only ever shows the app origin, in any frame; new windows are never opened.
NavigationVerdict classify_navigation(std::string_view uri, std::string_view origin, bool new_window);

// The script the web view runs at document start in the top frame of the app origin.
std::string bridge_script(std::string_view key, std::string_view origin);

// The script that hands a host event to the page's handlers.
std::string event_script(std::string_view event, const nlohmann::json& payload);

}  // namespace pagewick
