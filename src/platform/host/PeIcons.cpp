// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/host/PeIcons.h"

#include "support/PeResources.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <vector>

namespace quenvary::platform::host {

namespace {

using support::LeBytes;
using support::PeResources;

constexpr std::size_t kGroupHeaderBytes = 6;
constexpr std::size_t kGroupEntryBytes = 14;
constexpr std::size_t kInfoHeaderBytes = 40;
constexpr std::uint16_t kMaxGroupEntries = 512;

// One entry of an icon group: the image's declared size and colour depth, and the identifier
// of the icon resource that holds it.
struct GroupEntry {
    int side = 0; // 0 in the file means 256
    int bitCount = 0;
    std::uint16_t id = 0;
};

std::vector<GroupEntry> ReadGroup(std::string_view group) {
    const LeBytes bytes(group);
    std::vector<GroupEntry> entries;
    const auto reserved = bytes.U16(0);
    const auto type = bytes.U16(2);
    const auto count = bytes.U16(4);
    if (!reserved || !type || !count || *reserved != 0 || *type != 1)
        return entries;
    for (std::uint16_t i = 0; i < *count && i < kMaxGroupEntries; ++i) {
        const std::uint64_t at = kGroupHeaderBytes + std::uint64_t{i} * kGroupEntryBytes;
        const auto width = bytes.U8(at);
        const auto bitCount = bytes.U16(at + 6);
        const auto id = bytes.U16(at + 12);
        if (!width || !bitCount || !id)
            break; // the group is cut short
        entries.push_back({*width == 0 ? 256 : *width, *bitCount, *id});
    }
    return entries;
}

// The group's entries in the order they are tried for a side: that side with the most
// colours first, then the larger images, then the smaller ones, each from the largest.
std::vector<GroupEntry> Preferred(std::vector<GroupEntry> entries, int side) {
    const auto rank = [side](const GroupEntry& e) {
        const int sizeRank = e.side == side ? 0 : e.side > side ? 1 : 2;
        return std::make_tuple(sizeRank, e.side == side ? 0 : (e.side > side ? e.side : -e.side),
                               -e.bitCount);
    };
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const GroupEntry& a, const GroupEntry& b) { return rank(a) < rank(b); });
    return entries;
}

QImage IconOfSide(const PeResources& resources, const std::vector<GroupEntry>& group, int side) {
    for (const GroupEntry& entry : Preferred(group, side)) {
        const auto bytes = resources.Find(PeResources::kIcon, entry.id);
        if (!bytes)
            continue;
        QImage image = DecodeIconImage(*bytes);
        if (image.isNull())
            continue;
        // Stretched to the square asked for, as the shell stretches an icon of another size: an
        // image that is not square would otherwise come out narrower or lower than the icon.
        if (image.width() != side || image.height() != side)
            image = image.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return image;
    }
    return {};
}

