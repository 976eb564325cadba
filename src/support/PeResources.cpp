#include "support/PeResources.h"

namespace quenvary::support {

namespace {

constexpr std::uint16_t kOptionalMagicPe32 = 0x10B;
constexpr std::uint16_t kOptionalMagicPe32Plus = 0x20B;
constexpr std::uint32_t kResourceDirectoryIndex = 2;
constexpr std::uint32_t kSubdirectoryFlag = 0x80000000u;
constexpr std::uint32_t kNamedEntryFlag = 0x80000000u;
constexpr std::size_t kSectionHeaderBytes = 40;
constexpr std::size_t kResourceDirectoryBytes = 16;
constexpr std::size_t kResourceEntryBytes = 8;

} // namespace

std::optional<PeResources> PeResources::Of(std::string_view image) {
    const LeBytes file(image);
    if (image.size() < 64 || image[0] != 'M' || image[1] != 'Z')
        return std::nullopt;
    const auto peOffset = file.U32(0x3C);
    if (!peOffset || !file.Has(*peOffset, 24) || image.substr(*peOffset, 4) != std::string_view("PE\0\0", 4))
        return std::nullopt;
    const std::uint64_t coff = std::uint64_t{*peOffset} + 4;
    const auto sectionCount = file.U16(coff + 2);
    const auto optionalSize = file.U16(coff + 16);
    const std::uint64_t optional = coff + 20;
    const auto magic = file.U16(optional);
    if (!sectionCount || !optionalSize || !magic)
        return std::nullopt;

    std::uint64_t directoryCountAt = 0;
    if (*magic == kOptionalMagicPe32)
        directoryCountAt = 92;
    else if (*magic == kOptionalMagicPe32Plus)
        directoryCountAt = 108;
    else
        return std::nullopt;
    // The data directories must lie inside the optional header the file declares.
    const auto directoryCount = file.U32(optional + directoryCountAt);
    const std::uint64_t resourceEntry = optional + directoryCountAt + 4 + kResourceDirectoryIndex * 8;
    if (!directoryCount || *directoryCount <= kResourceDirectoryIndex ||
        resourceEntry + 8 > optional + *optionalSize)
        return std::nullopt;
    const auto resourceRva = file.U32(resourceEntry);
    const auto resourceSize = file.U32(resourceEntry + 4);
    if (!resourceRva || !resourceSize || *resourceRva == 0 || *resourceSize == 0)
        return std::nullopt;

    PeResources resources(image, 0, optional + *optionalSize, *sectionCount);
    const auto root = resources.FileOffset(*resourceRva);
    if (!root)
        return std::nullopt;
    resources.root_ = *root;
    return resources;
}

// The first section whose raw data holds the address.
std::optional<std::uint64_t> PeResources::FileOffset(std::uint32_t rva) const {
    const LeBytes file(image_);
    for (std::uint32_t i = 0; i < sectionCount_; ++i) {
        const std::uint64_t header = sections_ + std::uint64_t{i} * kSectionHeaderBytes;
        const auto virtualAddress = file.U32(header + 12);
        const auto rawSize = file.U32(header + 16);
        const auto rawOffset = file.U32(header + 20);
        if (!virtualAddress || !rawSize || !rawOffset)
            return std::nullopt; // the table runs past the file
        if (rva >= *virtualAddress && rva - *virtualAddress < *rawSize)
            return std::uint64_t{*rawOffset} + (rva - *virtualAddress);
    }
    return std::nullopt;
}

// The OffsetToData of a resource directory's first entry, or of its entry with the given
// numeric identifier. Offsets inside the resource tree are relative to its root.
std::optional<std::uint32_t> PeResources::DirectoryEntry(std::uint32_t offset,
                                                         std::optional<std::uint32_t> wantedId) const {
    const LeBytes file(image_);
    const std::uint64_t directory = root_ + offset;
    const auto named = file.U16(directory + 12);
    const auto ids = file.U16(directory + 14);
    if (!named || !ids)
        return std::nullopt;
    const std::uint32_t count = std::uint32_t{*named} + *ids;
    const std::uint64_t entries = directory + kResourceDirectoryBytes;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t entry = entries + std::uint64_t{i} * kResourceEntryBytes;
        const auto name = file.U32(entry);
        const auto data = file.U32(entry + 4);
        if (!name || !data)
            return std::nullopt;
        if (!wantedId || ((*name & kNamedEntryFlag) == 0 && *name == *wantedId))
            return *data;
    }
    return std::nullopt;
}

std::optional<std::string_view> PeResources::Find(std::uint32_t type, std::optional<std::uint32_t> id) const {
    // The type, then the name, then that name's first language: both levels must be
    // subdirectories, the last a data entry.
    const auto typeEntry = DirectoryEntry(0, type);
    if (!typeEntry || (*typeEntry & kSubdirectoryFlag) == 0)
        return std::nullopt;
    const auto nameEntry = DirectoryEntry(*typeEntry & ~kSubdirectoryFlag, id);
    if (!nameEntry || (*nameEntry & kSubdirectoryFlag) == 0)
        return std::nullopt;
    const auto languageEntry = DirectoryEntry(*nameEntry & ~kSubdirectoryFlag, std::nullopt);
    if (!languageEntry || (*languageEntry & kSubdirectoryFlag) != 0)
        return std::nullopt;

    const LeBytes file(image_);
    const std::uint64_t dataEntry = root_ + *languageEntry;
    const auto dataRva = file.U32(dataEntry);
    const auto dataSize = file.U32(dataEntry + 4);
    if (!dataRva || !dataSize || *dataSize == 0)
        return std::nullopt;
    const auto data = FileOffset(*dataRva);
    if (!data || !file.Has(*data, *dataSize))
        return std::nullopt;
    return image_.substr(*data, *dataSize);
}

} // namespace quenvary::support
