// Nine-slice layout: corners keep their size, edges and middle stretch, margins shrink together when
// the rect is smaller than the two margins.
#include <gtest/gtest.h>

#include "platform/ui/nine_slice.hpp"

using namespace engine;

TEST(NineSlice, CornersKeepTheirSizeAndTheMiddleStretches) {
    std::array<SlicePart, 9> parts;
    // A 64x64 picture with 16-pixel margins drawn at 400x100 on a canvas scaled by 1.5.
    ASSERT_EQ(nineSlice({10, 20, 400, 100}, {16, 16, 16, 16}, {64, 64}, 1.5f, parts), 9);
    const SlicePart& corner = parts[0]; // bottom left
    EXPECT_FLOAT_EQ(corner.screen.x, 10);
    EXPECT_FLOAT_EQ(corner.screen.y, 20);
    EXPECT_FLOAT_EQ(corner.screen.width, 24);
    EXPECT_FLOAT_EQ(corner.screen.height, 24);
    EXPECT_FLOAT_EQ(corner.uvMax.x, 0.25f);
    EXPECT_FLOAT_EQ(corner.uvMax.y, 0.25f);
    const SlicePart& middle = parts[4];
    EXPECT_FLOAT_EQ(middle.screen.width, 400 - 48);
    EXPECT_FLOAT_EQ(middle.screen.height, 100 - 48);
    EXPECT_FLOAT_EQ(middle.uvMin.x, 0.25f);
    EXPECT_FLOAT_EQ(middle.uvMax.x, 0.75f);
    const SlicePart& topRight = parts[8];
    EXPECT_FLOAT_EQ(topRight.screen.x + topRight.screen.width, 410);
    EXPECT_FLOAT_EQ(topRight.screen.y + topRight.screen.height, 120);
    EXPECT_FLOAT_EQ(topRight.screen.width, 24);
}

TEST(NineSlice, MarginsWiderThanTheRectShrinkTogetherAndEmptyPartsAreLeftOut) {
    std::array<SlicePart, 9> parts;
    // 30 pixels wide with 20 + 20 margins: each side gets 15, no middle column.
    const int n = nineSlice({0, 0, 30, 100}, {20, 10, 20, 10}, {64, 64}, 1.0f, parts);
    EXPECT_EQ(n, 6);
    EXPECT_FLOAT_EQ(parts[0].screen.width, 15);
    EXPECT_FLOAT_EQ(parts[1].screen.x, 15);
    EXPECT_EQ(nineSlice({0, 0, 0, 10}, {4, 4, 4, 4}, {16, 16}, 1.0f, parts), 0);
    // No border at all: one part, the whole picture.
    ASSERT_EQ(nineSlice({0, 0, 50, 50}, {0, 0, 0, 0}, {16, 16}, 1.0f, parts), 1);
    EXPECT_FLOAT_EQ(parts[0].uvMin.x, 0.0f);
    EXPECT_FLOAT_EQ(parts[0].uvMax.y, 1.0f);
}
