// SPDX-License-Identifier: GPL-3.0-or-later
#include "memory/MemoryStatus.h"
#include "platform/ClockApi.h"
#include "platform/WindowApi.h"

#include <gtest/gtest.h>

#include <functional>

using quenvary::memory::LabelTexts;
using quenvary::memory::MemoryFigures;
using quenvary::memory::MemoryLabels;
using quenvary::memory::MemoryStatus;

namespace {

// This is smaller than 1048576, so a machine with 512 MiB shows 514 of these megabytes.
constexpr std::uint64_t kMegabyte = 1044032; // the optimizer's megabyte

// The hook runs before the record is handed out, so a test can note the moment of the read, or
// that there was none.
struct FakeMemory final : quenvary::platform::MemoryApi {
    quenvary::platform::MemoryStatus status;
    std::function<void()> onRead;
    quenvary::platform::MemoryStatus GlobalMemoryStatus() override {
        if (onRead)
            onRead();
        return status;
    }
};

// The count goes up before the hook runs, so code called from the hook already sees its own pump
// counted.
struct FakeClock final : quenvary::platform::ClockApi {
    int pumps = 0;
    std::function<void()> onPump;
    void PumpMessages() override {
        ++pumps;
        if (onPump)
            onPump();
    }
};

// ExitProcess only sets a flag and returns, unlike the real call. The code under test therefore
// keeps running and has to ask HasExited itself.
struct FakeWindows final : quenvary::platform::WindowApi {
    bool exited = false;
    void SetWindowNotTopMost(QWidget&) override {}
    void ExitProcess(int) override { exited = true; }
    void OnTerminationRequest(std::function<void()>) override {}
    bool HasExited() const override { return exited; }
};

// The status object works on the three fakes, so they are declared before it and are built first.
// Changes a test makes to them later show up in the next refresh.
struct Machine {
    FakeMemory memory;
    FakeClock clock;
    FakeWindows windows;
    MemoryStatus status{memory, clock, windows};

    // The figures come in by value and go back out. Passing an earlier result in again lets a test
    // see which figures a refresh leaves as they were; the default starts from the design texts.
    MemoryFigures Refresh(std::uint64_t totalBytes, std::uint64_t availableBytes,
                          MemoryFigures figures = {}) {
        memory.status.totalPhys = totalBytes;
        memory.status.availPhys = availableBytes;
        status.RefreshMemoryDisplay(figures);
        return figures;
    }
};

} // namespace

