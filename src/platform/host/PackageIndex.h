// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which package installed a file, from dpkg's database: an index of every file list
// (<admin>/info/*.list) built on first need and kept until the database changes. The index is
// also kept in a cache file, so the next program to ask finds it there while the database is as
// it was, instead of reading every list again.
#include "platform/FileApi.h"
#include "platform/host/PackageIndexCache.h"

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace quenvary::platform::host {

class PackageIndex {
public:
    struct Places {
        std::string admin = "/var/lib/dpkg"; // status and info/*.list
        std::string docs = "/usr/share/doc"; // <package>/copyright
        // Folders whose symbolic links to folders give other spellings of a listed path: the
        // database may list /bin/bash where the system calls it /usr/bin/bash.
        std::vector<std::string> linkFolders = {"/", "/usr"};
        // The cache file; empty keeps the index in memory only.
        std::string cache;
    };

    // The machine's database, with the user's cache file.
    PackageIndex();
    explicit PackageIndex(Places places) : places_(std::move(places)) {}

    // The package whose file list names the file, under its own or one of its other spellings.
    // Builds the index first when there is none, or when the database has changed since.
    std::optional<InstalledPackage> Find(const std::string& path);
    // The same with the file's resolved path already in hand (nothing when it has none), so
    // the lookup itself touches no file outside the database.
    std::optional<InstalledPackage> Find(const std::string& path, const std::optional<std::string>& realPath);

    // Builds the index now when it is missing or out of date. False when the database cannot be
    // read (no dpkg on this machine): every Find then gives nothing until it can.
    bool Refresh();
    // Frees the index; the next Find or Refresh builds it again.
    void Forget();
    // Number of file-list lines indexed and of packages whose lists were read.
    std::size_t entries() const { return index_.entries.size(); }
    std::size_t lists() const { return index_.lists.size(); }

    // The key a file-list line is indexed under. Different lines may share one.
    static std::uint32_t KeyOf(std::string_view line);
    // ${XDG_CACHE_HOME:-$HOME/.cache}/quenvary/package-index; empty when the user has no home.
    static std::string DefaultCacheFile();

    // Each file list is read at most up to this size; the status file up to kMaxStatusBytes.
    static constexpr std::size_t kMaxListBytes = std::size_t{64} << 20;
    static constexpr std::size_t kMaxStatusBytes = std::size_t{256} << 20;
    static constexpr std::size_t kMaxCopyrightBytes = std::size_t{1} << 20;
    static constexpr std::size_t kMaxLists = 200000;

private:
    std::optional<DatabaseStamps> ReadStamps() const;
    bool Build();
    void FindLinks();
    bool LoadCache(const DatabaseStamps& stamps);
    void SaveCache();
    std::vector<std::string> Spellings(const std::string& path, const std::optional<std::string>& realPath) const;
    bool ListNames(std::uint32_t list, const std::string& path) const;
    InstalledPackage Describe(const std::string& listName) const;

    // The index: every line's key, list after list in the order of its lists, and where each
    // list's keys start: 4 bytes a line, as a machine lists some hundred thousand files and the index lives
    // as long as the program. A lookup scans the keys (well under a millisecond); a key found
    // is confirmed in its list, so lines sharing a key cost nothing but a look.
    Places places_;
    std::optional<DatabaseStamps> stamps_;
    PackageIndexImage index_; // its stamps and admin are only filled in for the cache
    std::vector<std::pair<std::string, std::string>> links_; // (the link's path, the folder it leads to)
};

} // namespace quenvary::platform::host
