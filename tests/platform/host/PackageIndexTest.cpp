// SPDX-License-Identifier: GPL-3.0-or-later
// The package database on the host: the texts of dpkg's files, and the index that finds the
// package owning a file, on a made-up database and on the machine's own.
#include "platform/host/PackageIndex.h"
#include "platform/host/DpkgText.h"
#include "platform/host/PackageIndexCache.h"

#include <gtest/gtest.h>

#include "platform/host/MadeUpDpkg.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unordered_map>

namespace quenvary::platform::host {
namespace {

using hosttest::MadeUpDatabase;
using hosttest::ReadWhole;
using hosttest::WriteWhole;

// A file list changed in place changes neither stamp of the database, so an index that still
// finds nothing of such a line was not built from the lists.
void AddInPlace(const std::string& list, const std::string& path) {
    std::ofstream(list, std::ios::app) << path << "\n";
}

// The stamps the index takes of a database: what a cache made up for it must carry.
DatabaseStamps StampsOf(const std::string& admin) {
    const auto stamp = [](const std::string& path) {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
        return DatabaseStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
    };
    return {stamp(admin + "/status"), stamp(admin + "/info")};
}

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

TEST_F(MadeUpDatabase, ASecondIndexFindsThePackagesInTheCacheWithoutReadingTheLists) {
    PackageIndex first(cachedPlaces());
    ASSERT_EQ(first.Find(root() + "/usr/bin/tool")->name, "tool");
    struct stat st {};
    ASSERT_EQ(::stat(cacheFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat(std::filesystem::path(cacheFile()).parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    AddInPlace(admin() + "/info/libhelp:amd64.list", root() + "/usr/bin/stray");
    PackageIndex second(cachedPlaces());
    EXPECT_EQ(second.Find(root() + "/usr/bin/stray"), std::nullopt) << "the lists were read again";
    EXPECT_EQ(second.entries(), first.entries());
    EXPECT_EQ(second.lists(), first.lists());
    // Keys found in the cache lead to the lists and the status file as they are: every spelling,
    // every fact.
    const auto tool = second.Find(root() + "/usr/bin/tool");
    ASSERT_TRUE(tool);
    EXPECT_EQ(tool->version, "1:2.5-3");
    EXPECT_EQ(tool->copyright, "Copyright 2026 Ada Maintainer");
    EXPECT_EQ(second.Find(root() + "/bin/tool")->name, "tool");
    EXPECT_EQ(second.Find(root() + "/usr/bin/lib-helper")->name, "libhelp");
    // A list removed since the cache was written owns nothing.
    std::filesystem::rename(admin() + "/info/tool.list", temp_ / "tool.list");
    EXPECT_EQ(PackageIndex(cachedPlaces()).Find(root() + "/usr/bin/tool"), std::nullopt);
    std::filesystem::rename(temp_ / "tool.list", admin() + "/info/tool.list");

    // Without the cache the same lists give the line changed in place.
    EXPECT_EQ(PackageIndex(places()).Find(root() + "/usr/bin/stray")->name, "libhelp");
}

TEST_F(MadeUpDatabase, AChangedDatabaseIsIndexedAgainAndItsCacheReplaced) {
    const struct {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"status written", [&] { TouchStatus(10); }},
        {"list added", [&] { WriteWhole(admin() + "/info/loose.list", root() + "/usr/bin/loose\n"); }},
        {"list removed", [&] { std::filesystem::remove(admin() + "/info/loose.list"); }},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const std::string unseen = root() + "/usr/bin/unseen" + std::to_string(i);
        const std::string later = root() + "/usr/bin/later" + std::to_string(i);
        ASSERT_TRUE(PackageIndex(cachedPlaces()).Refresh());
        AddInPlace(admin() + "/info/tool.list", unseen);
        cases[i].change();
        const auto found = PackageIndex(cachedPlaces()).Find(unseen);
        ASSERT_TRUE(found) << "the cache of the old database was used";
        EXPECT_EQ(found->name, "tool");
        // The rebuilt index went into the cache: the next index has that line, not one after it.
        AddInPlace(admin() + "/info/tool.list", later);
        PackageIndex next(cachedPlaces());
        EXPECT_EQ(next.Find(unseen)->name, "tool");
        EXPECT_EQ(next.Find(later), std::nullopt);
    }
}

TEST_F(MadeUpDatabase, ABadCacheIsIgnoredAndReplaced) {
    const std::string other = temp_ / "other";
    const struct {
        const char* name;
        std::function<void(std::string&)> damage; // of the good cache's bytes
    } cases[] = {
        {"empty", [](std::string& b) { b.clear(); }},
        {"cut in the header", [](std::string& b) { b.resize(20); }},
        {"cut in the keys", [](std::string& b) { b.resize(b.size() - 3); }},
        {"cut and sealed", [](std::string& b) { b.resize(b.size() - 4), SealPackageIndex(b); }},
        {"a byte more", [](std::string& b) { b += '\0'; }},
        {"a body byte changed", [](std::string& b) { b[b.size() - 2] ^= 0x10; }},
        {"another magic", [](std::string& b) { b[0] = 'X'; }},
        {"another format", [](std::string& b) { b[8] ^= 0x02; }},
        {"another machine's byte order", [](std::string& b) { std::swap(b[12], b[15]), std::swap(b[13], b[14]); }},
        {"text in its place", [](std::string& b) { b = "/usr/bin/tool tool\n"; }},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const std::string unseen = root() + "/usr/bin/unseen" + std::to_string(i);
        std::filesystem::remove(cacheFile());
        ASSERT_TRUE(PackageIndex(cachedPlaces()).Refresh());
        std::string bytes = ReadWhole(cacheFile());
        cases[i].damage(bytes);
        WriteWhole(cacheFile(), bytes);
        AddInPlace(admin() + "/info/tool.list", unseen);

        PackageIndex damaged(cachedPlaces());
        ASSERT_TRUE(damaged.Find(unseen)) << "the damaged cache was used";
        EXPECT_EQ(damaged.Find(root() + "/usr/bin/lib-helper")->name, "libhelp");
        // Replaced by the rebuilt index, which the next index takes.
        const std::string later = unseen + "-later";
        AddInPlace(admin() + "/info/tool.list", later);
        PackageIndex next(cachedPlaces());
        EXPECT_EQ(next.Find(unseen)->name, "tool");
        EXPECT_EQ(next.Find(later), std::nullopt);
    }

    // A good cache reached through a link, or made for another database folder, is not taken
    // either.
    ASSERT_TRUE(PackageIndex(cachedPlaces()).Refresh());
    std::filesystem::rename(cacheFile(), other);
    std::filesystem::create_symlink(other, cacheFile());
    AddInPlace(admin() + "/info/tool.list", root() + "/usr/bin/linked");
    EXPECT_EQ(PackageIndex(cachedPlaces()).Find(root() + "/usr/bin/linked")->name, "tool");
    EXPECT_FALSE(std::filesystem::is_symlink(cacheFile())) << "the link was not replaced by a file";

    const std::string moved = temp_ / "moved";
    std::filesystem::create_directory_symlink(admin(), moved);
    auto movedPlaces = cachedPlaces();
    movedPlaces.admin = moved;
    AddInPlace(admin() + "/info/tool.list", root() + "/usr/bin/moved");
    EXPECT_EQ(PackageIndex(movedPlaces).Find(root() + "/usr/bin/moved")->name, "tool");
}

TEST_F(MadeUpDatabase, ACacheWhoseNamesLeaveTheInfoFolderIsRefused) {
    // Made up for this very database: every key of tool's list, under a name that, were it taken,
    // would send the lookup through another folder to tool's list and name the package after the
    // path.
    std::vector<std::uint32_t> keys;
    for (const std::string& line : {std::string("/."), root(), root() + "/bin", root() + "/bin/tool"})
        keys.push_back(PackageIndex::KeyOf(line));
    for (const std::string name : {"../info/tool", "./tool", "/tool", "..", "."}) {
        SCOPED_TRACE(name);
        PackageIndexImage crafted{StampsOf(admin()), admin(), {name}, {0}, keys};
        WriteWhole(cacheFile(), EncodePackageIndex(crafted));
        const auto found = PackageIndex(cachedPlaces()).Find(root() + "/usr/bin/tool");
        ASSERT_TRUE(found);
        EXPECT_EQ(found->name, "tool");
    }
    // The same cache with a plain name is taken: the refusal is the name's.
    PackageIndexImage plain{StampsOf(admin()), admin(), {"tool"}, {0}, keys};
    WriteWhole(cacheFile(), EncodePackageIndex(plain));
    PackageIndex taken(cachedPlaces());
    EXPECT_EQ(taken.Find(root() + "/usr/bin/tool")->name, "tool");
    EXPECT_EQ(taken.Find(root() + "/usr/bin/lib-helper"), std::nullopt) << "not the crafted cache";
    EXPECT_EQ(taken.lists(), 1u);
}

TEST_F(MadeUpDatabase, NoPlaceForTheCacheKeepsTheIndexInMemory) {
    // A path through a file: no folder can be made there.
    WriteWhole(temp_ / "file", "");
    auto nowhere = places();
    nowhere.cache = temp_ / "file/quenvary/package-index";
    PackageIndex index(nowhere);
    EXPECT_EQ(index.Find(root() + "/usr/bin/tool")->name, "tool");
    EXPECT_EQ(index.lists(), 2u);
}

TEST(PackageIndexCache, LiesInTheUsersCacheFolder) {
    hosttest::ScratchFolder home;
    const struct {
        std::optional<std::string> cacheHome;
        std::string file;
    } cases[] = {
        {home / "elsewhere", home / "elsewhere/quenvary/package-index"},
        {std::nullopt, home / ".cache/quenvary/package-index"},
        {std::string(""), home / ".cache/quenvary/package-index"},
        {std::string("relative/cache"), home / ".cache/quenvary/package-index"}, // ignored, as the rules say
    };
    hosttest::ScopedEnv homeVariable("HOME", home.str());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cacheHome.value_or("(unset)"));
        hosttest::ScopedEnv cacheHome("XDG_CACHE_HOME", c.cacheHome);
        EXPECT_EQ(PackageIndex::DefaultCacheFile(), c.file);
    }
}

TEST(PackageIndexCache, GivesBackWhatWasWrittenAndRefusesWhatCannotBeTrusted) {
    const DatabaseStamps stamps{{1, 2, 3, {4, 5}}, {6, 7, 8, {9, 10}}};
    const PackageIndexImage good{stamps, "/var/lib/dpkg", {"bash", "libc6:amd64", "zz"}, {0, 2, 2}, {11, 12, 13, 14}};
    const std::string bytes = EncodePackageIndex(good);
    const auto back = DecodePackageIndex(bytes, stamps, good.admin);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->lists, good.lists);
    EXPECT_EQ(back->listStarts, good.listStarts);
    EXPECT_EQ(back->entries, good.entries);
    EXPECT_EQ(back->admin, good.admin);
    EXPECT_TRUE(DecodePackageIndex(EncodePackageIndex({stamps, "/a", {}, {}, {}}), stamps, "/a"));

