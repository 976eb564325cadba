// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A palette whose every role has a colour of its own, so a role taken for another shows.
#include <QPalette>

namespace quenvary::testing {

inline QPalette DistinctPalette() {
    QPalette p;
    int n = 1;
    for (QPalette::ColorRole role :
         {QPalette::Base, QPalette::Text, QPalette::Highlight, QPalette::HighlightedText, QPalette::Button,
          QPalette::Dark, QPalette::Mid, QPalette::ButtonText, QPalette::Light, QPalette::Shadow,
          QPalette::Midlight, QPalette::Window, QPalette::WindowText})
        p.setColor(role, QColor(n * 11, n * 7, 255 - n * 13)), ++n;
    return p;
}

} // namespace quenvary::testing
