// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs a real program (the built quenvaryctl, Wine's regedit) as a user runs it, with the
// environment a test gives it, and keeps its exit status and both outputs.
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace quenvary::ctl::test {

struct ProgramRun {
    int status = -1; // -1 when it crashed or did not end in time
    std::string out;
    std::string err;
};

struct ProgramSetting {
    std::map<QString, QString> environment; // added to the test's own
    std::vector<QString> removed;           // taken out of the test's own
    std::function<void()> inChild;          // run in the child before it starts the program
    int timeoutMs = 60000;
};

inline ProgramRun RunProgram(const QString& program, const QStringList& args,
                             const ProgramSetting& setting = {}) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& name : setting.removed)
        env.remove(name);
    for (const auto& [name, value] : setting.environment)
        env.insert(name, value);
    process.setProcessEnvironment(env);
    if (setting.inChild)
        process.setChildProcessModifier(setting.inChild);
    process.start(program, args);
    ProgramRun run;
    if (!process.waitForFinished(setting.timeoutMs)) {
        // A program that hangs is a failure of the test, never a hang of the test run.
        process.kill();
        process.waitForFinished(5000);
        run.err = "timed out: " + (program + ' ' + args.join(' ')).toStdString();
        return run;
    }
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput().toStdString();
    run.err = process.readAllStandardError().toStdString();
    return run;
}

} // namespace quenvary::ctl::test
