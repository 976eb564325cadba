// SPDX-License-Identifier: GPL-3.0-or-later
// The built quenvaryctl run as a user runs it: its exit statuses, its streams, its documents.
#include "CtlTestSupport.h"
#include "ProgramRun.h"
#include "support/Version.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <unistd.h>

namespace quenvary::ctl {
namespace {

using Result = test::ProgramRun;

// The program argument lets a caller put a shell in front: the file-size test passes bash, which
// sets a limit and then turns into the built program. The environment given is handed over in the
// same way either way.
Result Quenvaryctl(const QStringList& args, const std::map<QString, QString>& environment = {},
                   const QString& program = QUENVARYCTL) {
    return test::RunProgram(program, args, {environment, {"QUENVARY_PLATFORM", "QUENVARY_SIM_FIXTURE"}});
}

// Both variables are needed together. With the platform set to sim and no fixture named, the
// program ends with status 1, as one row of the table below expects.
std::map<QString, QString> Sim(const std::string& fixture = "odd-names.json") {
    return {{"QUENVARY_PLATFORM", "sim"},
            {"QUENVARY_SIM_FIXTURE", QString::fromStdString(test::FixturePath(fixture))}};
}

// Each row is one run. Status 2 goes with a wrong command line and status 1 with a right one that
// could not be carried out, so the rows that pair a wrong line with the platform "mars" show which
// check comes first.
TEST(QuenvaryctlProcess, ExitStatusesAndStreams) {
    const struct {
        QStringList args;
        std::map<QString, QString> environment;
        int status;
        const char* outStart; // what standard output starts with
        const char* err;      // the whole of standard error
    } cases[] = {
        {{"--version"}, {}, 0, "quenvaryctl ", ""},
        {{"--help"}, {}, 0, "Usage: quenvaryctl COMMAND", ""},
        {{"ps", "--help"}, {}, 0, "Usage: quenvaryctl ps ", ""},
        {{"describe", "--help"}, {}, 0, "Usage: quenvaryctl describe ", ""},
        {{}, {}, 2, "", "quenvaryctl: no command given\nTry \"quenvaryctl --help\".\n"},
        {{"top"}, {}, 2, "", "quenvaryctl: unknown command \"top\"; try \"quenvaryctl --help\"\n"},
        {{"ps", "--sort", "size"},
         Sim(),
         2,
         "",
         "quenvaryctl: ps: cannot sort by \"size\"; use name, memory, pid, threads or path\n"},
        {{"ps"},
         {{"QUENVARY_PLATFORM", "mars"}},
         1,
         "",
         "quenvaryctl: QUENVARY_PLATFORM must be \"host\" or \"sim\", not \"mars\"\n"},
        // A wrong line is told as one even where no machine can be made.
        {{"ps", "--tsv", "--json"},
         {{"QUENVARY_PLATFORM", "mars"}},
         2,
         "",
         "quenvaryctl: ps: --json and --tsv cannot be given together\n"},
        {{"describe", "--tsv"},
         {{"QUENVARY_PLATFORM", "mars"}},
         2,
         "",
         "quenvaryctl: describe: no file given\n"},
        {{"ps"},
         {{"QUENVARY_PLATFORM", "sim"}},
         1,
         "",
         "quenvaryctl: QUENVARY_PLATFORM=sim needs QUENVARY_SIM_FIXTURE to name a fixture file\n"},
        {{"describe", "C:\\nothing.exe"},
         Sim(),
         1,
         "",
         "quenvaryctl: describe: C:\\nothing.exe: No such file or directory\n"},
        {{"ps", "--tsv"}, Sim(), 0, "name\tworkingSetKb\tpid\tthreads\tcpu\tpath\n", ""},
    };
    for (const auto& c : cases) {
        const Result r = Quenvaryctl(c.args, c.environment);
        // The expectations below do not stop the loop, so the joined arguments name the row in
        // each failure message.
        const std::string what = c.args.join(' ').toStdString();
        EXPECT_EQ(r.status, c.status) << what << "\n" << r.err;
        // With 0 as its second argument rfind tries position 0 alone: it gives 0 when the output
        // starts with outStart and npos otherwise. An empty outStart matches whatever was printed.
        EXPECT_EQ(r.out.rfind(c.outStart, 0), 0u) << what << "\n" << r.out;
        EXPECT_EQ(r.err, c.err) << what;
    }
    // The table checks only how the version line starts; here the whole of it is compared, with
    // its version and its line end.
    EXPECT_EQ(Quenvaryctl({"--version"}).out, std::string("quenvaryctl ") + kVersionText + "\n");
}

TEST(QuenvaryctlProcess, OneJsonDocumentWhateverTheNames) {
    const Result r = Quenvaryctl({"ps", "--json", "--details"}, Sim());
    ASSERT_EQ(r.status, 0) << r.err;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(r.out), &error);
    // fromJson also reports an error for text after the end of the document, so NoError means that
    // standard output held one document and nothing else.
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << "\n" << r.out;
    QStringList names;
    for (const auto& p : doc.object().value("processes").toArray())
        names << p.toObject().value("name").toString();
    // The names are compared after parsing, so the escapes in the JSON are already undone: the
    // literal here holds a real tab character, and the ones below a real line feed, quotes and an
    // escape character.
    EXPECT_TRUE(names.contains("tab\there.exe")) << names.join('|').toStdString();
    EXPECT_TRUE(names.contains("line\nbreak.exe"));
    EXPECT_TRUE(names.contains("say \"hi\".exe"));
    EXPECT_TRUE(names.contains("\x1b[31mred.exe"));
}

// A sqlite3 shell that a user left in a read transaction on a hive ("BEGIN; SELECT ...;").
class HiveReader {
public:
    // A plain BEGIN takes no lock in SQLite; the SELECT after it does, and the open transaction
    // keeps it. The constructor does not wait for that, so call Holding() before relying on the
    // lock.
    explicit HiveReader(const QString& hive) {
        shell_.start("sqlite3", {hive});
        shell_.write("BEGIN; SELECT count(*) FROM keys;\n");
    }
    // Waits for the shell to end, so that the lock is gone when the next turn of the test's loop
    // writes to the same hive.
    ~HiveReader() {
        shell_.write("COMMIT;\n.quit\n");
        shell_.closeWriteChannel();
        shell_.waitForFinished(10000);
    }
    // Once the shell answered, its read lock is held until it commits.
    bool Holding() { return shell_.waitForReadyRead(10000) && !shell_.readAllStandardOutput().isEmpty(); }

private:
    QProcess shell_;
};

// Each test gets a store folder of its own, with both hives already made by SetUp, so a test can
// open the hive files or measure them at once.
class QuenvaryctlImport : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(store.isValid());
        SetBoth("before");
    }
    // An ASSERT leaves only the function it stands in, so a failure here is recorded but the
    // calling test goes on.
    void SetBoth(const QString& text) {
        ASSERT_EQ(Reg({"set", "HKCU\\Software\\T", "v", text}).status, 0);
        ASSERT_EQ(Reg({"set", "HKLM\\SOFTWARE\\T", "v", text}).status, 0);
    }
    // Every call is a new process, so a value read back comes from the store and not from the
    // memory of the run that wrote it.
    Result Reg(const QStringList& args) { return Quenvaryctl(QStringList{"reg"} + args, environment); }
    std::string Value(const QString& key) { return Reg({"get", key, "v"}).out; }
    QString Hive(const char* root) const { return store.filePath(QString(root) + ".sqlite"); }
    // userText goes in unescaped, so it must hold no quote or backslash. The stream is a
    // temporary: it is flushed and closed at the end of its statement, before a program reads the
    // file.
    QString WriteRegFile(const std::string& userText) {
        const QString path = store.filePath("both.reg");
        std::ofstream(path.toStdString(), std::ios::binary)
            << "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\T]\n\"v\"=\"" << userText
            << "\"\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\T]\n\"v\"=\"after\"\n";
        return path;
    }

    // Must stay declared before environment, whose initializer reads store.path().
    QTemporaryDir store;
    std::map<QString, QString> environment{{"QUENVARY_REGISTRY_DIR", store.path()}};
};

