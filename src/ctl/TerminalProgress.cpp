// SPDX-License-Identifier: GPL-3.0-or-later
#include "ctl/TerminalProgress.h"

#include <algorithm>

namespace quenvary::ctl {

// Turns progress readings into a single terminal line that is redrawn in place. Show settles which
// phase is running, Line formats the bar, and Redraw writes it and records it in shown_. That
// record is what lets Redraw skip repeats, and what tells Redraw and Clear how many columns need
// blanking. A value of 1 out of 4 gives 7 marks of 30 and "25 %".
std::string TerminalProgress::Line(bool givingBack, const memory::ProgressIndicator& progress) {
    // At least 1, so the divisions below cannot be by zero.
    const std::int64_t maximum = std::max<std::int32_t>(progress.maximum, 1);
    // Kept within the maximum, since a negative repeat count would become huge once cast to
    // size_t.
    const std::int64_t value = std::clamp<std::int64_t>(progress.value, 0, maximum);
    const int filled = static_cast<int>(value * kBarWidth / maximum);
    const int percent = static_cast<int>(value * 100 / maximum);
    std::string line = givingBack ? "Giving back    [" : "Taking memory  [";
    line.append(static_cast<std::size_t>(filled), '#');
    line.append(static_cast<std::size_t>(kBarWidth - filled), ' ');
    line += "] ";
    const std::string figure = std::to_string(percent);
    line.append(3 - std::min<std::size_t>(figure.size(), 3), ' ');
    return line + figure + " %";
}

void TerminalProgress::Show(const memory::ProgressIndicator& progress) {
    if (!progress.visible) {
        Clear();
        return;
    }
    // The bar starts again from empty when the memory is given back.
    if (progress.value < lastValue_)
        givingBack_ = true;
    lastValue_ = progress.value;
    Redraw(Line(givingBack_, progress));
}

void TerminalProgress::Redraw(const std::string& text) {
    if (text == shown_)
        return;
    out_ << '\r' << text;
    if (shown_.size() > text.size())
        out_ << std::string(shown_.size() - text.size(), ' ') << '\r' << text;
    out_ << std::flush;
    shown_ = text;
}

void TerminalProgress::Clear() {
    if (shown_.empty())
        return;
    out_ << '\r' << std::string(shown_.size(), ' ') << '\r' << std::flush;
    shown_.clear();
}

} // namespace quenvary::ctl
