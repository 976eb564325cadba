// SPDX-License-Identifier: GPL-3.0-or-later
// The global hot key on the simulated Windows machine: when it is set up, what it registers, what
// a press does and how it is torn down.
#include "memory/HotKey.h"

#include "memory/Options.h"
#include "platform/sim/SimPlatform.h"
#include "registry/RegistryAccess.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace quenvary;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The window around the hot key: records what happens to it, in order.
struct FakeWindow {
    // Tests set both flags by hand to choose the state a press meets. The hooks change them as a
    // real window would, so the next press sees the result of the last one.
    bool visible = true;
    bool minimized = false;
    std::vector<std::string> events;

    // The order of the lambdas is the order of the struct's members, and swapping two of the same
    // type would still compile. Each one captures this, so the FakeWindow must stay in place for
    // as long as the hot key may call it.
    memory::HotKeyWindow Hooks() {
        return {[this] { events.push_back("optimize"); },
                [this] { return visible; },
                [this] {
                    // Showing leaves minimized alone and going back to normal leaves visible
                    // alone, so a test can tell which of the two calls was made.
                    events.push_back("show");
                    visible = true;
                },
                [this] {
                    events.push_back("normal");
                    minimized = false;
                },
                [this] {
                    events.push_back("hide");
                    visible = false;
                },
                nullptr}; // no start hook: a press acts at once
    }
};

// Members are built in the order they are declared: the hot key comes last because it is given the
// simulation, the registry and the window's hooks. They are destroyed in reverse, so the hot key
// goes while all of these still exist.
class HotKeyTest : public ::testing::Test {
protected:
    std::unique_ptr<platform::SimPlatform> sim =
        platform::SimPlatform::FromFixtureFile(std::string(QUENVARY_DATA_FIXTURES_DIR) + "/winxp.json");
    registry::RegistryAccess registry{sim->registry(), sim->dialogs(), sim->files(), "Quenvary"};
    FakeWindow window;
    memory::HotKey hotKey{sim->hotKeys(), registry, window.Hooks()};

    // A failed ASSERT leaves only this helper, not the test that called it. The failure is still
    // recorded, but the test runs on without the setting.
    void StoreSetting(const std::string& name, const std::string& text) {
        ASSERT_TRUE(
            registry.WriteRegString(platform::HKEY_LOCAL_MACHINE, memory::settings::kKey, name, text));
    }
};

