// SPDX-License-Identifier: GPL-3.0-or-later
#include "memory/Optimizer.h"
#include "platform/sim/SimPlatform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using quenvary::memory::Optimizer;
using quenvary::memory::OptimizerHooks;
using quenvary::memory::ProgressIndicator;
using quenvary::platform::HANDLE;
using quenvary::platform::RecordedMemoryCall;
using quenvary::platform::SimPlatform;

namespace {

// The winxp machine with an optimizer whose window is a set of records.
struct SimRun {
    std::unique_ptr<SimPlatform> sim =
        SimPlatform::FromFixtureFile(std::string(QUENVARY_DATA_FIXTURES_DIR) + "/winxp.json");
    int memoryPageShown = 0;
    bool clipboardChosen = false;
    std::string text1 = "0";
    std::vector<ProgressIndicator> progress; // every state the bar was shown in
    std::function<void()> duringRun;         // runs at every change of the bar
    Optimizer optimizer{sim->memory(), sim->clock(),
                        OptimizerHooks{[this] { ++memoryPageShown; }, [this] { return clipboardChosen; },
                                       [this](const ProgressIndicator& p) {
                                           progress.push_back(p);
                                           if (duringRun)
                                               duringRun();
                                       },
                                       [this] { text1 = "0"; },
                                       {},
                                       {},
                                       [this] { return sim->windows().EmptyClipboard(); }}};

    std::vector<RecordedMemoryCall> Calls(RecordedMemoryCall::Kind kind) const {
        std::vector<RecordedMemoryCall> out;
        for (const auto& call : sim->memoryCalls())
            if (call.kind == kind)
                out.push_back(call);
        return out;
    }
    // The highest value the bar showed while its maximum was that of the allocation phase.
    int AllocationPeak() const {
        int peak = 0;
        for (const auto& p : progress)
            if (p.maximum == Optimizer::kProgressMaximum && p.visible)
                peak = std::max(peak, p.value);
        return peak;
    }
};

constexpr std::uint64_t kPass = 2 * Optimizer::kBlockBytes;
constexpr int kSettlePumps = 6; // the 5 ms wait: one pump per simulated millisecond, until more than 5 passed

struct PhaseCase {
    const char* name;
    std::uint64_t availPhys;
    std::vector<int> refused; // GlobalAlloc call numbers the machine refuses
    int passes;               // the pass counter at the end of the allocation phase
    int blocks;               // blocks obtained (and freed)
    int allocationPeak;       // the bar's highest value in the allocation phase
    int allocationPumps;      // pumps of the allocation phase
    int releaseMaximum;
    int releaseLastValue; // the bar ends one step short of full, or stays at 0
};

} // namespace

