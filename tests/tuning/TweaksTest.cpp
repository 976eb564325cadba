// SPDX-License-Identifier: GPL-3.0-or-later
// The tuning page's logic on the simulated Windows machine: which registry values each box,
// slider and preset writes, where and in what order, and how the stored states come back.
#include "tuning/Tweaks.h"

#include "platform/sim/SimPlatform.h"
#include "platform/sim/SimTestMachine.h"
#include "registry/RegistryAccess.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace {

using namespace quenvary;
using platform::HKEY;
using platform::HKEY_CURRENT_USER;
using platform::HKEY_LOCAL_MACHINE;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Short names of the keys the page writes under, as the program passes them to the system.
std::string ShortName(HKEY root, const std::string& subKey) {
    // The lookup is exact and case-sensitive, so "currentControlSet" must be spelt as the program
    // passes it. A path with another spelling keeps its full text and fails the expectation that
    // names the short form.
    static const std::map<std::string, std::string> names = {
        {"SYSTEM\\currentControlSet\\Control\\Session Manager\\Memory Management", "MM-current"},
        {"SYSTEM\\ControlSet001\\Control\\Session Manager\\Memory Management", "MM-001"},
        {"SYSTEM\\currentControlSet\\Control\\FileSystem", "FS-current"},
        {"SYSTEM\\ControlSet001\\Control\\FileSystem", "FS-001"},
        {"SYSTEM\\currentControlSet\\Services\\lanmanserver\\parameters", "LS-current"},
        {"SYSTEM\\ControlSet001\\Services\\lanmanserver\\parameters", "LS-001"},
        {"software\\voskar\\quenvary\\option\\ram\\tune", "tune"},
        {"Control Panel\\Desktop\\WindowMetrics", "WindowMetrics"},
        {"Control Panel\\Desktop", "Desktop"},
    };
    const auto found = names.find(subKey);
    const std::string name = found == names.end() ? subKey : found->second;
    return (root == HKEY_CURRENT_USER ? "HKCU " : root == HKEY_LOCAL_MACHINE ? "" : "?? ") + name;
}

// The machine's registry, recording every value that was really set: "MM-001 LargeSystemCache=1"
// for a REG_DWORD, "tune 0='1'" for a REG_SZ.
class RecordingRegistry final : public platform::RegistryApi {
public:
    // The wrapped registry is held by reference and must outlive the recorder.
    explicit RecordingRegistry(platform::RegistryApi& inner) : inner_(inner) {}
    std::vector<std::string> writes;

    long RegOpenKeyEx(HKEY root, const std::string& subKey, std::uint32_t sam, HKEY& result) override {
        const long code = inner_.RegOpenKeyEx(root, subKey, sam, result);
        // A later write carries just the handle, so the name has to be remembered here, while root
        // and path are still known. A failed open gives no usable handle and leaves the map alone.
        if (code == platform::ERROR_SUCCESS)
            keys_[result] = ShortName(root, subKey);
        return code;
    }
    long RegCreateKeyEx(HKEY root, const std::string& subKey, std::uint32_t options, std::uint32_t sam,
                        HKEY& result) override {
        const long code = inner_.RegCreateKeyEx(root, subKey, options, sam, result);
        if (code == platform::ERROR_SUCCESS)
            keys_[result] = ShortName(root, subKey);
        return code;
    }
    long RegQueryValueEx(HKEY key, const std::string& name, std::uint32_t& type,
                         std::vector<std::uint8_t>& data, std::uint32_t capacity,
                         std::uint32_t& size) override {
        return inner_.RegQueryValueEx(key, name, type, data, capacity, size);
    }
    long RegSetValueEx(HKEY key, const std::string& name, std::uint32_t type,
                       const std::vector<std::uint8_t>& data) override {
        // The real write goes first and a refused one returns before anything is noted. That is
        // why the tests on a missing key or a read-only hive can read refusals off the list as
        // absent entries.
        const long code = inner_.RegSetValueEx(key, name, type, data);
        if (code != platform::ERROR_SUCCESS)
            return code;
        // A four-byte REG_DWORD is joined from little-endian bytes: 00 2F 00 00 gives 0x2F << 8 =
        // 12032. The cast on the top byte keeps a value with the high bit set unsigned. Anything
        // else is shown as quoted text less one closing null, so the bytes '1', 0 become '1' in
        // quotes; the empty check must come before back().
        std::string value;
        if (type == platform::REG_DWORD && data.size() == 4)
            value = std::to_string(data[0] | data[1] << 8 | data[2] << 16 |
                                   static_cast<std::uint32_t>(data[3]) << 24);
        else
            value = "'" + std::string(data.begin(), data.end() - (data.empty() || data.back() ? 0 : 1)) + "'";
        // The form is key, space, value name, "=", value, which AtBothPaths and the literal
        // expectations have to match exactly.
        writes.push_back(keys_[key] + " " + name + "=" + value);
        return code;
    }
    long RegDeleteValue(HKEY key, const std::string& name) override {
        // Deletions pass through without an entry in writes, so Forget adds nothing to the list.
        return inner_.RegDeleteValue(key, name);
    }
    long RegCloseKey(HKEY key) override {
        // The name goes together with its handle, so a handle number that is given out again
        // starts without an old name.
        keys_.erase(key);
        return inner_.RegCloseKey(key);
    }

private:
    platform::RegistryApi& inner_;
    std::map<HKEY, std::string> keys_;
};

