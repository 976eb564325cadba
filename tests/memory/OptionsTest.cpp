// SPDX-License-Identifier: GPL-3.0-or-later
// The options page's logic on the simulated Windows machine: what is stored where, the threshold
// slider, and when the automatic optimization starts.
#include "memory/Options.h"

#include "platform/sim/SimPlatform.h"
#include "platform/store/SqliteRegistry.h"
#include "registry/RegistryAccess.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace quenvary;
using platform::HKEY;
using platform::HKEY_CURRENT_USER;
using platform::HKEY_LOCAL_MACHINE;

// Runs MemoryOptions against the simulated machine, checking each outcome through the registry
// rather than inside the object. A test seeds values with the Store helpers, calls an option
// method, then reads the result back through the same RegistryAccess that MemoryOptions holds. The
// settings sit under one key in the machine hive: "trigg" for the threshold and "0" to "3" for the
// option boxes; the Run values sit in the user hive under the name "quenvary". The members are
// built in declaration order, so sim has to stay first: registry and options are constructed from
// its parts.
class Options : public ::testing::Test {
protected:
    std::unique_ptr<platform::SimPlatform> sim =
        platform::SimPlatform::FromFixtureFile(std::string(QUENVARY_DATA_FIXTURES_DIR) + "/winxp.json");
    registry::RegistryAccess registry{sim->registry(), sim->dialogs(), sim->files(), "Quenvary"};
    memory::MemoryOptions options{registry, sim->system(), sim->autostart()};

    // ASSERT_TRUE leaves only this helper when it fails, not the calling test, which goes on with
    // the value missing. The macro also needs a function returning void.
    void Store(HKEY root, const std::string& key, const std::string& name, const std::string& text) {
        ASSERT_TRUE(registry.WriteRegString(root, key, name, text));
    }
    void StoreSetting(const std::string& name, const std::string& text) {
        Store(HKEY_LOCAL_MACHINE, memory::settings::kKey, name, text);
    }
    // The stored text, or nothing when the value cannot be read.
    std::optional<std::string> Read(HKEY root, const std::string& key, const std::string& name) {
        // ReadRegString fills its last argument and reports success separately, so an unreadable
        // value stays distinct from an empty text.
        std::string text;
        if (!registry.ReadRegString(root, key, name, text))
            return std::nullopt;
        return text;
    }
    std::optional<std::string> Setting(const std::string& name) {
        return Read(HKEY_LOCAL_MACHINE, memory::settings::kKey, name);
    }
    std::optional<std::string> RunValue(const char* key) { return Read(HKEY_CURRENT_USER, key, "quenvary"); }
    // Checks that the return value and the callback agree: true goes with exactly one call. Two
    // calls would fail the expectation here and return false.
    bool Triggers(double availableMegabytes) {
        int runs = 0;
        const bool ran = options.CheckAutoOptimize(availableMegabytes, [&] { ++runs; });
        EXPECT_EQ(ran, runs == 1);
        return runs == 1;
    }
};

TEST_F(Options, AutomaticTriggerComparesTheWholeFreeMegabytesWithTheStoredThreshold) {
    // The free figure is cut to whole megabytes before the comparison and equality counts as low.
    // Without a usable threshold 0.9 becomes 0 and 0 <= 0 runs, while 1.0 stays 1 and does not.
    const struct {
        const char* threshold; // nothing stored when null
        const char* enabled;
        double available; // megabytes free
        bool runs;
    } cases[] = {
        {"120", "1", 119.6, true},  // 119 <= 120
        {"120", "1", 120.9, true},  // 120 <= 120
        {"120", "1", 121.0, false}, // 121 > 120
        {"120", "0", 10.0, false},  // the automatic optimization is off
        {"120", nullptr, 10.0, false},
        {"120", "1.0", 10.0, true}, // the leading number of "1.0" is 1
        {"120", "2", 10.0, false},
        {nullptr, "1", 0.9, true}, // no threshold compares with 0
        {nullptr, "1", 1.0, false},
        {"120 MB", "1", 119.6, true}, // a stored text is read by its leading number
        {"abc", "1", 0.5, true},
    };
    for (const auto& c : cases) {
        // Every row gets its own machine, so a row with a null entry cannot pick up what an
        // earlier row stored.
        auto fresh =
            platform::SimPlatform::FromFixtureFile(std::string(QUENVARY_DATA_FIXTURES_DIR) + "/winxp.json");
        registry::RegistryAccess access{fresh->registry(), fresh->dialogs(), fresh->files(), "Quenvary"};
        memory::MemoryOptions freshOptions{access, fresh->system(), fresh->autostart()};
        // A null column must leave the value absent; writing an empty text would test a different
        // case.
        if (c.threshold)
            access.WriteRegString(HKEY_LOCAL_MACHINE, memory::settings::kKey, "trigg", c.threshold);
        if (c.enabled)
            access.WriteRegString(HKEY_LOCAL_MACHINE, memory::settings::kKey, "3", c.enabled);
        int runs = 0;
        freshOptions.CheckAutoOptimize(c.available, [&] { ++runs; });
        EXPECT_EQ(runs, c.runs ? 1 : 0) << (c.threshold ? c.threshold : "(none)") << " / "
                                        << (c.enabled ? c.enabled : "(none)") << " / " << c.available;
    }
}

