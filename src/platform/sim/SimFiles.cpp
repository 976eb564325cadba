// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sim/SimFiles.h"

#include "support/IniFile.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace quenvary::platform::sim {

namespace {
// Serves file calls from the machine's in-memory map of path to content. Each call reduces the
// asked path to its PathKey and compares that with the key of the stored paths one by one, so the
// spelling under which a file was first stored survives later writes. Folders have no entry of
// their own: they exist as the leading part of a file's path, while drives come from the machine's
// drive table. An empty path finds nothing and cannot be written.
char LowerChar(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Needed because PathKey gives lower-case letters while the fixture's drive table is keyed by
// upper-case ones.
char UpperChar(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// A path as Windows compares it: letters without case, either slash, no trailing separator
// except after a drive letter.
std::string PathKey(const std::string& path) {
    std::string key;
    key.reserve(path.size());
    for (char c : path)
        key += c == '/' ? '\\' : LowerChar(c);
    // "C:/Windows/" becomes "c:\windows", but "C:\" stays "c:\" through the three-character test.
    // A lone separator is kept too.
    while (key.size() > 1 && key.back() == '\\' && !(key.size() == 3 && key[1] == ':'))
        key.pop_back();
    return key;
}

} // namespace

bool SimFiles::FileExists(const std::string& path) {
    const std::string key = PathKey(path);
    if (key.empty())
        return false;
    // A listed drive's root exists even when no file lies on it.
    if (key.size() == 3 && key[1] == ':' && key[2] == '\\')
        return machine_.drives.count(UpperChar(key[0])) > 0;
    for (const auto& [file, content] : machine_.files) {
        const std::string fileKey = PathKey(file);
        // The separator after the prefix matters: "c:\win" must not count as a folder because of
        // "c:\windows\a.ini", where the next character is "d".
        if (fileKey == key || (fileKey.size() > key.size() && fileKey.compare(0, key.size(), key) == 0 &&
                               fileKey[key.size()] == '\\'))
            return true;
    }
    return false;
}

bool SimFiles::WritePrivateProfileString(const std::string& section, const std::string& key,
                                         const std::string& value, const std::string& file) {
    const std::string wanted = PathKey(file);
    if (wanted.empty())
        return false;
    auto it = std::find_if(machine_.files.begin(), machine_.files.end(),
                           [&](const auto& entry) { return PathKey(entry.first) == wanted; });
    try {
        // A missing file counts as empty text, so the first entry written creates it.
        const std::string current = it == machine_.files.end() ? std::string() : it->second;
        const std::string updated = support::SetIniEntry(current, section, key, value);
        if (it == machine_.files.end())
            machine_.files.emplace(file, updated);
        else
            it->second = updated;
        return true;
    } catch (const std::invalid_argument&) {
        return false; // an entry that could not be read back is not written
    }
}

std::optional<std::string> SimFiles::ReadFileBytes(const std::string& path, std::size_t maxBytes) {
    const std::string wanted = PathKey(path);
    if (wanted.empty())
        return std::nullopt;
    // A file above the limit gives nothing at all, not its first maxBytes bytes.
    for (const auto& [file, content] : machine_.files)
        if (PathKey(file) == wanted)
            return content.size() <= maxBytes ? std::optional<std::string>(content) : std::nullopt;
    return std::nullopt;
}

std::optional<std::string> SimFiles::ReadFileRange(const std::string& path, std::uint64_t offset,
                                                   std::size_t length) {
    const std::string wanted = PathKey(path);
    if (wanted.empty())
        return std::nullopt;
    // An offset at or past the end gives an empty text, which tells the end of a file from a
    // missing one and keeps substr from throwing. From 10 bytes, offset 8 and length 5 give the
    // last 2.
    for (const auto& [file, content] : machine_.files)
        if (PathKey(file) == wanted)
            return offset >= content.size() ? std::string() : content.substr(static_cast<std::size_t>(offset), length);
    return std::nullopt;
}

bool SimFiles::WriteWholeFile(const std::string& path, const std::string& content) {
    const std::string wanted = PathKey(path);
    // After PathKey a closing separator remains just on a root, which cannot be a file.
    if (wanted.empty() || wanted.back() == '\\')
        return false;
    // A path without a drive letter skips this test.
    if (wanted.size() >= 2 && wanted[1] == ':' && machine_.drives.count(UpperChar(wanted[0])) == 0)
        return false;
    auto same = machine_.files.end();
    // Walks the whole map even after a match, since any other entry may still forbid the write.
    // With "c:\a" listed, "c:\a\b" is refused because a file is no folder; with "c:\a\b" listed,
    // "c:\a" is refused because it is a folder. Nothing is changed until the loop has ended.
    for (auto it = machine_.files.begin(); it != machine_.files.end(); ++it) {
        const std::string key = PathKey(it->first);
        if (key == wanted)
            same = it;
        else if ((wanted.size() > key.size() && wanted.compare(0, key.size(), key) == 0 &&
                  wanted[key.size()] == '\\') ||
                 (key.size() > wanted.size() && key.compare(0, wanted.size(), wanted) == 0 &&
                  key[wanted.size()] == '\\'))
            return false;
    }
    if (same == machine_.files.end())
        machine_.files.emplace(path, content);
    else
        same->second = content;
    return true;
}

std::string SimFiles::ReadProblem(const std::string& path) {
    return GetFileSize(path) ? std::string() : std::string("No such file or directory");
}

std::optional<std::uint64_t> SimFiles::GetFileSize(const std::string& path) {
    const std::string wanted = PathKey(path);
    if (wanted.empty())
        return std::nullopt;
    for (const auto& [file, content] : machine_.files)
        if (PathKey(file) == wanted)
            return content.size();
    return std::nullopt;
}

} // namespace quenvary::platform::sim
