// SPDX-License-Identifier: GPL-3.0-or-later
#include "HostTestSupport.h"
#include "support/OrdinaryUser.h"

#include "platform/host/HostCorePlatform.h"
#include "platform/host/HostPlatform.h"
#include "platform/store/RunHistory.h"
#include "platform/store/SqliteRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <pwd.h>
#include <unistd.h>

namespace quenvary::platform {
namespace {

using hosttest::ScopedEnv;
using hosttest::ScratchFolder;


// Each row sets the three variables and names the folder they must lead to. A non-empty
// QUENVARY_REGISTRY_DIR is taken as it stands, blank included, with nothing added to it. Otherwise
// "/quenvary/registry" is put behind XDG_DATA_HOME, and failing that behind HOME's ".local/share".
// The empty rows hold that an empty variable counts as an unset one, and the last row that a
// relative XDG_DATA_HOME is passed over instead of being resolved against the working directory.
TEST(HostPlatform, RegistryFolderFollowsTheEnvironment) {
    struct Case {
        std::optional<std::string> registryDir, dataHome, home;
        std::string folder;
    };
    const Case cases[] = {
        {"/srv/q reg", "/data", "/home/ann", "/srv/q reg"},
        {"", "/data", "/home/ann", "/data/quenvary/registry"},
        {std::nullopt, "/data", "/home/ann", "/data/quenvary/registry"},
        {std::nullopt, std::nullopt, "/home/ann", "/home/ann/.local/share/quenvary/registry"},
        {std::nullopt, "", "/home/ann", "/home/ann/.local/share/quenvary/registry"},
        {std::nullopt, "relative/data", "/home/ann", "/home/ann/.local/share/quenvary/registry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        ScopedEnv registry("QUENVARY_REGISTRY_DIR", c.registryDir);
        ScopedEnv data("XDG_DATA_HOME", c.dataHome);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(HostPlatform::DefaultRegistryDirectory(), c.folder);
    }
}

// Root started with a user's HOME (sudo -E) keeps to its own home: the user's folders, and the
// base folders that came along with their HOME, are passed over.
TEST(HostPlatform, AnotherUsersFoldersArePassedOverForTheRunningUsersOwnHome) {
    const passwd* nobody = testing::OrdinaryUser();
    const passwd* self = ::getpwuid(::geteuid());
    if (::geteuid() != 0 || !nobody || !self)
        GTEST_SKIP() << "another user's home can only be made by the superuser";
    ScratchFolder scratch;
    const std::string home = scratch / "home";
    std::filesystem::create_directory(home);
    // The owner of this folder is what the lookup has to notice. Left as created, it would belong
    // to root, the user running the test, and there would be no reason to pass it over.
    ASSERT_EQ(::chown(home.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    // The expected home comes from the user database, because HOME is about to point at the other
    // user's folder.
    const std::string own = std::string(self->pw_dir) + "/.local/share/quenvary/registry";
    struct Case {
        std::optional<std::string> dataHome;
        std::string folder, passedOver;
    };
    // Neither ".local/share" nor "data" is created under home, so in the first two rows the
    // refusal has to come from the owner of home, the nearest part that exists. What is reported
    // as passed over is the base folder, without "quenvary/registry" behind it.
    const Case cases[] = {
        {std::nullopt, own, home + "/.local/share"},
        {home + "/data", own, home + "/data"},
        {"/srv/nothing yet", "/srv/nothing yet/quenvary/registry", ""}, // its nearest part is root's
    };
    ScopedEnv registry("QUENVARY_REGISTRY_DIR", std::nullopt);
    ScopedEnv homeVariable("HOME", home);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dataHome.value_or("(unset)"));
        ScopedEnv data("XDG_DATA_HOME", c.dataHome);
        // Declared anew for each row, so the empty string expected in the last one can't be hidden
        // by a folder reported for an earlier row.
        std::string passedOver;
        EXPECT_EQ(HostCorePlatform::DefaultRegistryDirectory(&passedOver), c.folder);
        EXPECT_EQ(passedOver, c.passedOver);
    }
}

// Writes a value through one HostPlatform, lets that object go, and reads the value through a
// second one, so the bytes can only have come from the folder. The first finds its folder through
// XDG_DATA_HOME and the second is given the path outright, which also shows that both mean the
// same place.
TEST(HostPlatform, SettingsOutliveTheProgramInTheRegistryFolder) {
    ScratchFolder scratch;
    const std::string folder = scratch / "data home/quenvary/registry";
    ScopedEnv registryDir("QUENVARY_REGISTRY_DIR", std::nullopt);
    ScopedEnv dataHome("XDG_DATA_HOME", scratch / "data home");
    const std::string key = "software\\voskar\\quenvary\\ramopt";
    // The closing zero is part of the stored data: three bytes go in and the same three must come
    // back.
    const std::vector<std::uint8_t> value = {'5', '0', 0};
    {
        HostPlatform host;
        HKEY handle = 0;
        ASSERT_EQ(host.registry().RegCreateKeyEx(HKEY_LOCAL_MACHINE, key, REG_OPTION_NON_VOLATILE, 0x2003F, handle),
                  ERROR_SUCCESS);
        EXPECT_EQ(host.registry().RegSetValueEx(handle, "trigg", REG_SZ, value), ERROR_SUCCESS);
        host.registry().RegCloseKey(handle);
    }
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(folder) /
                                        SqliteRegistry::HiveFileName(HKEY_LOCAL_MACHINE)));