// Two settings decide the outcome: the one named "1" must read as the number one ("1.0" does too)
// and "key" must hold more than blanks. The text returned is the trimmed key even when nothing is
// registered, as in the row "0" with "X". The virtual key is the code of the first character after
// trimming, with its case kept: "  X " gives 88 and "x" gives 120.
TEST_F(HotKeyTest, SetUpRegistersAltAndTheKeysCharacterCodeOnlyWhenAsked) {
    const struct {
        const char* showIcon; // "1"; nothing stored when null
        const char* key;      // "key"; nothing stored when null
        std::optional<std::uint32_t> virtualKey;
        const char* shown; // what the choice box is given
    } cases[] = {
        {"1", "X", 88, "X"},
        {"1", "  X ", 88, "X"},
        {"1", "x", 120, "x"}, // the character code itself: F9
        {"1", "a", 97, "a"},  // the numeric keypad's 1
        {"1", "7", 55, "7"},
        {"1", "QW", 81, "QW"}, // the first character names the key
        {"1.0", "X", 88, "X"},
        {"0", "X", std::nullopt, "X"},
        {nullptr, "X", std::nullopt, "X"},
        {"1", nullptr, std::nullopt, ""},
        {"1", "   ", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        // Each row has its own machine, since registrations, the handler and stored settings would
        // otherwise carry over. The checks for one registration with id 1, or for none at all,
        // depend on that.
        auto fresh =
            platform::SimPlatform::FromFixtureFile(std::string(QUENVARY_DATA_FIXTURES_DIR) + "/winxp.json");
        registry::RegistryAccess access{fresh->registry(), fresh->dialogs(), fresh->files(), "Quenvary"};
        FakeWindow freshWindow;
        memory::HotKey freshHotKey{fresh->hotKeys(), access, freshWindow.Hooks()};
        // A null skips the write, so the row tests a value that is absent, which is not the same
        // as one stored as empty text.
        if (c.showIcon)
            access.WriteRegString(platform::HKEY_LOCAL_MACHINE, memory::settings::kKey, "1", c.showIcon);
        if (c.key)
            access.WriteRegString(platform::HKEY_LOCAL_MACHINE, memory::settings::kKey, "key", c.key);
        const std::string label =
            std::string(c.showIcon ? c.showIcon : "(none)") + " / " + (c.key ? c.key : "(none)");

        EXPECT_EQ(freshHotKey.SetUpHotKey(), c.shown) << label;
        // A row without a virtual key expects no registration at all, not even a refused one,
        // because the simulation lists refused attempts too.
        if (c.virtualKey) {
            ASSERT_EQ(fresh->hotKeyRegistrations().size(), 1u) << label;
            const auto& made = fresh->hotKeyRegistrations().front();
            EXPECT_EQ(made.id, 1) << label;
            EXPECT_EQ(made.modifiers, platform::MOD_ALT) << label;
            EXPECT_EQ(made.virtualKey, *c.virtualKey) << label;
            EXPECT_TRUE(fresh->hasHotKeyHandler()) << label;
        } else {
            EXPECT_THAT(fresh->hotKeyRegistrations(), IsEmpty()) << label;
            // The handler is not installed either.
            EXPECT_FALSE(fresh->hasHotKeyHandler()) << label;
        }
    }
}

TEST_F(HotKeyTest, PressOptimizesThenHidesAVisibleWindowAndShowsAHiddenOne) {
    StoreSetting("1", "1");
    StoreSetting("key", "X");
    hotKey.SetUpHotKey();

    ASSERT_TRUE(sim->PressHotKey(1));
    // The window starts out visible, so this first press takes the hiding branch and leaves the
    // hidden window that the second press needs.
    EXPECT_THAT(window.events, ElementsAre("optimize", "hide"));
    EXPECT_FALSE(window.visible);

    window.events.clear();
    window.minimized = true;
    ASSERT_TRUE(sim->PressHotKey(1));
    // Bringing a hidden window back calls show and normal twice over, and the exact list pins
    // that. The window is not hidden again, although the first show has already made it visible.
    EXPECT_THAT(window.events, ElementsAre("optimize", "show", "normal", "show", "normal"));
    EXPECT_TRUE(window.visible);
    EXPECT_FALSE(window.minimized);

    // A minimized window counts as visible: the press hides it.
    window.events.clear();
    // The press before this one cleared the flag, so it is set again. The window is now visible
    // and minimized at once.
    window.minimized = true;
    ASSERT_TRUE(sim->PressHotKey(1));
    EXPECT_THAT(window.events, ElementsAre("optimize", "hide"));
}

// With a start hook, the press is handed over as a function and nothing happens to the window
// until the hook's owner calls it.
TEST(HotKeyStart, APressWaitsForTheWindowsStartHookAndThenActsInOrder) {
    auto sim =
        platform::SimPlatform::FromFixtureFile(std::string(QUENVARY_DATA_FIXTURES_DIR) + "/winxp.json");
    registry::RegistryAccess registry{sim->registry(), sim->dialogs(), sim->files(), "Quenvary"};
    ASSERT_TRUE(registry.WriteRegString(platform::HKEY_LOCAL_MACHINE, memory::settings::kKey, "1", "1"));
    ASSERT_TRUE(registry.WriteRegString(platform::HKEY_LOCAL_MACHINE, memory::settings::kKey, "key", "X"));
    FakeWindow window;
    std::vector<std::function<void()>> held; // the window is busy: presses wait here
    memory::HotKeyWindow hooks = window.Hooks();
    // The hook has to be in place before the hot key is built from these hooks. It keeps a
    // reference to the list, which is declared earlier than the hot key and so outlives it.
    hooks.start = [&held](std::function<void()> press) { held.push_back(std::move(press)); };
    memory::HotKey hotKey{sim->hotKeys(), registry, hooks};
    hotKey.SetUpHotKey();

    // True here says only that the press reached the handler. The window has recorded nothing yet,
    // not even the optimization.
    ASSERT_TRUE(sim->PressHotKey(1));
    EXPECT_THAT(window.events, IsEmpty());
    ASSERT_EQ(held.size(), 1u);
    held.front()();
    EXPECT_THAT(window.events, ElementsAre("optimize", "hide"));
}

TEST_F(HotKeyTest, OnlyTheFirstIdActs) {
    StoreSetting("1", "1");
    StoreSetting("key", "X");
    hotKey.SetUpHotKey();
    // SetUpHotKey took id 1, so this registration gets id 2. The system accepts it and pressing it
    // succeeds, but the handler does nothing for that id.
    ASSERT_TRUE(hotKey.RegisterAltHotKey(platform::MOD_ALT, 'Y'));
    EXPECT_EQ(hotKey.hotKeyCount(), 2);
    ASSERT_TRUE(sim->PressHotKey(2));
    EXPECT_THAT(window.events, IsEmpty());
}

TEST_F(HotKeyTest, ATakenCombinationFailsSilentlyAndTheHandlerStays) {
    // The combination must be taken before the set-up, since acceptance is decided when the key is
    // registered.
    sim->TakeHotKey(platform::MOD_ALT, 'X');
    StoreSetting("1", "1");
    StoreSetting("key", "X");
    hotKey.SetUpHotKey();
    ASSERT_EQ(sim->hotKeyRegistrations().size(), 1u);
    // The attempt is on record with id 1 but was refused, so no key is live under that id and the
    // press below returns false.
    EXPECT_FALSE(sim->hotKeyRegistrations().front().accepted);
    EXPECT_TRUE(sim->hasHotKeyHandler());
    EXPECT_FALSE(sim->PressHotKey(1));
    EXPECT_THAT(window.events, IsEmpty());
}

TEST_F(HotKeyTest, TearDownUnregistersEveryIdAndRemovesTheHandler) {
    StoreSetting("1", "1");
    StoreSetting("key", "X");
    hotKey.SetUpHotKey();
    hotKey.RegisterAltHotKey(platform::MOD_ALT, 'Y');
    hotKey.TearDown();
    // Both ids go, the one from the set-up and the one added by hand, in the order they were given
    // out.
    EXPECT_THAT(sim->hotKeyUnregistrations(), ElementsAre(1, 2));
    EXPECT_THAT(sim->registeredHotKeys(), IsEmpty());
    EXPECT_FALSE(sim->hasHotKeyHandler());
    EXPECT_EQ(hotKey.hotKeyCount(), 0);
    // Setting up again counts from 1.
    hotKey.SetUpHotKey();
    // The last record is the one made by the second set-up. Its id is 1 because the tear-down put
    // the count back to 0; without that it would have been 3.
    EXPECT_EQ(sim->hotKeyRegistrations().back().id, 1);
    EXPECT_TRUE(sim->PressHotKey(1));
}

TEST_F(HotKeyTest, ANewChoiceIsStoredButTheOldKeyActsUntilTheEnd) {
    StoreSetting("1", "1");
    StoreSetting("key", "X");
    hotKey.SetUpHotKey();
    // The blanks around the letter are removed before it is stored, so the value read back is "Q"
    // and not " Q ".
    hotKey.StoreChoice(" Q ");
    std::string stored;
    registry.ReadRegString(platform::HKEY_LOCAL_MACHINE, memory::settings::kKey, "key", stored);
    EXPECT_EQ(stored, "Q");
    // Still one registration, and it is for X: storing a choice neither registers the new key nor
    // releases the old one. Q takes effect only when a later set-up reads it.
    EXPECT_EQ(sim->hotKeyRegistrations().size(), 1u);
    EXPECT_EQ(sim->hotKeyRegistrations().front().virtualKey, static_cast<std::uint32_t>('X'));
    EXPECT_TRUE(sim->PressHotKey(1));
}

} // namespace
