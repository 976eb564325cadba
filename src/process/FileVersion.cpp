#include "process/FileVersion.h"

#include "process/VersionResource.h"

#include <array>
#include <cstdio>

namespace quenvary::process {

std::string TranslationKey(unsigned language, unsigned codePage) {
    char key[9];
    std::snprintf(key, sizeof key, "%04X%04X", language & 0xFFFFu, codePage & 0xFFFFu);
    return key;
}

FileVersionRecord FileVersionReader::GetFileVersionRecord(const std::string& path) {
    if (path.empty())
        return {};

    FileVersionRecord record;
    const auto image = files_.ReadFileBytes(path, VersionResource::kMaxFileBytes);
    const auto resource = image ? VersionResource::FromImage(*image) : std::nullopt;
    const auto translation = resource ? resource->QueryValue("\\VarFileInfo\\Translation") : std::nullopt;
    // The first entry only: language, then code page, each 16-bit little-endian.
    if (translation && translation->size() >= 4) {
        const auto byte = [&](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>((*translation)[i])); };
        const std::string table = "\\StringFileInfo\\" + TranslationKey(byte(0) | byte(1) << 8, byte(2) | byte(3) << 8) + "\\";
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
    return record;
}

} // namespace quenvary::process
