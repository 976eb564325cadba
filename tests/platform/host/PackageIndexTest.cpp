// SPDX-License-Identifier: GPL-3.0-or-later
// The package database on the host: the texts of dpkg's files, and the index that finds the
// package owning a file, on a made-up database and on the machine's own.
#include "platform/host/PackageIndex.h"
#include "platform/host/DpkgText.h"

#include <gtest/gtest.h>

#include "platform/host/MadeUpDpkg.h"

#include <filesystem>
#include <fstream>
#include <unordered_map>

namespace quenvary::platform::host {
namespace {

using hosttest::MadeUpDatabase;
using hosttest::WriteWhole;

TEST(DpkgText, FirstCopyrightLineIsTheFirstStatement) {
    const struct {
        const char* name;
        std::string text;
        std::string line;
    } cases[] = {
        {"machine-readable field",
         "Format: https://x/1.0/\nSource: y\n\nFiles: *\nCopyright: (C) 1987-2022 Free Software Foundation, "
         "Inc.\nLicense: GPL\n",
         "Copyright (C) 1987-2022 Free Software Foundation, Inc."},
        {"field without a sign", "Files: *\nCopyright: 1998-2004 Albert Cahalan\n           2002 Other\n",
         "Copyright 1998-2004 Albert Cahalan"},
        {"field on the next line", "Files: *\nCopyright:\n  2001 Some One\n", "Copyright 2001 Some One"},
        {"prose before the statement",
         "The following is the 'standard copyright' agreed upon by most contributors,\nCopyright holders of "
         "new code should use this\n\nCopyright \xC2\xA9 2011 Dave Airlie\n",
         "Copyright \xC2\xA9 2011 Dave Airlie"},
        {"list mark and indent",
         "* Most of it is under the following copyright:\n\n    Copyright (C) 1991-2015 FSF.\n",
         "Copyright (C) 1991-2015 FSF."},
        {"sign first", "(c) 2003 Someone\n", "(c) 2003 Someone"},
        {"none", "This package is in the public domain.\nCopyright\n", ""},
        {"empty", "", ""},
        {"no line end", "Copyright 2020 Last", "Copyright 2020 Last"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FirstCopyrightLine(c.text), c.line);
    }
    // A long statement is cut between characters, never inside one.
    const std::string longLine = FirstCopyrightLine("Copyright 2001 " + std::string(300, '\xC3') + "\n");
    EXPECT_LE(longLine.size(), kCopyrightLineBytes);
    const std::string accents = FirstCopyrightLine("Copyright 2001 A" + [] {
        std::string s;
        for (int i = 0; i < 200; ++i)
            s += "\xC3\xA9";
        return s;
    }());
    ASSERT_LE(accents.size(), kCopyrightLineBytes);
    EXPECT_EQ(accents.size() % 2, 0u) << "cut inside a two-byte character";
}

TEST(DpkgText, MaintainerNameDropsTheAddress) {
    EXPECT_EQ(MaintainerName("Matthias Klose <doko@debian.org>"), "Matthias Klose");
    EXPECT_EQ(MaintainerName("  Debian X Strike Force  <x@lists.debian.org>"), "Debian X Strike Force");
    EXPECT_EQ(MaintainerName("<only@address>"), "only@address");
    EXPECT_EQ(MaintainerName("No Address"), "No Address");
    EXPECT_EQ(MaintainerName(""), "");
    EXPECT_EQ(MaintainerName("<unclosed"), "unclosed");
}

TEST(DpkgText, StatusParagraphsGiveTheirFields) {
    const std::string status =
        "Package: bash\nStatus: install ok installed\nArchitecture: amd64\n"
        "Maintainer: Matthias Klose <doko@debian.org>\nVersion: 5.2.15-2+b2\n"
        "Description: GNU Bourne Again SHell\n Bash is an sh-compatible shell.\n .\n More.\n"
        "\n\n"
        "Package: gone\nStatus: deinstall ok config-files\nVersion: 1\n\n"
        "Status: install ok installed\nVersion: 2\n\n" // no package name
        "Package: last\r\nStatus: install ok not-installed\r\nDescription: cut";
    std::vector<DpkgStanza> found;
    ParseDpkgStatus(status, [&](DpkgStanza&& s) { found.push_back(std::move(s)); });
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].package, "bash");
    EXPECT_EQ(found[0].architecture, "amd64");
    EXPECT_EQ(found[0].version, "5.2.15-2+b2");
    EXPECT_EQ(found[0].maintainer, "Matthias Klose <doko@debian.org>");
    EXPECT_EQ(found[0].summary, "GNU Bourne Again SHell");
    EXPECT_TRUE(found[0].installed);
    EXPECT_EQ(found[1].package, "gone");
    EXPECT_FALSE(found[1].installed);
    EXPECT_EQ(found[2].package, "last");
    EXPECT_EQ(found[2].summary, "cut");
    EXPECT_FALSE(found[2].installed);
}

