// SPDX-License-Identifier: GPL-3.0-or-later
// The scan log's lines and its saving on the simulated Windows machine.
#include "process/ScanLog.h"

#include "platform/sim/SimPlatform.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace quenvary::process;
using namespace quenvary::platform;

namespace {

// Checks how a process list becomes a scan log and how that text reaches the file the user picks.
// The log text is compared byte for byte with one expected string, built for the same rows, the
// Windows XP fixture machine and a fixed time. The saving tests first script the dialog's answer,
// then save, then look straight into the simulated machine's files. Locale and clock are handed in
// by the tests, so the expected text does not follow the settings of the computer that runs them.
const QLocale kUsEnglish(QLocale::English, QLocale::UnitedStates);

QDateTime At(int year, int month, int day, int hour, int minute, int second) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

std::function<QDateTime()> Fixed(const QDateTime& now) {
    // Captured by value, so the returned function stays usable after its argument is gone.
    return [now] { return now; };
}

std::unique_ptr<SimPlatform> WinXp() {
    return SimPlatform::FromFixtureFile(std::string(QUENVARY_DATA_FIXTURES_DIR) + "/winxp.json");
}

std::string FileOf(const SimPlatform& sim, const std::string& path) {
    const auto it = sim.machine().files.find(path);
    return it == sim.machine().files.end() ? std::string("<none>") : it->second;
}

// The last field is the path, the only part of a row that reaches the log. The "System" row has
// none, and it shows up in kXpLog as the blank line between the two paths.
const ProcessRows kRows = {
    {"alg.exe", "3372", "1500", "6", "C:\\WINDOWS\\System32\\alg.exe"},
    {"System", "232", "4", "57", ""},
    {"csrss.exe", "3312", "620", "11", "C:\\WINDOWS\\system32\\csrss.exe"},
};

// The version comes from kVersionText, so a new release number does not break the comparison.
const std::string kXpLog = "Logfile saved using quenvary " + std::string(quenvary::kVersionText) + "\r\n"
                           "Scan saved at: 03:15:42 PM[Thursday, December 14, 2006]\r\n"
                           "Platform: Windows XP [5.1 (Build 2600)]\r\n"
                           "MSIE: Internet Explorer 6.0.2900\r\n"
                           "\r\n"
                           "[Running processes]\r\n"
                           "C:\\WINDOWS\\System32\\alg.exe\r\n"
                           "\r\n"
                           "C:\\WINDOWS\\system32\\csrss.exe\r\n";

} // namespace