// One MemoryOptions object serves all the calls, so a setting cached at construction or at the
// first tick would fail here.
TEST_F(Options, TriggerReadsTheSettingsAtEveryTickWithoutPause) {
    StoreSetting("trigg", "120");
    StoreSetting("3", "1");
    EXPECT_TRUE(Triggers(100.0));
    EXPECT_TRUE(Triggers(100.0)); // still low: the next tick starts another run
    // The threshold still holds 120, so switching "3" off is the only thing that can stop the run.
    StoreSetting("3", "0");
    EXPECT_FALSE(Triggers(100.0));
    StoreSetting("3", "1");
    // Now the switch is on again and 100 > 90 decides.
    StoreSetting("trigg", "90");
    EXPECT_FALSE(Triggers(100.0));
}

TEST_F(Options, LoadThresholdFromTheStoredValue) {
    // The three results are independent: maximum is the total cut to whole megabytes (24037.5
    // gives 24037), value is empty when the number lies outside 0 to maximum, and text shows the
    // number regardless. A missing or zero threshold counts as 50, which a 40 Mb machine cannot
    // place on the slider but still shows as "50 Mb".
    const struct {
        const char* stored; // nothing stored when null
        double total;       // megabytes, as LblMaxPhyicalRam shows them
        int maximum;
        std::optional<int> value;
        const char* text;
    } cases[] = {
        {nullptr, 511, 511, 50, "50 Mb"},
        {"0", 511, 511, 50, "50 Mb"},
        {"120", 511, 511, 120, "120 Mb"},
        {"120.5", 511, 511, 120, "120.5 Mb"}, // halves go to the even neighbour
        {"121.5", 511, 511, 122, "121.5 Mb"},
        // More stored than the machine now has: the slider cannot take it, the text still shows it.
        {"600", 511, 511, std::nullopt, "600 Mb"},
        {"-5", 511, 511, std::nullopt, "-5 Mb"},
        {"1e300", 511, 511, std::nullopt, "1E+300 Mb"},
        {nullptr, 40, 40, std::nullopt, "50 Mb"},
        {nullptr, 0, 0, std::nullopt, "50 Mb"},
        {nullptr, 24037.5, 24037, 50, "50 Mb"},
    };
    for (const auto& c : cases) {
        // All rows share the fixture's machine, so a null row has to delete what the row before it
        // stored.
        if (c.stored)
            StoreSetting("trigg", c.stored);
        else
            registry.fDeleteValue("HKLM", memory::settings::kKey, "trigg");
        const memory::ThresholdDisplay shown = options.LoadThreshold(c.total);
        const std::string label =
            std::string(c.stored ? c.stored : "(none)") + " / " + std::to_string(c.total);
        EXPECT_EQ(shown.maximum, c.maximum) << label;
        EXPECT_EQ(shown.value, c.value) << label;
        EXPECT_EQ(shown.text, c.text) << label;
    }
}

TEST_F(Options, SliderTextAndSavedThreshold) {
    // The moving slider writes "MB" while LoadThreshold writes "Mb"; SaveThreshold has to accept
    // both.
    EXPECT_EQ(memory::MemoryOptions::ShowThreshold(120), "120 MB");
    EXPECT_EQ(memory::MemoryOptions::ShowThreshold(0), "0 MB");
    const struct {
        const char* label5;
        const char* stored;
    } cases[] = {
        {"120 MB", "120"}, {"120 Mb", "120"}, {"120.5 Mb", "120.5"}, {"Label5", "0"}, {" 7 MB", "7"},
    };
    for (const auto& c : cases) {
        // Only the leading number is kept: "120.5 Mb" stores "120.5", leading blanks are dropped,
        // and a label without a number stores "0".
        options.SaveThreshold(c.label5);
        EXPECT_EQ(Setting("trigg"), c.stored) << c.label5;
    }
    // Saving before the slider moved, after loading 120, stores 120 again.
    StoreSetting("trigg", "120");
    // LoadThreshold yields "120 Mb", whose leading number goes back unchanged.
    options.SaveThreshold(options.LoadThreshold(511).text);
    EXPECT_EQ(Setting("trigg"), "120");
}

