// SPDX-License-Identifier: GPL-3.0-or-later
#include "ctl/CtlDialogs.h"

namespace quenvary::ctl {

platform::MessageBoxResult CtlDialogs::MessageBox(const std::string& text, const std::string& /*title*/,
                                                  platform::MessageBoxButtons buttons,
                                                  platform::MessageBoxIcon /*icon*/) {
    // The window's texts break lines with \r (and \r\n); one line each on a terminal.
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            line += ' ';
        } else {
            line += text[i] == '\n' ? ' ' : text[i];
        }
    }
    Fail(io_, line);
    return buttons == platform::MessageBoxButtons::YesNo ? platform::MessageBoxResult::No
                                                         : platform::MessageBoxResult::Ok;
}

std::string CtlDialogs::GetSaveFileName(const std::string& /*filter*/) {
    return {};
}

} // namespace quenvary::ctl