std::unique_ptr<platform::SimPlatform> WindowsXp() {
    return platform::SimPlatform::FromFixtureFile(std::string(QUENVARY_DATA_FIXTURES_DIR) + "/winxp.json");
}

// A box's value at both of its paths, in writing order, as the recorder shows them.
std::vector<std::string> AtBothPaths(const char* name, std::uint32_t value, const char* first,
                                     const char* second) {
    // The caller gives the order of the two paths because it differs by key: the memory management
    // values are written to the current set first, the file system and server values to
    // ControlSet001 first.
    const std::string tail = std::string(" ") + name + "=" + std::to_string(value);
    return {first + tail, second + tail};
}

// Gives each test its own simulated machine, with the recorder between it and the registry layer
// the page logic uses. What the page writes therefore reaches the machine and is noted on the way,
// and reading back through the same layer shows what the machine then holds.
class Tweaks : public ::testing::Test {
protected:
    // The default argument lets plain tests start on the Windows XP fixture, while derived
    // fixtures hand in a machine with keys missing or writes refused.
    explicit Tweaks(std::unique_ptr<platform::SimPlatform> machine = WindowsXp()) : sim(std::move(machine)) {}

    // The order of these members matters: the recorder refers to the machine, the registry access
    // to the recorder, and the tweaks to the registry access and the clock. Members are built from
    // top to bottom and destroyed in reverse, so each finds what it refers to alive.
    std::unique_ptr<platform::SimPlatform> sim;
    RecordingRegistry recorder{sim->registry()};
    registry::RegistryAccess registry{recorder, sim->dialogs(), sim->files(), "Quenvary"};
    // Raised by the callback handed to the tweaks, so it stays at 0 for as long as they report no
    // change.
    int changes = 0;
    tuning::TuningTweaks tweaks{registry, sim->clock(), [this] { ++changes; }};

    void Store(const std::string& name, const std::string& text) {
        // This goes through the recorder as well, so a test clears the writes after storing and
        // before the step it checks. A failed ASSERT leaves just this helper; the test is marked
        // as failed but runs on.
        ASSERT_TRUE(registry.WriteRegString(HKEY_LOCAL_MACHINE, tuning::kTuneKey, name, text));
    }
    void Forget(const std::string& name) { registry.fDeleteValue("HKLM", tuning::kTuneKey, name); }
    // A value as the program reads it back, or nothing.
    std::optional<std::string> Read(HKEY root, const std::string& key, const std::string& name) {
        std::string text;
        // An empty result means that the read failed, which a test can tell apart from a value
        // holding empty text.
        if (!registry.ReadRegString(root, key, name, text))
            return std::nullopt;
        return text;
    }
    std::optional<std::string> Stored(const std::string& name) {
        return Read(HKEY_LOCAL_MACHINE, tuning::kTuneKey, name);
    }
    // A Windows value at one of the program's full paths.
    std::optional<std::string> Windows(const std::string& fullPath, const std::string& name) {
        // SplitRegPath works on its argument in place: it takes the full path, sets the root and
        // leaves the part below it. Hence the copy of the caller's string.
        std::string subKey = fullPath;
        HKEY root = 0;
        registry.SplitRegPath(subKey, root);
        return Read(root, subKey, name);
    }
    // Boxes turned on by the user, without recording their writes.
    void TurnOn(std::initializer_list<int> boxes) {
        // These are real clicks, so the Windows values and the stored states do change on the
        // machine; just the list of writes is emptied afterwards.
        for (int i : boxes)
            tweaks.ClickBox(i, true);
        recorder.writes.clear();
    }
};

