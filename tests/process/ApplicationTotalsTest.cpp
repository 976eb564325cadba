// SPDX-License-Identifier: GPL-3.0-or-later
#include "process/ApplicationTotals.h"

#include <gtest/gtest.h>

namespace quenvary::process {
namespace {

using platform::FigureRead;
using platform::MemoryFigures;

// Checks how per-process costs become per-application totals and how a process gets its
// application's name. Cost builds one input row, with an empty optional for a figure that could
// not be read; TotalsByApplication groups the rows by name, sums what was read and counts what was
// not. ApplicationName supplies such a name from a unit, a Wine prefix or the session's leader.
// All input is made up here, so nothing depends on the machine.
ProcessCost Cost(std::uint32_t pid, const char* app, std::uint32_t threads, std::optional<std::uint64_t> ws,
                 std::optional<MemoryFigures> memory, std::optional<double> cpu) {
    ProcessCost c;
    c.pid = pid;
    c.application = app;
    c.threads = threads;
    c.workingSet = ws;
    c.memory = memory ? platform::ProcessMemory{FigureRead::Read, *memory}
                      : platform::ProcessMemory{FigureRead::NotReadable, {}};
    c.cpuPercent = cpu;
    return c;
}

// A browser of three processes (one of another user's, so not readable), a terminal, and a
// service whose memory no process showed.
TEST(ApplicationTotals, SumsEachApplicationAndCountsWhatWasNotRead) {
    // The browser's rows are neither adjacent nor in pid order, so grouping and sorting have to
    // come from TotalsByApplication and not from the input.
    const std::vector<ProcessCost> processes = {
        Cost(910, "firefox", 30, 400, MemoryFigures{300, 200, 10}, 12.5),
        Cost(120, "gnome-terminal", 4, 90, MemoryFigures{50, 40, 0}, 1.0),
        Cost(905, "firefox", 20, 300, MemoryFigures{250, 150, 0}, std::nullopt),
        Cost(930, "firefox", 10, std::nullopt, std::nullopt, 2.5),
        Cost(77, "cron", 1, 5000, std::nullopt, std::nullopt),
    };
    const auto totals = TotalsByApplication(processes);
    ASSERT_EQ(totals.size(), 3u);

    const ApplicationTotal& firefox = totals[0];
    EXPECT_EQ(firefox.application, "firefox");
    EXPECT_EQ(firefox.pids, (std::vector<std::uint32_t>{905, 910, 930}));
    EXPECT_EQ(firefox.threads, 60u);
    // 400 + 300 from pids 910 and 905; pid 930 gave no working set, so it adds nothing to the sum
    // and one to the unread count.
    EXPECT_EQ(firefox.workingSet, 700u);
    EXPECT_EQ(firefox.workingSetUnread, 1u);
    EXPECT_EQ(firefox.memory, (MemoryFigures{550, 350, 10}));
    EXPECT_EQ(firefox.memoryUnread, 1u);
    // 12.5 + 2.5, with pid 905 counted as unread. These values are exact in binary, so comparing
    // doubles for equality holds.
    EXPECT_EQ(firefox.cpuPercent, 15.0);
    EXPECT_EQ(firefox.cpuUnread, 1u);

    EXPECT_EQ(totals[1].application, "gnome-terminal");
    // No memory read: nothing summed, every process counted, and it sorts by its working set
    // after those whose memory was read.
    const ApplicationTotal& cron = totals[2];
    EXPECT_EQ(cron.application, "cron");
    EXPECT_EQ(cron.memory, (MemoryFigures{0, 0, 0}));
    EXPECT_EQ(cron.memoryUnread, 1u);
    EXPECT_EQ(cron.workingSet, 5000u);
    // With no processor figure read the total stays empty, unlike memory, whose sum is zero and
    // needs memoryUnread to tell it from a real zero.
    EXPECT_FALSE(cron.cpuPercent);
    EXPECT_EQ(cron.cpuUnread, 1u);
}

// Each key decides one step: d leads with 6 against 5 although its working set is smallest, c
// beats a and b with 20 against 10, and a precedes b by name alone. e has the largest working set,
// 99, but its unread memory sums to 0 and puts it last.
TEST(ApplicationTotals, OrdersByProportionalMemoryThenWorkingSetThenName) {
    const std::vector<ProcessCost> processes = {
        Cost(1, "b", 1, 10, MemoryFigures{5, 5, 0}, 0.0), Cost(2, "a", 1, 10, MemoryFigures{5, 5, 0}, 0.0),
        Cost(3, "c", 1, 20, MemoryFigures{5, 5, 0}, 0.0), Cost(4, "d", 1, 1, MemoryFigures{6, 1, 0}, 0.0),
        Cost(5, "e", 1, 99, std::nullopt, 0.0),
    };
    std::vector<std::string> order;
    for (const ApplicationTotal& total : TotalsByApplication(processes))
        order.push_back(total.application);
    EXPECT_EQ(order, (std::vector<std::string>{"d", "c", "a", "b", "e"}));
    EXPECT_TRUE(TotalsByApplication({}).empty());
}

// Where no unit names an application: a Wine process's prefix, then its session's leader
// program, then "other".
TEST(ApplicationTotals, ApplicationNameFallsBackInOrder) {
    const auto record = [](std::uint32_t id, const char* name, NameOrigin from) {
        ProcessRecord r;
        r.id = id;
        r.name = name;
        r.nameFrom = from;
        return r;
    };
    const ProcessRecords records = {record(100, "bash", NameOrigin::Executable),
                                    record(200, "notepad.exe", NameOrigin::WineProgram),
                                    record(300, "kworker/0:1", NameOrigin::Kernel)};
    const platform::Application unit{platform::ApplicationKind::Flatpak, "org.gimp.GIMP", "org.gimp.GIMP",
                                     ""};
    // row picks the process from records above, and the third value of read is the session
    // leader's pid, looked up among the same records.
    const struct {
        const char* what;
        std::size_t row;
        platform::ProcessApplication read;
        const char* name;
    } cases[] = {
        {"a unit comes first", 1, {FigureRead::Read, unit, 100, "/home/ann/.wine"}, "org.gimp.GIMP"},
        {"a Wine process: its prefix",
         1,
         {FigureRead::Read, std::nullopt, 100, "/home/ann/.wine"},
         "Wine prefix /home/ann/.wine"},
        {"no prefix read: its session's leader", 1, {FigureRead::Read, std::nullopt, 100, ""}, "bash"},
        {"a prefix counts only for a Wine process",
         0,
         {FigureRead::Read, std::nullopt, 100, "/home/ann/.wine"},
         "bash"},
        {"a leader that is not listed", 0, {FigureRead::Read, std::nullopt, 999, ""}, "other"},
        {"no session", 2, {FigureRead::Read, std::nullopt, 0, ""}, "other"},
        {"not readable", 0, {FigureRead::NotReadable, std::nullopt, 0, ""}, "other"},
    };
    // The two Wine cases with the same prefix differ only in the row: notepad.exe has the origin
    // WineProgram and takes the prefix, bash has Executable and falls through to leader 100, which
    // is bash itself.
    for (const auto& c : cases)
        EXPECT_EQ(ApplicationName(records[c.row], c.read, records), c.name) << c.what;
}

} // namespace
} // namespace quenvary::process
