// SPDX-License-Identifier: GPL-3.0-or-later
#include "ctl/PsCommand.h"
#include "CtlTestSupport.h"
#include "platform/sim/SimCorePlatform.h"
#include "process/ClsSysInfo.h"
#include "process/ListViewSorter.h"
#include "process/ProcessList.h"
#include "registry/RegistryAccess.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace quenvary::ctl {
namespace {

using test::FixturePath;
using test::ParseJson;
using test::RunOnFixture;

// The rows as the window's list holds them after a click on a column header: built by the
// window's list, then sorted by the window's sorter.
process::ProcessRows WindowRows(const std::string& fixture, int column) {
    // A machine of its own, read from the same fixture as the command's. The two sides share the
    // input but no state, so neither run can affect the other's rows.
    auto machine = platform::SimCorePlatform::FromFixtureFile(FixturePath(fixture));
    // RegistryAccess needs dialogs. These answer at once, with Ok and with an empty file name, so
    // nothing waits for a user.
    struct : platform::DialogApi {
        platform::MessageBoxResult MessageBox(const std::string&, const std::string&,
                                              platform::MessageBoxButtons,
                                              platform::MessageBoxIcon) override {
            return platform::MessageBoxResult::Ok;
        }
        std::string GetSaveFileName(const std::string&) override { return {}; }
    } dialogs;
    process::clsSysInfo sysInfo(*machine);
    // EXPECT and not ASSERT, because an ASSERT returns without a value and this function has to
    // return rows.
    EXPECT_TRUE(sysInfo.Initialise());
    registry::RegistryAccess registry(machine->registry(), dialogs, machine->files(), "Quenvary");
    process::ProcessList list(*machine, sysInfo, registry);
    process::ListModel model;
    // The model is filled before the sorter is given it, and the rows are read back from the model
    // after the sort, because the sorter reorders the model and returns nothing used here.
    process::FillProcessModel(model, list.RebuildRows());
    process::ListViewSorter sorter;
    sorter.Initialise(model);
    sorter.SortColumnContent(column);
    return process::RowsOf(model);
}

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// A figure as the JSON gives it: the number, or null where the window's cell is empty.
QJsonValue Figure(const std::string& cell) {
    // An empty cell must not become 0, which would be a claim about the process. A cell that is
    // not a number makes stod throw, which fails the test.
    return cell.empty() ? QJsonValue(QJsonValue::Null) : QJsonValue(std::stod(cell));
}

// The first case gives no sort option and must equal the sort by name. The words memory and
// workingset both name column 2. Rows are compared index by index, so a wrong order fails just as
// a wrong figure does.
TEST(Ps, JsonHoldsTheWindowsRowsInTheWindowsOrderForEverySort) {
    const struct {
        std::vector<std::string> sort;
        int column;
    } cases[] = {{{}, 1},
                 {{"--sort", "name"}, 1},
                 {{"--sort", "memory"}, 2},
                 {{"--sort=workingset"}, 2},
                 {{"--sort", "pid"}, 3},
                 {{"--sort", "threads"}, 4},
                 {{"--sort", "path"}, 5}};
    for (const auto& c : cases) {
        std::vector<std::string> args = {"ps", "--json"};
        args.insert(args.end(), c.sort.begin(), c.sort.end());
        const auto run = RunOnFixture(args);
        ASSERT_EQ(run.status, kExitOk) << run.err;
        const QJsonDocument doc = ParseJson(run.out);
        ASSERT_TRUE(doc.isObject()) << run.out;
        const QJsonArray processes = doc.object().value("processes").toArray();
        const process::ProcessRows window = WindowRows("odd-names.json", c.column);
        // The sizes are asserted before the loop, which uses one index for both lists.
        ASSERT_EQ(processes.size(), static_cast<qsizetype>(window.size()));
        ASSERT_EQ(window.size(), 6u) << "the two system processes cannot be opened";
        for (std::size_t i = 0; i < window.size(); ++i) {
            const QJsonObject p = processes[static_cast<qsizetype>(i)].toObject();
            EXPECT_EQ(p.value("name").toString(), Q(window[i].name)) << i;
            // A Windows machine names every process by its program.
            EXPECT_EQ(p.value("nameFrom").toString(), "program") << i;
            EXPECT_EQ(p.value("workingSetKb"), Figure(window[i].workingSetKb)) << i;
            EXPECT_EQ(p.value("pid"), Figure(window[i].id)) << i;
            EXPECT_EQ(p.value("threads"), Figure(window[i].threads)) << i;
            EXPECT_EQ(p.value("path").toString(), Q(window[i].path)) << i;
            EXPECT_FALSE(p.contains("version")) << "details only when asked";
        }
    }
}

// The expected figures are written out here. The test above compares the command with the window's
// list, and a mistake common to both would pass it.
TEST(Ps, FiguresAreTheWindowsFigures) {
    // What the window shows of the fixture's processes: KB of the working set, the path in the
    // Windows machine's lower case, the name with its odd characters kept.
    const auto run = RunOnFixture({"ps", "--json", "--sort", "pid"});
    ASSERT_EQ(run.status, kExitOk) << run.err;
    const QJsonArray processes = ParseJson(run.out).object().value("processes").toArray();
    const struct {
        const char* name;
        double kb;
        double pid;
        double threads;
        const char* path;
    } expected[] = {
        {"Explorer.EXE", 19744, 1688, 14, "c:\\windows\\explorer.exe"},
        {"tab\there.exe", 1024, 2044, 2, "c:\\tools\\tab\there.exe"},
        {"line\nbreak.exe", 512, 2100, 3, "c:\\tools\\line\nbreak.exe"},
        {"say \"hi\".exe", 2048, 2212, 1, "c:\\tools\\say \"hi\".exe"},
        {"\x1b[31mred.exe", 8, 2400, 1, "c:\\tools\\\x1b[31mred.exe"},
        {"english64.exe", 4096, 2300, 5, "c:\\tools\\english64.exe"},
    };
    for (const auto& e : expected) {
        // Without this flag a process that is not listed at all would skip every comparison and
        // pass.
        bool found = false;
        for (const auto& value : processes) {
            const QJsonObject p = value.toObject();
            if (p.value("name").toString() != QString::fromUtf8(e.name))
                continue;
            found = true;
            EXPECT_EQ(p.value("workingSetKb").toDouble(), e.kb) << e.name;
            EXPECT_EQ(p.value("pid").toDouble(), e.pid) << e.name;
            EXPECT_EQ(p.value("threads").toDouble(), e.threads) << e.name;
            EXPECT_EQ(p.value("path").toString(), QString::fromUtf8(e.path)) << e.name;
        }
        EXPECT_TRUE(found) << e.name;
    }
}

// The fixture has names with a tab, a line break and an escape character in them. TSV has to write
// them so that a program can split the table again, and text so that a person sees one aligned
// line for each process.
TEST(Ps, TsvAndTextNeverSplitARowOrAColumn) {
    const auto tsv = RunOnFixture({"ps", "--tsv", "--sort", "pid"});
    ASSERT_EQ(tsv.status, kExitOk) << tsv.err;
    std::istringstream lines(tsv.out);
    std::string line;
    std::vector<std::string> all;
    while (std::getline(lines, line))
        all.push_back(line);
    const process::ProcessRows window = WindowRows("odd-names.json", 3);
    // One line for each process plus the header. A line break written as it stands would add a
    // line here.
    ASSERT_EQ(all.size(), window.size() + 1);
    EXPECT_EQ(all[0], "name\tworkingSetKb\tpid\tthreads\tcpu\tpath");
    // Six columns mean five tabs in every row, the header included. The name with a tab must not
    // add a sixth.
    for (const std::string& row : all)
        EXPECT_EQ(std::count(row.begin(), row.end(), '\t'), 5) << row;
    // A tab in a cell is written as a backslash and a t, and a backslash is doubled, so the one
    // before "tools" cannot be taken for an escape. The two tabs after the thread count enclose an
    // empty cpu cell.
    EXPECT_NE(tsv.out.find("\ntab\\there.exe\t1024\t2044\t2\t\tc:\\\\tools\\\\tab\\there.exe\n"),
              std::string::npos)
        << tsv.out;
    EXPECT_NE(tsv.out.find("\nline\\nbreak.exe\t512\t2100\t3\t\t"), std::string::npos) << tsv.out;

    const auto text = RunOnFixture({"ps"});
    ASSERT_EQ(text.status, kExitOk) << text.err;
    EXPECT_EQ(static_cast<std::size_t>(std::count(text.out.begin(), text.out.end(), '\n')),
              window.size() + 1);
    EXPECT_EQ(text.out.find('\t'), std::string::npos);
    // A name's escape character would drive the terminal: it shows as a question mark.
    EXPECT_NE(text.out.find("?[31mred.exe"), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find('\x1b'), std::string::npos) << "no colour without a terminal";
    // Aligned: every row's PID column ends where the header's does.
    std::istringstream rows(text.out);
    std::getline(rows, line);
    // The position just after the header's last letter. Numbers are aligned to the right, so each
    // row needs a character of its pid just before this position and a blank at it.
    const std::size_t pidEnd = line.find("PID") + 3;
    while (std::getline(rows, line)) {
        // Asserted first because the two checks below index the line at that position.
        ASSERT_GT(line.size(), pidEnd) << line;
        EXPECT_NE(line[pidEnd - 1], ' ') << line;
        EXPECT_EQ(line[pidEnd], ' ') << line;
    }
}

TEST(Ps, ColourOnlyOnATerminal) {
    const auto plain = RunOnFixture({"ps"});
    // The last argument says the output is a terminal; the rows come from the same fixture file as
    // elsewhere in these tests.
    const auto coloured = test::RunCtl(
        {"ps"}, [] { return platform::SimCorePlatform::FromFixtureFile(FixturePath("odd-names.json")); },
        true);
    EXPECT_EQ(plain.out.find('\x1b'), std::string::npos);
    // With the position 0, rfind matches only at the start, so the bold header has to be the very
    // first thing written.
    EXPECT_EQ(coloured.out.rfind("\x1b[1mNAME", 0), 0u) << coloured.out;
}

// Covers a process whose file the machine has and one whose file it does not have, first in JSON
// and then in the two tables.
TEST(Ps, DetailsAreTheDetailsFramesLines) {
    const auto run = RunOnFixture({"ps", "--details", "--json"});
    ASSERT_EQ(run.status, kExitOk) << run.err;
    const QJsonArray processes = ParseJson(run.out).object().value("processes").toArray();
    // Counts the processes that were really compared. If either of the two were not listed, its
    // branch would not run, and the check for 2 below fails.
    int checked = 0;
    for (const auto& value : processes) {
        const QJsonObject p = value.toObject();
        if (p.value("name").toString() == "english64.exe") {
            EXPECT_EQ(p.value("size").toDouble(), 3072);
            EXPECT_EQ(p.value("sizeText").toString(), "3072 Byte");
            EXPECT_EQ(p.value("version").toString(), "1.2.3.4");
            EXPECT_EQ(p.value("description").toString(), "Sample tool, 64-bit");
            EXPECT_EQ(p.value("company").toString(), "Quenvary Test Works");
            ++checked;
        } else if (p.value("name").toString() == "Explorer.EXE") {
            // The machine has no such file: the frame's empty size line and no version data.
            EXPECT_TRUE(p.value("size").isNull());
            EXPECT_EQ(p.value("sizeText").toString(), " Byte");
            EXPECT_EQ(p.value("version").toString(), "");
            ++checked;
        }
    }
    EXPECT_EQ(checked, 2);

    const auto tsv = RunOnFixture({"ps", "--details", "--tsv", "--sort", "pid"});
    EXPECT_EQ(tsv.out.substr(0, tsv.out.find('\n')),
              "name\tworkingSetKb\tpid\tthreads\tcpu\tpath\tsize\tversion\tdescription\tcompany");
    // A table for programs carries the size as a number; the text table the frame's words.
    EXPECT_NE(tsv.out.find("\t3072\t1.2.3.4\tSample tool, 64-bit\tQuenvary Test Works\n"), std::string::npos)
        << tsv.out;
    const auto text = RunOnFixture({"ps", "--details"});
    EXPECT_NE(text.out.find(" 3072 Byte "), std::string::npos) << text.out;
}

// Three processes with scripted processor readings (ms since the machine started): a busy one,
// an idle one, and one whose identifier passes to another process during the sample.
const char* const kTimedMachine = R"({
  "version": { "majorVersion": 5, "minorVersion": 1, "buildNumber": 2600, "platformId": 2 },
  "shellVersion": { "majorVersion": 6, "minorVersion": 0, "buildNumber": 2900 },
  "memory": { "totalPhys": 536331776, "availPhys": 187265536 },
  "processes": [
    { "pid": 100, "exeName": "busy.exe", "modulePath": "C:\\busy.exe", "owner": "ann",
      "times": [ { "started": 1000, "at": 11000, "user": 2000, "kernel": 500 },
                 { "started": 1000, "at": 12000, "user": 2700, "kernel": 600 } ] },
    { "pid": 200, "exeName": "idle.exe", "modulePath": "C:\\idle.exe",
      "times": [ { "started": 0, "at": 11000, "user": 4, "kernel": 0 },
                 { "started": 0, "at": 12000, "user": 4, "kernel": 0 } ] },
    { "pid": 300, "exeName": "reborn.exe", "modulePath": "C:\\reborn.exe",
      "times": [ { "started": 10000, "at": 11000, "user": 100, "kernel": 0 },
                 { "started": 11500, "at": 12000, "user": 10, "kernel": 0 } ] },
    { "pid": 400, "exeName": "untimed.exe", "modulePath": "C:\\untimed.exe" }
  ]
})";