TEST(OptimizeMemory, BothPhasesFollowTheMachinesMemory) {
    const PhaseCase cases[] = {
        // 187265024 bytes: 2340 whole passes, then a movable block fits and the fixed one does not.
        {"winxp machine", 187265024, {}, 2341, 4681, 2341, 2341, 2341, 2340},
        {"five whole passes", 5 * kPass, {}, 6, 10, 6, 6, 6, 5},
        {"first movable block refused", 100 * kPass, {0}, 1, 1, 1, 1, 1, 0},
        {"first fixed block refused", 100 * kPass, {1}, 1, 1, 1, 1, 1, 0},
        {"no memory at all", 0, {}, 1, 0, 1, 1, 1, 0},
        {"a refusal in the middle", 100 * kPass, {7}, 4, 7, 4, 4, 4, 3},
        // Enough memory for every pass: the bar's maximum ends the phase; the attempt of pass
        // 32001 still pumps before it fails.
        {"the bar's maximum", 4'000'000'000ull, {}, 32000, 64000, 32000, 32001, 32000, 31999},
    };
    for (const PhaseCase& c : cases) {
        SCOPED_TRACE(c.name);
        SimRun run;
        run.sim->machine().memory.availPhys = c.availPhys;
        run.sim->machine().refusedAllocations = c.refused;
        run.text1 = "1";
        const int pumpsBefore = run.sim->pumpCount();

        run.optimizer.OptimizeMemory();

        EXPECT_EQ(run.optimizer.lastPasses(), c.passes);
        EXPECT_EQ(run.optimizer.lastBlocks(), c.blocks);
        EXPECT_EQ(run.AllocationPeak(), c.allocationPeak);
        // One pump per pass of each phase, after the settling wait.
        EXPECT_EQ(run.sim->pumpCount() - pumpsBefore, kSettlePumps + c.allocationPumps + c.passes);
        ASSERT_GE(run.progress.size(), 2u);
        const ProgressIndicator lastShown = run.progress[run.progress.size() - 2];
        EXPECT_EQ(lastShown.maximum, c.releaseMaximum);
        EXPECT_EQ(lastShown.value, c.releaseLastValue);
        EXPECT_TRUE(lastShown.visible);
        // Afterwards: bar hidden, trigger "0", every block back and the memory as before.
        EXPECT_FALSE(run.progress.back().visible);
        EXPECT_FALSE(run.optimizer.progress().visible);
        EXPECT_EQ(run.text1, "0");
        EXPECT_EQ(run.sim->liveBlocks(), 0);
        EXPECT_EQ(run.sim->machine().memory.availPhys, c.availPhys);
        EXPECT_EQ(run.Calls(RecordedMemoryCall::Kind::Alloc).size(), static_cast<std::size_t>(2 * c.passes));
        EXPECT_EQ(run.memoryPageShown, 1);
    }
}

TEST(OptimizeMemory, ReleasesLastPassFirstMovableBeforeFixedAndNeverFreesAnEmptyHandle) {
    SimRun run;
    run.sim->machine().memory.availPhys = 100 * kPass;
    run.sim->machine().refusedAllocations = {6}; // pass 3's movable block; its fixed block is still made
    run.optimizer.OptimizeMemory();

    const auto allocs = run.Calls(RecordedMemoryCall::Kind::Alloc);
    ASSERT_EQ(allocs.size(), 8u); // passes 0..3; the refusal ends the phase after pass 3
    EXPECT_EQ(allocs[6].handle, 0u);
    EXPECT_NE(allocs[7].handle, 0u);
    std::vector<HANDLE> expected;
    for (int pass = 3; pass >= 0; --pass) {
        EXPECT_EQ(allocs[2 * pass].flags, quenvary::platform::GMEM_MOVEABLE);
        EXPECT_EQ(allocs[2 * pass + 1].flags, quenvary::platform::GMEM_FIXED);
        for (int k : {0, 1})
            if (allocs[2 * pass + k].handle != 0)
                expected.push_back(allocs[2 * pass + k].handle);
    }
    std::vector<HANDLE> freed;
    for (const auto& call : run.Calls(RecordedMemoryCall::Kind::Free))
        freed.push_back(call.handle);
    EXPECT_EQ(freed, expected);
    EXPECT_EQ(run.sim->liveBlocks(), 0);
}

TEST(OptimizeMemory, ARequestDuringARunIsDroppedAndTheNextRunGoesAhead) {
    SimRun run;
    run.sim->machine().memory.availPhys = 3 * kPass;
    int requests = 0;
    // Requests arrive while the run pumps messages: the button, the trigger box, the automatic
    // trigger.
    run.duringRun = [&] {
        ++requests;
        run.optimizer.OptimizeMemory();
        run.optimizer.OnTriggerTextChanged("1");
    };
    run.optimizer.OptimizeMemory();
    EXPECT_GT(requests, 0);
    EXPECT_EQ(run.memoryPageShown, 1);
    EXPECT_EQ(run.Calls(RecordedMemoryCall::Kind::Alloc).size(), 8u); // one run: 4 passes
    EXPECT_FALSE(run.optimizer.running());

    run.duringRun = nullptr;
    run.optimizer.OptimizeMemory();
    EXPECT_EQ(run.memoryPageShown, 2);
    EXPECT_EQ(run.Calls(RecordedMemoryCall::Kind::Alloc).size(), 16u);
}

TEST(OptimizeMemory, TriggerTextStartsARunOnlyWhenItsLeadingNumberIsOne) {
    const struct {
        const char* text;
        bool starts;
    } cases[] = {
        {"1", true}, {" 1", true}, {"1 ", true}, {"1.0", true}, {"1abc", true},
        {"2", false}, {"1.5", false}, {"abc", false}, {"", false}, {"0", false}, {"-1", false}, {"0.99", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("Text1 = \"") + c.text + "\"");
        SimRun run;
        run.sim->machine().memory.availPhys = 2 * kPass;
        run.text1 = c.text;
        run.optimizer.OnTriggerTextChanged(c.text);
        EXPECT_EQ(run.memoryPageShown, c.starts ? 1 : 0);
        EXPECT_EQ(run.sim->memoryCalls().empty(), !c.starts);
        // A run sets the box back to "0"; any other text stays.
        EXPECT_EQ(run.text1, c.starts ? std::string("0") : std::string(c.text));
    }
}

TEST(OptimizeMemory, ClipboardIsEmptiedOnlyWhenChosenAndALockedOneDoesNotStopTheRun) {
    const struct {
        const char* name;
        bool chosen;
        bool locked;
        const char* clipboardAfter;
    } cases[] = {
        {"chosen", true, false, ""},
        {"not chosen", false, false, "copied text"},
        {"chosen, held by another program", true, true, "copied text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimRun run;
        run.sim->machine().memory.availPhys = 2 * kPass;
        run.sim->machine().clipboardText = "copied text";
        run.sim->machine().clipboardLocked = c.locked;
        run.clipboardChosen = c.chosen;
        run.optimizer.OptimizeMemory();
        EXPECT_EQ(run.sim->machine().clipboardText, c.clipboardAfter);
        EXPECT_EQ(run.optimizer.lastBlocks(), 4);
        EXPECT_EQ(run.text1, "0");
    }
}

TEST(OptimizeMemory, AFailingWindowHookIsSkippedAndEveryBlockStillComesBack) {
    SimRun run;
    run.sim->machine().memory.availPhys = 10 * kPass;
    run.duringRun = [] { throw std::runtime_error("the window is gone"); };
    run.optimizer.OptimizeMemory();
    EXPECT_EQ(run.optimizer.lastBlocks(), 20);
    EXPECT_EQ(run.sim->liveBlocks(), 0);
    EXPECT_EQ(run.text1, "0");
    EXPECT_FALSE(run.optimizer.running());
}

TEST(WaitMilliseconds, PumpsUntilMoreThanTheTimeHasPassedAlsoAcrossTheTickCountsWrap) {
    const struct {
        const char* name;
        std::uint32_t startTicks;
        std::uint32_t wait;
        int pumps; // the sim machine lets one millisecond pass per pump
    } cases[] = {
        {"5 ms", 1000000, 5, 6},
        {"5 ms across the wrap", 0xFFFFFFFDu, 5, 6},
        {"0 ms still pumps once", 1000000, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimRun run;
        run.sim->machine().tickCount = c.startTicks;
        const int before = run.sim->pumpCount();
        run.optimizer.WaitMilliseconds(c.wait);
        EXPECT_EQ(run.sim->pumpCount() - before, c.pumps);
    }
}

TEST(ProgressIndicator, RefusesValuesOutsideItsRangeAndAMaximumNotAboveZero) {
    ProgressIndicator bar;
    EXPECT_TRUE(bar.SetMaximum(3));
    EXPECT_TRUE(bar.SetValue(3));
    EXPECT_FALSE(bar.SetValue(4));
    EXPECT_FALSE(bar.SetValue(-1));
    EXPECT_EQ(bar.value, 3);
    EXPECT_FALSE(bar.SetMaximum(0));
    EXPECT_EQ(bar.maximum, 3);
    EXPECT_TRUE(bar.SetMaximum(2)); // a smaller maximum pulls the value down with it
    EXPECT_EQ(bar.value, 2);
}
