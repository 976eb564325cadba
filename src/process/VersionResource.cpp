#include "process/VersionResource.h"

#include <algorithm>
#include <cstdint>

namespace quenvary::process {

namespace {

// Bounds-checked little-endian reads: every read says whether the bytes were there.
class Bytes {
public:
    explicit Bytes(std::string_view data) : data_(data) {}
    std::size_t size() const { return data_.size(); }

    bool Has(std::uint64_t offset, std::uint64_t length) const {
        return offset <= data_.size() && length <= data_.size() - offset;
    }
    std::optional<std::uint16_t> U16(std::uint64_t offset) const {
        if (!Has(offset, 2))
            return std::nullopt;
        return static_cast<std::uint16_t>(Byte(offset) | Byte(offset + 1) << 8);
    }
    std::optional<std::uint32_t> U32(std::uint64_t offset) const {
        if (!Has(offset, 4))
            return std::nullopt;
        return static_cast<std::uint32_t>(Byte(offset)) | static_cast<std::uint32_t>(Byte(offset + 1)) << 8 |
               static_cast<std::uint32_t>(Byte(offset + 2)) << 16 | static_cast<std::uint32_t>(Byte(offset + 3)) << 24;
    }

private:
    unsigned Byte(std::uint64_t offset) const { return static_cast<unsigned char>(data_[offset]); }
    std::string_view data_;
};

constexpr std::uint16_t kOptionalMagicPe32 = 0x10B;
constexpr std::uint16_t kOptionalMagicPe32Plus = 0x20B;
constexpr std::uint32_t kResourceDirectoryIndex = 2;
constexpr std::uint32_t kVersionType = 16;
constexpr std::uint32_t kSubdirectoryFlag = 0x80000000u;
constexpr std::uint32_t kNamedEntryFlag = 0x80000000u;
constexpr std::size_t kSectionHeaderBytes = 40;
constexpr std::size_t kResourceDirectoryBytes = 16;
constexpr std::size_t kResourceEntryBytes = 8;
constexpr std::size_t kBlockHeaderBytes = 6;
// Lookups walk at most this many sibling blocks at one level; a real table holds a few dozen.
constexpr int kMaxSiblings = 4096;

// Maps a relative virtual address to a file offset through the section table: the first
// section whose raw data holds the address.
class SectionMap {
public:
    SectionMap(const Bytes& file, std::uint64_t tableOffset, std::uint16_t count)
        : file_(file), table_(tableOffset), count_(count) {}

    std::optional<std::uint64_t> FileOffset(std::uint32_t rva) const {
        for (std::uint32_t i = 0; i < count_; ++i) {
            const std::uint64_t header = table_ + std::uint64_t{i} * kSectionHeaderBytes;
            const auto virtualAddress = file_.U32(header + 12);
            const auto rawSize = file_.U32(header + 16);
            const auto rawOffset = file_.U32(header + 20);
            if (!virtualAddress || !rawSize || !rawOffset)
                return std::nullopt; // the table runs past the file
            if (rva >= *virtualAddress && rva - *virtualAddress < *rawSize)
                return std::uint64_t{*rawOffset} + (rva - *virtualAddress);
        }
        return std::nullopt;
    }

private:
    const Bytes& file_;
    std::uint64_t table_;
    std::uint16_t count_;
};

// The OffsetToData of a resource directory's first entry, or of its entry with the given
// numeric identifier. Offsets inside the resource tree are relative to its root.
std::optional<std::uint32_t> DirectoryEntry(const Bytes& file, std::uint64_t root, std::uint32_t offset,
                                            std::optional<std::uint32_t> wantedId) {
    const std::uint64_t directory = root + offset;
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

std::uint64_t Align4(std::uint64_t offset) { return (offset + 3) & ~std::uint64_t{3}; }

bool AsciiEqualNoCase(char16_t a, char16_t b) {
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
    return lower(a) == lower(b);
}

void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | cp >> 6);
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | cp >> 12);
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | cp >> 18);
        out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

std::optional<VersionResource> VersionResource::FromImage(std::string_view image) {
    const Bytes file(image);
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
    if (!directoryCount || *directoryCount <= kResourceDirectoryIndex || resourceEntry + 8 > optional + *optionalSize)
        return std::nullopt;
    const auto resourceRva = file.U32(resourceEntry);
    const auto resourceSize = file.U32(resourceEntry + 4);
    if (!resourceRva || !resourceSize || *resourceRva == 0 || *resourceSize == 0)
        return std::nullopt;

    const SectionMap sections(file, optional + *optionalSize, *sectionCount);
    const auto root = sections.FileOffset(*resourceRva);
    if (!root)
        return std::nullopt;

    // Type 16, then the first name, then that name's first language: both levels must be
    // subdirectories, the last a data entry.
    const auto typeEntry = DirectoryEntry(file, *root, 0, kVersionType);
    if (!typeEntry || (*typeEntry & kSubdirectoryFlag) == 0)
        return std::nullopt;
    const auto nameEntry = DirectoryEntry(file, *root, *typeEntry & ~kSubdirectoryFlag, std::nullopt);
    if (!nameEntry || (*nameEntry & kSubdirectoryFlag) == 0)
        return std::nullopt;
    const auto languageEntry = DirectoryEntry(file, *root, *nameEntry & ~kSubdirectoryFlag, std::nullopt);
    if (!languageEntry || (*languageEntry & kSubdirectoryFlag) != 0)
        return std::nullopt;

    const std::uint64_t dataEntry = *root + *languageEntry;
    const auto dataRva = file.U32(dataEntry);
    const auto dataSize = file.U32(dataEntry + 4);
    if (!dataRva || !dataSize || *dataSize == 0)
        return std::nullopt;
    const auto data = sections.FileOffset(*dataRva);
    if (!data || !file.Has(*data, *dataSize))
        return std::nullopt;
    return VersionResource(std::string(image.substr(*data, *dataSize)));
}

