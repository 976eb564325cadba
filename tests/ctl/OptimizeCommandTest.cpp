// SPDX-License-Identifier: GPL-3.0-or-later
// `optimize` on the sim machine: the run, its bar on a terminal only, its receipt and its record.
#include "ctl/OptimizeCommand.h"

#include "CtlSim.h"
#include "memory/Optimizer.h"
#include "memory/Receipt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace quenvary::ctl {
namespace {

using simrun::CtlRun;

// Drives RunOptimize on a simulated machine and checks what it writes, what it leaves allocated
// and which record it keeps. The cases set the machine's memory figures first, run the command
// once, then read the streams, the run history and the count of live blocks. Amounts are counted
// in passes: kPass is two blocks of 40,000 bytes, so the memory taken is 80,000 times the number
// of whole passes that fit into the available memory or the limit. Each case in a loop builds its
// own CtlRun, because the history and the streams belong to it and would otherwise carry over.
constexpr std::uint64_t kPass = 2 * memory::Optimizer::kBlockBytes;

// The fixture has 4,000,000 bytes free: 50 passes, and the 51st is refused.
constexpr const char* kReceipt = "Freed nothing in 0.1 s (took 4 Mb): cache not measured, swap not measured "
                                 "\u00b7 came back: not measured\n";

// The 50 passes add up to 4,000,000 bytes, which the receipt shows as 4 Mb. Available memory is
// the same before and after, hence "Freed nothing". The cache is "not measured" because this test,
// unlike others below, gives the machine no page cache figure.
TEST(OptimizeCommand, WithoutATerminalWritesOnlyTheReceipt) {
    CtlRun run(false);
    EXPECT_EQ(RunOptimize({}, *run.sim, run.io), kExitOk);
    EXPECT_EQ(run.out.str(), kReceipt);
    EXPECT_TRUE(run.err.str().empty());
    EXPECT_EQ(run.sim->liveBlocks(), 0);
    EXPECT_EQ(run.sim->machine().memory.availPhys, 4000000u);
}

TEST(OptimizeCommand, HeldInAMemoryGroupNarrowerThanTheMachineTheReceiptMeasuresTheGroup) {
    const struct {
        const char* what;
        platform::GroupMemory group;
        std::uint64_t taken;
        std::uint64_t available;
        // No value means not measured, which is a different result from a measured drop of 0.
        std::optional<std::uint64_t> cacheDropped;
    } cases[] = {
        // The group's available memory holds 20 passes; a group that counts no cache of its own
        // leaves the cache not measured, though the machine counts its own.
        {"narrower", {3'000'000, 20 * kPass, std::nullopt}, 20 * kPass, 20 * kPass, std::nullopt},
        // A group wider than the machine: the machine's figures.
        {"wider", {1'000'000'000'000, 900'000'000, std::nullopt}, 50 * kPass, 4'000'000, 0},
    };
    // In the narrower case the group offers 20 * 80,000 = 1,600,000 bytes against the machine's
    // 4,000,000, so the run stops after 20 passes and records the group's figure. In the wider
    // case the group's 900,000,000 must not show up anywhere: the machine allows 50 passes.
    for (const auto& c : cases) {
        CtlRun run(false);
        // Set in both cases, so that an unmeasured cache in the narrower one can only come from
        // the group and not from a machine without the figure.
        run.sim->machine().pageCacheBytes = 7'000'000;
        run.sim->machine().memoryGroup = c.group;
        ASSERT_EQ(RunOptimize({}, *run.sim, run.io), kExitOk) << c.what;
        const auto records = run.sim->runHistory().Latest(1);
        ASSERT_EQ(records.size(), 1u) << c.what;
        EXPECT_EQ(records[0].takenBytes, c.taken) << c.what;
        EXPECT_EQ(records[0].availableBefore, c.available) << c.what;
        EXPECT_EQ(records[0].availableAfter, c.available) << c.what;
        EXPECT_EQ(records[0].cacheDropped, c.cacheDropped) << c.what;
        EXPECT_EQ(run.sim->liveBlocks(), 0) << c.what;
    }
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
    // The blanks cover one full bar: 16 characters of label and opening bracket, 30 of bar and 7
    // from the closing bracket to the percent sign make 53. A change to the bar's width has to be
    // made here as well.
    const std::string wipe = "\r" + std::string(53, ' ') + "\r";
    for (const auto& c : cases) {
        CtlRun run(true);
        run.sim->machine().memory.availPhys = c.available;
        EXPECT_EQ(RunOptimize({}, *run.sim, run.io), kExitOk) << c.what;
        const std::string out = run.out.str();

        // Every state of the bar is drawn over the last; none ends a line; the receipt follows the wipe.
        ASSERT_EQ(out.find("\rTaking memory  [" + std::string(30, ' ') + "]   0 %"), 0u) << c.what;
        // The wipe's closing carriage return is the last one written, so what follows it is the
        // receipt.
        const std::size_t receiptAt = out.rfind('\r') + 1;
        EXPECT_EQ(std::count(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(receiptAt), '\n'), 0)
            << c.what;
        EXPECT_EQ(out.substr(receiptAt).find("Freed nothing in "), 0u) << c.what;
        // Checked before the subtractions below, which are unsigned and would wrap round on a
        // shorter output.
        ASSERT_GE(receiptAt, wipe.size());
        EXPECT_EQ(out.substr(receiptAt - wipe.size(), wipe.size()), wipe) << c.what;
        const std::size_t barsEnd = receiptAt - wipe.size();
        // The search starts one character before the wipe, since the character at barsEnd is the
        // wipe's own opening carriage return.
        const std::size_t lastBarAt = out.rfind('\r', barsEnd - 1) + 1;
        // One step short of full is 49 of 50, or 98 %, and 4999 of 5000, or 99.98 %, shown as 99.
        // Both fill 29 of the 30 places, as 29.4 and 29.99 are rounded down.
        EXPECT_EQ(out.substr(lastBarAt, barsEnd - lastBarAt),
                  "Giving back    [" + std::string(29, '#') + " " + c.lastPercent)
            << c.what;
        // Redrawn only when what it shows changes: at most once a percent in each phase.
        EXPECT_LE(std::count(out.begin(), out.end(), '\r'), 2 * 101 + 2) << c.what;
        EXPECT_EQ(run.sim->liveBlocks(), 0) << c.what;
    }
}

// The limit is in MiB and rounded down to whole passes: 2 MiB is 2,097,152 bytes, which holds 26
// passes of 80,000. A limit of 100 is more than the machine has, so the available memory decides
// and 50 passes remain.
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
        // Asks for up to ten records, so that a second one kept by the same run would be noticed.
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
        // "0 Mb cache" is a measured zero, which the page cache figure set above makes possible.
        EXPECT_NE(run.out.str().find("(took " + memory::MegabytesText(c.taken) + "): 0 Mb cache"),
                  std::string::npos)
            << run.out.str();
    }
}

