// SPDX-License-Identifier: GPL-3.0-or-later
// The real program, started as a user starts it, on both machines.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <string>

namespace {

// Runs the built program as a child process and judges it from outside, by its exit code, its
// error output and the files it leaves. Each run gets a temporary registry directory, so runs
// share no settings. Where a test ends the program with SIGTERM, it first polls /proc until the
// signal is handled, which ties these tests to Linux.
const QString kProgram = QString(QUENVARY_BINARY_DIR) + "/quenvary";

// Starts from the caller's environment but removes the two machine variables, so values set in the
// developer's shell cannot change a run. A test that needs them inserts them afterwards.
QProcessEnvironment Environment(const QString& registryDir) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QUENVARY_REGISTRY_DIR", registryDir);
    // In a build with AddressSanitizer, a leak report at exit would change the exit code that the
    // tests compare.
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    env.remove("QUENVARY_PLATFORM");
    env.remove("QUENVARY_SIM_FIXTURE");
    return env;
}

// True once the program has taken over SIGTERM, i.e. it is ready to end on request.
bool HandlesTermination(qint64 pid) {
    // If the process is gone the file does not open, the loop reads nothing and the answer is
    // false.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("SigCgt:", 0) == 0) {
            // substr(7) drops "SigCgt:"; stoull skips the blank after it and reads the hexadecimal
            // mask.
            const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
            // Signal n is bit n - 1: SIGTERM is 15, so bit 14, and a mask of 4000 gives true.
            return (mask >> (SIGTERM - 1)) & 1u;
        }
    return false;
}

bool WaitUntil(const std::function<bool()>& condition, int milliseconds) {
    for (int waited = 0; waited < milliseconds; waited += 20) {
        if (condition())
            return true;
        QThread::msleep(20);
    }
    // One last look, for a condition that came true during the final sleep.
    return condition();
}

} // namespace

TEST(Program, EndsCleanlyWhenTheSystemAsksItToEnd) {
    for (const char* commandLine : {"", "s"}) {
        QTemporaryDir registry;
        QProcess program;
        program.setProcessEnvironment(Environment(registry.path()));
        // The empty case passes no argument at all, rather than one empty argument.
        program.start(kProgram, commandLine[0] ? QStringList{commandLine} : QStringList{});
        ASSERT_TRUE(program.waitForStarted(10000));
        // A SIGTERM that arrived before the handler was set would kill the process, and exitStatus
        // would then report a crash.
        ASSERT_TRUE(WaitUntil([&] { return HandlesTermination(program.processId()); }, 30000)) << commandLine;
        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        ASSERT_TRUE(program.waitForFinished(30000)) << commandLine;
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << commandLine;
        EXPECT_EQ(program.exitCode(), 0) << commandLine;
    }
}

TEST(Program, ADamagedRegistryStoreIsReportedKeptAsideAndReplaced) {
    QTemporaryDir registry;
    const QString hive = registry.path() + "/HKEY_LOCAL_MACHINE.sqlite";
    const QByteArray damage = QByteArray("SQLite format 3").append(QByteArray(5000, '\x5a'));
    {
        // The inner block closes the file, so the bytes are written out before the program starts.
        QFile file(hive);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(damage);
    }
    QProcess program;
    program.setProcessEnvironment(Environment(registry.path()));
    program.start(kProgram, {});
    ASSERT_TRUE(program.waitForStarted(10000));
    ASSERT_TRUE(WaitUntil([&] { return HandlesTermination(program.processId()); }, 30000));
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitCode(), 0);

    const QString diagnostics = QString::fromUtf8(program.readAllStandardError());
    EXPECT_TRUE(diagnostics.contains(hive)) << diagnostics.toStdString();
    const QStringList aside = QDir(registry.path()).entryList({"HKEY_LOCAL_MACHINE.sqlite.damaged-*"});
    // Exactly one file set aside is required, and front() below depends on it.
    ASSERT_EQ(aside.size(), 1);
    QFile kept(registry.path() + "/" + aside.front());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), damage); // the damaged bytes are kept as they were
    EXPECT_TRUE(QFile::exists(hive));  // and a new store took its place
}

TEST(Program, RefusesAnUnknownMachineOrAnUnreadableFixtureWithAClearMessage) {
    const struct {
        const char* platform;
        const char* fixture;
        const char* message;
    } cases[] = {
        {"windows", "", "QUENVARY_PLATFORM must be \"host\" or \"sim\""},
        {"sim", "", "QUENVARY_SIM_FIXTURE"},
        {"sim", "/nonexistent/machine.json", "/nonexistent/machine.json"},
    };
    for (const auto& c : cases) {
        QTemporaryDir registry;
        QProcessEnvironment env = Environment(registry.path());
        env.insert("QUENVARY_PLATFORM", c.platform);
        // An empty fixture leaves the variable unset, so the second case tests a missing setting,
        // not an empty one.
        if (c.fixture[0])
            env.insert("QUENVARY_SIM_FIXTURE", c.fixture);
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(kProgram, {});
        // No signal is sent here: the program has to stop by itself.
        ASSERT_TRUE(program.waitForFinished(30000)) << c.platform;
        EXPECT_EQ(program.exitCode(), 2) << c.platform;
        EXPECT_TRUE(program.readAllStandardError().contains(c.message)) << c.platform << " " << c.fixture;
    }
}