// For every box the stored state comes first and the two Windows values follow, three writes a
// click. Turning box 2 on gives "tune 2='1'", then FS-001 and then FS-current with 1.
TEST_F(Tweaks, EachBoxWritesTheValueItsCaptionNamesAtBothPathsAndStoresItsState) {
    const struct {
        int box;
        const char* value;
        const char* first;
        const char* second;
    } boxes[] = {
        {0, "LargeSystemCache", "MM-current", "MM-001"},             // "Use large System cache."
        {1, "DisablePagingExecutive", "MM-current", "MM-001"},       // "Improve Core Kernel Performance."
        {2, "NtfsDisable8dot3NameCreation", "FS-001", "FS-current"}, // "Disable 8.3 filename creation."
        {3, "NtfsDisableLastAccessUpdate", "FS-001", "FS-current"},  // "Disable Time last access on files."
    };
    // On comes before off because the boxes start off, so both clicks are real changes of state.
    for (const auto& b : boxes) {
        for (const bool on : {true, false}) {
            recorder.writes.clear();
            tweaks.ClickBox(b.box, on);
            std::vector<std::string> expected = {"tune " + std::to_string(b.box) + "='" + (on ? "1" : "0") +
                                                 "'"};
            for (const std::string& write : AtBothPaths(b.value, on ? 1 : 0, b.first, b.second))
                expected.push_back(write);
            EXPECT_THAT(recorder.writes, ElementsAreArray(expected)) << b.box << " " << on;
            EXPECT_EQ(tweaks.state().boxes[static_cast<std::size_t>(b.box)], on);
            // Reads back from the second path, the last one written, to show that the value
            // arrived in the machine and not merely in the recorder. The number comes back as
            // decimal text.
            EXPECT_EQ(Windows(tuning::TuningTweaks::BoxValue(b.box).paths[1], b.value), on ? "1" : "0");
        }
    }
    // No box writes another box's value.
    EXPECT_TRUE(sim->messageBoxes().empty());
}

TEST_F(Tweaks, CacheSliderWritesTheLockLimitAndItsFigureFromEdgeToEdge) {
    // One slider step is 12032: position 10 gives 120320, 27 gives 324864 and 28, the top of the
    // range, gives 336896.
    const struct {
        int position;
        const char* figure;
    } cases[] = {{1, "12032"}, {10, "120320"}, {27, "324864"}, {28, "336896"}};
    for (const auto& c : cases) {
        recorder.writes.clear();
        tweaks.SetCacheLimit(c.position);
        // Unlike the boxes, the slider writes the Windows values first and its stored figure last.
        // The figure goes to Windows as a number and to the tune key as text, hence the quotes.
        EXPECT_THAT(recorder.writes, ElementsAre(std::string("MM-current IoPageLockLimit=") + c.figure,
                                                 std::string("MM-001 IoPageLockLimit=") + c.figure,
                                                 std::string("tune s1='") + c.figure + "'"));
        EXPECT_EQ(tweaks.state().cacheText, std::string(c.figure) + " Kb windows cache");
        EXPECT_EQ(tweaks.state().cachePosition, c.position);
    }
    // The slider has no positions beyond its range: nothing is written or shown.
    recorder.writes.clear();
    // 0 and 29 are the nearest positions outside 1 to 28. The state checked below is the one the
    // last case of the loop left behind.
    for (int outside : {0, 29, -1})
        tweaks.SetCacheLimit(outside);
    EXPECT_THAT(recorder.writes, IsEmpty());
    EXPECT_EQ(tweaks.state().cachePosition, 28);
    EXPECT_EQ(tweaks.state().cacheText, "336896 Kb windows cache");
}

