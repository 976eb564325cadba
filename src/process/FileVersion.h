// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The eight version strings of an executable, read through the platform's file calls.
#include "platform/FileApi.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quenvary::process {

// The version-resource strings of a file, in this order. Empty when the file has no version
// resource or no translation table; "?" for a string the file's table does not hold.
struct FileVersionRecord {
    std::string CompanyName;
    std::string FileDescription;
    std::string FileVersion;
    std::string InternalName;
    std::string LegalCopyright;
    std::string OriginalFileName;
    std::string ProductName;
    std::string ProductVersion;

    bool operator==(const FileVersionRecord&) const = default;
};

// Where a record came from: the file's own version resource, the package that installed it, or
// neither (every field empty).
enum class VersionSource { None, Resource, Package };

class FileVersionReader {
public:
    explicit FileVersionReader(platform::FileApi& files) : files_(files) {}

    // The record of the executable at path. The strings come from the table named by the
    // first translation entry ("\StringFileInfo\040904B0\..."), whole, as UTF-8.
    // A file with no version resource (a Linux program) is described by the package that
    // installed it, where the system knows one: FileDescription its short description,
    // FileVersion and ProductVersion its version, ProductName and InternalName its name,
    // CompanyName its maintainer, LegalCopyright its first copyright line, OriginalFileName
    // the file's name; "?" for what the package database does not say.
    // An empty path gives an empty record: a row without a path must not show another
    // program's version data. Every other call keeps its result as the last record.
    FileVersionRecord GetFileVersionRecord(const std::string& path);

    // The record of the last file read (all fields empty before the first).
    const FileVersionRecord& lastRecord() const { return last_; }
    VersionSource lastSource() const { return lastSource_; }
    // The size the last read found the file to have; nothing when it had none to give.
    std::optional<std::uint64_t> lastSize() const { return lastSize_; }

private:
    platform::FileApi& files_;
    FileVersionRecord last_;
    VersionSource lastSource_ = VersionSource::None;
    std::optional<std::uint64_t> lastSize_;
};

// The translation key of a table: language × 65536 + code page as 8 upper-case hex digits
// (0x0409, 1200 gives "040904B0").
std::string TranslationKey(unsigned language, unsigned codePage);

} // namespace quenvary::process