// The sim machine whose kernel counts a page read back in every time the counters are read after
// the run: what comes back grows while the run is followed.
class ReadingBackMachine final : public platform::CorePlatform, public platform::MemoryApi {
public:
    // Holds a reference only, so the sim must outlive this object.
    explicit ReadingBackMachine(platform::SimPlatform& sim) : sim_(sim) {}

    platform::MemoryStatus GlobalMemoryStatus() override { return sim_.memory().GlobalMemoryStatus(); }
    platform::HANDLE GlobalAlloc(std::uint32_t flags, std::uint64_t bytes) override {
        return sim_.memory().GlobalAlloc(flags, bytes);
    }
    bool GlobalFree(platform::HANDLE handle) override { return sim_.memory().GlobalFree(handle); }
    platform::PageCounters ReadPageCounters() override {
        platform::PageCounters counters;
        // The first reading gives 0 and each later one 256 pages more, so the first serves as the
        // baseline. At 4096 bytes a page that is 1 MiB a reading, and 60 readings after the
        // baseline make 60 MiB.
        counters.majorFaults = readings_++ * 256; // a megabyte of pages at a time
        return counters;
    }

    // Returning itself is what brings the counter above into play; the sim's own memory object
    // would bypass it. The other interfaces go straight to the sim, so the clock and the history
    // the test reads are those the command used.
    platform::MemoryApi& memory() override { return *this; }
    platform::ProcessApi& processes() override { return sim_.processes(); }
    platform::ProcessFiguresApi& processFigures() override { return sim_.processFigures(); }
    platform::SystemApi& system() override { return sim_.system(); }
    platform::RegistryApi& registry() override { return sim_.registry(); }
    platform::FileApi& files() override { return sim_.files(); }
    platform::ClockApi& clock() override { return sim_.clock(); }
    platform::RunHistoryApi& runHistory() override { return sim_.runHistory(); }

private:
    platform::SimPlatform& sim_;
    std::uint64_t readings_ = 0;
};

