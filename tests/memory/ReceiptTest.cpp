// SPDX-License-Identifier: GPL-3.0-or-later
// The receipt of an optimization: what it measured, how it reads on the page and in the tray, what
// the history keeps, and how the automatic runs are paced.
#include "memory/Receipt.h"
#include "memory/RunPacing.h"
#include "memory/RunReceipts.h"

#include "platform/sim/SimPlatform.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using namespace quenvary;
using memory::RunPacing;
using memory::RunReceipt;
using memory::RunTrigger;

// Follows an optimization's figures from measurement to text and storage. The first tests feed
// hand-made RunReceipt values to the line and record functions, the next ones drive RunPacing with
// plain tick counts, and the last ones run RunReceipts on a scripted machine. There RunStarting
// comes before the machine changes and RunEnded after, which builds the receipt and appends a
// history row; WatchStep then follows the page counters and completes that row.
// MayRunAutomatically applies the pacing and records runs it holds back.
constexpr std::uint64_t kMb = 1044032; // the optimizer's megabyte

// A complete receipt of a run started by the button, which the tests alter one figure at a time.
// Freed is after minus before, 1304 - 100 = 1204 Mb; 3050 ms reads as "3.1 s"; 60 seconds is the
// full watch, so the page line names no duration.
RunReceipt Measured() {
    RunReceipt r;
    r.availableBefore = 100 * kMb;
    r.availableAfter = 1304 * kMb;
    r.takenBytes = 2410 * kMb;
    r.milliseconds = 3050;
    r.cacheDropped = 1100 * kMb;
    r.swappedOut = 104 * kMb;
    r.cameBack = 12 * kMb;
    r.cameBackSeconds = 60;
    return r;
}

