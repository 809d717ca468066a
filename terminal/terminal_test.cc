// Tests of cell attributes: foreground, background and blink apart and back together.
#include "terminal/terminal.h"

#include <gtest/gtest.h>

namespace qfn {
namespace {

TEST(Attribute, EveryByteComesApartIntoItsPartsAndBackTogether) {
  for (int byte = 0; byte < 256; ++byte) {
    const auto attr = static_cast<std::uint8_t>(byte);
    EXPECT_EQ(attribute_of(foreground_of(attr), background_of(attr), blinks(attr)), attr) << byte;
  }
}

TEST(Attribute, HoldsForegroundBackgroundAndBlinkInTheirOwnBits) {
  EXPECT_EQ(attribute_of(7, 0, false), 0x07);
  EXPECT_EQ(attribute_of(14, 1, false), 0x1E);
  EXPECT_EQ(attribute_of(2, 4, true), 0xC2);
  EXPECT_EQ(foreground_of(0xC2), 2);
  EXPECT_EQ(background_of(0xC2), 4);
  EXPECT_TRUE(blinks(0xC2));
  EXPECT_FALSE(blinks(0x7F));
  // A background past 7 keeps its low three bits, as the console's colours do.
  EXPECT_EQ(attribute_of(12, 9, false), 0x1C);
}

}  // namespace
}  // namespace qfn