TEST_F(Tweaks, ServerSliderShowsItsTextAndWritesTheLevel) {
    // Positions 1 and 2 share a text but still write their own levels, so the text alone does not
    // tell which level was set.
    const struct {
        int position;
        const char* text;
    } cases[] = {
        {2, "tune for minimal memory usage"},
        {1, "tune for minimal memory usage"},
        {3, "maximum system performance-high memory usage"},
        {4, "maximize communications for network applications"},
    };
    for (const auto& c : cases) {
        recorder.writes.clear();
        tweaks.SetServerTuning(c.position);
        const std::string level = std::to_string(c.position);
        // Here ControlSet001 comes before the current set, the reverse of the cache slider, and
        // the stored level again comes last.
        EXPECT_THAT(recorder.writes, ElementsAre("LS-001 size=" + level, "LS-current size=" + level,
                                                 "tune s2='" + level + "'"));
        EXPECT_EQ(tweaks.state().serverText, c.text);
    }
    recorder.writes.clear();
    // 0 and 5 lie just outside the range of 1 to 4; the slider stays at 4, where the loop left it.
    tweaks.SetServerTuning(0);
    tweaks.SetServerTuning(5);
    EXPECT_THAT(recorder.writes, IsEmpty());
    EXPECT_EQ(tweaks.state().serverPosition, 4);
}

TEST_F(Tweaks, LoadingTakesEachStoredBoxStateByItsRoundedLeadingNumber) {
    // The leading number is taken and rounded, then just 0 and 1 count as states. So "1 on" gives
    // 1, "0.6" rounds up to 1, "1.4" down to 1, and "abc" has no number and reads as 0. "1.5"
    // rounds to 2, which is tried with the box off and on to show that it keeps either state.
    const struct {
        const char* stored; // nothing stored when null
        bool before;
        bool after;
    } cases[] = {
        {"1", false, true},    {"0", true, false},   {nullptr, true, false}, // missing reads as 0
        {"abc", true, false},  {"", true, false},    {" 1 ", false, true},   {"1 on", false, true},
        {"0.6", false, true},  {"1.4", false, true}, {"0.5", true, false}, // halves go to the even 0
        {"1.5", false, false}, {"1.5", true, true}, // 2 is no state: the box keeps its own
        {"2", true, true},     {"-1", false, false}, {"1e300", true, true},
    };
    for (const auto& c : cases) {
        const std::string label = std::string(c.stored ? c.stored : "(none)") + (c.before ? " on" : " off");
        // The click has to come before Store or Forget, since a click stores a state of its own
        // and would replace the text under test.
        tweaks.ClickBox(0, c.before);
        if (c.stored)
            Store("0", c.stored);
        else
            Forget("0");
        // Drops the writes of the click and of Store, so what follows is the work of loading
        // alone.
        recorder.writes.clear();
        tweaks.LoadStoredState();
        EXPECT_EQ(tweaks.state().boxes[0], c.after) << label;
        // Only a box that really changes writes; it then stores the plain state again.
        if (c.after == c.before) {
            // An unchanged box leaves its stored text as it is: "2" is not tidied up to a plain
            // state.
            EXPECT_THAT(recorder.writes, IsEmpty()) << label;
        } else {
            const char* state = c.after ? "1" : "0";
            // A change made by loading writes the same three values in the same order as a click.
            // A stored "1 on" on a box that was off is thereby replaced by "1".
            EXPECT_THAT(recorder.writes, ElementsAre(std::string("tune 0='") + state + "'",
                                                     std::string("MM-current LargeSystemCache=") + state,
                                                     std::string("MM-001 LargeSystemCache=") + state))
                << label;
        }
    }
}

