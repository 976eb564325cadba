// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/DialogApi.h"
#include "platform/sim/SimPlatform.h"

#include <deque>
#include <string>
#include <vector>

namespace quenvary::platform::sim {

// The machine's modal dialogs: scripted answers first, in order; then, when a person runs the
// program, the real dialogs; otherwise the first button's answer and a cancelled Save dialog.
// Every dialog shown is recorded.
class SimDialogs final : public DialogApi {
public:
    MessageBoxResult MessageBox(const std::string& text, const std::string& title, MessageBoxButtons buttons,
                                MessageBoxIcon icon) override;
    std::string GetSaveFileName(const std::string& filter) override;

    std::vector<RecordedMessageBox> messageBoxes;
    std::deque<MessageBoxResult> scriptedAnswers;
    std::deque<std::string> scriptedSaveNames;
    std::vector<std::string> saveDialogFilters;
    DialogApi* interactive = nullptr; // the real dialogs, when a person runs the program
};

} // namespace quenvary::platform::sim
