// SPDX-License-Identifier: GPL-3.0-or-later
#include "memory/Optimizer.h"

#include "platform/MemoryApi.h"
#include "platform/ClockApi.h"
#include "support/Numbers.h"

#include <exception>
#include <utility>

namespace quenvary::memory {

namespace {

// Every step of the run is tried on its own: a step that fails is skipped and the run goes on.
template <typename Step>
void TryStep(Step&& step) {
    try {
        step();
    } catch (const std::exception&) {
    }
}

// Clears the flag however the run ends, so a failed run never blocks the next one.
class RunningFlag {
public:
    explicit RunningFlag(bool& flag) : flag_(flag) { flag_ = true; }
    ~RunningFlag() { flag_ = false; }
    RunningFlag(const RunningFlag&) = delete;
    RunningFlag& operator=(const RunningFlag&) = delete;

private:
    bool& flag_;
};

} // namespace

bool ProgressIndicator::SetMaximum(std::int32_t newMaximum) {
    if (newMaximum <= 0)
        return false;
    maximum = newMaximum;
    if (value > maximum)
        value = maximum;
    return true;
}

bool ProgressIndicator::SetValue(std::int32_t newValue) {
    if (newValue < 0 || newValue > maximum)
        return false;
    value = newValue;
    return true;
}

Optimizer::Optimizer(platform::MemoryApi& memory, platform::ClockApi& clock, OptimizerHooks hooks)
    : memory_(memory), clock_(clock), hooks_(std::move(hooks)) {}

void Optimizer::OnTriggerTextChanged(std::string_view text) {
    if (support::LeadingNumber(text) == 1)
        OptimizeMemory();
}

void Optimizer::WaitMilliseconds(std::uint32_t milliseconds) {
    const std::uint32_t start = clock_.GetTickCount();
    while (static_cast<std::uint32_t>(clock_.GetTickCount() - start) <= milliseconds)
        clock_.PumpMessages();
}

void Optimizer::ShowProgress() {
    if (hooks_.progressChanged)
        TryStep([&] { hooks_.progressChanged(progress_); });
}

void Optimizer::OptimizeMemory() {
    // Reached again through the message pumping of a run: the request is dropped.
    if (running_)
        return;
    const RunningFlag runningFlag(running_);

    if (hooks_.showMemoryPage)
        TryStep(hooks_.showMemoryPage);
    WaitMilliseconds(kSettleMilliseconds);
    if (hooks_.clearClipboardChosen) {
        bool chosen = false;
        TryStep([&] { chosen = hooks_.clearClipboardChosen(); });
        // A clipboard that another program holds stays as it is; the run goes on.
        if (chosen && hooks_.emptyClipboard)
            TryStep([&] { hooks_.emptyClipboard(); });
    }

    progress_.visible = true;
    progress_.SetMaximum(kProgressMaximum);
    progress_.SetValue(0);
    ShowProgress();

    if (hooks_.runStarting)
        TryStep(hooks_.runStarting);
    std::vector<platform::HANDLE> movable;
    std::vector<platform::HANDLE> fixed;
    const std::int32_t passes = Allocate(movable, fixed);
    Release(passes, movable, fixed);

    if (hooks_.resetTrigger)
        TryStep(hooks_.resetTrigger);
    progress_.visible = false;
    ShowProgress();
    if (hooks_.runEnded)
        TryStep([&] { hooks_.runEnded(lastBlocks_); });
}

std::int32_t Optimizer::Allocate(std::vector<platform::HANDLE>& movable, std::vector<platform::HANDLE>& fixed) {
    std::int32_t i = 0;
    bool stop = false;
    try {
        while (!stop) {
            clock_.PumpMessages();
            // The bar cannot pass its maximum: the attempt after the last pass ends the phase.
            if (!progress_.SetValue(progress_.value + 1))
                break;
            ShowProgress();
            // Both lists gain index i together; running out of memory here ends the phase.
            movable.resize(static_cast<std::size_t>(i) + 1);
            fixed.resize(static_cast<std::size_t>(i) + 1);
            movable[i] = memory_.GlobalAlloc(platform::GMEM_MOVEABLE, kBlockBytes);
            fixed[i] = memory_.GlobalAlloc(platform::GMEM_FIXED, kBlockBytes);
            if (movable[i] == 0)
                stop = true;
            if (fixed[i] == 0)
                stop = true;
            ++i;
        }
    } catch (const std::exception&) {
        // Any failure of the phase moves on to the release with the passes done so far.
    }
    return i;
}

void Optimizer::Release(std::int32_t passes, std::vector<platform::HANDLE>& movable,
                        std::vector<platform::HANDLE>& fixed) {
    progress_.SetMaximum(passes);
    progress_.SetValue(0);
    ShowProgress();
    std::int64_t blocks = 0;
    for (std::int32_t n = passes - 1; n >= 0; --n) {
        // The bar ends one step short of full.
        if (progress_.value != progress_.maximum - 1)
            progress_.SetValue(progress_.value + 1);
        ShowProgress();
        const auto index = static_cast<std::size_t>(n);
        for (platform::HANDLE* handle : {&movable[index], &fixed[index]}) {
            if (*handle == 0)
                continue;
            memory_.GlobalFree(*handle);
            *handle = 0;
            ++blocks;
        }
        clock_.PumpMessages();
    }
    lastPasses_ = passes;
    lastBlocks_ = blocks;
}

} // namespace quenvary::memory