TEST_F(Tweaks, LoadingPumpsBeforeEachBoxAndTurnsOnEveryStoredBox) {
    for (const char* box : {"0", "1", "2", "3"})
        Store(box, "1");
    recorder.writes.clear();
    // The count is compared as a difference, so pumps made before loading do not matter.
    const int pumps = sim->pumpCount();
    tweaks.LoadStoredState();
    EXPECT_EQ(sim->pumpCount() - pumps, 4);
    EXPECT_THAT(tweaks.state().boxes, ElementsAre(true, true, true, true));
    // Four boxes with one stored state and two Windows values each make twelve writes.
    EXPECT_EQ(recorder.writes.size(), 4u * 3u);
    for (int i = 0; i < 4; ++i) {
        // Reads the first path here, where the click test reads the second.
        const tuning::WindowsValue& value = tuning::TuningTweaks::BoxValue(i);
        EXPECT_EQ(Windows(value.paths[0], value.name), "1") << i;
    }
}

TEST_F(Tweaks, LoadingPlacesTheSlidersOnlyWithinTheirRangesAndTouchesNeitherTheirValuesNorTheCacheText) {
    // The stored figure is divided by 12032 and the fraction dropped: 130000 is 10.8 steps and
    // gives 10, while 12031 falls short of one step, gives 0 and is not taken. 338400 is 28.1
    // steps and still fits, but 349184 reaches 29 and is outside. A slider whose figure is not
    // taken stays at its starting place, 28.
    const struct {
        const char* s1; // nothing stored when null
        int cachePosition;
    } cache[] = {
        {nullptr, 28},  {"120320", 10}, {"12032", 1},   {"12031", 28}, {"336896", 28}, {"338400", 28},
        {"349184", 28}, {"130000", 10}, {"-12032", 28}, {"abc", 28},   {"1e300", 28},  {"36096 Kb", 3},
    };
    for (const auto& c : cache) {
        // A new object for each case starts at position 28, so a figure that is not taken cannot
        // show the position of the case before. The registry is the fixture's, so Store and Forget
        // reach it; the empty braces leave out the change callback.
        tuning::TuningTweaks fresh{registry, sim->clock(), {}};
        if (c.s1)
            Store("s1", c.s1);
        else
            Forget("s1");
        fresh.LoadStoredState();
        EXPECT_EQ(fresh.state().cachePosition, c.cachePosition) << (c.s1 ? c.s1 : "(none)");
        // The same starting text is expected even where the position has moved, because loading
        // places the slider without rewriting the text.
        EXPECT_EQ(fresh.state().cacheText, "338400 Kb windows cache");
    }
    // The level is rounded, not cut off as the cache figure is: 2.5 goes to 2, while 3.5 and 4.5
    // both go to 4. The range of 1 to 4 is checked after rounding, so 0.5 becomes 0 and is
    // refused. Here the text does follow the position that was taken.
    const struct {
        const char* s2;
        int serverPosition;
        const char* text;
    } server[] = {
        {nullptr, 1, "tune for minimal memory usage"},
        {"2", 2, "tune for minimal memory usage"},
        {"2.5", 2, "tune for minimal memory usage"}, // halves go to the even neighbour
        {"3.5", 4, "maximize communications for network applications"},
        {"4.5", 4, "maximize communications for network applications"},
        {"3abc", 3, "maximum system performance-high memory usage"},
        {"0.5", 1, "tune for minimal memory usage"}, // 0 is outside: not taken
        {"5", 1, "tune for minimal memory usage"},
        {"x", 1, "tune for minimal memory usage"},
    };
    for (const auto& c : server) {
        tuning::TuningTweaks fresh{registry, sim->clock(), {}};
        if (c.s2)
            Store("s2", c.s2);
        else
            Forget("s2");
        fresh.LoadStoredState();
        EXPECT_EQ(fresh.state().serverPosition, c.serverPosition) << (c.s2 ? c.s2 : "(none)");
        EXPECT_EQ(fresh.state().serverText, c.text) << (c.s2 ? c.s2 : "(none)");
    }

    // A position not taken keeps the slider where the user left it; the cache text keeps what the
    // last move wrote.
    tweaks.SetCacheLimit(5);
    tweaks.SetServerTuning(3);
    // Both moves above stored figures of their own, so these out-of-range ones have to be written
    // after them.
    Store("s1", "0");
    Store("s2", "9");
    recorder.writes.clear();
    tweaks.LoadStoredState();
    EXPECT_EQ(tweaks.state().cachePosition, 5);
    EXPECT_EQ(tweaks.state().serverPosition, 3);
    EXPECT_THAT(recorder.writes, IsEmpty());
    Store("s1", "120320");
    recorder.writes.clear();
    tweaks.LoadStoredState();
    EXPECT_EQ(tweaks.state().cachePosition, 10);
    // 60160 is 5 × 12032, the text of the earlier move to position 5, although the slider now
    // stands at 10.
    EXPECT_EQ(tweaks.state().cacheText, "60160 Kb windows cache");
    // Placing a slider runs no scroll action.
    EXPECT_THAT(recorder.writes, IsEmpty());
}

