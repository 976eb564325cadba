// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/Types.h"

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace quenvary::platform {
class MemoryApi;
class ClockApi;
} // namespace quenvary::platform

namespace quenvary::memory {

// The memory page's progress bar `ProcessIndicator`: hidden except while an optimization runs.
// Like the window's progress bar it refuses a value outside 0..maximum and a maximum that is not
// above its minimum 0; a refused change leaves it as it was.
struct ProgressIndicator {
    bool visible = false;
    std::int32_t maximum = 100;
    std::int32_t value = 0;

    bool SetMaximum(std::int32_t newMaximum);
    bool SetValue(std::int32_t newValue);
};

// What a run needs from the window around it.
struct OptimizerHooks {
    // Sets the page title and shows the memory page.
    std::function<void()> showMemoryPage;
    // The state of "Include Clearing Clipboard." at the start of the run.
    std::function<bool()> clearClipboardChosen;
    // The progress bar changed; the window shows the new state.
    std::function<void(const ProgressIndicator&)> progressChanged;
    // Sets the trigger box `Text1` back to "0" at the end of a run.
    std::function<void()> resetTrigger;
    // Just before the first block is asked for, and once the run is over with the count of blocks
    // it held at its peak: what the run's receipt measures between.
    std::function<void()> runStarting;
    std::function<void(std::int64_t blocks)> runEnded;
    // Empties the clipboard when clearClipboardChosen says so (the window's clipboard; a run
    // without a window has none). False when another program holds it.
    std::function<bool()> emptyClipboard;
};

// The memory optimization: allocates blocks of 40000 bytes, a movable and a fixed one per pass,
// until the system refuses one or 32000 passes are done, then gives every block back, last pass
// first. Window messages are pumped at every pass of both phases, so the window stays alive; a
// start request that comes in while a run is going (from the button, the trigger box or the
// automatic trigger, all reached through that pumping) is dropped.
class Optimizer {
public:
    static constexpr std::uint64_t kBlockBytes = 40000;
    static constexpr std::int32_t kProgressMaximum = 32000;
    static constexpr std::uint32_t kSettleMilliseconds = 5;

    Optimizer(platform::MemoryApi& memory, platform::ClockApi& clock, OptimizerHooks hooks);

    // One whole run; returns at once when a run is already going.
    void OptimizeMemory();

    // A change of the trigger box's text: a text whose leading number is 1 starts a run.
    void OnTriggerTextChanged(std::string_view text);

    // Pumps window messages until more than `milliseconds` have passed since the call, by the
    // system's tick count (a count that wraps around is measured right).
    void WaitMilliseconds(std::uint32_t milliseconds);

    bool running() const { return running_; }
    const ProgressIndicator& progress() const { return progress_; }

    // Figures of the last finished run: passes of the allocation phase (the pass counter i) and
    // blocks obtained. Nothing else reads them; they are for the tests and the benchmark.
    std::int32_t lastPasses() const { return lastPasses_; }
    std::int64_t lastBlocks() const { return lastBlocks_; }

private:
    // Allocation phase; returns the number of passes started and fills both lists.
    std::int32_t Allocate(std::vector<platform::HANDLE>& movable, std::vector<platform::HANDLE>& fixed);
    void Release(std::int32_t passes, std::vector<platform::HANDLE>& movable, std::vector<platform::HANDLE>& fixed);
    void ShowProgress();

    platform::MemoryApi& memory_;
    platform::ClockApi& clock_;
    OptimizerHooks hooks_;
    ProgressIndicator progress_;
    bool running_ = false;
    std::int32_t lastPasses_ = 0;
    std::int64_t lastBlocks_ = 0;
};

} // namespace quenvary::memory
