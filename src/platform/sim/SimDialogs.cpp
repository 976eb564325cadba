// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sim/SimDialogs.h"

namespace quenvary::platform::sim {

// Answers the program's modal dialogs and records each request before anything else. A scripted
// answer is used up first, then the real dialogs are asked if interactive is set, and a fixed
// reply ends the chain.
MessageBoxResult SimDialogs::MessageBox(const std::string& text, const std::string& title,
                                        MessageBoxButtons buttons, MessageBoxIcon icon) {
    messageBoxes.push_back({text, title, buttons, icon});
    if (!scriptedAnswers.empty()) {
        const MessageBoxResult answer = scriptedAnswers.front();
        scriptedAnswers.pop_front();
        return answer;
    }
    if (interactive)
        return interactive->MessageBox(text, title, buttons, icon);
    // A Yes/No box has no Ok button, so the reply depends on the buttons.
    return buttons == MessageBoxButtons::YesNo ? MessageBoxResult::Yes : MessageBoxResult::Ok;
}

std::string SimDialogs::GetSaveFileName(const std::string& filter) {
    saveDialogFilters.push_back(filter);
    if (!scriptedSaveNames.empty()) {
        // Moved out before pop_front destroys it.
        std::string name = std::move(scriptedSaveNames.front());
        scriptedSaveNames.pop_front();
        return name;
    }
    if (interactive)
        return interactive->GetSaveFileName(filter);
    return {};
}

} // namespace quenvary::platform::sim