TEST_F(Tweaks, SpeedPresetWritesEveryValueAtBothPathsThenTurnsOnTheBoxesThatWereOff) {
    // With boxes 1 and 3 already on, just 0 and 2 are left for the preset to turn on.
    TurnOn({1, 3});
    const int pumps = sim->pumpCount();
    tweaks.ApplySpeedPreset();
    // Six values at two paths make the first twelve writes, in the preset's own order and not in
    // box order. The two box actions add three writes each, eighteen in all, and repeat values the
    // preset has just written.
    std::vector<std::string> expected;
    for (const auto& part :
         {AtBothPaths("DisablePagingExecutive", 1, "MM-current", "MM-001"),
          AtBothPaths("LargeSystemCache", 1, "MM-current", "MM-001"),
          AtBothPaths("NtfsDisableLastAccessUpdate", 1, "FS-001", "FS-current"),
          AtBothPaths("NtfsDisable8dot3NameCreation", 1, "FS-001", "FS-current"),
          AtBothPaths("IoPageLockLimit", 261834, "MM-current", "MM-001"),
          AtBothPaths("size", 3, "LS-001", "LS-current"),
          // Boxes 0 and 2 were off.
          std::vector<std::string>{"tune 0='1'"}, AtBothPaths("LargeSystemCache", 1, "MM-current", "MM-001"),
          std::vector<std::string>{"tune 2='1'"},
          AtBothPaths("NtfsDisable8dot3NameCreation", 1, "FS-001", "FS-current")})
        expected.insert(expected.end(), part.begin(), part.end());
    EXPECT_THAT(recorder.writes, ElementsAreArray(expected));
    // Four pumps are expected although two boxes act: the count follows the boxes gone through,
    // not those changed.
    EXPECT_EQ(sim->pumpCount() - pumps, 4);
    EXPECT_THAT(tweaks.state().boxes, ElementsAre(true, true, true, true));

    // With every box already on, each value is written once at each path and no box acts.
    recorder.writes.clear();
    tweaks.ApplySpeedPreset();
    // The first twelve expected entries are the preset's own values. Comparing the whole list also
    // catches a box action that should not have run.
    EXPECT_EQ(recorder.writes, std::vector<std::string>(expected.begin(), expected.begin() + 12));
}

