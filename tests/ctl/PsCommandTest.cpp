// SPDX-License-Identifier: GPL-3.0-or-later
#include "CtlTestSupport.h"
#include "ctl/PsCommand.h"
#include "platform/sim/SimCorePlatform.h"
#include "process/ClsSysInfo.h"
#include "process/ListViewSorter.h"
#include "process/ProcessList.h"
#include "registry/RegistryAccess.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>

namespace quenvary::ctl {
namespace {

using test::FixturePath;
using test::ParseJson;
using test::RunOnFixture;

// The rows as the window's list holds them after a click on a column header: built by the
// window's list, then sorted by the window's sorter.
process::ProcessRows WindowRows(const std::string& fixture, int column) {
    auto machine = platform::SimCorePlatform::FromFixtureFile(FixturePath(fixture));
    struct : platform::DialogApi {
        platform::MessageBoxResult MessageBox(const std::string&, const std::string&, platform::MessageBoxButtons,
                                              platform::MessageBoxIcon) override {
            return platform::MessageBoxResult::Ok;
        }
        std::string GetSaveFileName(const std::string&) override { return {}; }
    } dialogs;
    process::clsSysInfo sysInfo(*machine);
    EXPECT_TRUE(sysInfo.Initialise());
    registry::RegistryAccess registry(machine->registry(), dialogs, machine->files(), "Quenvary");
    process::ProcessList list(*machine, sysInfo, registry);
    process::ListModel model;
    process::FillProcessModel(model, list.RebuildRows());
    process::ListViewSorter sorter;
    sorter.Initialise(model);
    sorter.SortColumnContent(column);
    return process::RowsOf(model);
}

QString Q(const std::string& text) { return QString::fromStdString(text); }

// A figure as the JSON gives it: the number, or null where the window's cell is empty.
QJsonValue Figure(const std::string& cell) {
    return cell.empty() ? QJsonValue(QJsonValue::Null) : QJsonValue(std::stod(cell));
}

TEST(Ps, JsonHoldsTheWindowsRowsInTheWindowsOrderForEverySort) {
    const struct {
        std::vector<std::string> sort;
        int column;
    } cases[] = {{{}, 1}, {{"--sort", "name"}, 1}, {{"--sort", "memory"}, 2}, {{"--sort=workingset"}, 2},
                 {{"--sort", "pid"}, 3}, {{"--sort", "threads"}, 4}, {{"--sort", "path"}, 5}};
    for (const auto& c : cases) {
        std::vector<std::string> args = {"ps", "--json"};
        args.insert(args.end(), c.sort.begin(), c.sort.end());
        const auto run = RunOnFixture(args);
        ASSERT_EQ(run.status, kExitOk) << run.err;
        const QJsonDocument doc = ParseJson(run.out);
        ASSERT_TRUE(doc.isObject()) << run.out;
        const QJsonArray processes = doc.object().value("processes").toArray();
        const process::ProcessRows window = WindowRows("odd-names.json", c.column);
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

TEST(Ps, TsvAndTextNeverSplitARowOrAColumn) {
    const auto tsv = RunOnFixture({"ps", "--tsv", "--sort", "pid"});
    ASSERT_EQ(tsv.status, kExitOk) << tsv.err;
    std::istringstream lines(tsv.out);
    std::string line;
    std::vector<std::string> all;
    while (std::getline(lines, line))
        all.push_back(line);
    const process::ProcessRows window = WindowRows("odd-names.json", 3);
    ASSERT_EQ(all.size(), window.size() + 1);
    EXPECT_EQ(all[0], "name\tworkingSetKb\tpid\tthreads\tpath");
    for (const std::string& row : all)
        EXPECT_EQ(std::count(row.begin(), row.end(), '\t'), 4) << row;
    EXPECT_NE(tsv.out.find("\ntab\\there.exe\t1024\t2044\t2\tc:\\\\tools\\\\tab\\there.exe\n"), std::string::npos)
        << tsv.out;
    EXPECT_NE(tsv.out.find("\nline\\nbreak.exe\t512\t2100\t3\t"), std::string::npos) << tsv.out;

    const auto text = RunOnFixture({"ps"});
    ASSERT_EQ(text.status, kExitOk) << text.err;
    EXPECT_EQ(static_cast<std::size_t>(std::count(text.out.begin(), text.out.end(), '\n')), window.size() + 1);
    EXPECT_EQ(text.out.find('\t'), std::string::npos);
    // A name's escape character would drive the terminal: it shows as a question mark.
    EXPECT_NE(text.out.find("?[31mred.exe"), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find('\x1b'), std::string::npos) << "no colour without a terminal";
    // Aligned: every row's PID column ends where the header's does.
    std::istringstream rows(text.out);
    std::getline(rows, line);
    const std::size_t pidEnd = line.find("PID") + 3;
    while (std::getline(rows, line)) {
        ASSERT_GT(line.size(), pidEnd) << line;
        EXPECT_NE(line[pidEnd - 1], ' ') << line;
        EXPECT_EQ(line[pidEnd], ' ') << line;
    }
}

TEST(Ps, ColourOnlyOnATerminal) {
    const auto plain = RunOnFixture({"ps"});
    const auto coloured = test::RunCtl(
        {"ps"}, [] { return platform::SimCorePlatform::FromFixtureFile(FixturePath("odd-names.json")); }, true);
    EXPECT_EQ(plain.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(coloured.out.rfind("\x1b[1mNAME", 0), 0u) << coloured.out;
}

TEST(Ps, DetailsAreTheDetailsFramesLines) {
    const auto run = RunOnFixture({"ps", "--details", "--json"});
    ASSERT_EQ(run.status, kExitOk) << run.err;
    const QJsonArray processes = ParseJson(run.out).object().value("processes").toArray();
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
              "name\tworkingSetKb\tpid\tthreads\tpath\tsize\tversion\tdescription\tcompany");
    EXPECT_NE(tsv.out.find("\t3072 Byte\t1.2.3.4\tSample tool, 64-bit\tQuenvary Test Works\n"), std::string::npos)
        << tsv.out;
}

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
        machine->machine().version.reset();
        return machine;
    });
    EXPECT_EQ(unread.status, kExitFailed);
    EXPECT_EQ(unread.err, "quenvaryctl: ps: cannot read the system's version\n");
}

// The command reads the processes once: one enumeration (its buffer grown from the first size,
// as every enumeration grows it), whose rows are the window's rows.
TEST(Ps, TheProcessesAreEnumeratedOnce) {
    auto machine = platform::SimCorePlatform::FromFixtureFile(FixturePath("odd-names.json"));
    std::string problem;
    const auto rows = PsRows(*machine, 1, problem);
    ASSERT_TRUE(rows) << problem;
    const std::vector<std::uint32_t>& asked = machine->enumProcessesRequests();
    ASSERT_FALSE(asked.empty());
    EXPECT_TRUE(std::is_sorted(asked.begin(), asked.end()) &&
                std::adjacent_find(asked.begin(), asked.end()) == asked.end())
        << "a second enumeration starts again from the smallest buffer";
    const process::ProcessRows window = WindowRows("odd-names.json", 1);
    ASSERT_EQ(rows->size(), window.size());
    for (std::size_t i = 0; i < window.size(); ++i) {
        EXPECT_EQ((*rows)[i].name, window[i].name) << i;
        EXPECT_EQ((*rows)[i].id, window[i].id) << i;
        EXPECT_EQ((*rows)[i].threads, window[i].threads) << i;
        EXPECT_EQ((*rows)[i].path, window[i].path) << i;
    }
}

} // namespace
} // namespace quenvary::ctl