TEST(OptimizeCommand, FollowWaitsTheMinuteAfterTheRunForWhatCameBack) {
    const struct {
        const char* what;
        bool counted; // the machine counts pages read back in
        bool terminal;
        const char* cameBack;
        // The record keeps bytes: 60 * 256 * 4096 = 62,914,560, shown as 60 Mb. No value is
        // expected where the machine does not count.
        std::optional<std::uint64_t> kept;
    } cases[] = {
        {"counted, through a pipe", true, false, "· 60 Mb came back machine-wide\n", 60 * 256 * 4096},
        {"counted, on a terminal", true, true, "· 60 Mb came back machine-wide\n", 60 * 256 * 4096},
        {"not counted", false, false, "· came back: not measured\n", std::nullopt},
    };
    for (const auto& c : cases) {
        CtlRun run(c.terminal);
        ReadingBackMachine counting(*run.sim);
        // The cast gives both branches of the conditional one common type; the two classes are
        // related only through CorePlatform.
        platform::CorePlatform& machine =
            c.counted ? static_cast<platform::CorePlatform&>(counting) : *run.sim;
        const std::uint32_t start = run.sim->clock().GetTickCount();

        ASSERT_EQ(RunOptimize({"--follow"}, machine, run.io), kExitOk) << c.what;

        // Measured on the machine's simulated clock, the same one the command is given.
        const std::uint32_t waited = run.sim->clock().GetTickCount() - start;
        if (c.counted) {
            EXPECT_GE(waited, 60'000u) << c.what;
        } else {
            EXPECT_LT(waited, 1'000u) << c.what; // nothing to wait for
        }
        const std::string out = run.out.str();
        // Through a pipe there is no carriage return: rfind gives npos, adding 1 wraps to 0, and
        // the receipt is the whole output.
        const std::string receipt = out.substr(out.rfind('\r') + 1);
        EXPECT_EQ(receipt.find("Freed nothing in "), 0u) << c.what;
        EXPECT_EQ(receipt.substr(receipt.size() - std::string(c.cameBack).size()), c.cameBack) << c.what;
        // On a terminal the figure grows in place, once a second; through a pipe only the receipt.
        EXPECT_EQ(out.find("\rWatching what comes back machine-wide: 1 Mb so far, 1 of 60 s") !=
                      std::string::npos,
                  c.terminal && c.counted)
            << c.what;
        // Seeing the 59th second as well shows that the line was redrawn until the end of the
        // minute and not just once.
        EXPECT_EQ(out.find("59 of 60 s") != std::string::npos, c.terminal && c.counted) << c.what;
        if (!c.terminal) {
            EXPECT_EQ(out, receipt) << c.what;
        }
        const auto records = run.sim->runHistory().Latest(1);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].cameBack, c.kept) << c.what;
        // The length of the watch is kept only together with a figure, so a record without one
        // does not look like a minute in which nothing came back.
        EXPECT_EQ(records[0].cameBackSeconds, c.kept ? std::optional<std::uint32_t>(60) : std::nullopt)
            << c.what;
    }
}

// The options are checked before anything is done: a refused command line makes no memory call,
// writes nothing to standard output and exits with the usage status. The number with twenty digits
// does not fit 64 bits itself, while 2^44 does and overflows only when multiplied by 2^20 to get
// bytes.
TEST(OptimizeCommand, AWrongCommandLineTakesNoMemoryAndKeepsNoRecord) {
    const struct {
        std::vector<std::string> args;
        const char* told;
    } cases[] = {
        {{"--limit"}, "optimize: option --limit needs a value"},
        {{"--limit", "0"}, "not \"0\""},
        {{"--limit", "-5"}, "not \"-5\""},
        {{"--limit", "1.5"}, "not \"1.5\""},
        {{"--limit", "12MB"}, "not \"12MB\""},
        {{"--limit="}, "not \"\""},
        {{"--limit", "99999999999999999999"}, "whole number of megabytes above 0"},
        {{"--limit", "17592186044416"},
         "whole number of megabytes above 0"}, // 2^44 MiB: past 64 bits of bytes
        {{"--fast"}, "optimize: unknown option --fast"},
        {{"now"}, "optimize: unknown argument now"},
    };
    for (const auto& c : cases) {
        // With a terminal, so that a bar drawn before the refusal would show up in the output.
        CtlRun run(true);
        EXPECT_EQ(RunOptimize(c.args, *run.sim, run.io), kExitUsage) << c.told;
        EXPECT_NE(run.err.str().find("Usage: quenvaryctl optimize [--limit MB] [--follow]\n"),
                  std::string::npos);
        EXPECT_NE(run.err.str().find("quenvaryctl: "), std::string::npos);
        EXPECT_NE(run.err.str().find(c.told), std::string::npos) << run.err.str();
        EXPECT_TRUE(run.out.str().empty()) << c.told;
        EXPECT_TRUE(run.sim->memoryCalls().empty()) << c.told;
        EXPECT_TRUE(run.sim->runHistory().Latest(10).empty()) << c.told;
    }

    // Asking for help is a success: the usage goes to standard output, where a refused command
    // line puts it on the error stream.
    CtlRun help(true);
    EXPECT_EQ(WriteOptimizeHelp({"--help"}, help.io), kExitOk);
    EXPECT_EQ(help.out.str().find("Usage: quenvaryctl optimize [--limit MB] [--follow]\n"), 0u);
    EXPECT_TRUE(help.sim->memoryCalls().empty());
}

} // namespace
} // namespace quenvary::ctl
