// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs quenvaryctl's commands in the test's own process, on a sim machine, with string streams.
#include "ctl/Commands.h"
#include "platform/sim/SimCorePlatform.h"

#include <QByteArray>
#include <QJsonDocument>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace quenvary::ctl::test {

inline std::string FixturePath(const std::string& name) {
    return std::string(QUENVARY_FIXTURES_DIR) + "/ctl/" + name;
}

inline std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

struct Run {
    int status = -1;
    std::string out;
    std::string err;
    int machinesMade = 0;
};

// The whole program on a machine made by make (once a command runs), with no terminal.
template <class Make>
Run RunCtl(const std::vector<std::string>& args, Make make, bool terminal = false) {
    std::ostringstream out, err;
    std::istringstream in;
    CtlIo io{out, err, in, terminal, terminal, terminal};
    Run run;
    run.status = RunQuenvaryctl(
        args,
        [&]() -> std::unique_ptr<platform::CorePlatform> {
            ++run.machinesMade;
            return make();
        },
        io);
    run.out = out.str();
    run.err = err.str();
    return run;
}

inline Run RunOnFixture(const std::vector<std::string>& args, const std::string& fixture = "odd-names.json") {
    return RunCtl(args, [&] { return platform::SimCorePlatform::FromFixtureFile(FixturePath(fixture)); });
}

inline QJsonDocument ParseJson(const std::string& text) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(text));
}

} // namespace quenvary::ctl::test