// Over the life, the share is processor time divided by age at the reading: busy.exe has 2000 +
// 500 ms in 11000 - 1000 ms, which is 25 %. Over a sample it is the difference of two readings:
// (2700 + 600) - 2500 = 800 ms in 1000 ms, which is 80 %. The start time of pid 300 changes from
// 10000 to 11500 between readings, so the two belong to different processes and no share is given.
TEST(Ps, ProcessorShareOverTheLifeOrOverTheSample) {
    // Builds a new machine for each run, so every run starts with the first of the scripted
    // readings.
    const auto timed = [] { return platform::SimCorePlatform::FromJson(kTimedMachine); };
    const struct {
        std::vector<std::string> args;
        // busy, idle, reborn, untimed; -1 for null
        double shares[4];
    } cases[] = {
        // 2.5 s busy in 10 s of life; 4 ms in 11 s; 100 ms in 1 s.
        {{"ps", "--json", "--sort", "pid"}, {25.0, 0.0, 10.0, -1}},
        // 0.8 s busy in the second sampled; the third is another process by then.
        {{"ps", "--json", "--sort", "pid", "--sample", "1"}, {80.0, 0.0, -1, -1}},
    };
    for (const auto& c : cases) {
        const auto run = test::RunCtl(c.args, timed);
        ASSERT_EQ(run.status, kExitOk) << run.err;
        const QJsonArray processes = ParseJson(run.out).object().value("processes").toArray();
        ASSERT_EQ(processes.size(), 4);
        for (int i = 0; i < 4; ++i) {
            const QJsonValue cpu = processes[i].toObject().value("cpu");
            // A share below 0 in the table stands for null. The process without scripted times
            // must give null in both cases, while idle.exe gives a real 0: its 4 ms in 11 s are
            // about 0.04 % and come out as 0.0.
            if (c.shares[i] < 0)
                EXPECT_TRUE(cpu.isNull()) << c.args.size() << ' ' << i;
            else
                EXPECT_DOUBLE_EQ(cpu.toDouble(-1), c.shares[i]) << c.args.size() << ' ' << i;
        }
        EXPECT_EQ(processes[0].toObject().value("owner").toString(), "ann");
    }

    // Tables carry the rounded figure, and nothing where there is none.
    const auto tsv = test::RunCtl({"ps", "--tsv", "--sort", "pid", "--sample", "1"}, timed);
    // The share of 80.0 is written as 80. This machine gives no working set and no thread count,
    // and the row shows 0 and 1 for them.
    EXPECT_NE(tsv.out.find("\nbusy.exe\t0\t100\t1\t80\tc:\\\\busy.exe\n"), std::string::npos) << tsv.out;
    // The cell between the thread count and the path is empty, not 0, for the pid that changed
    // hands.
    EXPECT_NE(tsv.out.find("\nreborn.exe\t0\t300\t1\t\tc:\\\\reborn.exe\n"), std::string::npos) << tsv.out;
    const auto text = test::RunCtl({"ps", "--sort", "pid"}, timed);
    const std::string header = text.out.substr(0, text.out.find('\n'));
    // The header's words are compared by position, which fixes the order of the columns without
    // fixing their widths.
    EXPECT_LT(header.find("THREADS"), header.find("CPU")) << header;
    EXPECT_LT(header.find("CPU"), header.find("PATH")) << header;

    // Values just outside the range, values that are no number, an empty one, and a number with a
    // unit after it, which must not be read as 1. The message repeats the value as it was given.
    for (const char* wrong : {"0", "61", "x", "", "1s", "-1"}) {
        const auto refused = test::RunCtl({"ps", "--sample", wrong}, timed);
        EXPECT_EQ(refused.status, kExitUsage) << wrong;
        EXPECT_EQ(refused.err, "quenvaryctl: ps: --sample takes seconds from 0.1 to 60, not \"" +
                                   std::string(wrong) + "\"\n");
    }
}

