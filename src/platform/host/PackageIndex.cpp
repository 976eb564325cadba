// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/host/PackageIndex.h"

#include "platform/host/DpkgText.h"
#include "platform/host/FdFiles.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <string_view>
#include <sys/stat.h>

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

} // namespace

std::uint32_t PackageIndex::KeyOf(std::string_view line) {
    const std::uint64_t hash = std::hash<std::string_view>{}(line);
    return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

std::optional<std::pair<PackageIndex::Stamp, PackageIndex::Stamp>> PackageIndex::ReadStamps() const {
    struct stat status {
    }, info{};
    if (::stat((places_.admin + "/status").c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
        ::stat((places_.admin + "/info").c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return std::nullopt;
    const auto stamp = [](const struct stat& st) {
        return Stamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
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
    return Build();
}

void PackageIndex::Forget() {
    stamps_.reset();
    // Swapped out, not cleared: clearing keeps the room.
    std::vector<std::uint32_t>().swap(entries_);
    std::vector<std::uint32_t>().swap(listStarts_);
    std::vector<std::string>().swap(lists_);
    std::vector<std::pair<std::string, std::string>>().swap(links_);
}

bool PackageIndex::Build() {
    entries_.clear();
    listStarts_.clear();
    lists_.clear();
    links_.clear();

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
        if (entries_.size() >= UINT32_MAX - kMaxListBytes)
            break; // keys are counted in 32 bits
        const auto list = ReadFileInto(AT_FDCWD, Join(info, name + ".list").c_str(), kMaxListBytes, text);
        if (!list)
            continue;
        lists_.push_back(std::move(name));
        listStarts_.push_back(static_cast<std::uint32_t>(entries_.size()));
        ForEachLine(*list, [&](std::string_view line) { entries_.push_back(KeyOf(line)); });
    }
    entries_.shrink_to_fit(); // growing left up to twice the room the lines need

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
    return true;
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
    const auto text = ReadFile(Join(places_.admin + "/info", lists_[list] + ".list"), kMaxListBytes);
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
        for (auto it = std::find(entries_.begin(), entries_.end(), hash); it != entries_.end();
             it = std::find(it + 1, entries_.end(), hash)) {
            const auto at = static_cast<std::uint32_t>(it - entries_.begin());
            const auto list = static_cast<std::uint32_t>(
                std::upper_bound(listStarts_.begin(), listStarts_.end(), at) - listStarts_.begin() - 1);
            if (ListNames(list, spelling))
                return Describe(lists_[list]);
        }
    }
    return std::nullopt;
}

} // namespace quenvary::platform::host