TEST(ScanTimeText, TwelveHourClockWithDesignatorThenLongDate) {
    // The hours cover both ends of the twelve-hour clock: 0 becomes 12 AM and 12 stays 12 PM,
    // while 15 becomes 03 with its leading zero.
    const struct {
        QDateTime now;
        const char* text;
    } cases[] = {
        {At(2006, 12, 14, 15, 15, 42), "03:15:42 PM[Thursday, December 14, 2006]"},
        {At(2006, 12, 14, 0, 5, 9), "12:05:09 AM[Thursday, December 14, 2006]"},
        {At(2007, 1, 1, 12, 0, 0), "12:00:00 PM[Monday, January 1, 2007]"},
        {At(2007, 1, 1, 11, 59, 59), "11:59:59 AM[Monday, January 1, 2007]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScanTimeText(c.now, kUsEnglish), c.text) << c.text;
}

TEST(ScanLogText, HeaderThenEveryPathInListOrderWithCrLf) {
    auto sim = WinXp();
    const cSystemInfo system(*sim);
    EXPECT_EQ(ScanLogText(kRows, system, At(2006, 12, 14, 15, 15, 42), kUsEnglish), kXpLog);

    const std::string empty = ScanLogText({}, system, At(2006, 12, 14, 15, 15, 42), kUsEnglish);
    // The compared tail is 25 characters: three line ends of 2 each plus the 19 of "[Running
    // processes]". With no rows the log stops right after that heading.
    EXPECT_EQ(empty.substr(empty.size() - 25), "\r\n\r\n[Running processes]\r\n");
}

TEST(SaveScanLog, WritesTheChosenFileUnderExactlyThatName) {
    auto sim = WinXp();
    ScanLog log(*sim);
    // The name has no extension although the dialog's filter is *.txt. The two file checks below
    // show that none is added.
    sim->ScriptSaveFileName("C:\\logs\\scan");

    EXPECT_TRUE(log.SaveScanLog(kRows, Fixed(At(2006, 12, 14, 15, 15, 42)), kUsEnglish));

    EXPECT_EQ(sim->saveDialogFilters(), std::vector<std::string>{"*.txt|*.txt"});
    EXPECT_EQ(FileOf(*sim, "C:\\logs\\scan"), kXpLog);
    EXPECT_EQ(FileOf(*sim, "C:\\logs\\scan.txt"), "<none>");
}

TEST(SaveScanLog, TheScanTimeIsTakenOnceTheNameIsChosen) {
    auto sim = WinXp();
    ScanLog log(*sim);
    sim->ScriptSaveFileName("C:\\scan.txt");
    // The user takes a minute over the dialog: the clock is read only after it has closed.
    std::size_t dialogsWhenRead = 99;
    // The clock notes how many dialogs the machine has recorded when it is called. 1 means it was
    // read after the dialog, 0 would mean before it, and 99 that it was not read at all.
    const auto clock = [&] {
        dialogsWhenRead = sim->saveDialogFilters().size();
        return At(2006, 12, 14, 15, 16, 42);
    };

    EXPECT_TRUE(log.SaveScanLog(kRows, clock, kUsEnglish));
    EXPECT_EQ(dialogsWhenRead, 1u);
    EXPECT_NE(FileOf(*sim, "C:\\scan.txt").find("Scan saved at: 03:16:42 PM"), std::string::npos);
}

TEST(SaveScanLog, CancelledOrUnwritableChangesNothing) {
    // "chosen" is what the dialog answers. Each of these answers must make the save return false.
    const struct {
        const char* chosen;
        const char* why;
    } cases[] = {
        {"", "cancelled"},
        {"   ", "blank name"},
        {"C:\\WINDOWS\\win.ini\\scan.txt", "a folder on the path is a file"},
        {"C:\\WINDOWS", "a folder"},
        {"Q:\\scan.txt", "no such drive"},
    };
    for (const auto& c : cases) {
        auto sim = WinXp();
        // A copy, not a reference: the comparison after the save covers the whole map, so a file
        // created, changed or removed would show.
        const auto filesBefore = sim->machine().files;
        ScanLog log(*sim);
        sim->ScriptSaveFileName(c.chosen);
        EXPECT_FALSE(log.SaveScanLog(kRows, Fixed(At(2006, 12, 14, 15, 15, 42)), kUsEnglish)) << c.why;
        EXPECT_EQ(sim->machine().files, filesBefore) << c.why;
    }
}

TEST(SaveScanLog, ReplacesAnExistingLogAndKeepsTheFirstSystemDescription) {
    auto sim = WinXp();
    sim->machine().files["C:\\scan.txt"] = "an older, longer log that must not survive in part";
    ScanLog log(*sim);

    // Another spelling of the same Windows path. The content must land in the existing entry, and
    // the exact comparison with kXpLog would expose any rest of the older text.
    sim->ScriptSaveFileName("c:\\SCAN.TXT");
    EXPECT_TRUE(log.SaveScanLog(kRows, Fixed(At(2006, 12, 14, 15, 15, 42)), kUsEnglish));
    EXPECT_EQ(FileOf(*sim, "C:\\scan.txt"), kXpLog);

    // The system object made by the first save is kept, with the values of its making.
    sim->machine().version->buildNumber = 9999;
    sim->ScriptSaveFileName("C:\\scan.txt");
    // The same ScanLog object saves again. Had it described the system afresh, the build in the
    // log would now be 9999 instead of 2600.
    EXPECT_TRUE(log.SaveScanLog({}, Fixed(At(2006, 12, 14, 15, 15, 42)), kUsEnglish));
    EXPECT_NE(FileOf(*sim, "C:\\scan.txt").find("Platform: Windows XP [5.1 (Build 2600)]\r\n"),
              std::string::npos);
}
