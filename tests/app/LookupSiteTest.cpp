// SPDX-License-Identifier: GPL-3.0-or-later
// The lookup site's setting and the home link that follows it.
#include "app/WebLinks.h"
#include "controls/StyleButtonWidget.h"

#include "app/Form1.h"

#include "platform/sim/SimPlatform.h"
#include "registry/RegistryAccess.h"

#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace quenvary;

// Checks how site addresses stored in the registry are read, refused or replaced by a default, and
// what the window does with them. The reading functions return an address together with a refusal
// text, and the tests compare both with what was stored. Where a window takes part, it shares one
// simulated machine with the RegistryAccess that writes the settings, so a value written after
// Load counts at the next click. The outcome is then read from the machine's lists of shell calls
// and message boxes.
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
        // A new machine for each case keeps a value written by one row from reaching the next.
        auto sim =
            platform::SimPlatform::FromFixtureFile(std::string(QUENVARY_DATA_FIXTURES_DIR) + "/winxp.json");
        registry::RegistryAccess access(sim->registry(), sim->dialogs(), sim->files(), "quenvary");
        // No value at all and a stored empty text are separate cases, though both must end at the
        // local page.
        if (c.stored) {
            ASSERT_TRUE(access.WriteRegString(platform::HKEY_LOCAL_MACHINE, app::kSettingsKey, "LookupSite",
                                              *c.stored));
        }
        // A missing base is reported as an empty address, hence the empty text in its place.
        EXPECT_EQ(app::LookupSiteBase(access).address, c.base.value_or("")) << c.stored.value_or("<none>");
        EXPECT_EQ(app::HomeSiteAddress(access, sim->system()).address, c.home) << c.stored.value_or("<none>");
    }
}

// With both values stored, HomeSite is taken and comes back as it was written, without the "/"
// that a link made from LookupSite gets.
TEST(LookupSite, AStoredHomeSiteStillWins) {
    auto sim =
        platform::SimPlatform::FromFixtureFile(std::string(QUENVARY_DATA_FIXTURES_DIR) + "/winxp.json");
    registry::RegistryAccess access(sim->registry(), sim->dialogs(), sim->files(), "quenvary");
    ASSERT_TRUE(access.WriteRegString(platform::HKEY_LOCAL_MACHINE, app::kSettingsKey, "LookupSite",
                                      "https://a.example"));
    ASSERT_TRUE(access.WriteRegString(platform::HKEY_LOCAL_MACHINE, app::kSettingsKey, "HomeSite",
                                      "https://b.example"));
    EXPECT_EQ(app::HomeSiteAddress(access, sim->system()).address, "https://b.example");
}

TEST(StoredSites, OnlyHttpsHttpAndFileAddressesAreOpened) {
    const struct {
        const char* stored;
        bool opened;
    } cases[] = {
        {"https://a.example/x", true},
        {"HTTP://A.example", true},
        {"file:///usr/share/doc/quenvary/index.html", true},
        {"file://host/share/page.html", true},
        {"javascript:alert(1)", false},
        {"smb://host/share/run.desktop", false},
        {"ftp://a.example", false},
        {"/usr/bin/xterm", false},
        {"www.example.org", false},
        {"http:/a.example", false},
        {"https:///etc/passwd", false},
        {"file:run.sh", false},
    };
    using Read = app::SiteAddress (*)(registry::RegistryAccess&, platform::SystemApi&);
    // One function type lets a single loop run every reader. LookupSiteBase takes no SystemApi, so
    // a lambda without captures adapts it.
    const std::pair<const char*, Read> settings[] = {
        {app::kHomeSiteValue, app::HomeSiteAddress},
        {app::kSecondSiteValue, app::SecondSiteAddress},
        {app::kLookupSiteValue,
         [](registry::RegistryAccess& r, platform::SystemApi&) { return app::LookupSiteBase(r); }},
        // The home link follows the lookup site when no home site is stored, refusal and all.
        {app::kLookupSiteValue,
         [](registry::RegistryAccess& r, platform::SystemApi& s) {
             // The link is the base with "/" added, so that character is taken off before the
             // comparison with the stored text. A refused address is empty, and pop_back on an
             // empty string is undefined.
             app::SiteAddress home = app::HomeSiteAddress(r, s);
             if (!home.address.empty())
                 home.address.pop_back(); // its "/"
             return home;
         }},
    };
    for (const auto& c : cases) {
        for (const auto& [valueName, read] : settings) {
            // A machine for each pair matters here: a HomeSite left from an earlier setting would
            // win over the LookupSite that the last reader is to follow.
            auto sim = platform::SimPlatform::FromFixtureFile(std::string(QUENVARY_DATA_FIXTURES_DIR) +
                                                              "/winxp.json");
            registry::RegistryAccess access(sim->registry(), sim->dialogs(), sim->files(), "quenvary");
            const std::string stored = c.stored;
            // The blank before and the tab after must be gone from both the address and the
            // refusal.
            ASSERT_TRUE(access.WriteRegString(platform::HKEY_LOCAL_MACHINE, app::kSettingsKey, valueName,
                                              " " + stored + "\t"));
            const app::SiteAddress site = read(access, sim->system());
            EXPECT_EQ(site.address, c.opened ? stored : "") << valueName << " " << stored;
            // The text names the value that holds the address, so a home link refused because of
            // the lookup site speaks of LookupSite.
            const std::string refusal = "The address stored in " + std::string(valueName) +
                                        " (HKEY_LOCAL_MACHINE\\software\\voskar\\quenvary\\ramopt) is not "
                                        "opened: only https, http and file addresses are.\n\n" +
                                        stored;
            // Exactly one of the two texts is filled: an accepted address has no refusal, and a
            // refused one gives no address.
            EXPECT_EQ(site.refusal, c.opened ? "" : refusal) << valueName << " " << stored;
        }
    }
}