TEST(Receipt, EachFigureReadsOnThePageLineAndTheTrayLine) {
    RunReceipt notMeasured = Measured();
    notMeasured.cacheDropped.reset();
    notMeasured.swappedOut.reset();
    notMeasured.cameBack.reset();
    RunReceipt watching = Measured();
    // While the watch runs, the page line adds "so far" and the tray line leaves the figure out,
    // as it may still grow.
    watching.watching = true;
    watching.cameBack = 3 * kMb;
    RunReceipt cutShort = Measured();
    // A watch shorter than the full 60 seconds makes the page line say over how long the figure
    // was taken.
    cutShort.cameBackSeconds = 20;
    RunReceipt lost = Measured();
    // Less memory is available than the 100 Mb before, so the difference is negative and has to
    // read as "nothing", not as a negative or wrapped number.
    lost.availableAfter = 90 * kMb;
    RunReceipt gap;
    gap.trigger = RunTrigger::Automatic;
    // A non-empty reason turns the receipt into a held-back run: its measurements are not shown,
    // and the page line appends the last real run if it is given one.
    gap.skipped = "last run 12 s ago";
    // Kept as a named object because a row of the table points to it.
    const RunReceipt last = Measured();
    const struct {
        const char* name;
        RunReceipt receipt;
        const RunReceipt* lastRun;
        const char* page;
        const char* tray;
    } cases[] = {
        {"every figure", Measured(), nullptr,
         "Freed 1,204 Mb in 3.1 s (took 2,410 Mb): 1,100 Mb cache, 104 Mb swapped \u00b7 12 Mb came back "
         "machine-wide",
         "Freed 1,204 Mb, 12 Mb back"},
        {"a machine that counts none of them", notMeasured, nullptr,
         "Freed 1,204 Mb in 3.1 s (took 2,410 Mb): cache not measured, swap not measured \u00b7 came back: "
         "not measured",
         "Freed 1,204 Mb"},
        {"still watching", watching, nullptr,
         "Freed 1,204 Mb in 3.1 s (took 2,410 Mb): 1,100 Mb cache, 104 Mb swapped \u00b7 3 Mb came back "
         "machine-wide so far",
         "Freed 1,204 Mb"},
        {"watch cut short by the next run", cutShort, nullptr,
         "Freed 1,204 Mb in 3.1 s (took 2,410 Mb): 1,100 Mb cache, 104 Mb swapped \u00b7 12 Mb came back "
         "machine-wide in 20 s",
         "Freed 1,204 Mb, 12 Mb back"},
        {"less available after", lost, nullptr,
         "Freed nothing in 3.1 s (took 2,410 Mb): 1,100 Mb cache, 104 Mb swapped \u00b7 12 Mb came back "
         "machine-wide",
         "Freed nothing, 12 Mb back"},
        {"held back after a run", gap, &last,
         "Automatic run skipped: last run 12 s ago (last run: Freed 1,204 Mb, 12 Mb came back machine-wide)",
         "Skipped: last run 12 s ago"},
        {"held back before any run", gap, nullptr, "Automatic run skipped: last run 12 s ago",
         "Skipped: last run 12 s ago"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(memory::PageLine(c.receipt, c.lastRun), c.page);
        EXPECT_EQ(memory::TrayLine(c.receipt), c.tray);
        // The tray's line fits the tip beside "Quenvary - 12345 Mb free (24%)".
        EXPECT_LE(memory::TrayLine(c.receipt).size(), 32u);
    }
}

TEST(Receipt, TheStoreRowKeepsBytesAndNothingForWhatWasNotMeasured) {
    const platform::RunRecord full = memory::ToRecord(Measured());
    // Measured() sets no trigger, so this also fixes the button as the default.
    EXPECT_EQ(full.trigger, "button");
    EXPECT_EQ(full.availableBefore, 100 * kMb);
    EXPECT_EQ(full.availableAfter, 1304 * kMb);
    EXPECT_EQ(full.takenBytes, 2410 * kMb);
    EXPECT_EQ(full.milliseconds, 3050u);
    EXPECT_EQ(full.cacheDropped, 1100 * kMb);
    EXPECT_EQ(full.swappedOut, 104 * kMb);
    EXPECT_EQ(full.cameBack, 12 * kMb);

    RunReceipt watching = Measured();
    // The receipt still holds 12 Mb here, yet the row must leave the figure empty until the watch
    // is over.
    watching.watching = true;
    watching.trigger = RunTrigger::HotKey;
    const platform::RunRecord early = memory::ToRecord(watching);
    EXPECT_EQ(early.trigger, "hot key");
    EXPECT_EQ(early.cameBack, std::nullopt); // comes with the watch's end

    RunReceipt skip;
    skip.trigger = RunTrigger::Automatic;
    // For a held-back run the row carries the reason and the trigger, with the measurements empty
    // rather than zero.
    skip.skipped = "memory pressure 23 %";
    const platform::RunRecord held = memory::ToRecord(skip);
    EXPECT_EQ(held.trigger, "automatic");
    EXPECT_EQ(held.skipped, "memory pressure 23 %");
    EXPECT_EQ(held.availableBefore, std::nullopt);
    EXPECT_EQ(memory::TriggerName(RunTrigger::CommandLine), "command line");
}

TEST(Receipt, ARowOfTheStoreReadsBackAsTheReceiptItKept) {
    RunReceipt notMeasured = Measured();
    notMeasured.trigger = RunTrigger::CommandLine;
    notMeasured.cacheDropped.reset();
    notMeasured.swappedOut.reset();
    notMeasured.cameBack.reset();
    notMeasured.cameBackSeconds = 0;
    RunReceipt cutShort = Measured();
    cutShort.trigger = RunTrigger::HotKey;
    cutShort.cameBackSeconds = 20;
    RunReceipt lost = Measured();
    lost.trigger = RunTrigger::Automatic;
    lost.availableAfter = 90 * kMb;
    RunReceipt skip;
    skip.trigger = RunTrigger::Automatic;
    skip.skipped = "memory pressure 23 %";
    // One receipt of each shape: complete, partly unmeasured, cut short, negative and held back. A
    // receipt still being watched is absent because its row omits the figure and could not read
    // back the same.
    for (const RunReceipt& kept : {Measured(), notMeasured, cutShort, lost, skip}) {
        const RunReceipt back = memory::FromRecord(memory::ToRecord(kept));
        EXPECT_EQ(back.trigger, kept.trigger) << memory::PageLine(kept, nullptr);
        // Compares the rendered lines, which covers the figures a person sees without needing
        // equality on the type. Freed() is compared separately because every loss reads as
        // "nothing".
        EXPECT_EQ(memory::PageLine(back, nullptr), memory::PageLine(kept, nullptr));
        EXPECT_EQ(memory::TrayLine(back), memory::TrayLine(kept));
        EXPECT_EQ(back.Freed(), kept.Freed());
    }

    // What another program, or an older one, may have written.
    platform::RunRecord odd;
    // An unknown trigger name falls back to the button, absent sizes and times count as 0, and
    // absent cache and swap figures stay "not measured". With no seconds stored, the line must not
    // claim a duration.
    odd.trigger = "cron";
    odd.cameBack = 5 * kMb;
    const RunReceipt read = memory::FromRecord(odd);
    EXPECT_EQ(read.trigger, RunTrigger::Button);
    EXPECT_EQ(memory::PageLine(read, nullptr),
              "Freed nothing in 0.0 s (took 0 Mb): cache not measured, swap not "
              "measured \u00b7 5 Mb came back machine-wide");
}

TEST(RunPacing, TheGapDoublesAfterRunsThatDidNotHelpAndFallsBackAfterOneThatDid) {
    constexpr std::uint64_t kTotal = 1000 * kMb;
    // The limit is inclusive: 5 % of 1000 Mb is 50 Mb, so this amount counts as help and one byte
    // less does not.
    const std::int64_t helped = 50 * static_cast<std::int64_t>(kMb); // exactly 5 %
    const std::int64_t littleHelp = helped - 1;
    RunPacing pacing;
    // An empty result stands for a machine that cannot measure pressure, which leaves the gap as
    // the only thing that can hold a run back.
    const auto noStall = [] { return std::optional<double>(); };
    EXPECT_EQ(pacing.Consider(0, noStall).hold, RunPacing::Hold::None); // nothing ran yet

    // Automatic runs that freed too little: 60 s, 120 s, ... up to 30 min.
    const std::uint32_t expected[] = {60'000, 120'000, 240'000, 480'000, 960'000, 1'800'000, 1'800'000};
    std::uint32_t now = 5000;
    for (std::uint32_t gap : expected) {
        pacing.RunEnded(now, true, littleHelp, kTotal);
        EXPECT_EQ(pacing.gapMs(), gap);
        // The gap is still closed one millisecond before its end and open exactly at it.
        const auto held = pacing.Consider(now + gap - 1, noStall);
        EXPECT_EQ(held.hold, RunPacing::Hold::Gap);
        EXPECT_EQ(pacing.Consider(now + gap, noStall).hold, RunPacing::Hold::None);
        now += gap;
    }
    // The last run ended 1,800,000 ms before now, so 1,799,999 ms have passed and the text cuts
    // that to 29 whole minutes.
    EXPECT_EQ(pacing.Consider(now - 1, noStall).reason, "last run 29 min ago");
    // One that helped brings the gap back to 30 s.
    pacing.RunEnded(now, true, helped, kTotal);
    // One helpful run resets the gap in a single step, from 30 minutes straight to the shortest,
    // instead of halving it.
    EXPECT_EQ(pacing.gapMs(), RunPacing::kShortestGapMs);
    EXPECT_EQ(pacing.Consider(now + 12'400, noStall).reason, "last run 12 s ago");
    // A person's run ends a gap but leaves its length alone, however little it freed.
    pacing.RunEnded(now, true, 0, kTotal);
    // The third argument, false, marks a run not started automatically. It moves the start of the
    // gap to now + 10, so at now + 60,009 only 59,999 of the 60,000 ms are over.
    pacing.RunEnded(now + 10, false, 0, kTotal);
    EXPECT_EQ(pacing.gapMs(), 60'000u);
    EXPECT_EQ(pacing.Consider(now + 60'009, noStall).hold, RunPacing::Hold::Gap);
    // The tick count wraps around after 49 days; the gap is still measured right.
    pacing.RunEnded(0xFFFFF000u, false, 0, kTotal);
    // The unsigned difference 0x1000 - 0xFFFFF000 is 0x2000, or 8192 ms, which reads as 8 s. A
    // signed or widened subtraction would break this.
    EXPECT_EQ(pacing.Consider(0x1000u, noStall).reason, "last run 8 s ago");
}

TEST(RunPacing, MemoryPressureHoldsBackOnceTheGapIsOver) {
    // Pressure holds a run back from 10 % upward, with 10 itself included. A machine that gives no
    // figure is never held back for it.
    const struct {
        std::optional<double> stall;
        RunPacing::Hold hold;
        const char* reason;
    } cases[] = {
        {std::nullopt, RunPacing::Hold::None, ""},
        {0.0, RunPacing::Hold::None, ""},
        {9.99, RunPacing::Hold::None, ""},
        {10.0, RunPacing::Hold::Pressure, "memory pressure 10 %"},
        {23.4, RunPacing::Hold::Pressure, "memory pressure 23 %"},
    };
    for (const auto& c : cases) {
        RunPacing pacing;
        int asked = 0;
        // Consider takes the pressure as a callback, so counting its calls shows whether it was
        // read at all.
        const auto stall = [&] {
            ++asked;
            return c.stall;
        };
        const auto verdict = pacing.Consider(0, stall);
        EXPECT_EQ(verdict.hold, c.hold);
        EXPECT_EQ(verdict.reason, c.reason);
        // Within a gap the pressure is not even read.
        pacing.RunEnded(0, true, 0, 1);
        // The first Consider may have called the callback, so the count starts afresh.
        asked = 0;
        EXPECT_EQ(pacing.Consider(10, stall).hold, RunPacing::Hold::Gap);
        EXPECT_EQ(asked, 0);
    }
}

TEST(RunReceipts, ReadBackCountsFileRefaultsAndSwappedPagesOnceElseMajorFaults) {
    // Arguments are major faults, anonymous refaults, file refaults, then swap-ins; an empty one
    // is a counter the machine does not have.
    const auto counters = [](std::optional<std::uint64_t> major, std::optional<std::uint64_t> anon,
                             std::optional<std::uint64_t> file, std::optional<std::uint64_t> swapIns) {
        platform::PageCounters c;
        c.majorFaults = major;
        c.refaultsAnon = anon;
        c.refaultsFile = file;
        c.swapIns = swapIns;
        return c;
    };
    // The result is the growth of file refaults plus the larger of anonymous refaults and
    // swap-ins, times 4096, as a page read from swap can appear in both of those. The first row
    // gives 7 + max(3, 1) = 10 pages, the second 1 + max(2, 4) = 5. Major faults count only when
    // the other three are absent, so their 899 in the first row is ignored.
    const struct {
        const char* name;
        platform::PageCounters from, to;
        std::optional<std::uint64_t> bytes;
    } cases[] = {
        {"refaults of both kinds", counters(1, 10, 20, 5), counters(900, 13, 27, 6), 10 * 4096},
        {"more swap-ins than anonymous refaults", counters(1, 10, 20, 5), counters(9, 12, 21, 9), 5 * 4096},
        {"file refaults and swap-ins, no anonymous refaults", counters(1, {}, 20, 5), counters(9, {}, 21, 8),
         4 * 4096},
        {"anonymous refaults from compressed memory", counters(1, 10, {}, 5), counters(9, 14, {}, 5),
         4 * 4096},
        {"file refaults only", counters(1, {}, 20, {}), counters(9, {}, 21, {}), 4096},
        {"no refaults: swap-ins", counters(1, {}, {}, 5), counters(9, {}, {}, 7), 2 * 4096},
        {"only major faults", counters(1, {}, {}, {}), counters(9, {}, {}, {}), 8 * 4096},
        {"a counter that went back grew nothing", counters(9, {}, {}, {}), counters(1, {}, {}, {}), 0},
        {"nothing counted", {}, {}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(memory::ReadBackBytes(c.from, c.to), c.bytes) << c.name;
}

// A run on the sim machine whose Linux counters a test scripts: the memory record, the page cache,
// the page counters and the pressure, as a Linux machine would give them.
class RunReceiptsTest : public ::testing::Test {
protected:
    std::unique_ptr<platform::SimPlatform> sim =
        platform::SimPlatform::FromFixtureFile(std::string(QUENVARY_DATA_FIXTURES_DIR) + "/winxp.json");
    // Refers into sim, so changes made here are what receipts measures. Both this and receipts
    // depend on sim being declared first.
    platform::SimMachine& machine = sim->machine();
    memory::RunReceipts receipts{sim->memory(), sim->clock(), sim->runHistory()};
    int changes = 0;

    void SetUp() override {
        receipts.changed = [this] { ++changes; };
        // A round total makes the share freed easy to read: 10 Mb is 1 % and 50 Mb is the 5 % that
        // counts as help.
        machine.memory.totalPhys = 1000 * kMb;
    }
    // Fills in the optional figures; tests that skip this call get "not measured". Swap-ins are
    // not set, so what comes back is counted from the two refault counters.
    void Linux() {
        machine.pageCacheBytes = 1500 * kMb;
        machine.pageCounters.majorFaults = 100;
        machine.pageCounters.refaultsAnon = 0;
        machine.pageCounters.refaultsFile = 1000;
        machine.pageCounters.swapOuts = 50;
    }
    // A run of `ms` milliseconds that holds `blocks` blocks and leaves `freed` more available.
    void Optimize(RunTrigger trigger, std::uint64_t freed, std::uint32_t ms = 2000,
                  std::int64_t blocks = 1000) {
        // The trigger has to be named before RunStarting, and the changes to the machine have to
        // fall between RunStarting and RunEnded, or before and after would be equal.
        receipts.NextRunFrom(trigger);
        receipts.RunStarting();
        machine.memory.availPhys += freed;
        // Half of what is freed is taken from the cache, so freeing 200 Mb must show 100 Mb of
        // cache dropped.
        if (machine.pageCacheBytes)
            *machine.pageCacheBytes -= freed / 2;
        if (machine.pageCounters.swapOuts)
            *machine.pageCounters.swapOuts += 256; // 1 MiB of pages
        machine.tickCount += ms;
        // The second argument is the size of a block in bytes: 1000 blocks of 40000 make
        // 40,000,000 bytes taken.
        receipts.RunEnded(blocks, 40000);
    }
    // Rows come newest first, so index 0 is the latest run.
    std::vector<platform::RunRecord> History() { return sim->runHistory().Latest(200); }
};

TEST_F(RunReceiptsTest, TheSimMachineGivesWhatItHasAndSaysNotMeasuredForTheRest) {
    machine.memory.availPhys = 100 * kMb;
    Optimize(RunTrigger::Button, 200 * kMb, 3100, 2000);
    ASSERT_TRUE(receipts.lastRun());
    EXPECT_FALSE(receipts.watching()); // nothing to watch on a machine that counts no page
    // 2000 blocks of 40000 bytes are 80,000,000 bytes, or 76.6 of the optimizer's megabytes,
    // rounded to 77.
    EXPECT_EQ(receipts.PageLineText(), "Freed 200 Mb in 3.1 s (took 77 Mb): cache not measured, swap not "
                                       "measured \u00b7 came back: not measured");
    EXPECT_EQ(changes, 1);
    const auto history = History();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].trigger, "button");
    EXPECT_EQ(history[0].availableBefore, 100 * kMb);
    EXPECT_EQ(history[0].availableAfter, 300 * kMb);
    EXPECT_EQ(history[0].takenBytes, 2000u * 40000u);
    EXPECT_EQ(history[0].milliseconds, 3100u);
    EXPECT_EQ(history[0].cacheDropped, std::nullopt);
    EXPECT_EQ(history[0].swappedOut, std::nullopt);
    EXPECT_EQ(history[0].cameBack, std::nullopt);
}

TEST_F(RunReceiptsTest, WhatComesBackIsReadOnceASecondForAMinuteAndThenStored) {
    Linux();
    Optimize(RunTrigger::HotKey, 200 * kMb);
    EXPECT_EQ(receipts.lastRun()->cacheDropped, 100 * kMb);
    EXPECT_EQ(receipts.lastRun()->swappedOut, 256u * 4096u);
    ASSERT_TRUE(receipts.watching());
    // The row is appended as soon as the run ends, without this figure, so an interrupted watch
    // loses only what came back.
    EXPECT_EQ(History()[0].cameBack, std::nullopt);

    // Steps closer than a second apart read nothing: the counters move, the figure does not.
    machine.pageCounters.refaultsFile = 1256;
    machine.tickCount += 999;
    // True means the watch goes on, not that anything was read.
    EXPECT_TRUE(receipts.WatchStep());
    EXPECT_EQ(receipts.lastRun()->cameBack, 0u);
    // This completes 1000 ms since the run ended. File refaults grew from 1000 to 1256, which is
    // 256 pages.
    machine.tickCount += 1;
    EXPECT_TRUE(receipts.WatchStep());
    EXPECT_EQ(receipts.lastRun()->cameBack, 256u * 4096u);
    EXPECT_EQ(receipts.PageLineText().substr(receipts.PageLineText().find("\u00b7")),
              "\u00b7 1 Mb came back machine-wide so far");

    machine.pageCounters.refaultsAnon = 256;
    // 1000 + 59,000 ms reaches the full minute. This last step still reads the counters, adding
    // the 256 anonymous pages to the 256 file pages, before it ends the watch and completes the
    // row.
    machine.tickCount += 59'000;
    EXPECT_FALSE(receipts.WatchStep());
    EXPECT_FALSE(receipts.watching());
    EXPECT_EQ(receipts.lastRun()->cameBack, 512u * 4096u);
    EXPECT_EQ(receipts.TrayLineText(), "Freed 200 Mb, 2 Mb back");
    const auto history = History();
    EXPECT_EQ(history[0].trigger, "hot key");
    EXPECT_EQ(history[0].cameBack, 512u * 4096u);
    EXPECT_EQ(history[0].cameBackSeconds, 60u);
    // Counters that move after the minute change nothing.
    machine.pageCounters.refaultsFile = 99999;
    machine.tickCount += 5000;
    EXPECT_FALSE(receipts.WatchStep());
    EXPECT_EQ(receipts.lastRun()->cameBack, 512u * 4096u);
}

TEST_F(RunReceiptsTest, TheNextRunClosesTheWatchWithWhatCameBackSoFar) {
    Linux();
    Optimize(RunTrigger::Button, 200 * kMb);
    machine.pageCounters.refaultsFile = *machine.pageCounters.refaultsFile + 256;
    machine.tickCount += 20'000;
    // Reads the counters at 20 s, inside the minute, so the watch is still open when the next run
    // starts.
    receipts.WatchStep();
    // RunStarting closes the old watch before the tick count advances by this run's 2 s, which is
    // why 20 seconds are stored and not 22.
    Optimize(RunTrigger::Button, 10 * kMb);
    const auto history = History();
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[1].cameBack, 256u * 4096u);
    EXPECT_EQ(history[1].cameBackSeconds, 20u);
}

// A history whose store refuses while told to, as a full disk or a read-only folder does.
class RefusingHistory final : public platform::RunHistoryApi {
public:
    bool refuse = true;
    // 0 reports failure, so the ids of kept rows start at 1.
    std::int64_t Append(platform::RunRecord) override { return refuse ? 0 : ++kept_; }
    bool SetCameBack(std::int64_t, std::uint64_t, std::uint32_t) override { return !refuse; }
    std::vector<platform::RunRecord> Latest(int) override { return {}; }
    std::string LastFailure() const override { return refuse ? "disk full" : ""; }

private:
    std::int64_t kept_ = 0;
};

TEST_F(RunReceiptsTest, WhatTheHistoryCannotTakeIsSaidUntilItTakesFiguresAgain) {
    RefusingHistory history;
    // A second RunReceipts on the same machine, writing to the refusing history instead of the
    // simulated one. The history is declared before it and so outlives it.
    memory::RunReceipts refused{sim->memory(), sim->clock(), history};
    refused.changed = [this] { ++changes; };
    Linux();
    refused.RunStarting();
    refused.RunEnded(10, 40000);
    EXPECT_EQ(refused.historyFailure(), "the run could not be kept in the history: disk full");
    // The page is told once about the run even though its row was refused.
    EXPECT_EQ(changes, 1);

    history.refuse = false;
    refused.RunStarting();
    refused.RunEnded(10, 40000);
    // A row that is taken clears the earlier message.
    EXPECT_EQ(refused.historyFailure(), "");

    history.refuse = true;
    // Jumps to the end of the watch in one step, so WatchStep tries to complete the row of the
    // second run and is refused.
    machine.tickCount += memory::RunReceipts::kWatchMs;
    EXPECT_FALSE(refused.WatchStep());
    EXPECT_EQ(refused.historyFailure(),
              "what came back after the run could not be kept in the history: disk full");

    // 23 % is over the 10 % limit, so the automatic run is held back and its row is refused in
    // turn.
    machine.memoryStallPercent = 23.0;
    const int before = changes;
    ASSERT_FALSE(refused.MayRunAutomatically());
    EXPECT_EQ(refused.historyFailure(), "the held-back run could not be kept in the history: disk full");
    EXPECT_GT(changes, before);
}

TEST_F(RunReceiptsTest, AutomaticRunsArePacedAndEachHoldIsRecordedOncePerSpell) {
    machine.memory.availPhys = 100 * kMb;
    // No run has ended yet, so there is no gap to wait for.
    ASSERT_TRUE(receipts.MayRunAutomatically());
    Optimize(RunTrigger::Automatic, 10 * kMb); // 1 % of the memory: the gap doubles to 60 s
    EXPECT_EQ(receipts.pacing().gapMs(), 60'000u);

    // Every tick of a low-memory spell asks; the history takes the gap once.
    for (int tick = 0; tick < 50; ++tick) {
        machine.tickCount += 1000;
        EXPECT_FALSE(receipts.MayRunAutomatically());
    }
    // The line follows the latest tick, 50 s, while the history below keeps the reason given at
    // the first one, 1 s.
    EXPECT_EQ(receipts.PageLineText(), "Automatic run skipped: last run 50 s ago (last run: Freed 10 Mb)");
    EXPECT_EQ(receipts.TrayLineText(), "Skipped: last run 50 s ago");
    // Past the gap the machine stalls on memory: a new spell, recorded once.
    machine.memoryStallPercent = 23.0;
    // The first nine ticks, 51 to 59 s after the run, still fall inside the 60 s gap and belong to
    // the recorded spell. From 60 s on the pressure is the reason, which opens a new one.
    for (int tick = 0; tick < 30; ++tick) {
        machine.tickCount += 1000;
        EXPECT_FALSE(receipts.MayRunAutomatically());
    }
    EXPECT_EQ(receipts.TrayLineText(), "Skipped: memory pressure 23 %");
    machine.memoryStallPercent = 4.0;
    EXPECT_TRUE(receipts.MayRunAutomatically());
    Optimize(RunTrigger::Automatic, 100 * kMb); // 10 %: back to 30 s
    EXPECT_EQ(receipts.pacing().gapMs(), 30'000u);
    // Searching backward from position 0 only matches at the start. The run's own line has
    // replaced the skipped one.
    EXPECT_EQ(receipts.PageLineText().rfind("Freed 100 Mb", 0), 0u);

    const auto history = History();
    // Eighty held-back ticks leave two rows between the two runs, one for each reason.
    ASSERT_EQ(history.size(), 4u);
    EXPECT_EQ(history[3].skipped, "");
    EXPECT_EQ(history[2].skipped, "last run 1 s ago");
    EXPECT_EQ(history[1].skipped, "memory pressure 23 %");
    EXPECT_EQ(history[0].skipped, "");
    for (const auto& record : history)
        EXPECT_EQ(record.trigger, "automatic");
}

} // namespace