// Two processes of one desktop application, a service whose memory cannot be read, and a process
// no unit names.
const char* const kCostlyMachine = R"({
  "version": { "majorVersion": 5, "minorVersion": 1, "buildNumber": 2600, "platformId": 2 },
  "shellVersion": { "majorVersion": 6, "minorVersion": 0, "buildNumber": 2900 },
  "memory": { "totalPhys": 536331776, "availPhys": 187265536 },
  "processes": [
    { "pid": 100, "exeName": "editor.exe", "modulePath": "C:\\editor.exe", "threads": 4, "workingSet": 8192000 },
    { "pid": 101, "exeName": "editor.exe", "modulePath": "C:\\editor.exe", "threads": 2, "workingSet": 4096000 },
    { "pid": 200, "exeName": "backup.exe", "modulePath": "C:\\backup.exe", "threads": 1, "workingSet": 99999744 },
    { "pid": 300, "exeName": "lone.exe", "modulePath": "C:\\lone.exe", "threads": 1, "workingSet": 1024000 }
  ],
  "processFigures": [
    { "pid": 100, "memory": { "pss": 3145728, "uss": 2097152, "swap": 0 },
      "application": { "kind": "desktop", "id": "org.example.Editor", "name": "Editor" } },
    { "pid": 101, "memory": { "pss": 1048576, "uss": 524288, "swap": 4096 },
      "application": { "kind": "desktop", "id": "org.example.Editor", "name": "Editor" } },
    { "pid": 200, "application": { "kind": "service", "id": "backup" } },
    { "pid": 300, "memory": { "pss": 1048576, "uss": 1048576, "swap": 0 } }
  ]
})";

