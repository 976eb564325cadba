// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/WindowApi.h"
#include "platform/sim/SimPlatform.h"

#include <functional>
#include <optional>

namespace quenvary::platform::sim {

// The machine's window system: the program's end is recorded, and really ends the process only
// when a person runs it.
class SimWindows final : public WindowApi {
public:
    explicit SimWindows(SimMachine& machine) : machine_(machine) {}
    void SetWindowNotTopMost(QWidget&) override { ++notTopMostCalls; }
    void ExitProcess(int exitCode) override;
    bool HasExited() const override { return exitCode.has_value(); }
    // Fails while another program holds the clipboard.
    bool EmptyClipboard() override;
    void OnTerminationRequest(std::function<void()> handler) override {
        terminationHandler = std::move(handler);
    }

    int notTopMostCalls = 0;
    std::optional<int> exitCode;
    bool interactive = false; // a person runs the program
    std::function<void()> terminationHandler;

private:
    SimMachine& machine_;
};

} // namespace quenvary::platform::sim
