// Request resolution of the app scheme: any address resolves to an entry of the table or the entry
// document, and the path it is looked up by never climbs above the origin.
#include "core/assets.hpp"
#include "core/bridge.hpp"
#include "core/expanded_assets.hpp"
#include "fuzz_support.hpp"

using namespace pagewick;

namespace {
const unsigned char kEmpty[] = {0x3b};  // an empty Brotli stream is still a valid entry
const AssetEntry kEntries[] = {
    {"/app-icon.svg", kEmpty, sizeof kEmpty},
    {"/assets/index.js", kEmpty, sizeof kEmpty},
    {"/index.html", kEmpty, sizeof kEmpty},
};
constexpr const char* kOrigin = "pagewick://localhost";
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string url(reinterpret_cast<const char*>(data), size);
  const AssetTable table(kEntries);
  const std::string path = request_path(url, kOrigin);
  if (!path.empty() && path.front() != '/') fuzz::broken("request paths start at the origin", url);
  const AssetEntry* entry = resolve_asset(table, url, kOrigin);
  if (entry && entry != &kEntries[0] && entry != &kEntries[1] && entry != &kEntries[2]) {
    fuzz::broken("resolution stays in the table", url);
  }
  ExpandedAssets expanded;
  (void)serve_asset(table, expanded, url, kOrigin);
  (void)is_bridge_url(url, kOrigin);
  return 0;
}
