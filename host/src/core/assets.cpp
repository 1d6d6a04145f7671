/*
 * Answers asset requests from a table of compressed files. serve_asset has the URL reduced to a
 * path, matched against a few candidate keys by binary search, and answered with a body obtained
 * through ExpandedAssets, which requests can share. An unmatched path gets the entry document, so
 * no answer comes back only when that document is absent too or the body cannot be had.
 */
#include "core/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <cstring>

#include "core/expanded_assets.hpp"
#include "core/utf8.hpp"

namespace pagewick {

const AssetEntry* AssetTable::find(std::string_view key) const {
  auto it =
      std::lower_bound(entries_.begin(), entries_.end(), key,
                       [](const AssetEntry& e, std::string_view k) { return std::string_view(e.key) < k; });
  // lower_bound gives the first key not less than the wanted one, so equality is still to be
  // checked. An entry with null data counts as absent.
  if (it == entries_.end() || std::string_view(it->key) != key || it->data == nullptr) return nullptr;
  return &*it;
}

std::optional<std::vector<std::uint8_t>> expand(const AssetEntry& entry) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return std::nullopt;
  // Without a recorded size the buffer starts at four times the stored size, at least 4096: 500
  // stored bytes start at 4096, 3000 at 12000.
  std::vector<std::uint8_t> out;
  // The table records each expanded size, so one allocation usually suffices.
  out.resize(entry.expanded_size ? entry.expanded_size : std::max<std::size_t>(entry.size * 4, 4096));
  std::size_t avail_in = entry.size;
  const std::uint8_t* next_in = entry.data;
  std::size_t produced = 0;
  BrotliDecoderResult r;
  for (;;) {
    std::size_t avail_out = out.size() - produced;
    // Recomputed on each pass, because growing the vector can move its buffer; the input position
    // carries over unchanged.
    std::uint8_t* next_out = out.data() + produced;
    r = BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, &next_out, nullptr);
    produced = out.size() - avail_out;
    if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
      out.resize(std::max<std::size_t>(out.size() * 2, 4096));
      continue;
    }
    break;
  }
  BrotliDecoderDestroyInstance(state);
  // A stream that ends too early asks for more input, which leaves the loop and fails here like a
  // corrupt one.
  if (r != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
  out.resize(produced);
  return out;
}

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode_lossy(std::string_view in) {
  std::string bytes;
  bytes.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    // "%41" becomes 4 * 16 + 1 = 65, "A". A "%" without two hex digits after it stays as it is.
    if (in[i] == '%' && i + 2 < in.size() && hex_value(in[i + 1]) >= 0 && hex_value(in[i + 2]) >= 0) {
      bytes += static_cast<char>(hex_value(in[i + 1]) * 16 + hex_value(in[i + 2]));
      i += 2;
    } else {
      bytes += in[i];
    }
  }
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t n = utf8_sequence_length(bytes, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(bytes, i, n);
      i += n;
    }
  }
  return out;
}

}  // namespace

// The query is cut before decoding, so an encoded "%3F" stays part of the path. "/a%20b/?x=1"
// below the origin gives "/a b".
std::string request_path(std::string_view url, std::string_view origin) {
  const auto cut = url.find_first_of("?#");
  if (cut != std::string_view::npos) url = url.substr(0, cut);
  if (url.substr(0, origin.size()) != origin) return {};
  std::string_view path = url.substr(origin.size());
  // "pagewick://localhostile" is another host, not a path of ours.
  if (!path.empty() && path.front() != '/') return {};
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  return percent_decode_lossy(path);
}

const AssetEntry* resolve_asset(const AssetTable& table, std::string_view url, std::string_view origin) {
  std::string path = request_path(url, origin);
  if (path.empty()) {
    path = "index.html";
  } else if (path.front() == '/') {
    path.erase(0, 1);
  }
  // For "/guide" the keys tried are "/guide", "/guide.html" and "/guide/index.html", in that
  // order.
  for (const std::string& key : {"/" + path, "/" + path + ".html", "/" + path + "/index.html"}) {
    if (const AssetEntry* e = table.find(key)) return e;
  }
  return table.find("/index.html");
}

std::string_view content_type_for(std::string_view key) {
  const auto slash = key.rfind('/');
  const auto dot = key.rfind('.');
  // A dot before the last slash belongs to a folder name: "/v1.2/readme" has no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return "application/octet-stream";
  }
  const std::string_view ext = key.substr(dot + 1);
  if (ext == "html") return "text/html";
  if (ext == "js" || ext == "mjs") return "text/javascript";
  if (ext == "css") return "text/css";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "jpg") return "image/jpeg";
  if (ext == "pdf") return "application/pdf";
  return "application/octet-stream";
}

std::optional<AssetResponse> serve_asset(const AssetTable& table, ExpandedAssets& expanded,
                                         std::string_view url, std::string_view origin) {
  const AssetEntry* entry = resolve_asset(table, url, origin);
  if (!entry) return std::nullopt;
  auto body = expanded.get(*entry);
  if (!body) return std::nullopt;
  AssetResponse r;
  r.status = 200;
  r.content_type = std::string(content_type_for(entry->key));
  r.headers = {{"Content-Type", r.content_type}, {"Access-Control-Allow-Origin", std::string(origin)}};
  r.body = std::move(body);
  return r;
}

}  // namespace pagewick