QImage DecodeBitmap(std::string_view data) {
    const LeBytes bytes(data);
    const auto headerSize = bytes.U32(0);
    const auto width = bytes.U32(4);
    const auto doubledHeight = bytes.U32(8);
    const auto bitCount = bytes.U16(14);
    const auto compression = bytes.U32(16);
    const auto coloursUsed = bytes.U32(32);
    if (!headerSize || !width || !doubledHeight || !bitCount || !compression || !coloursUsed)
        return {};
    // Heights are signed; a top-down icon (negative) does not occur in icon resources.
    const auto w = static_cast<std::int32_t>(*width);
    const auto h = static_cast<std::int32_t>(*doubledHeight) / 2;
    const int bits = *bitCount;
    if (*headerSize < kInfoHeaderBytes || *headerSize > data.size() || w <= 0 || h <= 0 || w > kMaxIconSide ||
        h > kMaxIconSide || *compression != 0 ||
        (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32))
        return {};

    std::uint64_t at = *headerSize;
    std::uint32_t paletteSize = 0;
    if (bits <= 8) {
        paletteSize = *coloursUsed == 0 ? (1u << bits) : *coloursUsed;
        if (paletteSize > (1u << bits))
            return {};
    }
    const std::uint64_t palette = at;
    at += std::uint64_t{paletteSize} * 4;
    const std::uint64_t colourStride = ((std::uint64_t(w) * bits + 31) / 32) * 4;
    const std::uint64_t maskStride = ((std::uint64_t(w) + 31) / 32) * 4;
    const std::uint64_t colours = at;
    const std::uint64_t mask = colours + colourStride * h;
    if (!bytes.Has(palette, mask - palette))
        return {};
    // 32-bit images carry their own transparency; the mask may then be missing.
    const bool hasMask = bytes.Has(mask, maskStride * h);
    if (!hasMask && bits != 32)
        return {};

    QImage image(w, h, QImage::Format_ARGB32);
    bool anyAlpha = false;
    for (int y = 0; y < h; ++y) {
        const std::uint64_t row = colours + colourStride * static_cast<std::uint64_t>(h - 1 - y); // bottom-up
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            QRgb pixel = 0;
            if (bits == 32) {
                const std::uint32_t bgra = *bytes.U32(row + std::uint64_t(x) * 4);
                pixel = bgra; // B G R A in memory is 0xAARRGGBB as a little-endian number
                anyAlpha = anyAlpha || qAlpha(pixel) != 0;
            } else if (bits == 24) {
                const std::uint64_t p = row + std::uint64_t(x) * 3;
                pixel = qRgb(*bytes.U8(p + 2), *bytes.U8(p + 1), *bytes.U8(p));
            } else {
                const std::uint64_t bit = std::uint64_t(x) * bits;
                const unsigned byte = *bytes.U8(row + bit / 8);
                const unsigned index = (byte >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                if (index < paletteSize) {
                    const std::uint64_t p = palette + std::uint64_t{index} * 4;
                    pixel = qRgb(*bytes.U8(p + 2), *bytes.U8(p + 1), *bytes.U8(p));
                } else {
                    pixel = qRgb(0, 0, 0);
                }
            }
            line[x] = pixel;
        }
    }
    // Without an alpha channel the mask says which pixels show: a set bit hides one.
    if (bits != 32 || !anyAlpha) {
        for (int y = 0; y < h; ++y) {
            const std::uint64_t row = mask + maskStride * static_cast<std::uint64_t>(h - 1 - y);
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < w; ++x) {
                const bool hidden = hasMask && ((*bytes.U8(row + x / 8) >> (7 - x % 8)) & 1);
                line[x] = hidden ? qRgba(0, 0, 0, 0) : (line[x] | 0xFF000000u);
            }
        }
    }
    return image;
}

} // namespace

QImage DecodeIconImage(std::string_view bytes) {
    static constexpr std::string_view kPngSignature("\x89PNG\r\n\x1a\n", 8);
    if (bytes.substr(0, kPngSignature.size()) == kPngSignature) {
        QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
        QBuffer buffer(&data);
        QImageReader reader(&buffer, "PNG");
        // The size is read from the header before any pixel, so a huge image is never allocated.
        const QSize size = reader.size();
        if (!size.isValid() || size.width() > kMaxIconSide || size.height() > kMaxIconSide)
            return {};
        return reader.read().convertToFormat(QImage::Format_ARGB32);
    }
    return DecodeBitmap(bytes);
}

std::optional<FileIcons> PeFileIcons(std::string_view image) {
    const auto resources = PeResources::Of(image);
    return resources ? PeFileIcons(*resources) : std::nullopt;
}

std::optional<FileIcons> PeFileIcons(const PeResources& resources) {
    const auto group = resources.Find(PeResources::kGroupIcon, std::nullopt);
    if (!group)
        return std::nullopt;
    const std::vector<GroupEntry> entries = ReadGroup(*group);
    FileIcons icons{IconOfSide(resources, entries, 32), IconOfSide(resources, entries, 16)};
    if (icons.large.isNull() || icons.small.isNull())
        return std::nullopt;
    return icons;
}

} // namespace quenvary::platform::host
