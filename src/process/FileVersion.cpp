// SPDX-License-Identifier: GPL-3.0-or-later
#include "process/FileVersion.h"

#include "process/VersionResource.h"
#include "support/PeResources.h"

#include <array>
#include <cstdio>

namespace quenvary::process {

std::string TranslationKey(unsigned language, unsigned codePage) {
    char key[9];
    std::snprintf(key, sizeof key, "%04X%04X", language & 0xFFFFu, codePage & 0xFFFFu);
    return key;
}

namespace {

// A file without a version resource of its own, described by the package that installed it.
// A fact the database does not hold shows as "?", as a string missing from a table does.
FileVersionRecord PackageRecord(const platform::InstalledPackage& package, const std::string& path) {
    const auto known = [](const std::string& text) { return text.empty() ? std::string("?") : text; };
    FileVersionRecord record;
    record.CompanyName = known(package.maintainer);
    record.FileDescription = known(package.summary);
    record.FileVersion = known(package.version);
    record.InternalName = known(package.name);
    record.LegalCopyright = known(package.copyright);
    record.OriginalFileName = known(path.substr(path.rfind('/') + 1));
    record.ProductName = known(package.name);
    record.ProductVersion = known(package.version);
    return record;
}

} // namespace

FileVersionRecord FileVersionReader::GetFileVersionRecord(const std::string& path) {
    if (path.empty())
        return {};

    FileVersionRecord record;
    // The headers first, then the resource section alone: a large program costs a few pages,
    // and a file that does not start with "MZ" one small read. The size comes with the first
    // read, so a program costs two questions to its mount.
    const platform::FileApi::FileHead head = files_.ReadFileHead(path, support::PeResourceFile::kFirstReadBytes);
    const auto& size = head.size;
    const auto pe = size ? support::PeResourceFile::Read(
                               [&](std::uint64_t offset, std::size_t length) -> std::optional<std::string> {
                                   if (offset == 0 && length <= support::PeResourceFile::kFirstReadBytes &&
                                       (!head.bytes || length <= head.bytes->size()))
                                       return head.bytes ? std::optional(head.bytes->substr(0, length))
                                                         : std::nullopt;
                                   return files_.ReadFileRange(path, offset, length);
                               },
                               *size)
                         : std::nullopt;
    const auto tree = pe ? pe->resources() : std::nullopt;
    const auto resource = tree ? VersionResource::FromResources(*tree) : std::nullopt;
    VersionSource source = resource ? VersionSource::Resource : VersionSource::None;
    if (!resource) {
        if (const auto package = files_.FindInstalledPackage(path)) {
            record = PackageRecord(*package, path);
            source = VersionSource::Package;
        }
    }
    const auto translation = resource ? resource->QueryValue("\\VarFileInfo\\Translation") : std::nullopt;
    // The first entry only: language, then code page, each 16-bit little-endian.
    if (translation && translation->size() >= 4) {
        const auto byte = [&](std::size_t i) {
            return static_cast<unsigned>(static_cast<unsigned char>((*translation)[i]));
        };
        const std::string table =
            "\\StringFileInfo\\" + TranslationKey(byte(0) | byte(1) << 8, byte(2) | byte(3) << 8) + "\\";
        const std::array<std::pair<const char*, std::string*>, 8> fields{{
            {"CompanyName", &record.CompanyName},
            {"FileDescription", &record.FileDescription},
            {"FileVersion", &record.FileVersion},
            {"InternalName", &record.InternalName},
            {"LegalCopyright", &record.LegalCopyright},
            {"OriginalFileName", &record.OriginalFileName},
            {"ProductName", &record.ProductName},
            {"ProductVersion", &record.ProductVersion},
        }};
        for (const auto& [name, field] : fields)
            *field = resource->QueryString(table + name).value_or("?");
    }
    last_ = record;
    lastSource_ = source;
    lastSize_ = size;
    return record;
}

} // namespace quenvary::process