TEST_F(Tweaks, LowMemoryPresetLeavesPagingOfTheKernelOnUnlessTheKernelBoxWasOn) {
    // The preset first writes DisablePagingExecutive as 1 and then turns off the boxes that are
    // on. With box 1 among them its own action writes 0 to the same value afterwards, so the later
    // write decides what remains.
    const struct {
        std::vector<int> on; // boxes on before the preset
        const char* disablePagingExecutive;
    } cases[] = {
        {{}, "1"},
        {{0}, "1"}, // "Use large System cache." no longer writes DisablePagingExecutive
        {{1}, "0"}, // "Improve Core Kernel Performance." turned off writes 0 over the preset's 1
        {{0, 1, 2, 3}, "0"},
    };
    for (const auto& c : cases) {
        // Every case gets its own machine, since values left by one case would otherwise show up
        // in the next. The four objects refer to one another and have to be created in this order.
        auto machine = WindowsXp();
        RecordingRegistry machineRecorder{machine->registry()};
        registry::RegistryAccess access{machineRecorder, machine->dialogs(), machine->files(), "Quenvary"};
        tuning::TuningTweaks fresh{access, machine->clock(), {}};
        for (int i : c.on)
            fresh.ClickBox(i, true);
        // Puts the sliders at places the preset does not stand for, so that a change to them would
        // show: 7 × 12032 = 84224, against the preset's limit of 1024.
        fresh.SetCacheLimit(7);
        fresh.SetServerTuning(4);
        machineRecorder.writes.clear();
        fresh.ApplyLowMemoryPreset();

        std::vector<std::string> expected;
        for (const auto& part : {AtBothPaths("DisablePagingExecutive", 1, "MM-current", "MM-001"),
                                 AtBothPaths("LargeSystemCache", 0, "MM-current", "MM-001"),
                                 AtBothPaths("NtfsDisableLastAccessUpdate", 0, "FS-001", "FS-current"),
                                 AtBothPaths("NtfsDisable8dot3NameCreation", 0, "FS-001", "FS-current"),
                                 AtBothPaths("IoPageLockLimit", 1024, "MM-current", "MM-001"),
                                 AtBothPaths("size", 1, "LS-001", "LS-current")})
            expected.insert(expected.end(), part.begin(), part.end());
        // The smaller of the two counts keeps the range inside the list. With fewer than twelve
        // writes the comparison fails in the ordinary way instead of reading past the end.
        const std::vector<std::string> presetWrites(
            machineRecorder.writes.begin(),
            machineRecorder.writes.begin() + std::min<std::size_t>(12, machineRecorder.writes.size()));
        EXPECT_EQ(presetWrites, expected);
        // Then one box action for each box that was on.
        EXPECT_EQ(machineRecorder.writes.size(), 12 + 3 * c.on.size());
        // The boxes end up off whichever of them were on before.
        EXPECT_THAT(fresh.state().boxes, ElementsAre(false, false, false, false));

        std::string text;
        // Does the work of the fixture's Windows helper, which would read the fixture's machine
        // and not the one made for this case.
        const auto valueAt = [&](const char* path, const char* name) {
            std::string subKey = path;
            HKEY root = 0;
            access.SplitRegPath(subKey, root);
            access.ReadRegString(root, subKey, name, text);
            return text;
        };
        const std::string memory = "HKEY_LOCAL_MACHINE\\SYSTEM\\currentControlSet\\Control\\Session Manager\\"
                                   "Memory Management";
        const std::string files = "HKEY_LOCAL_MACHINE\\SYSTEM\\currentControlSet\\Control\\FileSystem";
        // Read after the box actions, so this is the final value: 1 if box 1 was off, 0 if its
        // action ran after the preset.
        EXPECT_EQ(valueAt(memory.c_str(), "DisablePagingExecutive"), c.disablePagingExecutive) << c.on.size();
        EXPECT_EQ(valueAt(memory.c_str(), "LargeSystemCache"), "0");
        EXPECT_EQ(valueAt(files.c_str(), "NtfsDisableLastAccessUpdate"), "0");
        EXPECT_EQ(valueAt(files.c_str(), "NtfsDisable8dot3NameCreation"), "0");
        EXPECT_EQ(valueAt(memory.c_str(), "IoPageLockLimit"), "1024");
        // The presets leave the sliders, their texts and their stored figures alone.
        EXPECT_EQ(fresh.state().cachePosition, 7);
        EXPECT_EQ(fresh.state().cacheText, "84224 Kb windows cache");
        EXPECT_EQ(fresh.state().serverPosition, 4);
        EXPECT_EQ(fresh.state().serverText, "maximize communications for network applications");
        // The stored figures still belong to the slider moves, so after a preset they differ from
        // the limit and level that Windows holds.
        access.ReadRegString(HKEY_LOCAL_MACHINE, tuning::kTuneKey, "s1", text);
        EXPECT_EQ(text, "84224");
        access.ReadRegString(HKEY_LOCAL_MACHINE, tuning::kTuneKey, "s2", text);
        EXPECT_EQ(text, "4");
    }
}

