// The output rectangles pre-render widens to hold what its input provides.
#include <gtest/gtest.h>

#include "effect/unite_rects.h"

namespace {

struct Case {
  const char* name;
  PF_LRect source;
  PF_LRect destination;
  PF_LRect united;
};

class UniteRectsTest : public ::testing::TestWithParam<Case> {};

TEST_P(UniteRectsTest, Unites) {
  const Case& c = GetParam();
  PF_LRect destination = c.destination;
  timepiece::UniteRects(c.source, destination);
  EXPECT_EQ(destination.left, c.united.left);
  EXPECT_EQ(destination.top, c.united.top);
  EXPECT_EQ(destination.right, c.united.right);
  EXPECT_EQ(destination.bottom, c.united.bottom);
}

INSTANTIATE_TEST_SUITE_P(
    Rectangles, UniteRectsTest,
    ::testing::Values(
        Case{"Overlapping", {0, 0, 10, 10}, {5, -5, 20, 8}, {0, -5, 20, 10}},
        Case{"DisjointSpansTheGap", {30, 30, 40, 40}, {0, 0, 10, 10}, {0, 0, 40, 40}},
        Case{"SourceInside", {2, 2, 3, 3}, {0, 0, 10, 10}, {0, 0, 10, 10}},
        Case{"NegativeCoordinates", {-20, -30, -10, -5}, {-1, -1, 1, 1}, {-20, -30, 1, 1}},
        // An empty destination takes the source as it is, empty or not.
        Case{"EmptyDestinationNoWidth", {1, 2, 3, 4}, {5, 0, 5, 9}, {1, 2, 3, 4}},
        Case{"EmptyDestinationInverted", {7, 7, 6, 6}, {0, 9, 10, 1}, {7, 7, 6, 6}},
        // An empty source changes nothing.
        Case{"EmptySourceNoHeight", {0, 3, 100, 3}, {1, 1, 2, 2}, {1, 1, 2, 2}},
        Case{"EmptySourceInverted", {0, 10, 100, 5}, {1, 1, 2, 2}, {1, 1, 2, 2}}),
    [](const auto& instance) { return std::string(instance.param.name); });

}  // namespace
