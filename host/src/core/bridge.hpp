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

#include "core/commands.hpp"
#include "core/result.hpp"
#include "core/wire_json.hpp"

namespace pagewick {

inline constexpr std::string_view kBridgePath = "/__pagewick_bridge__/";
inline constexpr std::string_view kKeyHeader = "X-Pagewick-Key";

// Compares in time independent of where the texts differ.
bool key_matches(std::string_view expected, std::optional<std::string_view> given);

struct BridgeRequest {
  std::string method;
  std::string url;
  std::optional<std::string> key;
  std::optional<std::string> origin;  // the Origin header: absent when same-origin, "null" when opaque
  std::string body;
  bool body_truncated = false;  // the body was longer than the reader was willing to read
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

  // Key first, then the sender's origin, method, address, permission set, the command's body
  // size limit and the body (nested at most kMaxDepth levels).
  Result<RoutedCommand> admit(const BridgeRequest& request) const;
  // Admits and runs the request; reply is called exactly once, possibly on another thread.
  void handle(const BridgeRequest& request, const Reply& reply) const;

  static constexpr std::size_t kMaxDepth = 16;
  const BridgeConfig& config() const { return config_; }
  const CommandTable& table() const { return table_; }

 private:
  BridgeConfig config_;
  CommandTable table_;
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
