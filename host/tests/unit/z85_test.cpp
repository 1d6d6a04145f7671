/*
 * Checks z85_encode against a known vector, extreme byte values and a length it must refuse.
 */
#include "core/z85.hpp"

#include <gtest/gtest.h>

#include <array>

namespace pagewick {
namespace {

TEST(Z85, EncodesTheReferenceVector) {
  const std::array<std::uint8_t, 8> data{0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  EXPECT_EQ(z85_encode(data), "HelloWorld");
}

TEST(Z85, SixteenBytesGiveTwentyCharactersAndExtremesEncode) {
  std::array<std::uint8_t, 16> data{};
  data.fill(0xFF);
  // Four 0xFF bytes make 4294967295, whose first base-85 digit is 82, written as %.
  EXPECT_EQ(z85_encode(data), std::string("%nSc0%nSc0%nSc0%nSc0"));
  data.fill(0);
  EXPECT_EQ(z85_encode(data), std::string(20, '0'));
}

TEST(Z85, RefusesALengthThatIsNotAMultipleOfFour) {
  // Five bytes leave one over after a group of four.
  const std::array<std::uint8_t, 5> data{1, 2, 3, 4, 5};
  EXPECT_FALSE(z85_encode(data).has_value());
}

}  // namespace
}  // namespace pagewick