// The window is loaded once and the settings change under it, so each click has to read its value
// anew.
TEST(StoredSites, TheWindowSaysWhyARefusedAddressIsNotOpenedAndOpensNothing) {
    auto sim =
        platform::SimPlatform::FromFixtureFile(std::string(QUENVARY_DATA_FIXTURES_DIR) + "/winxp.json");
    registry::RegistryAccess access(sim->registry(), sim->dialogs(), sim->files(), "quenvary");
    app::Form1 form(*sim, {});
    form.Load();
    const struct {
        const char* valueName;
        const char* control; // clicked
    } cases[] = {
        {app::kHomeSiteValue, "Image5"},
        {app::kSecondSiteValue, "Image11"},
        {app::kLookupSiteValue, "Command6"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(access.WriteRegString(platform::HKEY_LOCAL_MACHINE, app::kSettingsKey, c.valueName,
                                          "smb://host/share/run.desktop"));
        // Counts are taken just before the click, so calls and boxes from start-up or earlier rows
        // do not matter.
        const std::size_t opened = sim->shellCalls().size();
        const std::size_t boxes = sim->messageBoxes().size();
        auto* control = form.findChild<QWidget*>(c.control);
        ASSERT_NE(control, nullptr) << c.control;
        QTest::mouseClick(control, Qt::LeftButton);
        EXPECT_EQ(sim->shellCalls().size(), opened) << c.control;
        // Stops the test if no box came, because back() below needs one.
        ASSERT_EQ(sim->messageBoxes().size(), boxes + 1) << c.control;
        const auto& box = sim->messageBoxes().back();
        // A search from the end limited to position 0 is a test for a prefix.
        EXPECT_EQ(box.text.rfind(std::string("The address stored in ") + c.valueName + " (", 0), 0u)
            << box.text;
        EXPECT_EQ(box.title, "Quenvary");
        EXPECT_EQ(box.icon, platform::MessageBoxIcon::Exclamation);
        // An accepted address takes the place of the refused one, so the next row has only its own
        // refused value.
        ASSERT_TRUE(access.WriteRegString(platform::HKEY_LOCAL_MACHINE, app::kSettingsKey, c.valueName,
                                          "https://a.example"));
    }
}

TEST(LookupSite, TheFooterButtonAsksAboutEveryListedProcess) {
    auto sim =
        platform::SimPlatform::FromFixtureFile(std::string(QUENVARY_DATA_FIXTURES_DIR) + "/winxp.json");
    registry::RegistryAccess access(sim->registry(), sim->dialogs(), sim->files(), "quenvary");
    // Stored before the window loads, so the button has a site to ask from the start.
    ASSERT_TRUE(access.WriteRegString(platform::HKEY_LOCAL_MACHINE, app::kSettingsKey, "LookupSite",
                                      "https://a.example"));
    app::Form1 form(*sim, {});
    form.Load();
    auto* button = form.findChild<controls::StyleButtonWidget*>("Command6");
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());
    const std::size_t before = sim->shellCalls().size();

    button->click();

    // One shell call carries the whole list; a call for each process would fail here.
    ASSERT_EQ(sim->shellCalls().size(), before + 1);
    const std::string address = sim->shellCalls().back().file;
    // The rows stand sorted by name after start-up: alg.exe first, wscntfy.exe last.
    EXPECT_EQ(address.rfind("https://a.example/process.asp?files=alg.exe|csrss.exe|", 0), 0u) << address;
    // Names are joined by "|" and the last is followed by the next parameter. Together with the
    // prefix above, this fixes both ends of the list without spelling out the middle.
    EXPECT_NE(address.find("|wscntfy.exe&s=2&p="), std::string::npos) << address;
}
