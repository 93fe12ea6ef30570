/*
 * Checks the value types of core geometry: a TRect is given by its left, top, right and bottom
 * edges, and FromSize builds one from a corner and a size. Intersect keeps the part two rectangles
 * share, and IsEmpty holds when the width or height is zero or negative. Right and bottom count as
 * outside, so the float, size and point types follow the same emptiness and equality rules as
 * their integer forms.
 */
#include <gtest/gtest.h>

#include "core/geometry.h"

namespace zel {
namespace {

TEST(Rect, FromSizeKeepsTheCornerAndAddsTheSize) {
  // Right = 10 + 30 = 40 and bottom = -20 + 40 = 20.
  const TRect rect = TRect::FromSize(10, -20, 30, 40);
  EXPECT_EQ(rect, (TRect{10, -20, 40, 20}));
  EXPECT_EQ(rect.Width(), 30);
  EXPECT_EQ(rect.Height(), 40);
}

TEST(Rect, IsEmptyWhenEitherSideIsZeroOrNegative) {
  // The default rectangle has every edge at 0, so it is empty.
  EXPECT_TRUE(TRect{}.IsEmpty());
  EXPECT_TRUE(TRect::FromSize(5, 5, 0, 10).IsEmpty());
  EXPECT_TRUE(TRect::FromSize(5, 5, 10, 0).IsEmpty());
  // A negative width counts as empty, just as zero does.
  EXPECT_TRUE(TRect::FromSize(5, 5, -3, 10).IsEmpty());
  EXPECT_TRUE(TRect::FromSize(5, 5, 10, -3).IsEmpty());
  EXPECT_FALSE(TRect::FromSize(5, 5, 1, 1).IsEmpty());
  EXPECT_FALSE(TRect::FromSize(-5, -5, 1, 1).IsEmpty());
}

TEST(Rect, ANegativeSizeGivesANegativeWidthAndHeight) {
  // FromSize does not reorder the edges: right is 6 and bottom 4, so Width is 6 - 10 = -4.
  const TRect rect = TRect::FromSize(10, 10, -4, -6);
  EXPECT_EQ(rect.Width(), -4);
  EXPECT_EQ(rect.Height(), -6);
}

TEST(Rect, IntersectionOfOverlappingRectanglesIsTheSharedPart) {
  const TRect a{0, 0, 100, 50};
  const TRect b{60, 20, 200, 300};
  // The expected edges are the larger of the two lefts and tops and the smaller of the two rights
  // and bottoms: 60, 20, 100, 50.
  EXPECT_EQ(a.Intersect(b), (TRect{60, 20, 100, 50}));
  EXPECT_EQ(b.Intersect(a), a.Intersect(b));
}

TEST(Rect, IntersectionWithAContainedRectangleIsThatRectangle) {
  const TRect outer{-10, -10, 10, 10};
  const TRect inner{-2, 3, 4, 5};
  EXPECT_EQ(outer.Intersect(inner), inner);
  EXPECT_EQ(inner.Intersect(outer), inner);
  EXPECT_EQ(outer.Intersect(outer), outer);
}

// Right and bottom lie outside, so rectangles that only touch share nothing.
TEST(Rect, RectanglesThatTouchAtAnEdgeOrCornerDoNotIntersect) {
  const TRect a{0, 0, 10, 10};
  // The only column the two share is x = 10, which lies outside a.
  EXPECT_TRUE(a.Intersect({10, 0, 20, 10}).IsEmpty());
  EXPECT_TRUE(a.Intersect({0, 10, 10, 20}).IsEmpty());
  EXPECT_TRUE(a.Intersect({10, 10, 20, 20}).IsEmpty());
  EXPECT_TRUE(a.Intersect({-10, 0, 0, 10}).IsEmpty());
  // One pixel of overlap is not empty.
  EXPECT_EQ(a.Intersect({9, 9, 20, 20}), (TRect{9, 9, 10, 10}));
}

TEST(Rect, DisjointRectanglesIntersectInAnEmptyRectangle) {
  const TRect a{0, 0, 10, 10};
  const TRect b{50, 60, 70, 80};
  // Only emptiness is checked here, not the edges of the result.
  EXPECT_TRUE(a.Intersect(b).IsEmpty());
  EXPECT_TRUE(b.Intersect(a).IsEmpty());
}

TEST(Rect, IntersectionWithAnEmptyRectangleIsEmpty) {
  const TRect a{0, 0, 10, 10};
  // Left and right are both 5, so this rectangle has zero width.
  EXPECT_TRUE(a.Intersect({5, 5, 5, 8}).IsEmpty());
  // A rectangle with a negative width from FromSize also gives an empty intersection.
  EXPECT_TRUE(a.Intersect(TRect::FromSize(2, 2, -1, 4)).IsEmpty());
}

TEST(Rect, EqualityComparesEveryEdge) {
  const TRect a{1, 2, 3, 4};
  // Each of the four edges is changed on its own to show that all four are compared.
  EXPECT_EQ(a, (TRect{1, 2, 3, 4}));
  EXPECT_NE(a, (TRect{0, 2, 3, 4}));
  EXPECT_NE(a, (TRect{1, 0, 3, 4}));
  EXPECT_NE(a, (TRect{1, 2, 0, 4}));
  EXPECT_NE(a, (TRect{1, 2, 3, 0}));
}

TEST(Point, EqualityComparesBothCoordinates) {
  EXPECT_EQ((TPoint{3, -4}), (TPoint{3, -4}));
  // Swapping the coordinates gives an unequal point, so order matters.
  EXPECT_NE((TPoint{3, -4}), (TPoint{-4, 3}));
  EXPECT_EQ((TFloatPoint{0.5f, 2}), (TFloatPoint{0.5f, 2}));
  EXPECT_NE((TFloatPoint{0.5f, 2}), (TFloatPoint{2, 0.5f}));
}

TEST(Size, IsEmptyWhenEitherSideIsZeroOrNegative) {
  EXPECT_TRUE(TSize{}.IsEmpty());
  EXPECT_TRUE((TSize{0, 10}).IsEmpty());
  EXPECT_TRUE((TSize{10, 0}).IsEmpty());
  EXPECT_TRUE((TSize{-1, 10}).IsEmpty());
  EXPECT_TRUE((TSize{10, -1}).IsEmpty());
  EXPECT_FALSE((TSize{1, 1}).IsEmpty());
  // Width and height are compared in order, so 2×3 differs from 3×2.
  EXPECT_NE((TSize{2, 3}), (TSize{3, 2}));
}

TEST(FloatRect, IsEmptyWhenEitherSideIsZeroOrNegative) {
  EXPECT_TRUE(TFloatRect{}.IsEmpty());
  EXPECT_TRUE((TFloatRect{1, 1, 1, 5}).IsEmpty());
  EXPECT_TRUE((TFloatRect{1, 1, 5, 1}).IsEmpty());
  // Here right is less than left, so the width is negative.
  EXPECT_TRUE((TFloatRect{5, 1, 1, 5}).IsEmpty());
  EXPECT_TRUE((TFloatRect{1, 5, 5, 1}).IsEmpty());
  // A part of a pixel is not empty: pictures show parts of pixels.
  EXPECT_FALSE((TFloatRect{1, 1, 1.25f, 1.5f}).IsEmpty());
  // Negative coordinates are fine: the sides are still 1 long.
  EXPECT_FALSE((TFloatRect{-3, -3, -2, -2}).IsEmpty());
}

TEST(FloatSize, IsEmptyWhenEitherSideIsZeroOrNegative) {
  EXPECT_TRUE(TFloatSize{}.IsEmpty());
  EXPECT_TRUE((TFloatSize{0, 2}).IsEmpty());
  EXPECT_TRUE((TFloatSize{2, -0.5f}).IsEmpty());
  // Sizes of a quarter are positive, so the size is not empty.
  EXPECT_FALSE((TFloatSize{0.25f, 0.25f}).IsEmpty());
  EXPECT_EQ((TFloatSize{1.5f, 2}), (TFloatSize{1.5f, 2}));
  EXPECT_NE((TFloatSize{1.5f, 2}), (TFloatSize{2, 1.5f}));
}

}  // namespace
}  // namespace zel
