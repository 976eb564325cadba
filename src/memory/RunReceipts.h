// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "memory/Receipt.h"
#include "memory/RunPacing.h"
#include "platform/MemoryApi.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace quenvary::platform {
class RunHistoryApi;
class ClockApi;
} // namespace quenvary::platform

namespace quenvary::memory {

// Collects the receipt of every optimization: the figures before and after, where the memory came
// from, and over the next 60 s what was read back in; keeps the history in the store, and paces
// the automatic runs. The window calls it around each run and once a second while a run's
// aftermath is watched; every view renders from the receipts it holds.
class RunReceipts {
public:
    static constexpr std::uint32_t kWatchMs = 60'000;
    static constexpr std::uint32_t kReadEveryMs = 1'000;

    RunReceipts(platform::MemoryApi& memory, platform::ClockApi& clock, platform::RunHistoryApi& history);

    // Who asks for the next run; a run nobody named came from the button.
    void NextRunFrom(RunTrigger trigger) { nextTrigger_ = trigger; }

    // Around a run: the figures just before its first block, and just after its last is given back.
    void RunStarting();
    void RunEnded(std::int64_t blocks, std::uint64_t blockBytes);

    // One step of the watch after a run: reads the counters when a second has passed since the
    // last reading, and closes the watch after 60 s. True while it goes on.
    bool WatchStep();
    bool watching() const { return lastRun_ && lastRun_->watching; }

    // The automatic trigger asks: true when a run may start now (the next run is then an automatic
    // one). Otherwise the receipt of the held-back run says why; the history takes one such receipt
    // for each gap and each spell of memory pressure, not one for every tick.
    bool MayRunAutomatically();

    const std::optional<RunReceipt>& lastRun() const { return lastRun_; }
    // The held-back automatic run since the last run, if any.
    const std::optional<RunReceipt>& lastSkip() const { return lastSkip_; }
    // The texts of the latest receipt: the memory page's line and the tray tip's last line; empty
    // before the first.
    std::string PageLineText() const;
    std::string TrayLineText() const;
    const RunPacing& pacing() const { return pacing_; }

    // Why the latest figures meant for the history could not be kept there ("the run could not be
    // kept in the history: ..."); empty once the history takes figures again. Said, never dropped
    // in silence: the window shows it, the command line fails with it.
    const std::string& historyFailure() const { return historyFailure_; }

    // A receipt changed: the views show it again.
    std::function<void()> changed;

private:
    struct Reading {
        platform::MemoryStatus status;
        std::optional<std::uint64_t> cache;
        platform::PageCounters counters;
    };
    Reading Read();
    void CloseWatch();
    void Changed();
    // Notes whether the history kept what; true when what it says changed.
    bool Kept(bool kept, const char* what);

    platform::MemoryApi& memory_;
    platform::ClockApi& clock_;
    platform::RunHistoryApi& history_;
    RunPacing pacing_;
    RunTrigger nextTrigger_ = RunTrigger::Button;
    RunTrigger runTrigger_ = RunTrigger::Button;
    Reading before_;
    std::uint32_t startTick_ = 0;
    std::optional<RunReceipt> lastRun_;
    std::int64_t lastRunId_ = 0;
    std::optional<RunReceipt> lastSkip_;
    std::string historyFailure_;
    // A held-back run is in the history since the last run, and for which hold.
    bool skipRecorded_ = false;
    RunPacing::Hold recordedHold_ = RunPacing::Hold::None;
    // The watch: counters at the run's end, when it ended and when they were last read.
    platform::PageCounters watchBase_;
    std::uint32_t watchStart_ = 0;
    std::uint32_t lastRead_ = 0;
};

// Pages read back in between two readings, in bytes: the refaults of evicted file pages and,
// of the anonymous refaults and the pages read back from swap (the same pages, seen by two
// counters), the larger; else the major faults; nothing where the machine counts none of them.
std::optional<std::uint64_t> ReadBackBytes(const platform::PageCounters& from, const platform::PageCounters& to);

} // namespace quenvary::memory
