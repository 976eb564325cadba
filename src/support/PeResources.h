// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The resources of a Windows executable (PE32 or PE32+), found in the file's bytes: the
// resource tree of the image's resource directory, mapped to file offsets through the section
// table.
//
// The bytes come from outside: every offset and size is checked against the buffer, so bytes
// of any content give "no such resource", never a read outside the buffer.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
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
    // The same from the file's first bytes (its headers, see HeadersLength) and one stretch of
    // the file that starts at windowOffset (see ResourceSection). A resource outside the
    // stretch is not found.
    static std::optional<PeResources> Of(std::string_view headers, std::string_view window,
                                         std::uint64_t windowOffset);

    // A stretch of the file: offset and length in bytes.
    struct Span {
        std::uint64_t offset = 0;
        std::uint64_t length = 0;
    };
    // How many of the file's first bytes hold its headers and section table; nothing when the
    // bytes do not start a PE image (no "MZ", no "PE" signature where the DOS header points).
    // Works on a start cut short: the answer then says how much more to read.
    static std::optional<std::uint64_t> HeadersLength(std::string_view start);
    // The raw data of the section that holds the resource tree's root; nothing when the
    // headers name no resource directory or no section holds it.
    static std::optional<Span> ResourceSection(std::string_view headers);

    // The bytes of a resource of this type: the one with the numeric identifier id, or the
    // type's first one when no id is given, in its first language. Nothing when there is none or
    // its data lie outside the file. The view points into the image.
    std::optional<std::string_view> Find(std::uint32_t type, std::optional<std::uint32_t> id) const;

private:
    // Where the headers say the resource tree starts (an address in memory) and where the
    // section table lies.
    struct Layout {
        std::uint32_t resourceRva = 0;
        std::uint64_t sections = 0;
        std::uint16_t sectionCount = 0;
    };
    static std::optional<Layout> ReadLayout(std::string_view headers);
    PeResources(std::string_view headers, std::string_view window, std::uint64_t windowOffset, Layout layout)
        : headers_(headers), window_(window), windowOffset_(windowOffset), sections_(layout.sections),
          sectionCount_(layout.sectionCount) {}
    std::optional<std::uint64_t> FileOffset(std::uint32_t rva) const;
    std::optional<std::uint32_t> DirectoryEntry(std::uint32_t offset,
                                                std::optional<std::uint32_t> wantedId) const;
    // Offset in the window of a file offset; nothing before the window.
    std::optional<std::uint64_t> InWindow(std::uint64_t fileOffset) const {
        if (fileOffset < windowOffset_)
            return std::nullopt;
        return fileOffset - windowOffset_;
    }

    std::string_view headers_;
    std::string_view window_;
    std::uint64_t windowOffset_ = 0;
    std::uint64_t root_ = 0; // a file offset
    std::uint64_t sections_;
    std::uint16_t sectionCount_;
};

// A reader of a stretch of a file: the bytes from offset on, at most length of them (fewer at
// the file's end); nothing when they cannot be read.
using ReadFileRangeFn = std::function<std::optional<std::string>(std::uint64_t offset, std::size_t length)>;

// The resources of an executable read by offset: its headers first, then only the section
// that holds its resource tree, never the whole file and never past the size it reports.
class PeResourceFile {
public:
    // Headers larger than this, or a resource section larger than this, are not read (a cut
    // resource section still gives the resources that lie in its first part).
    static constexpr std::size_t kMaxHeaderBytes = std::size_t{1} << 20;
    static constexpr std::size_t kMaxSectionBytes = std::size_t{32} << 20;
    // How much is read first to look at the headers.
    static constexpr std::size_t kFirstReadBytes = 4096;

    // Nothing when the file does not start as a PE image, has no resource section, or a read
    // fails. A file whose first bytes are not "MZ" costs one read of kFirstReadBytes.
    static std::optional<PeResourceFile> Read(const ReadFileRangeFn& read, std::uint64_t fileSize);

    // The tree; its views point into this object.
    std::optional<PeResources> resources() const {
        return PeResources::Of(headers_, section_, sectionOffset_);
    }

private:
    std::string headers_;
    std::string section_;
    std::uint64_t sectionOffset_ = 0;
};

} // namespace quenvary::support
