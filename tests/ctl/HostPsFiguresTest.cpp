// SPDX-License-Identifier: GPL-3.0-or-later
// The built quenvaryctl on this machine: the memory it gives a process, checked against a child
// that holds a known amount of its own, and the applications it totals, checked against real
// processes moved into a desktop scope.
#include "ProgramRun.h"
#include "support/CgroupScope.h"
#include "support/HoldingChild.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <sstream>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quenvary::ctl {
namespace {

// Runs the built program as a separate process and compares what it prints in JSON, TSV and text
// with what the test knows about live processes. A child that holds kHeld bytes gives the expected
// unique memory, and its pid is the key by which ProcessOf and LineOf pick its row out of the
// machine's other processes. The by-application tests move children into a scope and look for the
// one row named after it. The child has to be ready before the program reads its memory, so the
// tests assert that first. Tests that need root, smem or a usable cgroup hierarchy skip themselves
// where the machine has none.
constexpr double kMiB = 1024.0 * 1024.0;
constexpr std::size_t kHeld = 64 * 1024 * 1024;

test::ProgramRun Quenvaryctl(const QStringList& args, std::function<void()> inChild = {}) {
    // Static, so every run of this test program is given the same directory; QTemporaryDir removes
    // it at exit.
    static QTemporaryDir store;
    // Both platform variables are taken out of the inherited environment, so a value set in the
    // tester's shell cannot reach the program. The timeout stays at the default of ProgramSetting.
    return test::RunProgram(QUENVARYCTL, args,
                            {{{"QUENVARY_REGISTRY_DIR", store.path()}},
                             {"QUENVARY_PLATFORM", "QUENVARY_SIM_FIXTURE"},
                             std::move(inChild)});
}

// A child that holds kHeld bytes of memory of its own, until killed.
class ChildHoldingMemory : public quenvary::test::HoldingChild {
public:
    ChildHoldingMemory() : HoldingChild(kHeld) {}
};

// Looks the pid up in the "processes" array. Text that does not parse, a document without the
// array and a pid that is not listed all give an empty object. Its figures would read as 0, so
// callers check the object before they use a figure.
QJsonObject ProcessOf(const std::string& json, pid_t pid) {
    for (const auto& value :
         QJsonDocument::fromJson(QByteArray::fromStdString(json)).object()["processes"].toArray())
        if (value.toObject()["pid"].toDouble() == pid)
            return value.toObject();
    return {};
}

// The fields of the line of a table whose field at column is text.
std::vector<std::string> LineOf(const std::string& table, std::size_t column, const std::string& text,
                                char separator) {
    std::istringstream lines(table);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream in(line);
        // With a blank as separator, runs of blanks count as one, which suits an aligned table,
        // but an empty cell vanishes and a cell with blanks becomes several fields. With any other
        // separator an empty cell in the middle keeps its place; an empty one at the very end of
        // the line is not returned.
        for (std::string field;
             separator == ' ' ? bool(in >> field) : bool(std::getline(in, field, separator));)
            fields.push_back(field);
        // The size is checked first because a line may have fewer fields than column asks for.
        if (fields.size() > column && fields[column] == text)
            return fields;
    }
    return {};
}

