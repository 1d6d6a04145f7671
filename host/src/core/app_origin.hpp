// Whether an address belongs to the app's own origin: the one test behind the navigation policy,
// the bridge's sender checks and the web-process extension's choice of frames.
#pragma once

#include <string_view>

namespace pagewick {

// The origin itself, or the origin followed by "/", "?" or "#" ("pagewick://localhostile" is not it).
inline bool is_app_url(std::string_view url, std::string_view origin) {
  if (url.substr(0, origin.size()) != origin) return false;
  return url.size() == origin.size() || url[origin.size()] == '/' || url[origin.size()] == '?' ||
         url[origin.size()] == '#';
}

}  // namespace pagewick
