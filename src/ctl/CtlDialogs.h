// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "ctl/CtlIo.h"
#include "platform/DialogApi.h"

namespace quenvary::ctl {

// The core's message boxes when there is no window: the text goes to standard error as the
// program's other messages do, and nothing waits for an answer. A question is answered No, so
// nothing is done that a person did not ask for; the Save dialog is cancelled.
class CtlDialogs final : public platform::DialogApi {
public:
    explicit CtlDialogs(CtlIo& io) : io_(io) {}
    platform::MessageBoxResult MessageBox(const std::string& text, const std::string& title,
                                          platform::MessageBoxButtons buttons,
                                          platform::MessageBoxIcon icon) override;
    std::string GetSaveFileName(const std::string& filter) override;

private:
    CtlIo& io_;
};

} // namespace quenvary::ctl
