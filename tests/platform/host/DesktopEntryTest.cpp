// SPDX-License-Identifier: GPL-3.0-or-later
// Desktop entries name the icon of the programs they start; any installed package may have
// written them, so the reader must take whatever text it finds.
#include "platform/host/DesktopEntry.h"
#include "platform/host/HostFiles.h"
#include "platform/host/HostShell.h"

#include "HostTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace quenvary::platform::host {
namespace {

using namespace std::string_literals;

// Feeds desktop entry texts to ParseDesktopEntry and compares the icon and the two program names
// it returns, then checks how HostShell::ReadDesktopEntries turns a folder of such files into one
// map from program name to icon. Each EntryCase is a row of the first test: a label for messages,
// the input, and the three expected values, where an empty string means the text yields no such
// value. The second test writes its files to a scratch folder, so reading, file selection and the
// size limit are covered too.
struct EntryCase {
    const char* name;
    // A std::string and not a char pointer, so the row with a NUL byte keeps its full length.
    std::string text;
    std::string icon;
    // The bare program name without folder or arguments: "/usr/bin/editor %F" gives "editor".
    std::string exec;
    std::string tryExec;
};

TEST(DesktopEntry, ReadsTheMainGroupsIconAndPrograms) {
    const EntryCase cases[] = {
        {"plain", "[Desktop Entry]\nName=Editor\nIcon=editor\nExec=/usr/bin/editor %F\n", "editor", "editor",
         ""},
        {"windows line ends", "[Desktop Entry]\r\nIcon=term\r\nExec=xterm -e\r\n", "term", "xterm", ""},
        {"quoted program with a blank", "[Desktop Entry]\nIcon=x\nExec=\"/opt/my app/run\" --go\n", "x",
         "run", ""},
        {"env and variables skipped", "[Desktop Entry]\nIcon=x\nExec=env LANG=C FOO=1 /usr/bin/tool\n", "x",
         "tool", ""},
        {"try exec", "[Desktop Entry]\nIcon=x\nTryExec=/usr/bin/real\nExec=wrapper\n", "x", "wrapper",
         "real"},
        {"other groups ignored",
         "[Desktop Action New]\nIcon=wrong\nExec=wrong\n[Desktop Entry]\nIcon=right\nExec=ok\n", "right",
         "ok", ""},
        {"group after the main one ignored",
         "[Desktop Entry]\nIcon=a\nExec=a\n[Desktop Action X]\nExec=b\nIcon=b\n", "a", "a", ""},
        {"no group header", "Icon=x\nExec=y\n", "", "", ""},
        {"quote never closed", "[Desktop Entry]\nIcon=x\nExec=\"/usr/bin/half open\n", "x", "half open", ""},
        {"only env", "[Desktop Entry]\nIcon=x\nExec=env A=1\n", "x", "", ""},
        {"blank exec", "[Desktop Entry]\nIcon=x\nExec=   \n", "x", "", ""},
        {"no final line end", "[Desktop Entry]\nIcon=last", "last", "", ""},
        {"empty", "", "", "", ""},
        {"nul byte kept in the value", "[Desktop Entry]\nIcon=a\0b\n"s, "a\0b"s, "", ""},
    };
    for (const EntryCase& c : cases) {
        const DesktopEntry entry = ParseDesktopEntry(c.text);
        EXPECT_EQ(entry.icon, c.icon) << c.name;
        EXPECT_EQ(entry.exec, c.exec) << c.name;
        EXPECT_EQ(entry.tryExec, c.tryExec) << c.name;
    }
}

TEST(DesktopEntry, FolderMapsEachProgramToTheFirstEntrysIcon) {
    hosttest::ScratchFolder folder;
    // One file yields two keys, "tool" from Exec and "check" from TryExec, both with the icon
    // "one".
    hosttest::WriteWhole(folder / "a.desktop",
                         "[Desktop Entry]\nIcon=one\nExec=/usr/bin/tool\nTryExec=check\n");
    // Without an icon there is nothing to map, so "silent" must not become a key.
    hosttest::WriteWhole(folder / "noicon.desktop", "[Desktop Entry]\nExec=silent\n");
    // The content is a complete entry; only the file's extension keeps it out.
    hosttest::WriteWhole(folder / "notes.txt", "[Desktop Entry]\nIcon=ignored\nExec=notes\n");
    // Far beyond any real entry: read only as far as the limit, the line before it still counts.
    hosttest::WriteWhole(folder / "huge.desktop", "[Desktop Entry]\nIcon=big\nExec=huge\n" +
                                                      std::string(1 << 20, 'x') + "\nIcon=late\n");

    const auto icons = HostShell::ReadDesktopEntries(folder.str());
    // Stops the test here if the key is missing, because at() would throw.
    ASSERT_EQ(icons.count("tool"), 1u);
    EXPECT_EQ(icons.at("tool"), "one");
    EXPECT_EQ(icons.at("check"), "one");
    EXPECT_EQ(icons.at("huge"), "big");
    EXPECT_EQ(icons.count("silent"), 0u);
    EXPECT_EQ(icons.count("notes"), 0u);
    // A folder that is not there gives an empty map.
    EXPECT_TRUE(HostShell::ReadDesktopEntries(folder / "missing").empty());
}

} // namespace
} // namespace quenvary::platform::host
