#include "core/read_slices.hpp"

#include <algorithm>

namespace pagewick {

std::vector<ReadSlice> split_read(std::uint64_t size, unsigned max_parts, std::uint64_t min_slice) {
  constexpr std::uint64_t kAlign = 64 * 1024;
  std::vector<ReadSlice> slices;
  if (size == 0) return slices;
  const std::uint64_t floor = std::max<std::uint64_t>(min_slice, 1);
  const std::uint64_t parts = std::clamp<std::uint64_t>(size / floor, 1, std::max(max_parts, 1u));
  // Round each slice up to the alignment; the last one takes what remains.
  const std::uint64_t share = (size + parts - 1) / parts;
  const std::uint64_t step = (share + kAlign - 1) / kAlign * kAlign;
  for (std::uint64_t offset = 0; offset < size; offset += step) {
    slices.push_back({offset, std::min(step, size - offset)});
  }
  return slices;
}

}  // namespace pagewick