// Gives the cells of the first row whose first cell is exactly first. The tab in the comparison
// keeps "backup" from matching "backup.exe". No such row gives an empty vector. An empty last cell
// would be dropped by getline, so this suits tables whose last column is filled.
std::vector<std::string> TsvLine(const std::string& table, const std::string& first) {
    std::istringstream lines(table);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(first + "\t", 0) == 0) {
            std::vector<std::string> cells;
            std::istringstream split(line);
            for (std::string cell; std::getline(split, cell, '\t');)
                cells.push_back(cell);
            return cells;
        }
    return {};
}

// The pid 200 has no memory figures on this machine. Every format must show that as a gap: null in
// JSON, an empty cell in TSV, words in text, and a count of unread processes in the totals.
TEST(Ps, MemoryAndApplicationsSayWhatWasNotRead) {
    const auto costly = [] { return platform::SimCorePlatform::FromJson(kCostlyMachine); };

    // Per process: bytes in JSON and TSV, kilobytes in text; never 0 for a figure not read.
    const auto json = test::RunCtl({"ps", "--memory", "--json", "--sort", "pid"}, costly);
    ASSERT_EQ(json.status, kExitOk) << json.err;
    const QJsonArray processes = ParseJson(json.out).object().value("processes").toArray();
    ASSERT_EQ(processes.size(), 4);
    EXPECT_EQ(processes[0].toObject().value("pss").toDouble(), 3145728);
    EXPECT_EQ(processes[1].toObject().value("swap").toDouble(), 4096);
    EXPECT_EQ(processes[2].toObject().value("memoryRead").toString(), "not readable");
    EXPECT_TRUE(processes[2].toObject().value("uss").isNull());
    const auto tsv = test::RunCtl({"ps", "--memory", "--tsv"}, costly);
    // The working set can be known when the other figures are not: 99,999,744 bytes are 97,656 KB.
    // The four empty cells after the thread count are cpu, pss, uss and swap.
    EXPECT_EQ(TsvLine(tsv.out, "backup.exe"), (std::vector<std::string>{"backup.exe", "97656", "200", "1", "",
                                                                        "", "", "", "c:\\\\backup.exe"}));
    const auto text = test::RunCtl({"ps", "--memory", "--sort", "pid"}, costly);
    EXPECT_NE(text.out.find("not readable"), std::string::npos) << text.out;
    // 3,145,728 bytes divided by 1024; the blanks around it keep it from matching inside a longer
    // number.
    EXPECT_NE(text.out.find(" 3072 "), std::string::npos) << "editor's pss in KB:\n" << text.out;

    // Per application: largest proportional memory first; the sums of what was read, and how
    // many processes were not.
    const auto apps = test::RunCtl({"ps", "--by-app", "--json"}, costly);
    ASSERT_EQ(apps.status, kExitOk) << apps.err;
    const QJsonArray totals = ParseJson(apps.out).object().value("applications").toArray();
    // Three rows from four processes: the two editors share one application, and the process
    // without an application gets the row "other".
    ASSERT_EQ(totals.size(), 3) << apps.out;
    const QJsonObject editor = totals[0].toObject();
    EXPECT_EQ(editor.value("application").toString(), "Editor");
    EXPECT_EQ(editor.value("processCount").toDouble(), 2);
    EXPECT_EQ(editor.value("threads").toDouble(), 6);
    // The totals are plain sums over pids 100 and 101: 8,192,000 + 4,096,000 for the working set,
    // 3,145,728 + 1,048,576 for pss, 2,097,152 + 524,288 for uss and 0 + 4096 for swap.
    EXPECT_EQ(editor.value("workingSet").toDouble(), 12288000);
    EXPECT_EQ(editor.value("pss").toDouble(), 4194304);
    EXPECT_EQ(editor.value("uss").toDouble(), 2621440);
    EXPECT_EQ(editor.value("swap").toDouble(), 4096);
    EXPECT_EQ(editor.value("memoryUnread").toDouble(), 0);
    const QJsonArray nested = editor.value("processes").toArray();
    ASSERT_EQ(nested.size(), 2);
    EXPECT_EQ(nested[0].toObject().value("pid").toDouble(), 100);
    EXPECT_EQ(nested[1].toObject().value("pid").toDouble(), 101);
    // The order follows pss: 4,194,304 for Editor, 1,048,576 for "other", and last the service,
    // which has no figure to compare although its working set is the largest of all.
    EXPECT_EQ(totals[1].toObject().value("application").toString(), "other");
    // The fixture gives this service an id but no name, and the id is shown; Editor above is shown
    // by its name and not by its id.
    EXPECT_EQ(totals[2].toObject().value("application").toString(), "backup");
    EXPECT_EQ(totals[2].toObject().value("memoryUnread").toDouble(), 1);

    const auto appTsv = test::RunCtl({"ps", "--by-app", "--tsv"}, costly);
    // The working set is in bytes here, whereas the table of single processes has it in KB. The
    // final 1 says that one process was not read, which explains the empty memory cells.
    EXPECT_EQ(TsvLine(appTsv.out, "backup"),
              (std::vector<std::string>{"backup", "1", "1", "99999744", "", "", "", "", "1"}))
        << appTsv.out;
    EXPECT_EQ(
        TsvLine(appTsv.out, "Editor"),
        (std::vector<std::string>{"Editor", "2", "6", "12288000", "4194304", "2621440", "4096", "", "0"}))
        << appTsv.out;
    const auto appText = test::RunCtl({"ps", "--by-app"}, costly);
    // The line break before the name and the blank after it find the row itself and not the word
    // somewhere else in the table.
    const std::size_t backup = appText.out.find("\nbackup ");
    ASSERT_NE(backup, std::string::npos) << appText.out;
    // Cuts out that single row, so "not readable" in another row would not count. The search for
    // its end starts at backup + 1 because the match itself begins with a line break.
    EXPECT_NE(appText.out.substr(backup, appText.out.find('\n', backup + 1) - backup).find("not readable"),
              std::string::npos)
        << appText.out;
}

