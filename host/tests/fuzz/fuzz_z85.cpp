// Z85: data of a length divisible by four encodes to five characters per four bytes from the
// alphabet, and decodes back to the same bytes; any other length is refused.
#include <array>
#include <span>
#include <vector>

#include "core/z85.hpp"
#include "fuzz_support.hpp"

using namespace pagewick;

namespace {
constexpr char kAlphabet[] =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = z85_encode(std::span<const std::uint8_t>(data, size));
  if (size % 4 != 0) {
    if (text) fuzz::broken("lengths not divisible by four are refused");
    return 0;
  }
  if (!text || text->size() != size / 4 * 5) fuzz::broken("five characters per four bytes");
  std::array<int, 256> value{};
  value.fill(-1);
  for (int i = 0; i < 85; ++i) value[static_cast<unsigned char>(kAlphabet[i])] = i;
  std::vector<std::uint8_t> back;
  for (std::size_t i = 0; i < text->size(); i += 5) {
    std::uint64_t n = 0;
    for (std::size_t k = 0; k < 5; ++k) {
      const int v = value[static_cast<unsigned char>((*text)[i + k])];
      if (v < 0) fuzz::broken("characters come from the alphabet", *text);
      n = n * 85 + static_cast<std::uint64_t>(v);
    }
    for (int shift = 24; shift >= 0; shift -= 8) back.push_back(static_cast<std::uint8_t>(n >> shift));
  }
  if (back != std::vector<std::uint8_t>(data, data + size)) fuzz::broken("decodes back to the data", *text);
  return 0;
}