// The lower bound is the 67,108,864 bytes the child holds itself, the upper one 16 MiB more,
// 83,886,080. All three formats are held to the same two bounds, so a wrong unit or a shifted
// column in one of them fails.
TEST(PsMemoryOnHost, AChildsOwnMemoryIsItsUniqueMemoryInEveryFormat) {
    ChildHoldingMemory child;
    ASSERT_TRUE(child.ready());
    const std::string pid = std::to_string(child.pid());
    // It also holds the pages it wrote since it was forked (its stack, the allocator's).
    const double low = kHeld, high = kHeld + 16 * kMiB;

    const auto json = Quenvaryctl({"ps", "--memory", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    const QJsonObject p = ProcessOf(json.out, child.pid());
    ASSERT_FALSE(p.isEmpty()) << json.out;
    EXPECT_EQ(p["memoryRead"].toString(), "read");
    EXPECT_GE(p["uss"].toDouble(), low);
    EXPECT_LE(p["uss"].toDouble(), high);
    EXPECT_GE(p["pss"].toDouble(), p["uss"].toDouble()) << "its shared pages count a share on top";
    // Swap may well be 0 here, so only its being a number and not null is checked.
    EXPECT_TRUE(p["swap"].isDouble());

    const auto tsv = Quenvaryctl({"ps", "--memory", "--tsv"});
    ASSERT_EQ(tsv.status, 0) << tsv.err;
    EXPECT_EQ(tsv.out.substr(0, tsv.out.find('\n')),
              "name\tworkingSetKb\tpid\tthreads\tcpu\tpss\tuss\tswap\tpath");
    // Counting from 0, the pid is cell 2 and the unique memory cell 6, as in the header above.
    // Splitting at tabs keeps cell 6 in place even when the cpu cell before it is empty.
    const auto tsvLine = LineOf(tsv.out, 2, pid, '\t');
    ASSERT_EQ(tsvLine.size(), 9u) << tsv.out;
    EXPECT_GE(std::stod(tsvLine[6]), low);
    EXPECT_LE(std::stod(tsvLine[6]), high);

    const auto text = Quenvaryctl({"ps", "--memory", "--sort", "pid"});
    ASSERT_EQ(text.status, 0) << text.err;
    const auto textLine = LineOf(text.out, 2, pid, ' ');
    // At least 8 and not exactly 9, because the split at blanks makes the number of fields depend
    // on what the path cell holds.
    ASSERT_GE(textLine.size(), 8u) << text.out;
    EXPECT_GE(std::stod(textLine[6]) * 1024, low) << "USS in KB";
    EXPECT_LE(std::stod(textLine[6]) * 1024, high);
}

TEST(PsMemoryOnHost, AnotherUsersProcessIsNotReadableNeverZero) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a process of root and to drop to nobody";
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    ChildHoldingMemory child; // root's
    ASSERT_TRUE(child.ready());
    // getpwnam returns storage that a later lookup may overwrite. Copying the ids also leaves the
    // lambda nothing to look up in the forked child.
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    const auto asNobody = [uid, gid] {
        // The order matters: once setresuid has given up root, the process may no longer change
        // its groups or its group id. Setting the real, effective and saved ids together leaves no
        // way back to root. If a step fails, _exit ends the child before the program starts, and
        // the status check sees 125 instead of a run with root's rights.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 ||
            ::setresuid(uid, uid, uid) != 0)
            ::_exit(125);
    };
    const auto json = Quenvaryctl({"ps", "--memory", "--json"}, asNobody);
    ASSERT_EQ(json.status, 0) << json.err;
    const QJsonObject p = ProcessOf(json.out, child.pid());
    ASSERT_FALSE(p.isEmpty()) << json.out;
    EXPECT_EQ(p["memoryRead"].toString(), "not readable");
    // The key has to be there with a null value: isNull is false for a key the object does not
    // have.
    for (const char* figure : {"pss", "uss", "swap"})
        EXPECT_TRUE(p[figure].isNull()) << figure;

    const auto text = Quenvaryctl({"ps", "--memory", "--sort", "pid"}, asNobody);
    ASSERT_EQ(text.status, 0) << text.err;
    const std::string pid = std::to_string(child.pid());
    // The blanks on both sides keep pid 123 from matching inside 1234. The piece cut out runs from
    // the pid to the end of that line, so another row's text cannot satisfy the check.
    const std::size_t at = text.out.find(" " + pid + " ");
    ASSERT_NE(at, std::string::npos) << text.out;
    const std::string line = text.out.substr(at, text.out.find('\n', at) - at);
    EXPECT_NE(line.find("not readable"), std::string::npos) << line;

    // An application none of whose processes could be read has no memory figure, not 0: root's
    // children moved into a scope of their own, so the machine's other groups decide nothing.
    const std::string scope = "app-gnome-org.quenvary.Unread-" + std::to_string(::getpid()) + ".scope";
    // The application's name is the scope's without "app-gnome-" in front and the number after the
    // last hyphen: app-gnome-org.quenvary.Unread-4321.scope is listed as org.quenvary.Unread. The
    // test's own pid in the name keeps two test runs at once apart.
    quenvary::test::InEachScopeHierarchy(scope, 2, [&](const quenvary::test::ScopeWithChildren&) {
        const auto apps = Quenvaryctl({"ps", "--by-app", "--tsv"}, asNobody);
        ASSERT_EQ(apps.status, 0) << apps.err;
        std::vector<std::string> cells;
        std::istringstream rows(apps.out);
        for (std::string row; std::getline(rows, row);)
            if (row.rfind("org.quenvary.Unread\t", 0) == 0) {
                std::istringstream split(row);
                for (std::string cell; std::getline(split, cell, '\t');)
                    cells.push_back(cell);
            }
        // Cells of every matching row are added to one vector, so a second row for the same
        // application would give 18 and fail here too.
        ASSERT_EQ(cells.size(), 9u) << apps.out;
        EXPECT_EQ(cells[1], "2") << "processes";
        for (std::size_t figure : {4, 5, 6})
            EXPECT_EQ(cells[figure], "") << "figure " << figure;
        EXPECT_EQ(cells[8], "2") << "both counted as not read";
    });
}

