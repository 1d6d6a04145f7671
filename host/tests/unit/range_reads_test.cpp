#include "core/range_reads.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace pagewick {
namespace {

TEST(RangeReads, CutsRequestsAtTheEndOfTheFileAndRefusesWhatIsNoRange) {
  struct Case {
    double offset;
    double length;
    std::uint64_t size;
    std::optional<std::uint64_t> length_read;  // nothing: refused
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {0, 65536, 1000000, 65536},                    // an ordinary piece
      {999000, 65536, 1000000, 1000},                // the last piece is short
      {1000000, 10, 1000000, 0},                     // at the end: nothing left, not an error
      {1000001, 10, 1000000, std::nullopt},          // past the end
      {0, 0, 0, 0},                                  // an empty file
      {-1, 10, 100, std::nullopt},                   // negative
      {1.5, 10, 100, std::nullopt},                  // not whole
      {0, nan, 100, std::nullopt},                   // not a number
      {inf, 1, 100, std::nullopt},                   // not finite
      {9007199254740994.0, 1, ~0ull, std::nullopt},  // above 2^53
      {0, double(kMaxRangeLength), ~0ull, kMaxRangeLength},
      {0, double(kMaxRangeLength + 1), ~0ull, std::nullopt},  // larger than one request may be
  };
  for (const auto& c : cases) {
    const auto slice = clamp_range(c.offset, c.length, c.size);
    ASSERT_EQ(slice.has_value(), c.length_read.has_value())
        << c.offset << " + " << c.length << " of " << c.size;
    if (slice) {
      EXPECT_EQ(slice->offset, static_cast<std::uint64_t>(c.offset));
      EXPECT_EQ(slice->length, *c.length_read);
    }
  }
}

}  // namespace
}  // namespace pagewick