// The names are written as they are, without the replacements the tables make, so the tab and the
// escape character are still in them. The capital E sorts before the small one, which puts
// Explorer.EXE ahead of english64.exe; an order that ignores case would swap them.
TEST(Ps, NamesAreTheProgramNamesEachOnceOnALine) {
    const auto run = RunOnFixture({"ps", "--names"});
    ASSERT_EQ(run.status, kExitOk) << run.err;
    // The name with a line break cannot be one line; the others are there once each, in order.
    EXPECT_EQ(run.out, "\x1b[31mred.exe\nExplorer.EXE\nenglish64.exe\nsay \"hi\".exe\ntab\there.exe\n");
    // A list of names has no JSON form, so the two options together are a usage error.
    EXPECT_EQ(RunOnFixture({"ps", "--names", "--json"}).status, kExitUsage);
}

// Both refusals concern the machine and not the command line, so the status is kExitFailed and not
// kExitUsage. The two messages differ, so a user can tell an unsupported system from one whose
// version could not be read.
TEST(Ps, AMachineTheWindowRefusesListsNothing) {
    const auto run = test::RunCtl({"ps"}, [] {
        auto machine = platform::SimCorePlatform::FromFixtureFile(FixturePath("odd-names.json"));
        machine->machine().version->platformId = platform::VER_PLATFORM_WIN32_WINDOWS;
        return machine;
    });
    EXPECT_EQ(run.status, kExitFailed);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "quenvaryctl: ps: the process list does not run on a Windows 95, 98 or ME machine\n");

    const auto unread = test::RunCtl({"ps"}, [] {
        auto machine = platform::SimCorePlatform::FromFixtureFile(FixturePath("odd-names.json"));
        // Clears the whole version, where the run above keeps it and changes only the platform.
        machine->machine().version.reset();
        return machine;
    });
    EXPECT_EQ(unread.status, kExitFailed);
    EXPECT_EQ(unread.err, "quenvaryctl: ps: cannot read the system's version\n");
}