VersionResource VersionResource::FromBlock(std::string block) { return VersionResource(std::move(block)); }

// A block of the tree: wLength, wValueLength, wType, the key as UTF-16 up to its NUL, the value
// on the next 4-byte boundary, the children on the boundary after it. Offsets count from the
// start of the resource, which is where Windows aligns them.
struct VersionResource::Entry {
    std::uint64_t start = 0;
    std::uint64_t end = 0; // one past the block, never past its parent
    std::uint16_t valueLength = 0;
    std::uint16_t type = 0;
    std::uint64_t keyStart = 0;
    std::uint64_t keyEnd = 0; // the key's NUL
    std::uint64_t value = 0;
};

namespace {

// The block at start, inside [start, limit); nothing when its header or key does not fit.
template <class Entry>
std::optional<Entry> ReadEntry(const Bytes& data, std::uint64_t start, std::uint64_t limit) {
    if (limit > data.size() || start >= limit || limit - start < kBlockHeaderBytes)
        return std::nullopt;
    const auto length = data.U16(start);
    const auto valueLength = data.U16(start + 2);
    const auto type = data.U16(start + 4);
    if (!length || !valueLength || !type || *length < kBlockHeaderBytes)
        return std::nullopt;
    Entry e;
    e.start = start;
    e.end = std::min<std::uint64_t>(start + *length, limit);
    e.valueLength = *valueLength;
    e.type = *type;
    e.keyStart = start + kBlockHeaderBytes;
    std::uint64_t at = e.keyStart;
    for (;; at += 2) {
        if (at + 2 > e.end)
            return std::nullopt; // the key has no end inside the block
        if (*data.U16(at) == 0)
            break;
    }
    e.keyEnd = at;
    e.value = Align4(at + 2);
    return e;
}

} // namespace

std::optional<VersionResource::Entry> VersionResource::Find(std::string_view subBlock) const {
    const Bytes data(block_);
    auto current = ReadEntry<Entry>(data, 0, data.size());
    if (!current)
        return std::nullopt;

    std::size_t pos = 0;
    while (pos < subBlock.size()) {
        // Backslashes separate the names; several in a row count as one.
        while (pos < subBlock.size() && subBlock[pos] == '\\')
            ++pos;
        if (pos == subBlock.size())
            break;
        const std::size_t next = subBlock.find('\\', pos);
        const std::string_view name = subBlock.substr(pos, next == std::string_view::npos ? next : next - pos);
        pos = next == std::string_view::npos ? subBlock.size() : next;

        // Children follow the value: a text value counts UTF-16 characters, a binary one bytes.
        const std::uint64_t valueBytes =
            current->type == 1 ? std::uint64_t{current->valueLength} * 2 : current->valueLength;
        std::uint64_t child = Align4(current->value + valueBytes);
        std::optional<Entry> found;
        for (int i = 0; i < kMaxSiblings && child < current->end; ++i) {
            const auto e = ReadEntry<Entry>(data, child, current->end);
            if (!e)
                break;
            const std::uint64_t keyChars = (e->keyEnd - e->keyStart) / 2;
            bool same = keyChars == name.size();
            for (std::uint64_t k = 0; same && k < keyChars; ++k)
                same = AsciiEqualNoCase(static_cast<char16_t>(*data.U16(e->keyStart + 2 * k)),
                                        static_cast<char16_t>(static_cast<unsigned char>(name[k])));
            if (same) {
                found = e;
                break;
            }
            child = Align4(e->end);
        }
        if (!found)
            return std::nullopt;
        current = found;
    }
    return current;
}

std::optional<std::string_view> VersionResource::QueryValue(std::string_view subBlock) const {
    const auto e = Find(subBlock);
    if (!e)
        return std::nullopt;
    const std::uint64_t wanted = e->type == 1 ? std::uint64_t{e->valueLength} * 2 : e->valueLength;
    if (e->value >= e->end)
        return std::string_view(block_).substr(0, 0);
    const std::uint64_t length = std::min(wanted, e->end - e->value);
    return std::string_view(block_).substr(e->value, length);
}

std::optional<std::string> VersionResource::QueryString(std::string_view subBlock) const {
    const auto e = Find(subBlock);
    if (!e)
        return std::nullopt;
    if (e->valueLength == 0 || e->value >= e->end)
        return std::string();
    // Tools disagree on whether a text's length counts characters or bytes; the text runs to its
    // NUL, and never past its block.
    return Utf16LeToUtf8(std::string_view(block_).substr(e->value, e->end - e->value));
}

std::string Utf16LeToUtf8(std::string_view utf16le) {
    std::string out;
    const std::size_t units = utf16le.size() / 2;
    const auto unit = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(utf16le[2 * i]) |
                                          static_cast<unsigned char>(utf16le[2 * i + 1]) << 8);
    };
    for (std::size_t i = 0; i < units; ++i) {
        const std::uint32_t u = unit(i);
        if (u == 0)
            break;
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (unit(i + 1) - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            AppendUtf8(out, 0xFFFD);
        } else {
            AppendUtf8(out, u);
        }
    }
    return out;
}

} // namespace quenvary::process
