// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "memory/Optimizer.h"

#include <ostream>
#include <string>

namespace quenvary::ctl {

// The optimizer's progress bar on a terminal: one line redrawn in place ("\r"), only when what it
// shows changes, so a run of thousands of passes writes a few hundred lines at most. The bar
// fills once while memory is taken and once more while it is given back, as the window's does.
class TerminalProgress {
public:
    static constexpr int kBarWidth = 30;

    explicit TerminalProgress(std::ostream& out) : out_(out) {}

    void Show(const memory::ProgressIndicator& progress);
    // Wipes the line, so what follows starts at its beginning.
    void Clear();
    // Writes text over the line, padded to wipe a longer line before it; nothing when it is
    // the text shown already.
    void Redraw(const std::string& text);

    // The line for this state of the bar: "Taking memory  [#######             ]  25 %".
    static std::string Line(bool givingBack, const memory::ProgressIndicator& progress);

private:
    std::ostream& out_;
    std::string shown_;
    bool givingBack_ = false;
    int lastValue_ = 0;
};

} // namespace quenvary::ctl
