// Images and the box blur, at each depth the host renders in.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "hostsim/render/image.h"

namespace {

using hostsim::Depth;
using hostsim::Image;

class ImageTest : public ::testing::TestWithParam<Depth> {};

TEST_P(ImageTest, BlurOfRadiusZeroChangesNothing) {
  Image src(13, 7, GetParam());
  Image dst(13, 7, GetParam());
  src.FillPattern(3);
  hostsim::BoxBlur(src, dst, 0);
  EXPECT_TRUE(dst.SamePixels(src));
}

TEST_P(ImageTest, BlurKeepsAFlatImageFlat) {
  Image flat(9, 9, GetParam());
  Image blurred(9, 9, GetParam());
  flat.Fill(0x40);
  hostsim::BoxBlur(flat, blurred, 3);
  EXPECT_TRUE(blurred.SamePixels(flat));
}

// Each channel becomes the mean of its window, the edge pixels repeated.
TEST(BoxBlurTest, AveragesTheWindow) {
  Image src(5, 1, Depth::Bits8);
  Image dst(5, 1, Depth::Bits8);
  src.Fill(0);
  auto* pixels = reinterpret_cast<std::uint8_t*>(src.Row(0));
  pixels[2 * 4 + 1] = 90;  // the red channel of the middle pixel
  hostsim::BoxBlur(src, dst, 1);
  const auto* blurred = reinterpret_cast<const std::uint8_t*>(dst.Row(0));
  std::vector<int> red;
  for (int x = 0; x < 5; ++x) {
    red.push_back(blurred[x * 4 + 1]);
    EXPECT_EQ(blurred[x * 4], 0);
  }
  EXPECT_THAT(red, ::testing::ElementsAre(0, 30, 30, 30, 0));
}

INSTANTIATE_TEST_SUITE_P(Depths, ImageTest,
                         ::testing::Values(Depth::Bits8, Depth::Bits16, Depth::Float32));

}  // namespace
