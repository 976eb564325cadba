// SPDX-License-Identifier: GPL-3.0-or-later
// `optimize` on the sim machine: the run, its bar on a terminal only, its receipt and its record.
#include "ctl/OptimizeCommand.h"

#include "CtlSim.h"
#include "memory/Optimizer.h"
#include "memory/Receipt.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quenvary::ctl {
namespace {

using simrun::CtlRun;

constexpr std::uint64_t kPass = 2 * memory::Optimizer::kBlockBytes;

// The fixture has 4,000,000 bytes free: 50 passes, and the 51st is refused.
constexpr const char* kReceipt =
    "Freed nothing in 0.1 s (took 4 Mb): cache not measured, swap not measured \u00b7 came back: not measured\n";

TEST(OptimizeCommand, WithoutATerminalWritesOnlyTheReceipt) {
    CtlRun run(false);
    EXPECT_EQ(RunOptimize({}, *run.sim, run.io), kExitOk);
    EXPECT_EQ(run.out.str(), kReceipt);
    EXPECT_TRUE(run.err.str().empty());
    EXPECT_EQ(run.sim->liveBlocks(), 0);
    EXPECT_EQ(run.sim->machine().memory.availPhys, 4000000u);
}

TEST(OptimizeCommand, OnATerminalDrawsTheBarInPlaceThenWipesItForTheReceipt) {
    const struct {
        const char* what;
        std::uint64_t available;
        const char* lastPercent; // the bar ends one step short of full, as the window's
    } cases[] = {
        {"50 passes", 4000000, "]  98 %"},
        {"5000 passes", 5000 * kPass, "]  99 %"},
    };
    const std::string wipe = "\r" + std::string(53, ' ') + "\r";
    for (const auto& c : cases) {
        CtlRun run(true);
        run.sim->machine().memory.availPhys = c.available;
        EXPECT_EQ(RunOptimize({}, *run.sim, run.io), kExitOk) << c.what;
        const std::string out = run.out.str();

        // Every state of the bar is drawn over the last; none ends a line; the receipt follows the wipe.
        ASSERT_EQ(out.find("\rTaking memory  [" + std::string(30, ' ') + "]   0 %"), 0u) << c.what;
        const std::size_t receiptAt = out.rfind('\r') + 1;
        EXPECT_EQ(std::count(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(receiptAt), '\n'), 0) << c.what;
        EXPECT_EQ(out.substr(receiptAt).find("Freed nothing in "), 0u) << c.what;
        ASSERT_GE(receiptAt, wipe.size());
        EXPECT_EQ(out.substr(receiptAt - wipe.size(), wipe.size()), wipe) << c.what;
        const std::size_t barsEnd = receiptAt - wipe.size();
        const std::size_t lastBarAt = out.rfind('\r', barsEnd - 1) + 1;
        EXPECT_EQ(out.substr(lastBarAt, barsEnd - lastBarAt),
                  "Giving back    [" + std::string(29, '#') + " " + c.lastPercent)
            << c.what;
        // Redrawn only when what it shows changes: at most once a percent in each phase.
        EXPECT_LE(std::count(out.begin(), out.end(), '\r'), 2 * 101 + 2) << c.what;
        EXPECT_EQ(run.sim->liveBlocks(), 0) << c.what;
    }
}

TEST(OptimizeCommand, KeepsTheRunInTheHistoryAsACommandLineRun) {
    const struct {
        std::vector<std::string> args;
        std::uint64_t taken;
    } cases[] = {
        {{}, 50 * kPass},
        // 1 MiB holds 13 passes of two 40000-byte blocks.
        {{"--limit", "1"}, 13 * kPass},
        {{"--limit=2"}, 26 * kPass},
        {{"--limit", "100"}, 50 * kPass},
    };
    for (const auto& c : cases) {
        CtlRun run(false);
        run.sim->machine().pageCacheBytes = 7000000;
        ASSERT_EQ(RunOptimize(c.args, *run.sim, run.io), kExitOk);
        const auto records = run.sim->runHistory().Latest(10);
        ASSERT_EQ(records.size(), 1u);
        const platform::RunRecord& r = records[0];
        EXPECT_EQ(r.trigger, "command line");
        EXPECT_EQ(r.skipped, "");
        EXPECT_EQ(r.takenBytes, c.taken);
        EXPECT_EQ(r.availableBefore, 4000000u);
        EXPECT_EQ(r.availableAfter, 4000000u);
        EXPECT_EQ(r.cacheDropped, 0u);
        EXPECT_EQ(r.cameBack, std::nullopt); // not followed
        EXPECT_EQ(run.sim->liveBlocks(), 0);
        EXPECT_NE(run.out.str().find("(took " + memory::MegabytesText(c.taken) + "): 0 Mb cache"), std::string::npos)
            << run.out.str();
    }
}

TEST(OptimizeCommand, AWrongCommandLineTakesNoMemoryAndKeepsNoRecord) {
    const struct {
        std::vector<std::string> args;
        const char* told;
    } cases[] = {
        {{"--limit"}, "optimize: --limit needs a number of megabytes"},
        {{"--limit", "0"}, "not \"0\""},
        {{"--limit", "-5"}, "not \"-5\""},
        {{"--limit", "1.5"}, "not \"1.5\""},
        {{"--limit", "12MB"}, "not \"12MB\""},
        {{"--limit="}, "not \"\""},
        {{"--limit", "99999999999999999999"}, "whole number of megabytes above 0"},
        {{"--limit", "17592186044416"}, "whole number of megabytes above 0"}, // 2^44 MiB: past 64 bits of bytes
        {{"--fast"}, "optimize: unknown argument --fast"},
        {{"now"}, "optimize: unknown argument now"},
    };
    for (const auto& c : cases) {
        CtlRun run(true);
        EXPECT_EQ(RunOptimize(c.args, *run.sim, run.io), kExitUsage) << c.told;
        EXPECT_NE(run.err.str().find("usage: quenvaryctl optimize [--limit MB] [--follow]\n"), std::string::npos);
        EXPECT_NE(run.err.str().find("quenvaryctl: "), std::string::npos);
        EXPECT_NE(run.err.str().find(c.told), std::string::npos) << run.err.str();
        EXPECT_TRUE(run.out.str().empty()) << c.told;
        EXPECT_TRUE(run.sim->memoryCalls().empty()) << c.told;
        EXPECT_TRUE(run.sim->runHistory().Latest(10).empty()) << c.told;
    }

    CtlRun help(true);
    EXPECT_EQ(RunOptimize({"--help"}, *help.sim, help.io), kExitOk);
    EXPECT_EQ(help.out.str().find("usage: quenvaryctl optimize [--limit MB] [--follow]\n"), 0u);
    EXPECT_TRUE(help.sim->memoryCalls().empty());
}

} // namespace
} // namespace quenvary::ctl
