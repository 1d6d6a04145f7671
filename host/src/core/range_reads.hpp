// The portable rules of reading a held file by ranges: which part of the file a page's request may
// read, and whether the file is still the one that was first opened.
#pragma once

#include <cstdint>
#include <optional>

#include "core/read_slices.hpp"

namespace pagewick {

// What identifies the bytes of an open file: a writer that truncates, grows or rewrites the file in
// place changes its size or its modification time.
struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

// The largest range one request may ask for. The engine asks for 64 KiB pieces, merged when they
// follow each other, so one range is at most as large as the largest object it needs whole.
inline constexpr std::uint64_t kMaxRangeLength = 1ull << 30;

// The part of a file of `size` bytes that a request for `length` bytes at `offset` reads: cut at the
// end of the file. Nothing (a refusal) for values that are not whole numbers from 0 to 2^53, for an
// offset past the end, and for a length above kMaxRangeLength. Offset == size gives an empty range.
std::optional<ReadSlice> clamp_range(double offset, double length, std::uint64_t size);

}  // namespace pagewick
