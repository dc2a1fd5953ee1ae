// The header logo's size rule: every k-th pixel of a picture wider than 100 pixels.
#include "common/logo_rule.h"
#include "tests/app/coordinate_picture.h"

#include <gtest/gtest.h>

using namespace tunelot;
using namespace tunelot::testing;

TEST(LogoRule, KeepsEveryKthPixelOfPicturesWiderThan100)
{
    struct Case
    {
        int width, height, shown_width, shown_height;
    };
    const Case cases[] = {
        { 250, 90, 125, 45 }, { 1000, 300, 100, 30 }, { 199, 50, 199, 50 }, { 100, 100, 100, 100 },
        { 40, 30, 40, 30 }, { 301, 7, 101, 3 }, // k = 3: rows and columns 0, 3, 6, … are kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const QImage picture = coordinate_picture(c.width, c.height);
        const QImage shown = header_logo(picture);
        ASSERT_EQ(shown.size(), QSize(c.shown_width, c.shown_height));
        const int k = logo_shrink_factor(c.width);
        // No filtering: every pixel shown is a pixel of the picture, from (x*k, y*k).
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                ASSERT_EQ(shown.pixel(x, y), picture.pixel(x * k, y * k)) << x << "," << y;
    }
    EXPECT_TRUE(header_logo(QImage()).isNull());
}