TEST_F(MadeUpDatabase, FindsTheOwnerUnderEverySpelling) {
    PackageIndex index(places());
    const auto tool = index.Find(root() + "/usr/bin/tool"); // listed as <root>/bin/tool
    ASSERT_TRUE(tool);
    EXPECT_EQ(tool->name, "tool");
    EXPECT_EQ(tool->version, "1:2.5-3");
    EXPECT_EQ(tool->maintainer, "Ada Maintainer");
    EXPECT_EQ(tool->summary, "A made-up tool");
    EXPECT_EQ(tool->copyright, "Copyright 2026 Ada Maintainer");
    EXPECT_EQ(index.Find(root() + "/bin/tool")->name, "tool");
    EXPECT_EQ(index.Find(root() + "/usr/bin/../bin/tool")->name, "tool");

    // A list of one architecture: that architecture's paragraph; no copyright file, no line.
    const auto helper = index.Find(root() + "/usr/bin/lib-helper");
    ASSERT_TRUE(helper);
    EXPECT_EQ(helper->name, "libhelp");
    EXPECT_EQ(helper->version, "1.0");
    EXPECT_EQ(helper->copyright, "");

    EXPECT_EQ(index.Find(root() + "/usr/bin/stray"), std::nullopt);
    EXPECT_EQ(index.Find(root() + "/usr/bin/missing"), std::nullopt);
    EXPECT_EQ(index.Find("relative/tool"), std::nullopt);
    EXPECT_EQ(index.Find(""), std::nullopt);
    EXPECT_EQ(index.lists(), 2u);
}

TEST_F(MadeUpDatabase, IsBuiltOnceAndAgainWhenTheDatabaseChanges) {
    PackageIndex index(places());
    EXPECT_EQ(index.Find(root() + "/usr/bin/stray"), std::nullopt);
    const std::size_t entries = index.entries();

    // A list that changes in place changes neither stamp: the index is kept as it was.
    std::ofstream(admin() + "/info/libhelp:amd64.list", std::ios::app) << root() << "/usr/bin/stray\n";
    EXPECT_EQ(index.Find(root() + "/usr/bin/stray"), std::nullopt);
    EXPECT_EQ(index.entries(), entries);

    TouchStatus(10);
    const auto stray = index.Find(root() + "/usr/bin/stray");
    ASSERT_TRUE(stray);
    EXPECT_EQ(stray->name, "libhelp");
    EXPECT_EQ(index.entries(), entries + 1);

    // A new list changes the info folder's time; a package without a paragraph in the status
    // file has nothing but its name.
    WriteWhole(admin() + "/info/loose.list", root() + "/usr/bin/loose\n");
    const auto loose = index.Find(root() + "/usr/bin/loose");
    ASSERT_TRUE(loose);
    EXPECT_EQ(loose->name, "loose");
    EXPECT_EQ(loose->version, "");

    // A removed list no longer owns the file, even before the index is rebuilt.
    std::filesystem::remove(admin() + "/info/tool.list");
    EXPECT_EQ(index.Find(root() + "/usr/bin/tool"), std::nullopt);

    // Forgotten, the index holds nothing; the next lookup builds it from the lists as they are
    // now, a change in place included.
    std::ofstream(admin() + "/info/loose.list", std::ios::app) << root() << "/usr/bin/loose2\n";
    EXPECT_EQ(index.Find(root() + "/usr/bin/loose2"), std::nullopt);
    index.Forget();
    EXPECT_EQ(index.entries(), 0u);
    EXPECT_EQ(index.lists(), 0u);
    const auto again = index.Find(root() + "/usr/bin/loose2");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->name, "loose");
    EXPECT_EQ(index.Find(root() + "/usr/bin/tool"), std::nullopt);
}

TEST_F(MadeUpDatabase, LinesSharingAKeyAreToldApartByTheirLists) {
    // Two paths under one key, the first in a list that sorts before the other's: the lookup of
    // the second must not stop at the first list it is sent to.
    std::unordered_map<std::uint32_t, std::string> seen;
    std::string first, second;
    for (int n = 0; second.empty(); ++n) {
        std::string path = root() + "/usr/bin/p" + std::to_string(n);
        auto [at, fresh] = seen.try_emplace(PackageIndex::KeyOf(path), path);
        if (!fresh) {
            first = at->second;
            second = std::move(path);
        }
    }
    WriteWhole(admin() + "/info/aaa.list", first + "\n");
    WriteWhole(admin() + "/info/zzz.list", second + "\n");
    PackageIndex index(places());
    const auto a = index.Find(first);
    const auto z = index.Find(second);
    ASSERT_TRUE(a && z);
    EXPECT_EQ(a->name, "aaa");
    EXPECT_EQ(z->name, "zzz");
}

TEST_F(MadeUpDatabase, NoDatabaseFindsNothing) {
    PackageIndex index({temp_ / "nothing", docs(), {}});
    EXPECT_FALSE(index.Refresh());
    EXPECT_EQ(index.Find(root() + "/usr/bin/tool"), std::nullopt);
    // A damaged database (a folder in place of the status file) is no database either.
    std::filesystem::remove(admin() + "/status");
    std::filesystem::create_directory(admin() + "/status");
    PackageIndex damaged(places());
    EXPECT_EQ(damaged.Find(root() + "/usr/bin/tool"), std::nullopt);
}

} // namespace
} // namespace quenvary::platform::host
