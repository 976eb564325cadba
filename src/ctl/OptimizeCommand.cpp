// SPDX-License-Identifier: GPL-3.0-or-later
#include "ctl/OptimizeCommand.h"

#include "ctl/CtlArgs.h"

#include "ctl/TerminalProgress.h"
#include "memory/LimitedMemory.h"
#include "memory/Optimizer.h"
#include "memory/RunReceipts.h"
#include "platform/CorePlatform.h"

#include <charconv>
#include <memory>
#include <optional>

namespace quenvary::ctl {

namespace {

constexpr const char* kUsage = "Usage: quenvaryctl optimize [--limit MB] [--follow]\n";
constexpr const char* kHelp =
    "Usage: quenvaryctl optimize [--limit MB] [--follow]\n"
    "\n"
    "Runs the memory optimizer the window runs: it takes memory in blocks until the system\n"
    "refuses one (it always leaves the system its reserve), then gives it all back, so the\n"
    "system drops cache and swaps out what is idle. On a terminal a progress bar shows the run.\n"
    "At the end it prints the run's receipt, and the run is kept in the history (see\n"
    "`quenvaryctl history`) as a command-line run. When the history cannot take it, that is said\n"
    "on standard error and the exit status is 1.\n"
    "\n"
    "The receipt's \"Mb\" is the window's megabyte of 1,044,032 bytes; what \"came back\" is\n"
    "counted machine-wide: pages every program read in again, not only those the run pushed out.\n"
    "\n"
    "  --limit MB   take at most MB MiB (MB x 1,048,576 bytes), a whole number above 0; the run\n"
    "               takes 40,000-byte blocks, so it holds at most that\n"
    "  --follow     wait the 60 s after the run and measure what came back machine-wide\n"
    "  --help       show this help\n";

constexpr std::uint64_t kMiB = 1024 * 1024;
// How often the follow-up looks whether its next reading is due.
constexpr std::uint32_t kFollowNapMs = 250;

// A whole number of megabytes above 0 that fits a byte count.
std::optional<std::uint64_t> LimitBytes(const std::string& text) {
    std::uint64_t megabytes = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, megabytes);
    if (error != std::errc() || at != end || text.empty() || megabytes == 0 || megabytes > UINT64_MAX / kMiB)
        return std::nullopt;
    return megabytes * kMiB;
}

// The receipt as the memory page shows it once the run is over; a run not followed says that
// what came back was not measured, as its record in the history does.
std::string ReceiptLine(memory::RunReceipt receipt) {
    if (receipt.watching) {
        receipt.watching = false;
        receipt.cameBack.reset();
    }
    return memory::PageLine(receipt, nullptr);
}

// The minute after the run in which the receipt measures what comes back, with a short line on a
// terminal (the receipt's own would wrap on a narrow one) that shows the figure as it grows. The
// watch closes itself and puts the figure in the history.
void Follow(memory::RunReceipts& receipts, platform::ClockApi& clock, TerminalProgress* line) {
    while (receipts.WatchStep()) {
        const memory::RunReceipt& run = *receipts.lastRun();
        if (line && run.cameBack)
            line->Redraw("Watching what comes back machine-wide: " + memory::MegabytesText(*run.cameBack) +
                         " so far, " + std::to_string(run.cameBackSeconds) + " of " +
                         std::to_string(memory::RunReceipts::kWatchMs / 1000) + " s");
        clock.Sleep(kFollowNapMs);
    }
    if (line)
        line->Clear();
}

} // namespace

int WriteOptimizeHelp(const std::vector<std::string>&, CtlIo& io) {
    io.out << kHelp;
    return kExitOk;
}

int RunOptimize(const std::vector<std::string>& args, platform::CorePlatform& platform, CtlIo& io) {
    const CtlArgs parsed = ParseCtlArgs(args, {"--follow"}, {"--limit"});
    std::string wrong = parsed.error;
    if (wrong.empty() && !parsed.operands.empty())
        wrong = "unknown argument " + parsed.operands.front();
    std::optional<std::uint64_t> limitBytes;
    if (const auto limit = parsed.Value("--limit"); wrong.empty() && limit) {
        limitBytes = LimitBytes(*limit);
        if (!limitBytes)
            wrong = "--limit takes a whole number of megabytes above 0, not \"" + *limit + "\"";
    }
    if (!wrong.empty()) {
        io.err << kUsage;
        return Fail(io, "optimize: " + wrong, kExitUsage);
    }

    platform::MemoryApi& memory = platform.memory();
    std::optional<memory::LimitedMemory> limited;
    if (limitBytes)
        limited.emplace(memory, *limitBytes);
    memory::RunReceipts receipts(memory, platform.clock(), platform.runHistory());
    receipts.NextRunFrom(memory::RunTrigger::CommandLine);
    TerminalProgress bar(io.out);

    memory::OptimizerHooks hooks;
    if (io.outIsTerminal)
        hooks.progressChanged = [&bar](const memory::ProgressIndicator& progress) { bar.Show(progress); };
    hooks.runStarting = [&receipts] { receipts.RunStarting(); };
    hooks.runEnded = [&receipts](std::int64_t blocks) {
        receipts.RunEnded(blocks, memory::Optimizer::kBlockBytes);
    };
    memory::Optimizer optimizer(limited ? static_cast<platform::MemoryApi&>(*limited) : memory,
                                platform.clock(), std::move(hooks));
    optimizer.OptimizeMemory();
    bar.Clear();

    if (!receipts.lastRun())
        return Fail(io, "optimize: the run left no receipt");
    if (parsed.Has("--follow"))
        Follow(receipts, platform.clock(), io.outIsTerminal ? &bar : nullptr);
    io.out << ReceiptLine(*receipts.lastRun()) << '\n';
    // The run took place, but the history does not have it: said, and the status tells a script.
    if (!receipts.historyFailure().empty())
        return Fail(io, "optimize: " + receipts.historyFailure());
    return kExitOk;
}

} // namespace quenvary::ctl
