// How one large file read is split between worker threads.
#pragma once

#include <cstdint>
#include <vector>

namespace pagewick {

struct ReadSlice {
  std::uint64_t offset;
  std::uint64_t length;
};

// Contiguous slices that cover [0, size) in order: at most max_parts of them, none shorter than
// min_slice except when the whole file is; slice boundaries fall on multiples of 64 KiB so that
// each thread reads whole pages. An empty file gives no slices.
std::vector<ReadSlice> split_read(std::uint64_t size, unsigned max_parts, std::uint64_t min_slice);

}  // namespace pagewick
