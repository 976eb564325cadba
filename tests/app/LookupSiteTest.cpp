// SPDX-License-Identifier: GPL-3.0-or-later
// The lookup site's setting and the home link that follows it.
#include "app/WebLinks.h"
#include "controls/StyleButtonWidget.h"

#include "app/Form1.h"

#include "platform/sim/SimPlatform.h"
#include "registry/RegistryAccess.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace quenvary;

TEST(LookupSite, StoredBaseTrimmedAndTheHomeLinkFollowsIt) {
    const struct {
        std::optional<std::string> stored;
        std::optional<std::string> base;
        std::string home;
    } cases[] = {
        {std::nullopt, std::nullopt, "C:\\Program Files\\Quenvary\\docs\\lookup.html"},
        {"", std::nullopt, "C:\\Program Files\\Quenvary\\docs\\lookup.html"},
        {"   ", std::nullopt, "C:\\Program Files\\Quenvary\\docs\\lookup.html"},
        {"https://lookup.example.org", "https://lookup.example.org", "https://lookup.example.org/"},
        {" https://lookup.example.org/ ", "https://lookup.example.org", "https://lookup.example.org/"},
        {"http://x.example//", "http://x.example", "http://x.example/"},
    };
    for (const auto& c : cases) {
        auto sim =
            platform::SimPlatform::FromFixtureFile(std::string(QUENVARY_DATA_FIXTURES_DIR) + "/winxp.json");
        registry::RegistryAccess access(sim->registry(), sim->dialogs(), sim->files(), "quenvary");
        if (c.stored) {
            ASSERT_TRUE(access.WriteRegString(platform::HKEY_LOCAL_MACHINE, app::kSettingsKey, "LookupSite",
                                              *c.stored));
        }
        EXPECT_EQ(app::LookupSiteBase(access), c.base) << c.stored.value_or("<none>");
        EXPECT_EQ(app::HomeSiteAddress(access, sim->system()), c.home) << c.stored.value_or("<none>");
    }
}

TEST(LookupSite, AStoredHomeSiteStillWins) {
    auto sim =
        platform::SimPlatform::FromFixtureFile(std::string(QUENVARY_DATA_FIXTURES_DIR) + "/winxp.json");
    registry::RegistryAccess access(sim->registry(), sim->dialogs(), sim->files(), "quenvary");
    ASSERT_TRUE(access.WriteRegString(platform::HKEY_LOCAL_MACHINE, app::kSettingsKey, "LookupSite",
                                      "https://a.example"));
    ASSERT_TRUE(access.WriteRegString(platform::HKEY_LOCAL_MACHINE, app::kSettingsKey, "HomeSite",
                                      "https://b.example"));
    EXPECT_EQ(app::HomeSiteAddress(access, sim->system()), "https://b.example");
}

TEST(LookupSite, TheFooterButtonAsksAboutEveryListedProcess) {
    auto sim =
        platform::SimPlatform::FromFixtureFile(std::string(QUENVARY_DATA_FIXTURES_DIR) + "/winxp.json");
    registry::RegistryAccess access(sim->registry(), sim->dialogs(), sim->files(), "quenvary");
    ASSERT_TRUE(access.WriteRegString(platform::HKEY_LOCAL_MACHINE, app::kSettingsKey, "LookupSite",
                                      "https://a.example"));
    app::Form1 form(*sim, {});
    form.Load();
    auto* button = form.findChild<controls::StyleButtonWidget*>("Command6");
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());
    const std::size_t before = sim->shellCalls().size();

    button->click();

    ASSERT_EQ(sim->shellCalls().size(), before + 1);
    const std::string address = sim->shellCalls().back().file;
    // The rows stand sorted by name after start-up: alg.exe first, wscntfy.exe last.
    EXPECT_EQ(address.rfind("https://a.example/process.asp?files=alg.exe|csrss.exe|", 0), 0u) << address;
    EXPECT_NE(address.find("|wscntfy.exe&s=2&p="), std::string::npos) << address;
}
