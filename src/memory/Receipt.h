// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What an optimization did, as the program measured it: the record of one run (or of an automatic
// run held back), and the texts every view renders from it.
#include "platform/RunHistoryApi.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quenvary::memory {

// Who asked for a run.
enum class RunTrigger { Button, HotKey, Automatic, CommandLine };
// "button" (the button and the menu), "hot key", "automatic", "command line".
std::string_view TriggerName(RunTrigger trigger);

struct RunReceipt {
    RunTrigger trigger = RunTrigger::Button;
    // Why an automatic run was held back ("last run 12 s ago"); empty for a run.
    std::string skipped;

    // Available memory before and after, in bytes.
    std::uint64_t availableBefore = 0;
    std::uint64_t availableAfter = 0;
    // Bytes the run itself held at its peak, and how long it took.
    std::uint64_t takenBytes = 0;
    std::uint32_t milliseconds = 0;
    // Where the memory came from; nothing where the machine does not count it.
    std::optional<std::uint64_t> cacheDropped;
    std::optional<std::uint64_t> swappedOut;
    // What every program on the machine read back in after the run, over cameBackSeconds, not only
    // what the run pushed out; nothing where the machine does not count it.
    // While the program still watches, the figure so far.
    std::optional<std::uint64_t> cameBack;
    std::uint32_t cameBackSeconds = 0;
    bool watching = false;

    // Available after less available before; below 0 when the run ended with less available.
    std::int64_t Freed() const;
};

// Bytes as the optimizer's whole megabytes with thousands grouped: "1,204 Mb".
std::string MegabytesText(std::uint64_t bytes);

// The memory page's line: "Freed 1,204 Mb in 3.1 s (took 2,410 Mb): 1,100 Mb cache, 104 Mb swapped
// · 12 Mb came back machine-wide". For a held-back run, why, with the last run's outcome when there is one.
std::string PageLine(const RunReceipt& receipt, const RunReceipt* lastRun);
// The tray tool tip's last line, short enough for the tip: "Freed 1,204 Mb, 12 Mb back",
// "Skipped: memory pressure 23 %".
std::string TrayLine(const RunReceipt& receipt);
// The store's row.
platform::RunRecord ToRecord(const RunReceipt& receipt);
// A row of the store as the receipt it keeps, so a past run reads as the page read it then. A
// trigger the program does not know reads as the button's; a figure the row lacks is 0, or
// nothing where the receipt may lack it.
RunReceipt FromRecord(const platform::RunRecord& record);

} // namespace quenvary::memory
