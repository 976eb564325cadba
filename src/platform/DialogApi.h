// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>

namespace quenvary::platform {

enum class MessageBoxButtons { Ok, YesNo };
enum class MessageBoxIcon { None, Information, Question, Exclamation, Critical };
enum class MessageBoxResult { Ok, Yes, No };

// Modal things go through here so a test can script the answer.
class DialogApi {
public:
    virtual ~DialogApi() = default;
    virtual MessageBoxResult MessageBox(const std::string& text, const std::string& title,
                                        MessageBoxButtons buttons, MessageBoxIcon icon) = 0;
    // The file name chosen in a Save dialog, empty when it was cancelled. filter pairs a
    // description with a pattern, "*.txt|*.txt".
    virtual std::string GetSaveFileName(const std::string& /*filter*/) { return {}; }
};

} // namespace quenvary::platform
