// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's autostart entry on the Linux host, in a configuration folder of the test's own.
#include "platform/host/HostAutostart.h"

#include "HostTestSupport.h"
#include "support/OrdinaryUser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace quenvary::platform::host {
namespace {

// Points XDG_CONFIG_HOME (and HOME) somewhere else for the test, and back afterwards.
using EnvironmentVariable = hosttest::ScopedEnv;

// Writes, replaces and removes the autostart entry through HostAutostart and reads the resulting
// file back, mostly by its Exec line, which ExecLine cuts out of the text. The entry's place comes
// from XDG_CONFIG_HOME or HOME, so a test points these at a scratch folder before it touches the
// entry. Other tests call the static steps directly: DesktopEntryText for the quoting and
// CommandFor for the choice of the command to start. The last two make the write and the removal
// fail and check that what was there stays.
std::string ExecLine(const std::string& entry) {
    // The leading line end ties the match to the start of a line, so a key that merely ends in
    // "Exec" is not taken.
    const std::size_t start = entry.find("\nExec=");
    if (start == std::string::npos)
        return {};
    const std::size_t end = entry.find('\n', start + 1);
    // "\nExec=" is six characters long. In "\nExec=a s\n" start is 0 and end is 9, so three
    // characters from position 6 give "a s". Without a closing line end substr simply runs to the
    // end of the text.
    return entry.substr(start + 6, end - start - 6);
}

TEST(HostAutostart, EntryStartsTheExecutableWithTheSwitchAndIsRemovedAgain) {
    hosttest::ScratchFolder config;
    EnvironmentVariable xdg("XDG_CONFIG_HOME", config.str());
    // Nothing is created at this path, so enabling must not depend on the executable being there.
    const std::string program = config / "bin dir/quenvary";
    HostAutostart autostart(program);

    EXPECT_EQ(autostart.ExecutableName(), "quenvary");
    EXPECT_EQ(HostAutostart::EntryPath(), config / "autostart/quenvary.desktop");
    ASSERT_TRUE(autostart.EnableAutostart("s"));
    const std::string entry = hosttest::ReadWhole(config / "autostart/quenvary.desktop");
    // rfind with position 0 can only match at the very start, so this checks that the group header
    // comes first.
    EXPECT_EQ(entry.rfind("[Desktop Entry]\n", 0), 0u) << entry;
    EXPECT_NE(entry.find("\nType=Application\n"), std::string::npos) << entry;
    EXPECT_EQ(ExecLine(entry), "\"" + program + "\" s");
    // No temporary file is left beside it.
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(config / "autostart"))
        ++files;
    EXPECT_EQ(files, 1);

    // Writing again replaces the entry; removing it twice is no error.
    ASSERT_TRUE(HostAutostart(config / "other/quenvary").EnableAutostart("s"));
    // The slash operator binds before the plus, so the path is joined first. Quotes are expected
    // although "other/quenvary" needs none; they rest on the scratch folder's own path holding a
    // character that does.
    EXPECT_EQ(ExecLine(hosttest::ReadWhole(config / "autostart/quenvary.desktop")),
              "\"" + config / "other/quenvary" + "\" s");
    EXPECT_TRUE(autostart.DisableAutostart());
    EXPECT_FALSE(std::filesystem::exists(config / "autostart/quenvary.desktop"));
    EXPECT_TRUE(autostart.DisableAutostart());
}

