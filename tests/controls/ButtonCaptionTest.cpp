// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/ButtonCaption.h"

#include <QFontMetrics>

#include <gtest/gtest.h>

using namespace quenvary;
using namespace quenvary::controls;

namespace {

// Checks caption handling in three stages: splitting off the "&" access key, wrapping and
// measuring the shown text, and drawing it on a surface. The measured extent is the link between
// the last two, since the rectangle CaptionExtent returns is the one handed to DrawCaptionText.
// Text widths are compared with live font metrics rather than fixed pixel counts, so the
// expectations follow whichever font is really loaded.
TEST(ButtonCaption, AccessKeyAndShownText) {
    const struct {
        const char* caption;
        char key; // 0: none
        const char* shown;
        // Index into the shown text, not the caption, or -1 for none: in "&&&Go" the first pair
        // becomes one "&", so the G lands at 1.
        int underlined;
    } cases[] = {
        {"&Save", 's', "Save", 0}, {"Sa&ve", 'v', "Save", 2}, {"A&&B", 0, "A&B", -1}, {"&&", 0, "&", -1},
        {"&&&Go", 'g', "&Go", 1},  {"End&", 0, "End", -1},    {"&", 0, "", -1},       {"", 0, "", -1},
        {"x", 0, "x", -1},         {"&&a&b", 'b', "&ab", 2},
    };
    for (const auto& c : cases) {
        const QString caption = QString::fromUtf8(c.caption);
        const QChar key = AccessKeyOf(caption);
        // A null QChar stands for no key. The key comes back in lower case, so "&Save" gives 's'.
        EXPECT_EQ(key.isNull() ? 0 : key.toLatin1(), c.key) << c.caption;
        const ShownCaption shown = ShownCaptionOf(caption);
        EXPECT_EQ(shown.text.toStdString(), c.shown) << c.caption;
        EXPECT_EQ(shown.underlined, c.underlined) << c.caption;
    }
}

TEST(ButtonCaption, WrapsAtBlanksAndKeepsALongWordWhole) {
    // The metrics must be taken from the font SurfaceFont returns, as that is the one WrapCaption
    // gets here. CaptionExtent below takes the plain font and must still agree with these metrics.
    const QFont font = SurfaceFont(QFont("Arial", 8));
    const QFontMetrics metrics(font);
    const QString text = "Check All Processes Online";
    const int narrow = metrics.horizontalAdvance("Check All") + 1;
    const auto lines = WrapCaption(text, font, narrow);
    // An assertion that stops the test, because the next lines index up to lines[2].
    ASSERT_EQ(lines.size(), 3u);
    // begin and end are offsets into the unwrapped text with end exclusive, and the blank at a
    // break belongs to neither line.
    EXPECT_EQ(text.mid(lines[0].begin, lines[0].end - lines[0].begin), "Check All");
    EXPECT_EQ(text.mid(lines[1].begin, lines[1].end - lines[1].begin), "Processes");
    EXPECT_EQ(text.mid(lines[2].begin, lines[2].end - lines[2].begin), "Online");
    // A word wider than the width stands alone on its line, whole.
    const auto tight = WrapCaption(text, font, 5);
    ASSERT_EQ(tight.size(), 4u);
    EXPECT_EQ(tight[2].width, metrics.horizontalAdvance("Processes"));
    // Line ends break too.
    EXPECT_EQ(WrapCaption("a\r\nb", font, 500).size(), 2u);

    const QRect extent = CaptionExtent(text, QFont("Arial", 8), QRect(1, 1, narrow, 100));
    EXPECT_EQ(extent.topLeft(), QPoint(1, 1));
    // The extent takes the width of its widest line, not the width offered.
    EXPECT_EQ(extent.width(), metrics.horizontalAdvance("Processes"));
    EXPECT_EQ(extent.height(), 3 * metrics.height());
    EXPECT_EQ(CaptionExtent("", QFont("Arial", 8), QRect(1, 1, 50, 20)).height(), 0);
}

TEST(ButtonCaption, DrawsEachLineCentredInsideItsRectangle) {
    draw::Surface surface;
    surface.Resize(120, 40);
    surface.Clear(0xFFFFFF);
    const QFont font("Arial", 8);
    const QRect extent = CaptionExtent("Best effects", font, QRect(20, 10, 100, 30));
    DrawCaptionText(surface, "Best effects", font, extent, 0x000000);
    int inside = 0;
    for (int y = 0; y < surface.Height(); ++y)
        for (int x = 0; x < surface.Width(); ++x)
            if (surface.PixelAt(x, y) != 0xFFFFFF) {
                // One column of slack on the left and right, none above or below.
                EXPECT_TRUE(extent.adjusted(-1, 0, 1, 0).contains(x, y)) << x << "," << y;
                ++inside;
            }
    // Without a minimum the loop would also pass on a surface where nothing was drawn.
    EXPECT_GT(inside, 20);
}

} // namespace
