/*
 * Scales a size in place to fit a box, keeping its shape.
 */
#include "game/pc/PlayerInterface.h"

void FitSizeKeepingAspect(int32_t* width, int32_t* height, int32_t boxWidth, int32_t boxHeight)
{
    // Zero heights would break the divisions below, so the size stays unchanged.
    if (!width || !height || *height == 0 || boxHeight == 0)
        return;
    const double r = double(*width) / double(*height);
    // 200 x 100 into 100 x 100: 2 >= 1, giving 100 x 50.
    if (r >= double(boxWidth) / double(boxHeight)) {
        *width = boxWidth;
        *height = int32_t(double(boxWidth) / r);
    } else {
        *width = int32_t(r * double(boxHeight));
        *height = boxHeight;
    }
}