TEST(HostAutostart, ExecQuotesThePathAsTheDesktopEntryFormatAsks) {
    // Two layers of escaping meet here. Inside quotes a double quote, dollar, backtick or
    // backslash gets a backslash, and the entry's string format then doubles that backslash: a$b
    // is written with two backslashes before the dollar, and a single backslash becomes four. A
    // percent sign is doubled, since it would start a field code, but needs no quotes. A control
    // byte such as 0x01, a byte that is not UTF-8 and an empty path give no entry at all.
    const struct {
        std::string path;
        std::optional<std::string> exec; // the Exec value; nothing when it cannot be written
    } cases[] = {
        {"/usr/bin/quenvary", "/usr/bin/quenvary s"},
        {"/opt/my apps/quenvary", "\"/opt/my apps/quenvary\" s"},
        {"/opt/a\"b/quenvary", "\"/opt/a\\\\\"b/quenvary\" s"},
        {"/opt/a$b`c/quenvary", "\"/opt/a\\\\$b\\\\`c/quenvary\" s"},
        {"/opt/a\\b/quenvary", "\"/opt/a\\\\\\\\b/quenvary\" s"},
        {"/opt/100%/quenvary", "/opt/100%%/quenvary s"},
        {"/opt/x;rm -rf ~/quenvary", "\"/opt/x;rm -rf ~/quenvary\" s"},
        {"/opt/tab\there/quenvary", "\"/opt/tab\\there/quenvary\" s"},
        {"/opt/Ärger/quenvary", "/opt/Ärger/quenvary s"},
        {"/opt/bad\x01/quenvary", std::nullopt},
        {"/opt/bad\xff/quenvary", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto entry = HostAutostart::DesktopEntryText(c.path, "s");
        // Must stop on a mismatch: the comparison below dereferences both optionals after testing
        // only one.
        ASSERT_EQ(entry.has_value(), c.exec.has_value()) << c.path;
        if (entry)
            EXPECT_EQ(ExecLine(*entry), *c.exec) << c.path;
    }
}

TEST(HostAutostart, AnInstalledProgramIsStartedThroughItsCommandOnThePath) {
    hosttest::ScratchFolder root;
    namespace fs = std::filesystem;
    // <prefix>/lib/quenvary/quenvary with <prefix>/bin/quenvary linked to it, as the package has it.
    const std::string installed = root / "usr/lib/quenvary/quenvary";
    fs::create_directories(root / "usr/lib/quenvary");
    fs::create_directories(root / "usr/bin");
    hosttest::WriteWhole(installed, "program");
    // A relative target is resolved from the link's folder, so from usr/bin it leads to
    // usr/lib/quenvary/quenvary.
    fs::create_symlink("../lib/quenvary/quenvary", root / "usr/bin/quenvary");
    // A bin/quenvary that is a file of its own is another program.
    fs::create_directories(root / "other/lib/quenvary");
    fs::create_directories(root / "other/bin");
    hosttest::WriteWhole(root / "other/lib/quenvary/quenvary", "program");
    // The same content as the program in lib, so comparing contents would wrongly take the two for
    // one file.
    hosttest::WriteWhole(root / "other/bin/quenvary", "program");
    // A build folder, and a program folder without the command beside it.
    fs::create_directories(root / "build");
    hosttest::WriteWhole(root / "build/quenvary", "program");
    fs::create_directories(root / "bare/lib/quenvary");
    hosttest::WriteWhole(root / "bare/lib/quenvary/quenvary", "program");

    // Only the first row gets a different path back; where no link leads to the executable, its
    // own path is kept.
    const struct {
        std::string executable;
        std::string command;
    } cases[] = {
        {installed, root / "usr/bin/quenvary"},
        {root / "other/lib/quenvary/quenvary", root / "other/lib/quenvary/quenvary"},
        {root / "build/quenvary", root / "build/quenvary"},
        {root / "bare/lib/quenvary/quenvary", root / "bare/lib/quenvary/quenvary"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HostAutostart::CommandFor(c.executable), c.command) << c.executable;

    hosttest::ScratchFolder config;
    EnvironmentVariable xdg("XDG_CONFIG_HOME", config.str());
    // EnableAutostart is given the path in lib but must write the one in bin, so it makes the same
    // choice as CommandFor.
    ASSERT_TRUE(HostAutostart(installed).EnableAutostart("s"));
    EXPECT_EQ(ExecLine(hosttest::ReadWhole(config / "autostart/quenvary.desktop")),
              "\"" + root / "usr/bin/quenvary" + "\" s");
}

TEST(HostAutostart, ConfigurationFolderFollowsTheBaseDirectoryRules) {
    hosttest::ScratchFolder home;
    // Set for the whole test, while the variable below changes from block to block.
    EnvironmentVariable homeVariable("HOME", home.str());
    {
        EnvironmentVariable xdg("XDG_CONFIG_HOME", std::nullopt);
        EXPECT_EQ(HostAutostart::EntryPath(), home / ".config/autostart/quenvary.desktop");
    }
    {
        // A relative value counts as if it were not set, so the path is the same as in the block
        // before.
        EnvironmentVariable xdg("XDG_CONFIG_HOME", std::string("relative/config"));
        EXPECT_EQ(HostAutostart::EntryPath(), home / ".config/autostart/quenvary.desktop");
    }
    // The folders are made when they are missing.
    EnvironmentVariable xdg("XDG_CONFIG_HOME", std::nullopt);
    ASSERT_TRUE(HostAutostart(home / "quenvary").EnableAutostart("s"));
    EXPECT_TRUE(std::filesystem::exists(home / ".config/autostart/quenvary.desktop"));
}

TEST(HostAutostart, AnEntryThatCannotBeWrittenLeavesTheOldOneAlone) {
    // An ordinary user's rights: the superuser writes into read-only folders.
    hosttest::ScratchFolder config;
    EnvironmentVariable xdg("XDG_CONFIG_HOME", config.str());
    // The function returns the number of the first step that went wrong, or 0, and the single
    // check at the end reports it.
    const int failedStep = testing::RunAsOrdinaryUser(
        [&] {
            if (!HostAutostart(config / "first").EnableAutostart("s"))
                return 1;
            // Without write permission on the folder, files can be neither created, renamed nor
            // removed in it, so both calls below have to fail.
            if (::chmod((config / "autostart").c_str(), 0500) != 0)
                return 2;
            if (HostAutostart(config / "second").EnableAutostart("s"))
                return 3; // written into a read-only folder
            if (HostAutostart(config / "second").DisableAutostart())
                return 4; // removed from a read-only folder
            ::chmod((config / "autostart").c_str(), 0700);
            // After the refused write and the refused removal the entry must still name "first".
            if (ExecLine(hosttest::ReadWhole(config / "autostart/quenvary.desktop")) != "\"" + config / "first" + "\" s")
                return 5; // the old entry changed
            return 0;
        },
        {config.path()});
    EXPECT_EQ(failedStep, 0);
}

TEST(HostAutostart, AFolderInTheEntrysPlaceIsAFailure) {
    hosttest::ScratchFolder config;
    EnvironmentVariable xdg("XDG_CONFIG_HOME", config.str());
    std::filesystem::create_directories(config / "autostart/quenvary.desktop");
    EXPECT_FALSE(HostAutostart(config / "q").EnableAutostart("s"));
    // Unlike a missing entry, which counts as removed, a folder here is reported as a failure. It
    // is empty, so a removal that also takes empty folders would delete it; the next check rules
    // that out.
    EXPECT_FALSE(HostAutostart(config / "q").DisableAutostart());
    EXPECT_TRUE(std::filesystem::is_directory(config / "autostart/quenvary.desktop"));
}

} // namespace
} // namespace quenvary::platform::host
