/*
 * Checks the full-scale value looked up for a pixel type name: the integer maximum, or 1.0 for
 * floating point and for names that differ in case or spacing.
 */
#include <gtest/gtest.h>

#include "mosaic/PixelTypeMaxValue.h"

using ZerivBase::Mosaic::pixelTypeMaxValue;

TEST(PixelTypeMaxValue, NamesAreExactAndEveryOtherNameIsOne) {
  const struct {
    const char* name;
    double max;
  } cases[] = {
      {"UINT8", 255.0},  {"INT8", 127.0}, {"UINT16", 65535.0}, {"INT16", 32767.0}, {"UINT32", 4294967295.0},
      {"INT32", 2147483647.0}, {"FLOAT", 1.0}, {"DOUBLE", 1.0}, {"uint8", 1.0}, {"", 1.0}, {"UINT8 ", 1.0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.max, pixelTypeMaxValue(c.name)) << '"' << c.name << '"';
}
