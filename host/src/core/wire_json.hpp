// The JSON text that crosses the bridge. Paths are byte strings: a byte that is not part of valid
// UTF-8 travels as the lone surrogate U+DC80+byte ("\udc8b" for 0x8B), which page script holds in
// its strings unchanged and JSON.stringify writes back as the same escape. Valid UTF-8 travels as
// itself, so ordinary paths look the same on both sides and every byte path round-trips exactly.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "core/utf8.hpp"

namespace pagewick {

struct WireLimits {
  std::size_t max_bytes = 64 * 1024;  // commands carry a few kilobytes at most
  std::size_t max_depth = 16;         // the deepest command record nests three levels
};

// Parses a command body; strings may hold any bytes (see above), NUL included, and are checked by
// the field readers. Anything malformed, too large or too deep is an argument error.
Result<nlohmann::json> parse_wire_json(std::string_view text, const WireLimits& limits = {});

// Writes a value for the page; never throws, whatever bytes its strings hold.
std::string dump_wire_json(const nlohmann::json& value);

// A byte string as a JSON string literal in the encoding above.
void append_wire_string(std::string& out, std::string_view bytes);

// The text with every byte outside valid UTF-8 replaced by U+FFFD, for messages and display.
std::string display_text(std::string_view bytes);

}  // namespace pagewick
