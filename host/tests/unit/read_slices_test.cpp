#include "core/read_slices.hpp"

#include <gtest/gtest.h>

namespace pagewick {
namespace {

constexpr std::uint64_t MiB = 1024 * 1024;

// Every slice list must cover the file exactly once, in order.
void expect_cover(const std::vector<ReadSlice>& slices, std::uint64_t size) {
  std::uint64_t next = 0;
  for (const auto& s : slices) {
    EXPECT_EQ(s.offset, next);
    EXPECT_GT(s.length, 0u);
    next = s.offset + s.length;
  }
  EXPECT_EQ(next, size);
}

TEST(ReadSlices, CoversTheFileInAtMostTheAskedParts) {
  struct Case {
    std::uint64_t size;
    unsigned parts;
    std::size_t expected;
  };
  const Case cases[] = {
      {0, 4, 0},                  // nothing to read
      {1, 4, 1},                  // smaller than one slice
      {8 * MiB - 1, 4, 1},        // below twice the minimum: not worth a second thread
      {16 * MiB, 4, 2},           // two minimum slices
      {16 * MiB + 1, 4, 2},       // one byte over does not make a third
      {200 * MiB, 4, 4},          // a large file uses every thread
      {200 * MiB + 12345, 4, 4},  // and the last slice takes the odd end
      {200 * MiB, 0, 1},          // no parallelism asked: one slice
  };
  for (const auto& c : cases) {
    const auto slices = split_read(c.size, c.parts, 8 * MiB);
    EXPECT_EQ(slices.size(), c.expected) << c.size;
    expect_cover(slices, c.size);
  }
}

TEST(ReadSlices, InnerBoundariesFallOnWholePages) {
  const auto slices = split_read(100 * MiB + 7, 3, 8 * MiB);
  ASSERT_EQ(slices.size(), 3u);
  for (std::size_t i = 1; i < slices.size(); i++) EXPECT_EQ(slices[i].offset % (64 * 1024), 0u);
  expect_cover(slices, 100 * MiB + 7);
}

}  // namespace
}  // namespace pagewick
