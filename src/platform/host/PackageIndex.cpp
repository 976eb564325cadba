// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/host/PackageIndex.h"

#include "platform/host/DpkgText.h"
#include "platform/host/FdFiles.h"
#include "platform/host/HostEnvironment.h"
#include "platform/host/PrivateFiles.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace quenvary::platform::host {

namespace {

std::string Join(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() != '/' ? folder + "/" + name : folder + name;
}

// Calls each for every line of text that is not empty.
template <class Each> void ForEachLine(std::string_view text, Each each) {
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        if (end > at)
            each(text.substr(at, end - at));
        at = end + 1;
    }
}

// Exactly size bytes from fd's current place to its end: false on a read error, or when the file
// turns out shorter or longer than that (it changed while it was read).
bool ReadWhole(int fd, void* into, std::size_t size) {
    auto* at = static_cast<char*>(into);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, at + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += static_cast<std::size_t>(got);
    }
    char more;
    ssize_t got;
    while ((got = ::read(fd, &more, 1)) < 0 && errno == EINTR) {
    }
    return got == 0;
}

} // namespace

PackageIndex::PackageIndex() : PackageIndex([] {
    Places places;
    places.cache = DefaultCacheFile();
    return places;
}()) {}

std::string PackageIndex::DefaultCacheFile() {
    const std::string cache = BaseFolder("XDG_CACHE_HOME", "/.cache");
    return cache.empty() ? std::string() : cache + "/quenvary/package-index";
}

