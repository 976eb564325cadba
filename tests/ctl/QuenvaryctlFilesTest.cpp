// SPDX-License-Identifier: GPL-3.0-or-later
// The built quenvaryctl writing its files as a user runs it: root started with another user's HOME
// whose folders hold links to a stand-in for /etc, an ordinary user whose store cannot take the
// run's record, and an export over a file that the system refuses to let grow.
#include "ProgramRun.h"
#include "support/OrdinaryUser.h"
#include "support/TempFolder.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <map>
#include <sstream>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quenvary::ctl {
namespace {

namespace fs = std::filesystem;
using quenvary::testing::TempFolder;

// What a child reports when it could not make the place the test needs: a mount namespace, or
// another user's rights.
constexpr int kNoPlace = 125;

using Result = test::ProgramRun;

Result Quenvaryctl(const QStringList& args, const std::map<QString, QString>& environment,
                   const std::function<void()>& inChild = {}) {
    return test::RunProgram(QUENVARYCTL, args,
                            {environment,
                             {"QUENVARY_PLATFORM", "QUENVARY_SIM_FIXTURE", "QUENVARY_REGISTRY_DIR",
                              "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"},
                             inChild,
                             120000});
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

mode_t ModeOf(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Every entry under a folder with its owner, its mode and, for a link, where it leads: what a run
// may not change in a user's home.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        struct stat st {};
        ::lstat(entry.path().c_str(), &st);
        std::string what = std::to_string(st.st_uid) + " " + std::to_string(st.st_mode);
        if (S_ISLNK(st.st_mode))
            what += " -> " + fs::read_symlink(entry.path()).string();
        entries[entry.path().string()] = what;
    }
    return entries;
}

void Chown(const fs::path& path, const passwd& user) {
    ASSERT_EQ(::lchown(path.c_str(), user.pw_uid, user.pw_gid), 0) << path;
}

// A user's home as a root run with `sudo -E` finds it: the store's two files and the cache folder
// are links into a folder that stands for /etc. All of it is the user's.
class RootWithAUsersHome : public ::testing::Test {
protected:
    TempFolder base{"quenvary-root-run"};
    const fs::path etc = base.path() / "etc";
    const fs::path home = base.path() / "home";
    const fs::path rootHome = base.path() / "root"; // stands for /root, in a mount namespace of the run
    const fs::path registry = home / ".local/share/quenvary/registry";

    void SetUp() override {
        const passwd* user = quenvary::testing::OrdinaryUser();
        if (::geteuid() != 0 || !user)
            GTEST_SKIP() << "a root run with another user's home needs the superuser and the user nobody";
        fs::create_directories(etc);
        fs::create_directories(rootHome);
        ::chmod(rootHome.c_str(), 0700);
        fs::create_directories(registry);
        fs::create_directories(home / ".config");
        fs::create_symlink(etc / "nologin", registry / "HKEY_CURRENT_USER.sqlite");
        fs::create_symlink(etc / "history", registry / "history.sqlite");
        fs::create_directory_symlink(etc, home / ".cache");
        Chown(home, *user);
        for (const auto& entry : fs::recursive_directory_iterator(home))
            Chown(entry.path(), *user);
    }