TEST_F(Options, StoredOptionStatesAreReadByTheirLeadingNumber) {
    // A missing value and an empty one both give no state, whereas "abc" counts as 0 and gives
    // false. Only a leading number of exactly 1 ticks the box.
    const struct {
        const char* stored; // nothing stored when null
        std::optional<bool> state;
    } cases[] = {
        {nullptr, std::nullopt}, {"", std::nullopt}, {"1", true},    {"0", false},
        {"1.0", true},           {"2", false},       {"abc", false}, {" 1 ", true},
    };
    for (const auto& c : cases) {
        // All four boxes get the same text, so a box read under the wrong name would go unnoticed
        // here; EachOptionBoxStoresItsState covers the names of boxes 1 to 3.
        for (int i = 0; i < 4; ++i) {
            if (c.stored)
                StoreSetting(std::to_string(i), c.stored);
            else
                registry.fDeleteValue("HKLM", memory::settings::kKey, std::to_string(i));
        }
        const auto states = options.StoredOptionStates();
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(states[static_cast<std::size_t>(i)], c.state)
                << (c.stored ? c.stored : "(none)") << " box " << i;
    }
    // Reading them stores nothing.
    EXPECT_EQ(RunValue(memory::settings::kRunKey), std::nullopt);
}

TEST_F(Options, EachOptionBoxStoresItsState) {
    // Box 0 is left out because it also writes the Run values; the next test covers it.
    for (int i = 1; i <= 3; ++i) {
        options.StoreOption(i, true);
        EXPECT_EQ(Setting(std::to_string(i)), "1") << i;
        options.StoreOption(i, false);
        EXPECT_EQ(Setting(std::to_string(i)), "0") << i;
    }
    // Boxes other than the first leave the Run values alone.
    EXPECT_EQ(RunValue(memory::settings::kRunKey), std::nullopt);
}

TEST_F(Options, StartWithWindowsWritesBothRunValuesAndUntickingDeletesBoth) {
    options.StoreOption(0, true);
    // The stored command is the program's path followed by the argument s, without quotes around
    // the path.
    const std::string command = "C:\\Program Files\\Quenvary\\quenmon.exe s";
    EXPECT_EQ(RunValue(memory::settings::kRunKey), command);
    EXPECT_EQ(RunValue(memory::settings::kRunKeyNt), command);
    EXPECT_EQ(Setting("0"), "1");

    options.StoreOption(0, false);
    EXPECT_EQ(RunValue(memory::settings::kRunKey), std::nullopt);
    EXPECT_EQ(RunValue(memory::settings::kRunKeyNt), std::nullopt);
    EXPECT_EQ(Setting("0"), "0");

    // Missing values are no error: unticking again still stores the state.
    StoreSetting("0", "1");
    // The Run values are already gone at this point. Setting "0" to "1" first makes the final "0"
    // proof that this call wrote it.
    options.StoreOption(0, false);
    EXPECT_EQ(Setting("0"), "0");
}

TEST_F(Options, WithoutWriteAccessToTheMachineHiveOnlyTheRunValuesWork) {
    StoreSetting("trigg", "120");
    StoreSetting("3", "1");
    // The hive is locked only after seeding, since the Store calls above would be refused
    // otherwise.
    sim->registryStore().SetHiveReadOnly(HKEY_LOCAL_MACHINE, true);
    // A program started on this store: the settings key can be neither read nor written.
    registry::RegistryAccess started{sim->registry(), sim->dialogs(), sim->files(), "Quenvary"};
    memory::MemoryOptions startedOptions{started, sim->system(), sim->autostart()};
    int runs = 0;
    // The stored 120 and "1" would start a run at 10 Mb if they could be read, so an unreadable
    // switch counts as off.
    EXPECT_FALSE(startedOptions.CheckAutoOptimize(10.0, [&] { ++runs; }));
    EXPECT_EQ(runs, 0);
    const memory::ThresholdDisplay shown = startedOptions.LoadThreshold(511);
    // The default appears although 120 is stored, because the value cannot be read.
    EXPECT_EQ(shown.value, 50);
    EXPECT_EQ(shown.text, "50 Mb");
    // Box 0 also tries to write its state to the locked hive; that refusal must not keep the Run
    // value in the user hive from being written.
    startedOptions.StoreOption(0, true);
    EXPECT_EQ(RunValue(memory::settings::kRunKey), "C:\\Program Files\\Quenvary\\quenmon.exe s");
    // A refused write is not kept to be written again: the store did not refuse it as busy.
    startedOptions.StoreOption(3, false);
    EXPECT_FALSE(started.HasUnsavedWrites());
    EXPECT_FALSE(startedOptions.CheckAutoOptimize(10.0, [&] { ++runs; }));
}

TEST(NumberText, WholeAndFractionalNumbers) {
    // Whole numbers carry no decimal point, and an exponent is written with a capital E and its
    // sign.
    const struct {
        double value;
        const char* text;
    } cases[] = {{120, "120"}, {0, "0"}, {-5, "-5"}, {120.5, "120.5"}, {0.1, "0.1"}, {1e300, "1E+300"}};
    for (const auto& c : cases)
        EXPECT_EQ(quenvary::memory::NumberText(c.value), c.text) << c.value;
}

} // namespace