std::uint32_t PackageIndex::KeyOf(std::string_view line) {
    const std::uint64_t hash = std::hash<std::string_view>{}(line);
    return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

std::optional<DatabaseStamps> PackageIndex::ReadStamps() const {
    struct stat status {
    }, info{};
    if (::stat((places_.admin + "/status").c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
        ::stat((places_.admin + "/info").c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return std::nullopt;
    const auto stamp = [](const struct stat& st) {
        return DatabaseStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
    };
    return std::make_pair(stamp(status), stamp(info));
}

bool PackageIndex::Refresh() {
    const auto stamps = ReadStamps();
    if (!stamps) {
        Forget();
        return false;
    }
    if (stamps_ && *stamps_ == *stamps)
        return true;
    // Stamped before reading: a change made while it reads is seen by the next Find.
    stamps_ = stamps;
    if (LoadCache(*stamps)) {
        FindLinks();
        return true;
    }
    if (!Build())
        return false;
    FindLinks();
    SaveCache();
    return true;
}

bool PackageIndex::LoadCache(const DatabaseStamps& stamps) {
    if (places_.cache.empty())
        return false;
    // Not through a link, and only the user's own file: anything else in its place is not ours.
    UniqueFd fd(::open(places_.cache.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        static_cast<std::uint64_t>(st.st_size) > kMaxPackageCacheBytes)
        return false;
    // Read into the memory the index keeps, in one piece: on a machine where every page a program
    // touches first is dear, a cache read through growing buffers costs several times its size.
    const auto size = static_cast<std::size_t>(st.st_size);
    std::vector<std::uint32_t> words((size + 3) / 4);
    if (!ReadWhole(fd.get(), words.data(), size))
        return false;
    auto image = DecodePackageIndex(std::move(words), size, stamps, places_.admin);
    if (!image)
        return false;
    index_ = std::move(*image);
    return true;
}

void PackageIndex::SaveCache() {
    if (places_.cache.empty())
        return;
    index_.stamps = *stamps_;
    index_.admin = places_.admin;
    // Into a folder of the user's own, made for the user alone where missing, never one that
    // someone else can change. A write that fails leaves the old cache or none; either way the
    // next program builds anew.
    ReplaceFileContent(places_.cache, EncodePackageIndex(index_), 0600, 0600, MissingFolders::MakePrivate);
}

void PackageIndex::Forget() {
    stamps_.reset();
    // Emptied by moving in empty vectors, not cleared: clearing keeps the room.
    index_ = PackageIndexImage{};
    std::vector<std::pair<std::string, std::string>>().swap(links_);
}

bool PackageIndex::Build() {
    auto& entries = index_.entries;
    entries.clear();
    index_.listStarts.clear();
    index_.lists.clear();

    const std::string info = places_.admin + "/info";
    DIR* dir = ::opendir(info.c_str());
    if (!dir)
        return false;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.size() > 5 && name.substr(name.size() - 5) == ".list" && names.size() < kMaxLists)
            names.emplace_back(name.substr(0, name.size() - 5));
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());

    std::string text;
    for (std::string& name : names) {
        if (entries.size() >= UINT32_MAX - kMaxListBytes)
            break; // keys are counted in 32 bits
        const auto list = ReadFileInto(AT_FDCWD, Join(info, name + ".list").c_str(), kMaxListBytes, text);
        if (!list)
            continue;
        index_.lists.push_back(std::move(name));
        index_.listStarts.push_back(static_cast<std::uint32_t>(entries.size()));
        ForEachLine(*list, [&](std::string_view line) { entries.push_back(KeyOf(line)); });
    }
    entries.shrink_to_fit(); // growing left up to twice the room the lines need
    return true;
}

// The links to folders are no part of the database, so they are looked up anew with every index,
// from the cache or not.
void PackageIndex::FindLinks() {
    links_.clear();
    for (const std::string& folder : places_.linkFolders) {
        DIR* links = ::opendir(folder.c_str());
        if (!links)
            continue;
        while (const dirent* entry = ::readdir(links)) {
            if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN)
                continue;
            const std::string link = Join(folder, entry->d_name);
            struct stat st {};
            if (::lstat(link.c_str(), &st) != 0 || !S_ISLNK(st.st_mode) || ::stat(link.c_str(), &st) != 0 ||
                !S_ISDIR(st.st_mode))
                continue;
            if (const auto real = RealPath(link); real && *real != link)
                links_.emplace_back(link, *real);
        }
        ::closedir(links);
    }
}

std::vector<std::string> PackageIndex::Spellings(const std::string& path,
                                                const std::optional<std::string>& real) const {
    std::vector<std::string> spellings{path};
    if (real && *real != path)
        spellings.push_back(*real);
    const std::size_t direct = spellings.size();
    for (std::size_t i = 0; i < direct; ++i)
        for (const auto& [link, target] : links_) {
            const std::string& s = spellings[i];
            if (s.size() > target.size() && s.compare(0, target.size(), target) == 0 &&
                s[target.size()] == '/')
                spellings.push_back(link + s.substr(target.size()));
        }
    return spellings;
}

bool PackageIndex::ListNames(std::uint32_t list, const std::string& path) const {
    const auto text = ReadFile(Join(places_.admin + "/info", index_.lists[list] + ".list"), kMaxListBytes);
    if (!text)
        return false;
    bool found = false;
    ForEachLine(*text, [&](std::string_view line) { found = found || line == path; });
    return found;
}

InstalledPackage PackageIndex::Describe(const std::string& listName) const {
    InstalledPackage package;
    package.name = listName.substr(0, listName.find(':'));
    // The paragraph is read again for each description rather than kept for every package: the
    // status file is read in a millisecond or two, once per click on a packaged row.
    std::optional<DpkgStanza> exact, bare;
    if (const auto status = ReadFile(places_.admin + "/status", kMaxStatusBytes)) {
        ParseDpkgStatus(*status, [&](DpkgStanza&& stanza) {
            if (stanza.package != package.name)
                return;
            if (!stanza.architecture.empty() && listName == package.name + ":" + stanza.architecture)
                exact = stanza;
            // The bare name stands for the installed one of its architectures.
            if (!bare || (!bare->installed && stanza.installed))
                bare = std::move(stanza);
        });
    }
    if (const auto& facts = exact ? exact : bare) {
        package.version = facts->version;
        package.maintainer = MaintainerName(facts->maintainer);
        package.summary = facts->summary;
    }
    if (const auto copyright =
            ReadFile(Join(Join(places_.docs, package.name), "copyright"), kMaxCopyrightBytes))
        package.copyright = FirstCopyrightLine(*copyright);
    return package;
}

std::optional<InstalledPackage> PackageIndex::Find(const std::string& path) {
    if (path.empty() || path.front() != '/')
        return std::nullopt;
    return Find(path, RealPath(path));
}

std::optional<InstalledPackage> PackageIndex::Find(const std::string& path, const std::optional<std::string>& realPath) {
    if (path.empty() || path.front() != '/' || !Refresh())
        return std::nullopt;
    for (const std::string& spelling : Spellings(path, realPath)) {
        const std::uint32_t hash = KeyOf(spelling);
        const auto& entries = index_.entries;
        const auto& starts = index_.listStarts;
        for (auto it = std::find(entries.begin(), entries.end(), hash); it != entries.end();
             it = std::find(it + 1, entries.end(), hash)) {
            const auto at = static_cast<std::uint32_t>(it - entries.begin());
            const auto list =
                static_cast<std::uint32_t>(std::upper_bound(starts.begin(), starts.end(), at) - starts.begin() - 1);
            if (ListNames(list, spelling))
                return Describe(index_.lists[list]);
        }
    }
    return std::nullopt;
}

} // namespace quenvary::platform::host
