/*
 * Checks that a size passed by pointer is scaled in place, up or down, to fit a box with its shape
 * kept.
 */
#include "game/pc/PlayerInterface.h"

#include <gtest/gtest.h>

TEST(FitSizeKeepingAspect, FitsTheWiderOrTheTallerSide)
{
    struct Case {
        int32_t width, height, boxWidth, boxHeight, outWidth, outHeight;
    };
    // In the last row the height limits: 3 x 50 / 7 = 21.4, cut to 21.
    const Case cases[] = {
        {200, 100, 100, 100, 100, 50},
        {100, 200, 100, 100, 50, 100},
        {64, 64, 384, 384, 384, 384},
        {3, 7, 100, 50, 21, 50},
    };
    for (const Case& c : cases) {
        int32_t w = c.width;
        int32_t h = c.height;
        FitSizeKeepingAspect(&w, &h, c.boxWidth, c.boxHeight);
        EXPECT_EQ(w, c.outWidth) << c.width << "x" << c.height;
        EXPECT_EQ(h, c.outHeight) << c.width << "x" << c.height;
    }
}
