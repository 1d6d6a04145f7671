#include "core/range_reads.hpp"

#include <algorithm>
#include <cmath>

namespace pagewick {

namespace {

// Page script hands numbers over as doubles; only exact whole numbers that a double holds count.
std::optional<std::uint64_t> whole(double value) {
  constexpr double kLargest = 9007199254740992.0;  // 2^53
  if (!std::isfinite(value) || value < 0 || value > kLargest || std::floor(value) != value)
    return std::nullopt;
  return static_cast<std::uint64_t>(value);
}

}  // namespace

std::optional<ReadSlice> clamp_range(double offset, double length, std::uint64_t size) {
  const auto from = whole(offset);
  const auto count = whole(length);
  if (!from || !count || *from > size || *count > kMaxRangeLength) return std::nullopt;
  return ReadSlice{*from, std::min(*count, size - *from)};
}

}  // namespace pagewick
