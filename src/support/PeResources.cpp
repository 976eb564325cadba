// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/PeResources.h"

#include <algorithm>

namespace quenvary::support {

namespace {

// Finds a resource in the bytes of a Windows executable by walking its headers, its section table
// and the three levels of its resource tree. ReadLayout gets the address of the tree and the place
// of the section table, FileOffset turns addresses into file offsets, and InWindow turns those
// into positions in the bytes at hand. PeResourceFile::Read fetches just the headers and the
// resource section through a caller's function, for files that are not in memory as a whole.
// Fields are read as optionals, so a cut-off table ends in an empty result.
constexpr std::uint16_t kOptionalMagicPe32 = 0x10B;
constexpr std::uint16_t kOptionalMagicPe32Plus = 0x20B;
constexpr std::uint32_t kResourceDirectoryIndex = 2;
// The same bit has two meanings: in an entry's offset it marks a subdirectory, in its name field a
// text name instead of a number.
constexpr std::uint32_t kSubdirectoryFlag = 0x80000000u;
constexpr std::uint32_t kNamedEntryFlag = 0x80000000u;
constexpr std::size_t kSectionHeaderBytes = 40;
constexpr std::size_t kResourceDirectoryBytes = 16;
constexpr std::size_t kResourceEntryBytes = 8;
constexpr std::size_t kCoffHeaderBytes = 20;

// The offset of the "PE\0\0" signature; nothing when the start is no DOS header that points to one.
std::optional<std::uint64_t> SignatureAt(std::string_view start) {
    const LeBytes file(start);
    // 64 bytes is the whole DOS header, whose field at 0x3C gives the signature's offset. That
    // offset may still lie past the bytes in hand; callers check it.
    if (start.size() < 64 || start[0] != 'M' || start[1] != 'Z')
        return std::nullopt;
    const auto peOffset = file.U32(0x3C);
    if (!peOffset)
        return std::nullopt;
    return *peOffset;
}

} // namespace

// Tells how many bytes from the start of the file reach to the end of the section table. The
// answer may exceed start.size(), which tells the caller to read that much and ask again.
std::optional<std::uint64_t> PeResources::HeadersLength(std::string_view start) {
    const auto signature = SignatureAt(start);
    if (!signature)
        return std::nullopt;
    const LeBytes file(start);
    const std::uint64_t coff = *signature + 4;
    // Without the signature and file header in hand, ask for them first.
    if (!file.Has(*signature, 4 + kCoffHeaderBytes))
        return coff + kCoffHeaderBytes;
    // The length is given because the literal holds zero bytes, at which a plain conversion would
    // stop.
    if (start.substr(*signature, 4) != std::string_view("PE\0\0", 4))
        return std::nullopt;
    // Both fields lie inside the file header that Has has just confirmed, so the optionals can be
    // read unchecked.
    const std::uint64_t sectionCount = *file.U16(coff + 2);
    const std::uint64_t optionalSize = *file.U16(coff + 16);
    // With the signature at 128, an optional header of 240 bytes and 5 sections: 128 + 4 + 20 +
    // 240 + 200 = 592.
    return coff + kCoffHeaderBytes + optionalSize + sectionCount * kSectionHeaderBytes;
}

// Succeeds only for an image with a non-empty resource directory. The section table is placed by
// the optional header's declared size, not by a fixed size for its format.
std::optional<PeResources::Layout> PeResources::ReadLayout(std::string_view headers) {
    const LeBytes file(headers);
    const auto peOffset = SignatureAt(headers);
    if (!peOffset || !file.Has(*peOffset, 24) || headers.substr(*peOffset, 4) != std::string_view("PE\0\0", 4))
        return std::nullopt;
    const std::uint64_t coff = *peOffset + 4;
    const auto sectionCount = file.U16(coff + 2);
    const auto optionalSize = file.U16(coff + 16);
    const std::uint64_t optional = coff + kCoffHeaderBytes;
    const auto magic = file.U16(optional);
    if (!sectionCount || !optionalSize || !magic)
        return std::nullopt;

    // Place of the directory count in the optional header. PE32+ stores four stack and heap sizes
    // in 8 bytes each instead of 4, hence 92 + 16 = 108.
    std::uint64_t directoryCountAt = 0;
    if (*magic == kOptionalMagicPe32)
        directoryCountAt = 92;
    else if (*magic == kOptionalMagicPe32Plus)
        directoryCountAt = 108;
    else
        return std::nullopt;
    // The data directories must lie inside the optional header the file declares.
    const auto directoryCount = file.U32(optional + directoryCountAt);
    // For PE32+ this is 108 + 4 + 2 * 8 = 128 bytes into the optional header: past the count and
    // two directories of 8 bytes.
    const std::uint64_t resourceEntry = optional + directoryCountAt + 4 + kResourceDirectoryIndex * 8;
    if (!directoryCount || *directoryCount <= kResourceDirectoryIndex ||
        resourceEntry + 8 > optional + *optionalSize)
        return std::nullopt;
    const auto resourceRva = file.U32(resourceEntry);
    const auto resourceSize = file.U32(resourceEntry + 4);
    if (!resourceRva || !resourceSize || *resourceRva == 0 || *resourceSize == 0)
        return std::nullopt;
    return Layout{*resourceRva, optional + *optionalSize, *sectionCount};
}

// The whole file serves as headers and window at once; at window offset 0, file offsets are
// positions in the window.
std::optional<PeResources> PeResources::Of(std::string_view image) {
    return Of(image, image, 0);
}

std::optional<PeResources> PeResources::Of(std::string_view headers, std::string_view window,
                                           std::uint64_t windowOffset) {
    const auto layout = ReadLayout(headers);
    if (!layout)
        return std::nullopt;
    // Built before the root is known, because FileOffset needs the headers and section table of
    // the object to find it.
    PeResources resources(headers, window, windowOffset, *layout);
    const auto root = resources.FileOffset(layout->resourceRva);
    if (!root)
        return std::nullopt;
    resources.root_ = *root;
    return resources;
}

// Needs only the headers, so it can tell which range of the file to read before any window exists.
// It gives the whole raw section that holds the start of the resource tree, not just the
// directory's declared size.
std::optional<PeResources::Span> PeResources::ResourceSection(std::string_view headers) {
    const auto layout = ReadLayout(headers);
    if (!layout)
        return std::nullopt;
    const LeBytes file(headers);
    for (std::uint32_t i = 0; i < layout->sectionCount; ++i) {
        const std::uint64_t header = layout->sections + std::uint64_t{i} * kSectionHeaderBytes;
        const auto virtualAddress = file.U32(header + 12);
        const auto rawSize = file.U32(header + 16);
        const auto rawOffset = file.U32(header + 20);
        if (!virtualAddress || !rawSize || !rawOffset)
            return std::nullopt;
        // Comparing first keeps the unsigned subtraction from wrapping, and subtracting avoids a
        // sum of address and size that could overflow 32 bits.
        if (layout->resourceRva >= *virtualAddress && layout->resourceRva - *virtualAddress < *rawSize)
            return Span{*rawOffset, *rawSize};
    }
    return std::nullopt;
}

// The first section whose raw data holds the address.
std::optional<std::uint64_t> PeResources::FileOffset(std::uint32_t rva) const {
    const LeBytes file(headers_);
    for (std::uint32_t i = 0; i < sectionCount_; ++i) {
        const std::uint64_t header = sections_ + std::uint64_t{i} * kSectionHeaderBytes;
        const auto virtualAddress = file.U32(header + 12);
        const auto rawSize = file.U32(header + 16);
        const auto rawOffset = file.U32(header + 20);
        if (!virtualAddress || !rawSize || !rawOffset)
            return std::nullopt; // the table runs past the file
        // Address 0x5120 in a section at 0x5000 with raw offset 0x3200 gives 0x3320. An address
        // beyond the raw size has no bytes in the file and so no offset.
        if (rva >= *virtualAddress && rva - *virtualAddress < *rawSize)
            return std::uint64_t{*rawOffset} + (rva - *virtualAddress);
    }
    return std::nullopt;
}

// The OffsetToData of a resource directory's first entry, or of its entry with the given
// numeric identifier. Offsets inside the resource tree are relative to its root.
std::optional<std::uint32_t> PeResources::DirectoryEntry(std::uint32_t offset,
                                                         std::optional<std::uint32_t> wantedId) const {
    const LeBytes file(window_);
    const auto directory = InWindow(root_ + offset);
    if (!directory)
        return std::nullopt;
    const auto named = file.U16(*directory + 12);
    const auto ids = file.U16(*directory + 14);
    if (!named || !ids)
        return std::nullopt;
    const std::uint32_t count = std::uint32_t{*named} + *ids;
    const std::uint64_t entries = *directory + kResourceDirectoryBytes;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t entry = entries + std::uint64_t{i} * kResourceEntryBytes;
        const auto name = file.U32(entry);
        const auto data = file.U32(entry + 4);
        // Also stops a count larger than the real table: the search ends at the first entry that
        // cannot be read.
        if (!name || !data)
            return std::nullopt;
        // Without a wanted identifier the first entry is taken, named or numbered. With one, named
        // entries are passed over, since their field holds an offset and not a number.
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

    const LeBytes file(window_);
    // The data entry itself is found by its offset from the root, but the address inside it is
    // relative to the image, so it goes through the section table again.
    const auto dataEntry = InWindow(root_ + *languageEntry);
    if (!dataEntry)
        return std::nullopt;
    const auto dataRva = file.U32(*dataEntry);
    const auto dataSize = file.U32(*dataEntry + 4);
    if (!dataRva || !dataSize || *dataSize == 0)
        return std::nullopt;
    const auto fileOffset = FileOffset(*dataRva);
    const auto data = fileOffset ? InWindow(*fileOffset) : std::nullopt;
    // The data must lie in the window in full; a resource cut off by the window's end is not given
    // in part. The result is a view into the window.
    if (!data || !file.Has(*data, *dataSize))
        return std::nullopt;
    return window_.substr(*data, *dataSize);
}

// The reader may give fewer bytes than asked for, and later steps work with what came. The offset
// test in readUpTo keeps fileSize - offset from wrapping and makes an empty file fail at once.
std::optional<PeResourceFile> PeResourceFile::Read(const ReadFileRangeFn& read, std::uint64_t fileSize) {
    const auto readUpTo = [&](std::uint64_t offset, std::uint64_t length) -> std::optional<std::string> {
        if (offset >= fileSize)
            return std::nullopt;
        const std::uint64_t wanted = std::min(length, fileSize - offset);
        auto bytes = read(offset, static_cast<std::size_t>(wanted));
        if (bytes && bytes->size() > wanted)
            bytes->resize(static_cast<std::size_t>(wanted)); // a file that grew: its reported size holds
        return bytes;
    };
    PeResourceFile file;
    auto headers = readUpTo(0, kFirstReadBytes);
    if (!headers)
        return std::nullopt;
    // The signature may lie past the first read: one more read for the file header, one for the
    // whole section table.
    for (int pass = 0; pass < 3; ++pass) {
        const auto needed = PeResources::HeadersLength(*headers);
        // Checked before the next read, so the sizes a header claims cannot ask for more than
        // kMaxHeaderBytes or more than the file has.
        if (!needed || *needed > kMaxHeaderBytes || *needed > fileSize)
            return std::nullopt;
        if (*needed <= headers->size())
            break;
        headers = readUpTo(0, *needed);
        if (!headers)
            return std::nullopt;
    }
    const auto section = PeResources::ResourceSection(*headers);
    if (!section || section->offset >= fileSize)
        return std::nullopt;
    // A section longer than kMaxSectionBytes is kept only up to that length.
    auto bytes = readUpTo(section->offset, std::min<std::uint64_t>(section->length, kMaxSectionBytes));
    if (!bytes)
        return std::nullopt;
    file.headers_ = std::move(*headers);
    file.section_ = std::move(*bytes);
    // Ties section_ to its place in the file; file offsets can be turned into positions in it only
    // with this.
    file.sectionOffset_ = section->offset;
    return file;
}

} // namespace quenvary::support
