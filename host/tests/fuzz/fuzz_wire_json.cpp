// The bridge's JSON: parsing any text answers a value or an argument error; what the writer
// produces from any value is valid UTF-8 and reads back as the same value.
#include "core/wire_json.hpp"
#include "fuzz_support.hpp"

using namespace pagewick;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = parse_wire_json(text, WireLimits{4096, 16});
  if (!parsed) {
    if (parsed.failure().status != Status::bad_request) fuzz::broken("malformed text is an argument error");
  } else {
    const std::string written = dump_wire_json(*parsed);
    auto back = parse_wire_json(written, WireLimits{1 << 20, 32});
    if (!back || *back != *parsed) fuzz::broken("written values read back unchanged", written);
    for (std::size_t i = 0; i < written.size();) {
      const std::size_t n = utf8_sequence_length(written, i);
      if (n == 0) fuzz::broken("written text is UTF-8", written);
      i += n;
    }
  }
  // Any bytes as a path: written and read back exactly.
  const std::string bytes(text);
  auto path = parse_wire_json(dump_wire_json({{"paths", {bytes}}}));
  if (!path || (*path)["paths"][0].get<std::string>() != bytes) fuzz::broken("byte paths round-trip", bytes);
  return 0;
}
