// SPDX-License-Identifier: GPL-3.0-or-later
// The one mapping of the desktop's palette to system colours, and the drawn controls using it.
#include "controls/DesktopColours.h"
#include "controls/LinkLabelWidget.h"
#include "platform/ShellApi.h"

#include <QPalette>

#include <gtest/gtest.h>

using namespace quenvary;
using namespace quenvary::controls;

namespace {

// Every role a different colour, so a role taken for another shows.
QPalette Distinct() {
    QPalette p;
    int n = 1;
    for (QPalette::ColorRole role :
         {QPalette::Base, QPalette::Text, QPalette::Highlight, QPalette::HighlightedText, QPalette::Button,
          QPalette::Dark, QPalette::Mid, QPalette::ButtonText, QPalette::Light, QPalette::Shadow,
          QPalette::Midlight, QPalette::Window, QPalette::WindowText})
        p.setColor(role, QColor(n * 11, n * 7, 255 - n * 13)), ++n;
    return p;
}

struct NoShell : platform::ShellApi {
    int ShellExecute(const std::string&, const std::string&, const std::string&, const std::string&,
                     int) override {
        return 42;
    }
    std::optional<platform::FileIcons> SHGetFileInfo(const std::string&) override { return std::nullopt; }
};

TEST(DesktopColours, EachSystemColourComesFromItsPaletteRole) {
    const QPalette p = Distinct();
    const SystemColours colours = DesktopSystemColours(p);
    const struct {
        int index;
        QPalette::ColorRole role;
    } cases[] = {
        {COLOR_WINDOW, QPalette::Base},         {COLOR_WINDOWTEXT, QPalette::Text},
        {COLOR_HIGHLIGHT, QPalette::Highlight}, {COLOR_HIGHLIGHTTEXT, QPalette::HighlightedText},
        {COLOR_BTNFACE, QPalette::Button},      {COLOR_BTNSHADOW, QPalette::Dark},
        {COLOR_BTNTEXT, QPalette::ButtonText},  {COLOR_BTNHIGHLIGHT, QPalette::Light},
        {COLOR_3DDKSHADOW, QPalette::Shadow},   {COLOR_3DLIGHT, QPalette::Midlight},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToQColor(colours[c.index]), p.color(c.role)) << c.index;
    // What the palette does not know keeps the classic scheme's colour.
    EXPECT_EQ(colours[1], ClassicSystemColours()[1]);
    // &HBBGGRR both ways.
    EXPECT_EQ(ColourOf(QColor(0x12, 0x34, 0x56)), 0x563412u);
    EXPECT_EQ(ToQColor(0x563412u), QColor(0x12, 0x34, 0x56));
}

TEST(DesktopColours, ALinkNamesTheSameButtonShadowAsAButton) {
    NoShell shell;
    QWidget window;
    window.setPalette(Distinct());
    support::PropertyBag stored;
    stored.Write("BackColor", "&H80000010&"); // button shadow
    stored.Write("ForeColor", "&H80000012&"); // button text
    stored.Write("Caption", "\"Link\"");
    auto* link = new LinkLabelWidget(shell, "/opt/quenvary", stored, QRect(0, 0, 60, 13), &window);
    EXPECT_EQ(link->palette().color(QPalette::Window), window.palette().color(QPalette::Dark));
    EXPECT_EQ(link->lblLink()->palette().color(QPalette::WindowText),
              window.palette().color(QPalette::ButtonText));
}

} // namespace
