// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/WindowApi.h"
#include "platform/sim/SimPlatform.h"

#include <functional>
#include <optional>

namespace quenvary::platform::sim {

// The machine's window system: every pump lets one millisecond of its clock pass; the program's
// end is recorded, and really ends the process only when a person runs it.
class SimWindows final : public WindowApi {
public:
    explicit SimWindows(SimMachine& machine) : machine_(machine) {}
    void SetWindowNotTopMost(QWidget&) override { ++notTopMostCalls; }
    void PumpMessages() override;
    void ExitProcess(int exitCode) override;
    bool HasExited() const override { return exitCode.has_value(); }
    std::uint32_t GetTickCount() override { return machine_.tickCount; }
    // Lets the time pass on the machine's clock at once.
    void Sleep(std::uint32_t milliseconds) override { machine_.tickCount += milliseconds; }
    // Fails while another program holds the clipboard.
    bool EmptyClipboard() override;
    void OnTerminationRequest(std::function<void()> handler) override {
        terminationHandler = std::move(handler);
    }

    int pumpCount = 0;
    int notTopMostCalls = 0;
    std::optional<int> exitCode;
    bool interactive = false; // a person runs the program
    std::function<void()> terminationHandler;

private:
    SimMachine& machine_;
};

} // namespace quenvary::platform::sim
