// SPDX-License-Identifier: GPL-3.0-or-later
// A user's settings moved between regedit and quenvaryctl: Wine's regedit exports keys, the
// built quenvaryctl imports them and writes them back in version 5, and regedit in a fresh
// Wine prefix imports that file and exports the same values again.
#include "CtlTestSupport.h"
#include "ProgramRun.h"
#include "registry/RegFile.h"
#include "support/TempFolder.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace quenvary::ctl {
namespace {

using quenvary::testing::TempFolder;

using Result = test::ProgramRun;

// Runs a program with the environment's additions, never longer than the bound.
Result RunProgram(const QString& program, const QStringList& args,
                  const std::map<QString, QString>& environment, int timeoutMs = 120000) {
    // No display: regedit's /E and /S need none, and a test never opens a window on one.
    return test::RunProgram(program, args, {environment, {"DISPLAY", "WAYLAND_DISPLAY"}, {}, timeoutMs});
}

// A Wine prefix of the test's own, made on first use; its wineserver ends with it.
class WinePrefix {
public:
    WinePrefix()
        : env_{{"WINEPREFIX", QString::fromStdString(folder_.str())},
               {"WINEDEBUG", "-all"},
               {"LC_ALL", "C.UTF-8"}} {}
    ~WinePrefix() { RunProgram("wineserver", {"-k"}, env_, 30000); }

    Result Wine(const QStringList& args) { return RunProgram("wine", args, env_); }
    std::string File(const std::string& name) const { return folder_ / name; }

private:
    TempFolder folder_;
    std::map<QString, QString> env_;
};

// What a file says, whatever its form: one line per key and value, in order.
std::vector<std::string> Meaning(const std::string& bytes) {
    const registry::ParsedRegFile parsed = registry::ParseRegFile(bytes);
    EXPECT_TRUE(parsed.ok()) << "line " << parsed.errorLine << ": " << parsed.error;
    std::vector<std::string> lines;
    for (const platform::RegistryChange& change : parsed.changes) {
        std::string line = registry::KeyPathText(change.root, change.subKey);
        if (change.kind == platform::RegistryChange::Kind::SetValue) {
            line += " | " + change.valueName + " | " + std::to_string(change.type) + " |";
            for (const std::uint8_t byte : change.data)
                line += ' ' + std::to_string(byte);
        }
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST(WineRegedit, KeysGoThroughQuenvaryctlAndBackIntoAFreshPrefix) {
    if (QStandardPaths::findExecutable("wine").isEmpty() ||
        QStandardPaths::findExecutable("wineserver").isEmpty())
        GTEST_SKIP()
            << "wine64 is not installed: Debian's wine64 package gives wine, its regedit and wineserver";
    WinePrefix from;
    ASSERT_EQ(from.Wine({"wineboot", "-i"}).status, 0) << "wineboot could not make a prefix";
    // Settings as a program leaves them, made by Wine's own reg, beside a key Wine made itself.
    const QString moved = "HKCU\\Software\\Quenvary\\Moved";
    const std::vector<QStringList> adds = {
        {"/v", "Text", "/t", "REG_SZ", "/d", "caf\u00e9 \u20ac \U0001F600"},
        {"/v", "Path", "/t", "REG_EXPAND_SZ", "/d", "%SystemRoot%\\syst\u00e8me"},
        {"/v", "List", "/t", "REG_MULTI_SZ", "/d", "un\\0deux \u00e9"},
        {"/v", "Size", "/t", "REG_DWORD", "/d", "42"},
        {"/v", "Bytes", "/t", "REG_BINARY", "/d", "00ff10"},
    };
    for (const QStringList& add : adds)
        ASSERT_EQ(from.Wine(QStringList{"reg", "add", moved} + add + QStringList{"/f"}).status, 0)
            << add[1].toStdString();
    ASSERT_EQ(from.Wine({"reg", "add", moved + "\\Sub key", "/ve", "/d", "x", "/f"}).status, 0);

    TempFolder store;
    const std::map<QString, QString> ctlEnv = {
        {"QUENVARY_REGISTRY_DIR", QString::fromStdString(store / "registry")}};
    const auto ctl = [&](const QStringList& args) { return RunProgram(QUENVARYCTL, args, ctlEnv); };
    for (const QString& key : {QString("HKEY_CURRENT_USER\\Software\\Quenvary"),
                               QString("HKEY_CURRENT_USER\\Control Panel\\Desktop")}) {
        SCOPED_TRACE(key.toStdString());
        const std::string first = from.File("first.reg");
        ASSERT_EQ(from.Wine({"regedit", "/E", QString::fromStdString(first), key}).status, 0);
        const std::string firstBytes = test::FileBytes(first);
        ASSERT_EQ(firstBytes.substr(0, 2), "\xFF\xFE") << "regedit wrote no UTF-16 mark";

        const Result imported = ctl({"reg", "import", QString::fromStdString(first)});
        ASSERT_EQ(imported.status, 0) << imported.err;
        const std::string second = store / "second.reg";
        const Result exported =
            ctl({"reg", "export", "--version5", key + "\\", QString::fromStdString(second)});
        ASSERT_EQ(exported.status, 0) << exported.err;

        WinePrefix to;
        ASSERT_EQ(to.Wine({"wineboot", "-i"}).status, 0) << "wineboot could not make a prefix";
        // The fresh prefix's own copy of the key goes first, so only the file can bring it back.
        to.Wine({"reg", "delete", key, "/f"});
        ASSERT_EQ(to.Wine({"regedit", "/S", QString::fromStdString(second)}).status, 0);
        const std::string third = to.File("third.reg");
        ASSERT_EQ(to.Wine({"regedit", "/E", QString::fromStdString(third), key}).status, 0);

        const std::vector<std::string> meaning = Meaning(firstBytes);
        EXPECT_GE(meaning.size(), 4u);
        EXPECT_EQ(Meaning(test::FileBytes(third)), meaning);
        EXPECT_EQ(Meaning(test::FileBytes(second)), meaning);
    }
    // The store holds the text kinds as the program reads them: UTF-8.
    const struct {
        const char* value;
        std::string text;
    } texts[] = {
        {"Text", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\n"},
        {"Path", "%SystemRoot%\\syst\xC3\xA8me\n"},
        {"List", "un\ndeux \xC3\xA9\n"},
    };
    for (const auto& t : texts) {
        const Result got = ctl({"reg", "get", moved, t.value});
        EXPECT_EQ(got.status, 0) << got.err;
        EXPECT_EQ(got.out, t.text) << t.value;
    }
}

} // namespace
} // namespace quenvary::ctl
