// SPDX-License-Identifier: GPL-3.0-or-later
#include "memory/RunReceipts.h"

#include "platform/ClockApi.h"
#include "platform/RunHistoryApi.h"

#include <algorithm>

namespace quenvary::memory {

namespace {

// A counter's growth; nothing when either reading lacks it. A counter that went back (reset) grew 0.
std::optional<std::uint64_t> Growth(const std::optional<std::uint64_t>& from,
                                    const std::optional<std::uint64_t>& to) {
    if (!from || !to)
        return std::nullopt;
    return *to > *from ? *to - *from : 0;
}

std::optional<std::uint64_t> Pages(std::optional<std::uint64_t> pages, std::uint64_t pageBytes) {
    if (!pages)
        return std::nullopt;
    return *pages * pageBytes;
}

} // namespace

std::optional<std::uint64_t> ReadBackBytes(const platform::PageCounters& from,
                                           const platform::PageCounters& to) {
    const auto anon = Growth(from.refaultsAnon, to.refaultsAnon);
    const auto file = Growth(from.refaultsFile, to.refaultsFile);
    const auto swapIns = Growth(from.swapIns, to.swapIns);
    if (!anon && !file && !swapIns)
        return Pages(Growth(from.majorFaults, to.majorFaults), to.pageBytes);
    // A swapped-out page that is needed again is read from swap: an anonymous refault and, from
    // a swap device, a swap-in too, so the two are one count seen twice. The larger holds what
    // the other missed: swap-ins whose page the kernel no longer remembered, or kernels that
    // count no anonymous refaults; refaults served from compressed memory.
    return Pages(file.value_or(0) + std::max(anon.value_or(0), swapIns.value_or(0)), to.pageBytes);
}

RunReceipts::RunReceipts(platform::MemoryApi& memory, platform::ClockApi& clock,
                         platform::RunHistoryApi& history)
    : memory_(memory), clock_(clock), history_(history) {}

RunReceipts::Reading RunReceipts::Read() {
    Reading reading{memory_.GlobalMemoryStatus(), memory_.PageCacheBytes(), memory_.ReadPageCounters()};
    // Held in a group narrower than the machine, a run frees and drops cache in the group: the
    // receipt measures there.
    if (const auto group = memory_.MemoryGroup(); group && group->limit < reading.status.totalPhys) {
        reading.status.totalPhys = group->limit;
        reading.status.availPhys = std::min(group->available, group->limit);
        reading.cache = group->pageCache;
    }
    return reading;
}

void RunReceipts::Changed() {
    if (changed)
        changed();
}

bool RunReceipts::Kept(bool kept, const char* what) {
    std::string failure;
    if (!kept)
        failure = std::string(what) + " could not be kept in the history: " + history_.LastFailure();
    if (failure == historyFailure_)
        return false;
    historyFailure_ = std::move(failure);
    return true;
}

void RunReceipts::RunStarting() {
    // What the last run's pages did until now counts as its aftermath; this run's own begins.
    if (watching())
        CloseWatch();
    runTrigger_ = nextTrigger_;
    nextTrigger_ = RunTrigger::Button;
    before_ = Read();
    startTick_ = clock_.GetTickCount();
}

void RunReceipts::RunEnded(std::int64_t blocks, std::uint64_t blockBytes) {
    const Reading after = Read();
    const std::uint32_t end = clock_.GetTickCount();
    RunReceipt r;
    r.trigger = runTrigger_;
    r.availableBefore = before_.status.availPhys;
    r.availableAfter = after.status.availPhys;
    r.takenBytes = blocks > 0 ? static_cast<std::uint64_t>(blocks) * blockBytes : 0;
    r.milliseconds = end - startTick_;
    if (before_.cache && after.cache)
        r.cacheDropped = *before_.cache > *after.cache ? *before_.cache - *after.cache : 0;
    r.swappedOut =
        Pages(Growth(before_.counters.swapOuts, after.counters.swapOuts), after.counters.pageBytes);
    // A machine that counts no page read back in has nothing to watch.
    if (ReadBackBytes(after.counters, after.counters)) {
        r.cameBack = 0;
        r.watching = true;
        watchBase_ = after.counters;
        watchStart_ = end;
        lastRead_ = end;
    }
    pacing_.RunEnded(end, r.trigger == RunTrigger::Automatic, r.Freed(), after.status.totalPhys);
    lastRun_ = r;
    lastSkip_.reset();
    skipRecorded_ = false;
    lastRunId_ = history_.Append(ToRecord(r));
    Kept(lastRunId_ != 0, "the run");
    Changed();
}

bool RunReceipts::WatchStep() {
    if (!watching())
        return false;
    const std::uint32_t now = clock_.GetTickCount();
    if (now - lastRead_ < kReadEveryMs)
        return true;
    lastRead_ = now;
    lastRun_->cameBack = ReadBackBytes(watchBase_, memory_.ReadPageCounters()).value_or(*lastRun_->cameBack);
    lastRun_->cameBackSeconds = (now - watchStart_) / 1000;
    if (now - watchStart_ >= kWatchMs) {
        lastRun_->cameBackSeconds = kWatchMs / 1000;
        CloseWatch();
    }
    Changed();
    return watching();
}

void RunReceipts::CloseWatch() {
    lastRun_->watching = false;
    if (lastRunId_ != 0)
        Kept(history_.SetCameBack(lastRunId_, *lastRun_->cameBack, lastRun_->cameBackSeconds),
             "what came back after the run");
}

bool RunReceipts::MayRunAutomatically() {
    const RunPacing::Verdict verdict =
        pacing_.Consider(clock_.GetTickCount(), [this] { return memory_.MemoryStallPercent(); });
    if (verdict.hold == RunPacing::Hold::None) {
        NextRunFrom(RunTrigger::Automatic);
        return true;
    }
    const bool newSpell = !skipRecorded_ || recordedHold_ != verdict.hold;
    RunReceipt skip;
    skip.trigger = RunTrigger::Automatic;
    skip.skipped = verdict.reason;
    const bool shownChanged = !lastSkip_ || lastSkip_->skipped != skip.skipped;
    lastSkip_ = skip;
    bool failureChanged = false;
    if (newSpell) {
        failureChanged = Kept(history_.Append(ToRecord(skip)) != 0, "the held-back run");
        skipRecorded_ = true;
        recordedHold_ = verdict.hold;
    }
    if (shownChanged || failureChanged)
        Changed();
    return false;
}

std::string RunReceipts::PageLineText() const {
    if (lastSkip_)
        return PageLine(*lastSkip_, lastRun_ ? &*lastRun_ : nullptr);
    return lastRun_ ? PageLine(*lastRun_, nullptr) : std::string();
}

std::string RunReceipts::TrayLineText() const {
    if (lastSkip_)
        return TrayLine(*lastSkip_);
    return lastRun_ ? TrayLine(*lastRun_) : std::string();
}

} // namespace quenvary::memory
