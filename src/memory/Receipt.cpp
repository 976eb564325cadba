// SPDX-License-Identifier: GPL-3.0-or-later
#include "memory/Receipt.h"

#include "memory/MemoryStatus.h"
#include "memory/RunReceipts.h"

#include <cstdio>

namespace quenvary::memory {

// Turns a run's figures into the lines the page and the tray show, and converts them to and from
// the history's row. Both lines are built from the same helpers, so a figure reads alike in each.
// A receipt whose skipped text is not empty stands for a held-back run; the renderers and ToRecord
// test that first, because its figures are only defaults. The names returned here are also stored
// in the row and matched by FromRecord, so a changed name makes rows already kept read as the
// button's.
std::string_view TriggerName(RunTrigger trigger) {
    switch (trigger) {
    case RunTrigger::Button:
        return "button";
    case RunTrigger::HotKey:
        return "hot key";
    case RunTrigger::Automatic:
        return "automatic";
    case RunTrigger::CommandLine:
        return "command line";
    }
    return "button";
}

std::int64_t RunReceipt::Freed() const {
    // Both fit 63 bits on any machine there is; the difference is taken without overflow.
    return availableAfter >= availableBefore ? static_cast<std::int64_t>(availableAfter - availableBefore)
                                             : -static_cast<std::int64_t>(availableBefore - availableAfter);
}

namespace {

std::string Grouped(std::uint64_t value) {
    std::string digits = std::to_string(value);
    // Works from the right end forward, so a comma put in never shifts the places still to come:
    // 1234567 gets one at 4, then at 1. Stopping before 0 keeps 123 from becoming ",123".
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return digits;
}

// Milliseconds as seconds with one decimal, rounded: "3.1 s".
std::string SecondsText(std::uint32_t milliseconds) {
    // Widened first, so adding 50 cannot wrap near the 32-bit limit. 3149 ms gives 31 tenths, "3.1
    // s"; 3150 gives 32.
    const std::uint64_t tenths = (static_cast<std::uint64_t>(milliseconds) + 50) / 100;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
}

std::string FreedText(const RunReceipt& r) {
    const std::int64_t freed = r.Freed();
    // The test also keeps a negative difference out of the unsigned cast, which would turn it into
    // a huge figure.
    return freed > 0 ? "Freed " + MegabytesText(static_cast<std::uint64_t>(freed)) : "Freed nothing";
}

// What came back is every program's pages read in again during the watch, not only the run's:
// the machine does not say whose page it reads in.
std::string CameBackText(const RunReceipt& r) {
    if (!r.cameBack)
        return "came back: not measured";
    const std::string cameBack = MegabytesText(*r.cameBack) + " came back machine-wide";
    if (r.watching)
        return cameBack + " so far";
    // A watch cut short by the next run says how long it lasted.
    if (r.cameBackSeconds < 60)
        return cameBack + " in " + std::to_string(r.cameBackSeconds) + " s";
    // A watch that ran its course stores kWatchMs / 1000, which is 60, so the limit above must
    // follow that constant.
    return cameBack;
}

} // namespace

std::string MegabytesText(std::uint64_t bytes) {
    // Adding 5 rounds a half up: 12045 tenths become "1,205 Mb".
    return Grouped((MegabyteTenths(bytes) + 5) / 10) + " Mb";
}

std::string PageLine(const RunReceipt& receipt, const RunReceipt* lastRun) {
    if (!receipt.skipped.empty()) {
        std::string line = "Automatic run skipped: " + receipt.skipped;
        // The last run's came-back figure joins only once its watch is over, so this line shows
        // neither a "so far" figure nor "not measured".
        if (lastRun && lastRun->skipped.empty())
            line +=
                " (last run: " + FreedText(*lastRun) +
                (lastRun->cameBack && !lastRun->watching ? ", " + CameBackText(*lastRun) : std::string()) +
                ")";
        return line;
    }
    std::string line = FreedText(receipt) + " in " + SecondsText(receipt.milliseconds) + " (took " +
                       MegabytesText(receipt.takenBytes) + "): ";
    // A held 0 is a measurement and prints as a figure; only an empty optional reads as not
    // measured.
    line += receipt.cacheDropped ? MegabytesText(*receipt.cacheDropped) + " cache" : "cache not measured";
    line += ", ";
    line += receipt.swappedOut ? MegabytesText(*receipt.swappedOut) + " swapped" : "swap not measured";
    return line + " \u00b7 " + CameBackText(receipt);
}

std::string TrayLine(const RunReceipt& receipt) {
    if (!receipt.skipped.empty())
        return "Skipped: " + receipt.skipped;
    std::string line = FreedText(receipt);
    if (receipt.cameBack && !receipt.watching)
        line += ", " + MegabytesText(*receipt.cameBack) + " back";
    return line;
}

platform::RunRecord ToRecord(const RunReceipt& r) {
    platform::RunRecord record;
    record.trigger = std::string(TriggerName(r.trigger));
    record.skipped = r.skipped;
    // Leaving here keeps the figures of a held-back run out of the row, instead of storing zeros
    // that look measured.
    if (!r.skipped.empty())
        return record;
    record.availableBefore = r.availableBefore;
    record.availableAfter = r.availableAfter;
    record.takenBytes = r.takenBytes;
    record.milliseconds = r.milliseconds;
    record.cacheDropped = r.cacheDropped;
    record.swappedOut = r.swappedOut;
    // RunEnded appends the row while cameBack is still a provisional 0; the final figure reaches
    // the row through SetCameBack when the watch closes.
    if (!r.watching && r.cameBack) {
        record.cameBack = r.cameBack;
        record.cameBackSeconds = r.cameBackSeconds;
    }
    return record;
}

RunReceipt FromRecord(const platform::RunRecord& record) {
    RunReceipt r;
    // A trigger missing from this list would read back as the default, Button.
    for (const RunTrigger trigger :
         {RunTrigger::Button, RunTrigger::HotKey, RunTrigger::Automatic, RunTrigger::CommandLine})
        if (record.trigger == TriggerName(trigger))
            r.trigger = trigger;
    r.skipped = record.skipped;
    r.availableBefore = record.availableBefore.value_or(0);
    r.availableAfter = record.availableAfter.value_or(0);
    r.takenBytes = record.takenBytes.value_or(0);
    r.milliseconds = record.milliseconds.value_or(0);
    r.cacheDropped = record.cacheDropped;
    r.swappedOut = record.swappedOut;
    r.cameBack = record.cameBack;
    // A row with what came back but not for how long was watched to the end.
    r.cameBackSeconds = record.cameBack ? record.cameBackSeconds.value_or(RunReceipts::kWatchMs / 1000) : 0;
    // watching stays false, so a stored figure reads as final.
    return r;
}

} // namespace quenvary::memory
