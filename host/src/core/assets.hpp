// The interface's files, compiled into the executable as Brotli streams, and the app scheme's
// request resolution over them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pagewick {

struct AssetEntry {
  const char* key;  // "/index.html", "/assets/index-abc.js"
  const unsigned char* data;
  std::size_t size;
  std::size_t expanded_size = 0;  // known when the table is built; 0 when not recorded
};

// A constant table sorted by key.
class AssetTable {
 public:
  explicit AssetTable(std::span<const AssetEntry> sorted) : entries_(sorted) {}
  const AssetEntry* find(std::string_view key) const;
  std::span<const AssetEntry> entries() const { return entries_; }

 private:
  std::span<const AssetEntry> entries_;
};

// Defined by the source generated from the interface build.
AssetTable embedded_assets();

// Expands one stored stream into a new buffer; nullopt when the stream is damaged.
std::optional<std::vector<std::uint8_t>> expand(const AssetEntry& entry);

// The path below the app origin, cut at "?" or "#", with one trailing "/" removed and
// percent-decoded (invalid UTF-8 becomes U+FFFD). A URL outside the origin gives "".
std::string request_path(std::string_view url, std::string_view origin);

// Resolves a request URL to an entry, falling back to the entry document.
const AssetEntry* resolve_asset(const AssetTable& table, std::string_view url, std::string_view origin);

std::string_view content_type_for(std::string_view key);

class ExpandedAssets;

struct AssetResponse {
  int status;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
  // Shared with every other request answering with the same asset at the same time.
  std::shared_ptr<const std::vector<std::uint8_t>> body;
};

// Everything the scheme handler answers for an asset request; the bytes come from `expanded`.
std::optional<AssetResponse> serve_asset(const AssetTable& table, ExpandedAssets& expanded,
                                         std::string_view url, std::string_view origin);

}  // namespace pagewick
