// SPDX-License-Identifier: GPL-3.0-or-later
#include "HostTestSupport.h"

#include "platform/host/HostPlatform.h"
#include "platform/store/SqliteRegistry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace quenvary::platform {
namespace {

using hosttest::ScopedEnv;
using hosttest::ScratchFolder;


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

TEST(HostPlatform, SettingsOutliveTheProgramInTheRegistryFolder) {
    ScratchFolder scratch;
    const std::string folder = scratch / "data home/quenvary/registry";
    ScopedEnv registryDir("QUENVARY_REGISTRY_DIR", std::nullopt);
    ScopedEnv dataHome("XDG_DATA_HOME", scratch / "data home");
    const std::string key = "software\\voskar\\quenvary\\ramopt";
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
    EXPECT_EQ(again.registry().RegQueryValueEx(handle, "TRIGG", type, data, 1024, size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(data, value);
    again.registry().RegCloseKey(handle);
}

} // namespace
} // namespace quenvary::platform