TEST_F(QuenvaryctlImport, AcrossTwoHivesWhileAShellReadsOneNothingChangesAndItSaysSo) {
    if (QStandardPaths::findExecutable("sqlite3").isEmpty())
        GTEST_FAIL() << "sqlite3 is not installed (scripts/setup.sh installs it)";
    const QString file = WriteRegFile("after");
    // Each hive is held in turn because the import commits them one after the other: a lock on the
    // later one must also stop the change to the earlier one.
    for (const char* held : {"HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"}) {
        // The values are written before the reader starts, since its lock would stand in the way
        // of this write as it does of the import.
        SetBoth("before");
        HiveReader reader(Hive(held));
        ASSERT_TRUE(reader.Holding()) << held;
        const Result r = Reg({"import", file});
        EXPECT_EQ(r.status, 1) << held;
        EXPECT_EQ(r.err,
                  "quenvaryctl: " + file.toStdString() +
                      ": the store is busy: another program holds it; try again; nothing was changed\n")
            << held;
        EXPECT_EQ(Value("HKCU\\Software\\T"), "before\n") << held;
        EXPECT_EQ(Value("HKLM\\SOFTWARE\\T"), "before\n") << held;
    }
    // The last reader ended with the loop, so the same file now goes in whole; the lock alone had
    // stopped it.
    const Result r = Reg({"import", file});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Value("HKCU\\Software\\T"), "after\n");
    EXPECT_EQ(Value("HKLM\\SOFTWARE\\T"), "after\n");
}