// The parts of the total come from its whole figure and are cut, not rounded: three quarters of
// 514 is 385.5 and shows as 385. The share is cut as well: 101 of 514 is 19.6 % and shows as 19 %.
TEST(MemoryStatus, FiguresOfTheMemoryPage) {
    const struct {
        const char* machine;
        std::uint64_t total;
        std::uint64_t available;
        const char* lblavailableRAM;
        const char* LblMaxPhyicalRam; // and Label2(3)
        const char* threeQuarters;    // Label2(15)
        const char* half;             // Label2(9)
        const char* quarter;          // Label2(16)
        const char* freeWhole;        // Label2(5)
        const char* freeShare;        // Label2(7)
        std::int64_t progress;
    } cases[] = {
        // 536870912 / 1044032 = 514.23...; 100.5 MB free shows both decimals and rounds upward.
        {"512 MiB", 536870912, 104925216, "100.50 MB", "514 Mb", "385 Mb", "257 Mb", "128 Mb", "101 Mb",
         "(19%)", 19},
        // Totals on a half go to the even neighbour; a byte count on a twentieth of a megabyte
        // rounds its tenth upward.
        {"511.5 MB", 534022368, 261008, "0.30 MB", "512 Mb", "384 Mb", "256 Mb", "128 Mb", "0 Mb", "(0%)", 0},
        {"510.5 MB", 532978336, 261007, "0.20 MB", "510 Mb", "382 Mb", "255 Mb", "127 Mb", "0 Mb", "(0%)", 0},
        // The share comes from the whole figures on display: 99.5 MB free shows as 100 Mb of 100 Mb.
        {"100 MB, 99.5 free", 100 * kMegabyte, 995 * kMegabyte / 10, "99.50 MB", "100 Mb", "75 Mb", "50 Mb",
         "25 Mb", "100 Mb", "(100%)", 99},
        // 29 of 100 is 29%, not the 28 that dividing first gives in floating point.
        {"100 MB, 29 free", 100 * kMegabyte, 29 * kMegabyte, "29.00 MB", "100 Mb", "75 Mb", "50 Mb", "25 Mb",
         "29 Mb", "(29%)", 29},
        // Above 2147483647 bytes; 2^32 itself would read as 0 in 32 bits.
        {"4 GiB", 4294967296, 2147483648, "2056.90 MB", "4114 Mb", "3085 Mb", "2057 Mb", "1028 Mb", "2057 Mb",
         "(50%)", 50},
        {"24 GiB", 25769803776, 21474836480, "20569.10 MB", "24683 Mb", "18512 Mb", "12341 Mb", "6170 Mb",
         "20569 Mb", "(83%)", 83},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.machine);
        Machine m;
        const MemoryFigures figures = m.Refresh(c.total, c.available);
        const MemoryLabels labels = LabelTexts(figures);
        EXPECT_EQ(labels.lblavailableRAM, c.lblavailableRAM);
        EXPECT_EQ(labels.LblMaxPhyicalRam, c.LblMaxPhyicalRam);
        EXPECT_EQ(labels.Label2_3, c.LblMaxPhyicalRam);
        EXPECT_EQ(labels.Label2_15, c.threeQuarters);
        EXPECT_EQ(labels.Label2_9, c.half);
        EXPECT_EQ(labels.Label2_16, c.quarter);
        EXPECT_EQ(labels.Label2_5, c.freeWhole);
        EXPECT_EQ(labels.Label2_7, c.freeShare);
        // The bar is worked out from the tenths, not from the whole figures on display. With 99.5
        // of 100 MB free it stands at 99 while the label says 100 %.
        EXPECT_EQ(figures.ProgressBar1, c.progress);
        // Each figure is the number its label reads as.
        EXPECT_EQ(figures.AvailableMegabytes(), std::stod(c.lblavailableRAM));
        // The conversion stops at the blank before the unit, so "514 Mb" reads as 514.
        EXPECT_EQ(figures.TotalMegabytes(), std::stoll(c.LblMaxPhyicalRam));
        EXPECT_EQ(figures.freeMegabytes, std::stoll(c.freeWhole));
    }
}

// The last row guards the order of the arithmetic: multiplying the largest 64-bit count by ten
// before dividing would overflow.
TEST(MemoryStatus, MegabytesRoundToTheNearestTenthHalvesUpward) {
    const struct {
        std::uint64_t bytes;
        std::uint64_t tenths;
    } cases[] = {
        {0, 0},
        {52201, 0},                           // just below the half of a tenth, which lies at 52201.6 bytes
        {52202, 1},                           // just above it
        {261007, 2},                          // 0.2499...
        {261008, 3},                          // exactly 0.25 MB
        {536870912, 5142},                    // 514.23...
        {25769803776, 246830},                // 24 GiB
        {~std::uint64_t{0}, 176687535187710}, // the largest count does not wrap
    };
    for (const auto& c : cases)
        EXPECT_EQ(quenvary::memory::MegabyteTenths(c.bytes), c.tenths) << c.bytes;
}

// A total of 0 would be the divisor of both the share and the bar, so these two are left alone
// while everything else is written as zero.
TEST(MemoryStatus, WithoutATotalTheShareAndTheProgressBarKeepTheirValues) {
    const struct {
        const char* before;
        bool snapshotFirst;
        const char* keptShare;
        std::int64_t keptProgress;
    } cases[] = {
        {"design texts", false, "Total :", 0},
        {"an earlier snapshot", true, "(34%)", 34},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        Machine m;
        MemoryFigures figures;
        // 179 of 514 is 34.8 %, cut to 34, and 179.4 of 513.7 puts the bar at 34 too. Neither
        // value is a default, so finding them later proves they were kept.
        if (c.snapshotFirst)
            figures = m.Refresh(536330240, 187265024); // 513.7 MB total, 179.4 MB free
        // The earlier figures have to be passed in again, since the kept values live in them and
        // not in the status object.
        figures = m.Refresh(0, 0, figures);
        const MemoryLabels labels = LabelTexts(figures);
        EXPECT_EQ(labels.Label2_7, c.keptShare);
        EXPECT_EQ(figures.ProgressBar1, c.keptProgress);
        // The other figures are written as usual.
        EXPECT_EQ(labels.lblavailableRAM, "0.00 MB");
        EXPECT_EQ(labels.LblMaxPhyicalRam, "0 Mb");
        EXPECT_EQ(labels.Label2_3, "0 Mb");
        EXPECT_EQ(labels.Label2_9, "0 Mb");
        EXPECT_EQ(labels.Label2_15, "0 Mb");
        EXPECT_EQ(labels.Label2_16, "0 Mb");
        EXPECT_EQ(labels.Label2_5, "0 Mb");
    }
}