    EXPECT_FALSE(DecodePackageIndex(bytes, {stamps.first, {6, 7, 8, {9, 11}}}, good.admin)) << "stale";
    EXPECT_FALSE(DecodePackageIndex(bytes, {{1, 3, 3, {4, 5}}, stamps.second}, good.admin)) << "stale";
    EXPECT_FALSE(DecodePackageIndex(bytes, stamps, "/var/lib/dpkg2")) << "foreign";

    const struct {
        const char* name;
        std::function<void(PackageIndexImage&)> craft;
    } crafted[] = {
        {"a name with a slash", [](auto& i) { i.lists[1] = "lib/c6"; }},
        {"an empty name", [](auto& i) { i.lists[0] = ""; }},
        {"a name holding NUL", [](auto& i) { i.lists[1] = std::string("libc\0", 5); }},
        {"a name too long for a file", [](auto& i) { i.lists[2] = "zz" + std::string(249, 'z'); }},
        {"names out of order", [](auto& i) { std::swap(i.lists[0], i.lists[1]); }},
        {"a name twice", [](auto& i) { i.lists[1] = "bash"; }},
        {"a list starting after the first key", [](auto& i) { i.listStarts = {1, 2, 2}; }},
        {"starts going back", [](auto& i) { i.listStarts = {0, 3, 2}; }},
        {"a start past the keys", [](auto& i) { i.listStarts = {0, 2, 5}; }},
        {"keys without lists", [](auto& i) { i.lists.clear(), i.listStarts.clear(); }},
        {"more starts than lists", [](auto& i) { i.listStarts.push_back(4); }},
        {"fewer starts than lists", [](auto& i) { i.listStarts.pop_back(); }},
    };
    for (const auto& c : crafted) {
        SCOPED_TRACE(c.name);
        PackageIndexImage image = good;
        c.craft(image);
        EXPECT_FALSE(DecodePackageIndex(EncodePackageIndex(image), stamps, image.admin));
    }
    for (const std::string_view name : {"tool", ".tool", "lib:amd64", "a..b"})
        EXPECT_TRUE(IsListName(name)) << name;

    // Counts beyond the bytes there are, sealed so that only the counts are wrong: the counts of
    // keys, of lists and the folder's length lie just before the keys.
    const std::size_t keysAt = bytes.find(std::string_view(reinterpret_cast<const char*>(good.entries.data()), 16));
    ASSERT_NE(keysAt, std::string::npos);
    for (const std::size_t at : {keysAt - 12, keysAt - 8, keysAt - 4}) {
        for (const std::uint32_t count : {0xFFFFFFFFu, 0x40000000u, 5u}) {
            SCOPED_TRACE(std::to_string(at) + " " + std::to_string(count));
            std::string bad = bytes;
            std::memcpy(bad.data() + at, &count, 4);
            SealPackageIndex(bad);
            EXPECT_FALSE(DecodePackageIndex(bad, stamps, good.admin));
        }
    }
}

TEST_F(MadeUpDatabase, NoDatabaseFindsNothing) {
    PackageIndex index({temp_ / "nothing", docs(), {}, {}});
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
