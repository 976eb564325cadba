#pragma once
// The resources of a Windows executable (PE32 or PE32+), found in the file's bytes: the
// resource tree of the image's resource directory, mapped to file offsets through the section
// table.
//
// The bytes come from outside: every offset and size is checked against the buffer, so bytes
// of any content give "no such resource", never a read outside the buffer.
#include <cstdint>
#include <optional>
#include <string_view>

namespace quenvary::support {

// Bounds-checked little-endian reads: every read says whether the bytes were there.
class LeBytes {
public:
    explicit LeBytes(std::string_view data) : data_(data) {}
    std::size_t size() const { return data_.size(); }

    bool Has(std::uint64_t offset, std::uint64_t length) const {
        return offset <= data_.size() && length <= data_.size() - offset;
    }
    std::optional<std::uint8_t> U8(std::uint64_t offset) const {
        if (!Has(offset, 1))
            return std::nullopt;
        return static_cast<std::uint8_t>(Byte(offset));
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
               static_cast<std::uint32_t>(Byte(offset + 2)) << 16 |
               static_cast<std::uint32_t>(Byte(offset + 3)) << 24;
    }

private:
    unsigned Byte(std::uint64_t offset) const { return static_cast<unsigned char>(data_[offset]); }
    std::string_view data_;
};

class PeResources {
public:
    // Resource types.
    static constexpr std::uint32_t kIcon = 3;
    static constexpr std::uint32_t kGroupIcon = 14;
    static constexpr std::uint32_t kVersion = 16;

    // The resource tree of a PE32 or PE32+ image; nothing when the bytes are not such an image
    // or it has no resource directory inside the file.
    static std::optional<PeResources> Of(std::string_view image);

    // The bytes of a resource of this type: the one with the numeric identifier id, or the
    // type's first one when no id is given, in its first language. Nothing when there is none or
    // its data lie outside the file. The view points into the image.
    std::optional<std::string_view> Find(std::uint32_t type, std::optional<std::uint32_t> id) const;

private:
    PeResources(std::string_view image, std::uint64_t root, std::uint64_t sections,
                std::uint16_t sectionCount)
        : image_(image), root_(root), sections_(sections), sectionCount_(sectionCount) {}
    std::optional<std::uint64_t> FileOffset(std::uint32_t rva) const;
    std::optional<std::uint32_t> DirectoryEntry(std::uint32_t offset,
                                                std::optional<std::uint32_t> wantedId) const;

    std::string_view image_;
    std::uint64_t root_;
    std::uint64_t sections_;
    std::uint16_t sectionCount_;
};

} // namespace quenvary::support