// The command reads the processes once: one enumeration (its buffer grown from the first size,
// as every enumeration grows it), whose rows are the window's rows.
TEST(Ps, TheProcessesAreEnumeratedOnce) {
    // The test keeps the machine itself and calls PsRows directly, because it has to ask the
    // machine afterwards which buffer sizes were requested.
    auto machine = platform::SimCorePlatform::FromFixtureFile(FixturePath("odd-names.json"));
    std::string problem;
    const auto rows = PsRows(*machine, 1, problem);
    ASSERT_TRUE(rows) << problem;
    const std::vector<std::uint32_t>& asked = machine->enumProcessesRequests();
    ASSERT_FALSE(asked.empty());
    // Sorted and without equal neighbours means strictly rising. One enumeration that grows its
    // buffer asks for sizes such as 10, 20, 40; a second one would start again at 10 and break the
    // order.
    EXPECT_TRUE(std::is_sorted(asked.begin(), asked.end()) &&
                std::adjacent_find(asked.begin(), asked.end()) == asked.end())
        << "a second enumeration starts again from the smallest buffer";
    // WindowRows enumerates on another machine, so its requests are not among those checked above.
    const process::ProcessRows window = WindowRows("odd-names.json", 1);
    ASSERT_EQ(rows->size(), window.size());
    for (std::size_t i = 0; i < window.size(); ++i) {
        EXPECT_EQ((*rows)[i].cells.name, window[i].name) << i;
        EXPECT_EQ((*rows)[i].cells.id, window[i].id) << i;
        EXPECT_EQ((*rows)[i].cells.threads, window[i].threads) << i;
        EXPECT_EQ((*rows)[i].cells.path, window[i].path) << i;
    }
}

} // namespace
} // namespace quenvary::ctl