    // The run, as root, in a mount namespace of its own where rootHome stands for /root.
    Result AsRoot(const QStringList& args, std::map<QString, QString> environment) {
        environment["HOME"] = QString::fromStdString(home.string());
        const std::string standIn = rootHome.string();
        return Quenvaryctl(args, environment, [standIn] {
            if (::unshare(CLONE_NEWNS) != 0 ||
                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount(standIn.c_str(), "/root", nullptr, MS_BIND, nullptr) != 0)
                ::_exit(kNoPlace);
        });
    }
};

TEST_F(RootWithAUsersHome, NothingOfTheUsersChangesAndNothingOutsideTheirFoldersOrRootsOwn) {
    const auto before = Snapshot(home);
    const QString homeText = QString::fromStdString(home.string());
    const std::map<QString, QString> environments[] = {
        {},
        {{"XDG_DATA_HOME", homeText + "/.local/share"},
         {"XDG_CACHE_HOME", homeText + "/.cache"},
         {"XDG_CONFIG_HOME", homeText + "/.config"}},
    };
    for (const auto& environment : environments) {
        SCOPED_TRACE(environment.empty() ? "HOME kept" : "HOME and the base folders kept");
        const Result set =
            AsRoot({"reg", "set", "HKCU\\Software\\Quenvary Test", "v", "root's"}, environment);
        if (set.status == kNoPlace && set.out.empty())
            GTEST_SKIP() << "no mount namespace here to stand a folder in for /root";
        EXPECT_EQ(set.status, 0) << set.err;
        EXPECT_NE(
            set.err.find(
                "belongs to another user; the settings are kept in /root/.local/share/quenvary/registry"),
            std::string::npos)
            << set.err;
        const Result optimize = AsRoot({"optimize", "--limit", "1"}, environment);
        EXPECT_EQ(optimize.status, 0) << optimize.err;
        const Result describe = AsRoot({"describe", "/bin/sh"}, environment);
        EXPECT_EQ(describe.status, 0) << describe.err;
        const Result get = AsRoot({"reg", "get", "HKCU\\Software\\Quenvary Test", "v"}, environment);
        EXPECT_EQ(get.out, "root's\n") << get.err;
    }

    EXPECT_TRUE(fs::is_empty(etc)) << "a link in the user's home was followed";
    EXPECT_EQ(Snapshot(home), before) << "the user's home changed";
    const fs::path kept = rootHome / ".local/share/quenvary/registry";
    EXPECT_EQ(ModeOf(kept / "HKEY_CURRENT_USER.sqlite"), 0600u);
    EXPECT_EQ(ModeOf(kept / "history.sqlite"), 0600u);
    EXPECT_EQ(ModeOf(kept), 0700u);
    EXPECT_EQ(ModeOf(rootHome / ".local"), 0700u);
    if (fs::exists("/var/lib/dpkg/status")) {
        EXPECT_EQ(ModeOf(rootHome / ".cache/quenvary/package-index"), 0600u);
    }
}

// Runs in the child as nobody: the store's folder is theirs, as an ordinary user's is.
std::function<void()> AsNobody(const passwd& user) {
    const uid_t uid = user.pw_uid;
    const gid_t gid = user.pw_gid;
    return [uid, gid] {
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 ||
                                 ::setresuid(uid, uid, uid) != 0))
            ::_exit(kNoPlace);
    };
}

TEST(QuenvaryctlHistory, ARunTheHistoryCannotTakeIsSaidAndTheStatusIsOne) {
    const passwd* user = quenvary::testing::OrdinaryUser();
    if (!user)
        GTEST_SKIP() << "no ordinary user to run as";
    const struct {
        const char* what;
        mode_t folderMode;
        bool readOnlyFile;
    } cases[] = {
        {"a folder of mode 500", 0500, false},
        {"a history file of mode 400", 0700, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder store("quenvary-history");
        if (c.readOnlyFile) {
            std::ofstream(store / "history.sqlite").close();
            ::chmod((store / "history.sqlite").c_str(), 0400);
            if (::geteuid() == 0)
                Chown(store / "history.sqlite", *user);
        }
        if (::geteuid() == 0)
            Chown(store.path(), *user);
        ::chmod(store.str().c_str(), c.folderMode);
        const std::map<QString, QString> environment{
            {"QUENVARY_REGISTRY_DIR", QString::fromStdString(store.str())}};
        const Result run = Quenvaryctl({"optimize", "--limit", "1"}, environment, AsNobody(*user));
        if (run.status == kNoPlace && run.out.empty())
            GTEST_SKIP() << "the user's rights could not be taken";
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out.rfind("Freed ", 0), 0u) << run.out; // the run itself took place
        EXPECT_EQ(run.err.rfind("quenvaryctl: optimize: the run could not be kept in the history: ", 0), 0u)
            << run.err;
        const Result history = Quenvaryctl({"history", "--json"}, environment, AsNobody(*user));
        EXPECT_EQ(history.out, "{\"runs\":[]}\n") << history.err;
        ::chmod(store.str().c_str(), 0700);
    }
}

TEST(QuenvaryctlExport, AnExportThatCannotBeWrittenWholeLeavesTheOldFile) {
    TempFolder folder("quenvary-export");
    const std::map<QString, QString> environment{
        {"QUENVARY_REGISTRY_DIR", QString::fromStdString(folder / "store")}};
    ASSERT_EQ(
        Quenvaryctl({"reg", "set", "HKCU\\Software\\Export", "v", std::string(300, 'x').c_str()}, environment)
            .status,
        0);
    const std::string file = folder / "settings.reg";
    const std::string old = "the old export, shorter than the new one\n";
    std::ofstream(file, std::ios::binary) << old;

    // Files may grow to 100 bytes here: the export needs more, the old file less.
    const Result run = Quenvaryctl({"reg", "export", "HKCU", QString::fromStdString(file)}, environment, [] {
        const rlimit limit{100, 100};
        ::signal(SIGXFSZ, SIG_IGN);
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("cannot write " + file + ": File too large"), std::string::npos) << run.err;
    EXPECT_EQ(ReadAll(file), old);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 2)
        << "a temporary file was left behind";

    const Result whole = Quenvaryctl({"reg", "export", "HKCU", QString::fromStdString(file)}, environment);
    EXPECT_EQ(whole.status, 0) << whole.err;
    EXPECT_NE(ReadAll(file).find("\"v\"=\"xxx"), std::string::npos);
}

} // namespace
} // namespace quenvary::ctl