// The whole total no longer fits, so its label keeps 514. Half and share follow that kept figure
// (257, and 101 of 514 as 19 %), whereas the bar uses the real total and falls to 0.
TEST(MemoryStatus, ATotalBeyondA32BitNumberOfMegabytesLeavesTheTotalAndTheScaleFollowsTheKeptText) {
    Machine m;
    MemoryFigures figures = m.Refresh(536870912, 104925216);
    figures = m.Refresh(std::uint64_t{1} << 62, 104925216, figures); // 4417188379692.8 MB
    const MemoryLabels labels = LabelTexts(figures);
    EXPECT_EQ(labels.LblMaxPhyicalRam, "514 Mb");
    EXPECT_EQ(labels.Label2_3, "514 Mb");
    EXPECT_EQ(labels.Label2_9, "257 Mb");
    EXPECT_EQ(labels.Label2_5, "101 Mb");
    EXPECT_EQ(labels.Label2_7, "(19%)");
    EXPECT_EQ(figures.ProgressBar1, 0); // 100.5 of 4417188379692.8 MB
}

TEST(MemoryStatus, GetMemoryStatusLetsWaitingMessagesRunFirstAndWritesOnlyTheHiddenFigures) {
    Machine m;
    // The value -1 cannot come from the pump count, so a read that never took place would fail the
    // check below.
    int pumpsBeforeRead = -1;
    m.memory.onRead = [&] { pumpsBeforeRead = m.clock.pumps; };
    m.memory.status.totalPhys = 536870912;
    m.memory.status.availPhys = 104925216;
    MemoryFigures figures;
    m.status.GetMemoryStatus(figures);
    EXPECT_EQ(pumpsBeforeRead, 1);
    const MemoryLabels labels = LabelTexts(figures);
    EXPECT_EQ(labels.lblavailableRAM, "100.50 MB");
    EXPECT_EQ(labels.LblMaxPhyicalRam, "514 Mb");
    EXPECT_EQ(figures.ProgressBar1, 19);
    // A default object holds the design texts. The six visible labels must still equal them, since
    // this call writes only the available memory, the total and the bar.
    const MemoryLabels design;
    for (std::string MemoryLabels::*visible :
         {&MemoryLabels::Label2_3, &MemoryLabels::Label2_15, &MemoryLabels::Label2_9,
          &MemoryLabels::Label2_16, &MemoryLabels::Label2_5, &MemoryLabels::Label2_7})
        EXPECT_EQ(labels.*visible, design.*visible);

    // A refresh takes exactly one record, after one pump.
    m.Refresh(536870912, 104925216, figures);
    // One pump came from GetMemoryStatus and one from the refresh. A refresh that took a second
    // record would have pumped once more.
    EXPECT_EQ(m.clock.pumps, 2);
}

TEST(MemoryStatus, NothingIsWrittenWhenTheProgramEndsWhileMessagesRun) {
    Machine m;
    // The first refresh runs before the exit hook is set, so there are real figures that a late
    // write could spoil.
    MemoryFigures figures = m.Refresh(536870912, 104925216);
    const MemoryLabels before = LabelTexts(figures);
    // The program ends inside the pump, between the start of the refresh and the read. The exit
    // must therefore be checked after the messages have run; a check made only before them would
    // miss it.
    m.clock.onPump = [&] { m.windows.ExitProcess(0); };
    bool read = false;
    m.memory.onRead = [&] { read = true; };
    // These amounts differ from the first ones in every label compared below, so a stray write
    // would show: the total would go from 514 to 24683 and the bar from 19 to 83.
    figures = m.Refresh(25769803776, 21474836480, figures);
    const MemoryLabels labels = LabelTexts(figures);
    EXPECT_FALSE(read);
    EXPECT_EQ(labels.lblavailableRAM, before.lblavailableRAM);
    EXPECT_EQ(labels.LblMaxPhyicalRam, before.LblMaxPhyicalRam);
    EXPECT_EQ(labels.Label2_3, before.Label2_3);
    EXPECT_EQ(labels.Label2_5, before.Label2_5);
    EXPECT_EQ(labels.Label2_7, before.Label2_7);
    EXPECT_EQ(figures.ProgressBar1, 19);
}