    HostPlatform again(folder);
    HKEY handle = 0;
    ASSERT_EQ(again.registry().RegOpenKeyEx(HKEY_LOCAL_MACHINE, key, 0x2003F, handle), ERROR_SUCCESS);
    std::uint32_t type = 0, size = 0;
    std::vector<std::uint8_t> data;
    // Written as "trigg" and asked for as "TRIGG": value names are matched without regard to case.
    EXPECT_EQ(again.registry().RegQueryValueEx(handle, "TRIGG", type, data, 1024, size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(data, value);
    again.registry().RegCloseKey(handle);
}

// The window checks the hive files as it starts; a command-line machine checks them only before
// its store is first used, and opens the history only when it is asked for, so a command that
// needs neither leaves the folder as it was.
TEST(HostPlatform, TheStoreAndTheHistoryOpenWhenTheMachineNeedsThem) {
    namespace fs = std::filesystem;
    // An SQLite database starts with a fixed header text, so a file of nothing but 'x' can't be
    // taken for one.
    const std::string damagedBytes(3000, 'x');
    const std::string hive = SqliteRegistry::HiveFileName(HKEY_CURRENT_USER);
    // A directory is listed in no particular order. Sorting puts the hive's own name before the
    // same name with ".damaged-" behind it, which the indexes 0 and 1 below rely on.
    const auto files = [](const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    for (const auto check :
         {HostCorePlatform::StoreCheck::AtStart, HostCorePlatform::StoreCheck::BeforeFirstUse}) {
        const bool atStart = check == HostCorePlatform::StoreCheck::AtStart;
        SCOPED_TRACE(atStart ? "at start" : "before first use");
        ScratchFolder scratch;
        hosttest::WriteWhole(scratch / hive, damagedBytes);
        HostCorePlatform machine(scratch.str(), check);
        // Listed before the store or the history is touched, so this shows what construction alone
        // did to the folder.
        const std::vector<std::string> made = files(scratch.str());
        if (atStart) {
            ASSERT_EQ(made.size(), 2u);
            EXPECT_EQ(made[0], hive);
            // rfind with position 0 can match only at the start, so this asks whether the name
            // begins with the prefix. What follows ".damaged-" is left open.
            EXPECT_EQ(made[1].rfind(hive + ".damaged-", 0), 0u) << made[1];
        } else {
            EXPECT_EQ(made, std::vector<std::string>{hive});
            EXPECT_EQ(hosttest::ReadWhole(scratch / hive), damagedBytes);
        }

        // Asking for the history is what brings its file into being; a new one has no runs to
        // give.
        EXPECT_TRUE(machine.runHistory().Latest(1).empty());
        EXPECT_TRUE(fs::exists(scratch / SqliteRunHistory::kFileName));
        HKEY key = 0;
        // The damaged file belongs to HKEY_CURRENT_USER, yet a key of HKEY_LOCAL_MACHINE is
        // opened: first use of either hive must have the whole store checked.
        EXPECT_EQ(machine.registry().RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE", KEY_READ, key),
                  ERROR_SUCCESS);
        machine.registry().RegCloseKey(key);
        const std::vector<std::string> after = files(scratch.str());
        // Exactly one in both modes: the late check has now set the file aside, and the check made
        // at the start isn't repeated on first use, which would leave a second copy.
        EXPECT_EQ(
            std::count_if(after.begin(), after.end(),
                          [&](const std::string& name) { return name.rfind(hive + ".damaged-", 0) == 0; }),
            1);
        EXPECT_NE(hosttest::ReadWhole(scratch / hive), damagedBytes);
    }
}

} // namespace
} // namespace quenvary::platform