TEST_F(Tweaks, VisualEffectPresetsWriteTheCurrentUsersTwoTexts) {
    // Both effects go under the current user, at one path each, and as text: the quotes in the
    // expected entries stand for REG_SZ.
    tweaks.ApplyBestSpeedEffects();
    EXPECT_THAT(recorder.writes,
                ElementsAre("HKCU WindowMetrics MinAnimate='0'", "HKCU Desktop DragFullWindows='0'"));
    recorder.writes.clear();
    tweaks.ApplyBestEffects();
    EXPECT_THAT(recorder.writes,
                ElementsAre("HKCU WindowMetrics MinAnimate='1'", "HKCU Desktop DragFullWindows='1'"));
    EXPECT_EQ(changes, 0); // nothing the page shows changed
}

// A machine lacking the server service's key, for the case where a write finds nowhere to go. The
// raw string keeps the doubled backslashes, which JSON needs to stand for single ones.
class TweaksWithoutServerService : public Tweaks {
protected:
    TweaksWithoutServerService()
        : Tweaks(platform::SimPlatform::FromJson(simtest::MachineJson(
              "",
              R"("absentKeys": ["HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet001\\Services\\lanmanserver"])"))) {}
};

TEST_F(TweaksWithoutServerService, ServerLevelIsSilentlyNotWrittenButStillShownAndStored) {
    tweaks.SetServerTuning(3);
    // Both Windows writes fail and leave no entry, yet the stored level still follows them: a
    // failure does not stop the rest of the action.
    EXPECT_THAT(recorder.writes, ElementsAre("tune s2='3'"));
    EXPECT_EQ(tweaks.state().serverText, "maximum system performance-high memory usage");
    EXPECT_EQ(
        Windows("HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet001\\Services\\lanmanserver\\parameters", "size"),
        std::nullopt);
    // The key is not created by the write, and nothing is said.
    platform::HKEY key = 0;
    // Asks the machine directly, past the recorder. The key was declared absent under
    // ControlSet001, and the path through the current set does not find it either.
    EXPECT_EQ(sim->registry().RegOpenKeyEx(HKEY_LOCAL_MACHINE,
                                           "SYSTEM\\CurrentControlSet\\Services\\lanmanserver",
                                           platform::KEY_READ, key),
              platform::ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(sim->messageBoxes().empty());

    // The performance presets write everything else.
    recorder.writes.clear();
    tweaks.ApplySpeedPreset();
    // Five values at two paths remain without the server level, making ten. All four boxes were
    // off, so each adds its three writes.
    EXPECT_EQ(recorder.writes.size(), 10u + 4u * 3u);
    // The match is case-sensitive and no other value name in the preset contains "size", so this
    // rules out the server level alone.
    EXPECT_THAT(recorder.writes, ::testing::Not(::testing::Contains(::testing::HasSubstr("size"))));
}

// A machine that refuses writes under HKEY_LOCAL_MACHINE. The tune key lies there too, so the
// stored states are refused along with the Windows values.
class TweaksWithoutMachineWrites : public Tweaks {
protected:
    TweaksWithoutMachineWrites()
        : Tweaks(platform::SimPlatform::FromJson(simtest::MachineJson("", R"("readOnlyHives": ["HKLM"])"))) {}
};

TEST_F(TweaksWithoutMachineWrites, OnlyTheCurrentUsersEffectsAreWritten) {
    tweaks.ClickBox(1, true);
    tweaks.SetCacheLimit(3);
    tweaks.SetServerTuning(2);
    tweaks.ApplySpeedPreset();
    tweaks.ApplyLowMemoryPreset();
    // The recorder notes successful writes alone, so an empty list after five different actions
    // means that none got through.
    EXPECT_THAT(recorder.writes, IsEmpty());
    // 3 × 12032 = 36096: the shown text follows the slider even when nothing could be written, and
    // the two presets after it leave it alone.
    EXPECT_EQ(tweaks.state().cacheText, "36096 Kb windows cache");
    tweaks.ApplyBestEffects();
    // The list was still empty, so these two entries are the whole record since the start of the
    // test.
    EXPECT_THAT(recorder.writes,
                ElementsAre("HKCU WindowMetrics MinAnimate='1'", "HKCU Desktop DragFullWindows='1'"));
    EXPECT_TRUE(sim->messageBoxes().empty());
}

} // namespace
