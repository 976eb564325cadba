// SPDX-License-Identifier: GPL-3.0-or-later
// Text as the classic Windows text calls draw it: each glyph at its own advance, never moved
// closer to its neighbour by kerning. Every font the window makes is checked, on a pair that
// common fonts kern ("To"); the toolkit's shaped text sets it 2–3 pixels narrower.
#include "app/WindowParts.h"
#include "controls/LinkLabelWidget.h"
#include "controls/StyleButton.h"
#include "draw/Surface.h"

#include <QFontMetrics>

#include <gtest/gtest.h>

using namespace quenvary;

namespace {

support::StoredFont Stored(const char* name, double size) {
    support::StoredFont font;
    font.Name = name;
    font.Size = size;
    return font;
}

TEST(ClassicText, EveryFontOfTheWindowSetsGlyphsAtTheirOwnAdvances) {
    const struct {
        const char* maker;
        QFont font;
    } fonts[] = {
        {"ArialFont", app::ArialFont(14.25, true)},
        {"ParseStoredFont", controls::ParseStoredFont("Verdana, 14").value_or(QFont())},
        {"LinkLabelWidget::ToolkitFont", controls::LinkLabelWidget::ToolkitFont(Stored("Arial", 14))},
        {"ClassicFont", draw::ClassicFont(QFont("Tahoma", 14))},
    };
    for (const auto& f : fonts) {
        SCOPED_TRACE(f.maker);
        const QFontMetrics metrics(f.font);
        const int apart = metrics.horizontalAdvance("T") + metrics.horizontalAdvance("o");
        // Each advance is rounded on its own: the pair may be one pixel narrower, never more.
        EXPECT_GE(metrics.horizontalAdvance("To"), apart - 1);
        EXPECT_LE(metrics.horizontalAdvance("To"), apart);
    }
}

} // namespace