TEST_F(QuenvaryctlImport, AHiveThatCannotBeWrittenAfterAnotherWasIsNamedWithTheOneThatChanged) {
    // The user hive's new value needs room the file-size limit denies; the machine hive's fits.
    // Hives commit in the order of their roots from the innermost: the machine hive first.
    const QString file = WriteRegFile(std::string(300 * 1024, 'x'));
    const qint64 largest =
        std::max(QFileInfo(Hive("HKEY_CURRENT_USER")).size(), QFileInfo(Hive("HKEY_LOCAL_MACHINE")).size());
    // bash counts ulimit -f in units of 1024 bytes. If the larger hive has 24576 bytes, the limit
    // is 24 + 16 = 40: both hives fit with a little room to grow, but the value of 300 KiB does
    // not.
    const QString limitKb = QString::number(largest / 1024 + 16);
    // An ignored SIGXFSZ stays ignored in the program, so a write past the limit fails with EFBIG.
    const Result r = Quenvaryctl(
        {"-c", "trap '' XFSZ; ulimit -f " + limitKb + "; exec \"$0\" reg import \"$1\"", QUENVARYCTL, file},
        environment, "bash");
    // exec replaces the shell, so this status is the program's own.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "quenvaryctl: " + file.toStdString() +
                  ": the store could not be read or written; the changes to HKEY_LOCAL_MACHINE were made, "
                  "those to HKEY_CURRENT_USER were not\n");
    EXPECT_EQ(Value("HKLM\\SOFTWARE\\T"), "after\n");
    EXPECT_EQ(Value("HKCU\\Software\\T"), "before\n");
}

TEST(QuenvaryctlProcess, TheHostListsThisTestWithItsOwnFigures) {
    QTemporaryDir store;
    ASSERT_TRUE(store.isValid());
    const Result r =
        Quenvaryctl({"ps", "--json", "--sort", "pid"}, {{"QUENVARY_REGISTRY_DIR", store.path()}});
    ASSERT_EQ(r.status, 0) << r.err;
    char exe[PATH_MAX] = {};
    const ssize_t length = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    // readlink gives -1 on failure and adds no end mark, so the length is checked here and then
    // used to build the path.
    ASSERT_GT(length, 0);
    const QString path = QString::fromLocal8Bit(exe, length);

    const QJsonArray processes =
        QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object()["processes"].toArray();
    ASSERT_GT(processes.size(), 1);
    double lastPid = -1;
    bool foundSelf = false;
    for (const auto& value : processes) {
        const QJsonObject p = value.toObject();
        // A process that ended between the listing and the snapshot keeps the window's "0".
        EXPECT_GE(p["pid"].toDouble(), lastPid) << "sorted by PID";
        // Set before the other processes are skipped, so that the order is checked from row to
        // row. Equal PIDs pass, which allows several rows with 0.
        lastPid = p["pid"].toDouble();
        if (p["pid"].toDouble() != ::getpid())
            continue;
        foundSelf = true;
        EXPECT_EQ(p["path"].toString(), path);
        EXPECT_EQ(p["name"].toString(), QFileInfo(path).fileName());
        // Only lower bounds, as the memory and thread figures of a running process change between
        // the listing and this check.
        EXPECT_GT(p["workingSetKb"].toDouble(), 1000);
        EXPECT_GE(p["threads"].toDouble(), 1);
    }
    EXPECT_TRUE(foundSelf) << "pid " << ::getpid() << " not listed";
    // Listing reads no setting and writes no history: no file of the store is opened or made.
    const QStringList made =
        QDir(store.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    EXPECT_TRUE(made.isEmpty()) << made.join(' ').toStdString();
}

TEST(QuenvaryctlProcess, TheHostDescribesFilesAndSaysWhyNot) {
    QTemporaryDir store;
    ASSERT_TRUE(store.isValid());
    const std::string pe = std::string(QUENVARY_FIXTURES_DIR) + "/pe/english64.exe";
    const Result r = Quenvaryctl(
        {"describe", "--json", QString::fromStdString(pe), store.path(), store.path() + "/missing"},
        {{"QUENVARY_REGISTRY_DIR", store.path()}});
    // One file that cannot be described is enough for status 1, yet the document still has an
    // entry for each argument, in the order given.
    EXPECT_EQ(r.status, 1);
    const QJsonArray files =
        QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object()["files"].toArray();
    ASSERT_EQ(files.size(), 3) << r.out;
    EXPECT_EQ(files[0].toObject()["fileVersion"].toString(), "1.2.3.4");
    EXPECT_EQ(files[0].toObject()["source"].toString(), "version resource");
    EXPECT_EQ(files[1].toObject()["error"].toString(), "is a folder");
    EXPECT_EQ(files[2].toObject()["error"].toString(), "No such file or directory");
    // One line for the folder and one for the missing file; the file that was described adds none.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
}

} // namespace
} // namespace quenvary::ctl