// Compares two readings taken one after the other, so equality cannot be asked for.
TEST(PsMemoryOnHost, AgreesWithSmemWithinThePagesThatChanged) {
    if (QStandardPaths::findExecutable("smem").isEmpty())
        GTEST_SKIP() << "smem is not installed: nothing to compare with";
    ChildHoldingMemory child;
    ASSERT_TRUE(child.ready());
    const auto ours = Quenvaryctl({"ps", "--memory", "--json"});
    ASSERT_EQ(ours.status, 0) << ours.err;
    // Without the header and with the columns named, the pid is field 0 and the figures follow in
    // the order the table below relies on.
    const test::ProgramRun smem = test::RunProgram("smem", {"-H", "-c", "pid pss uss swap"});
    ASSERT_EQ(smem.status, 0) << smem.err;
    const auto theirs = LineOf(smem.out, 0, std::to_string(child.pid()), ' ');
    ASSERT_EQ(theirs.size(), 4u) << smem.out;
    const QJsonObject p = ProcessOf(ours.out, child.pid());
    ASSERT_EQ(p["memoryRead"].toString(), "read");
    // smem counts kilobytes, summed over each mapping; the child sleeps, so only the pages its
    // parent wrote in between (its copies on write) may have moved.
    const struct {
        const char* figure;
        std::size_t column;
    } figures[] = {{"pss", 1}, {"uss", 2}, {"swap", 3}};
    // Bytes are brought to kilobytes before comparing, so 67,108,864 becomes 65,536; the tolerance
    // of 1024 is therefore one mebibyte.
    for (const auto& f : figures)
        EXPECT_NEAR(p[f.figure].toDouble() / 1024, std::stod(theirs[f.column]), 1024) << f.figure;
}

TEST(PsByAppOnHost, ProcessesMovedIntoADesktopScopeAreOneApplication) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make a cgroup and move processes into it";
    // In a unit name systemd writes a hyphen inside a part as \x2d, since a plain one separates
    // parts. The application must come back with the hyphen restored, as org.quenvary.Probe-Test.
    const std::string scope =
        "app-gnome-org.quenvary.Probe\\x2dTest-" + std::to_string(::getpid()) + ".scope";
    const int tried =
        quenvary::test::InEachScopeHierarchy(scope, 3, [](const quenvary::test::ScopeWithChildren& group) {
            const auto json = Quenvaryctl({"ps", "--by-app", "--json"});
            // An ASSERT inside the lambda leaves only the lambda, so the code after
            // InEachScopeHierarchy still runs.
            ASSERT_EQ(json.status, 0) << json.err;
            QJsonObject probe;
            const QJsonArray applications = QJsonDocument::fromJson(QByteArray::fromStdString(json.out))
                                                .object()["applications"]
                                                .toArray();
            for (const auto& value : applications)
                if (value.toObject()["application"].toString() == "org.quenvary.Probe-Test")
                    probe = value.toObject();
            ASSERT_FALSE(probe.isEmpty()) << json.out;
            EXPECT_EQ(probe["processCount"].toDouble(), 3);
            // Three threads for three processes: one for each child.
            EXPECT_EQ(probe["threads"].toDouble(), 3);
            EXPECT_EQ(probe["memoryUnread"].toDouble(), 0);
            std::vector<double> pids, expected(group.children().begin(), group.children().end());
            double uss = 0;
            for (const auto& value : probe["processes"].toArray()) {
                pids.push_back(value.toObject()["pid"].toDouble());
                uss += value.toObject()["uss"].toDouble();
            }
            std::sort(expected.begin(), expected.end());
            // Only the expected pids were sorted; those from the output are compared in the order
            // they were printed, which is what proves the nesting order.
            EXPECT_EQ(pids, expected) << "nested in ascending order";
            EXPECT_GT(probe["uss"].toDouble(), 0);
            // Exact equality holds for doubles here because the figures are whole bytes, far below
            // 2^53.
            EXPECT_EQ(probe["uss"].toDouble(), uss) << "the total sums its processes";
            // Largest first, by proportional memory.
            for (qsizetype i = 1; i < applications.size(); ++i)
                EXPECT_GE(applications[i - 1].toObject()["pss"].toDouble(),
                          applications[i].toObject()["pss"].toDouble());

            const auto text = Quenvaryctl({"ps", "--by-app"});
            ASSERT_EQ(text.status, 0) << text.err;
            const auto line = LineOf(text.out, 0, "org.quenvary.Probe-Test", ' ');
            ASSERT_EQ(line.size(), 9u) << text.out;
            EXPECT_EQ(line[1], "3");
            EXPECT_EQ(line[2], "3");
        });
    // The checks above ran once for each group that could be made. With none made nothing was
    // checked, so the test reports a skip, not a pass.
    if (tried == 0)
        GTEST_SKIP() << "no cgroup hierarchy of systemd's units here lets this process make a group";
}

} // namespace
} // namespace quenvary::ctl
