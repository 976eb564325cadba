// SPDX-License-Identifier: GPL-3.0-or-later
#include "process/VersionResource.h"

#include "support/PeResources.h"
#include "support/Utf8.h"

#include <algorithm>
#include <cstdint>

namespace quenvary::process {

namespace {

using Bytes = support::LeBytes;

constexpr std::size_t kBlockHeaderBytes = 6;
// Lookups walk at most this many sibling blocks at one level; a real table holds a few dozen.
constexpr int kMaxSiblings = 4096;

std::uint64_t Align4(std::uint64_t offset) {
    return (offset + 3) & ~std::uint64_t{3};
}

bool AsciiEqualNoCase(char16_t a, char16_t b) {
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
    return lower(a) == lower(b);
}

} // namespace

std::optional<VersionResource> VersionResource::FromImage(std::string_view image) {
    // The version resource: type 16, its first name, that name's first language.
    const auto resources = support::PeResources::Of(image);
    return resources ? FromResources(*resources) : std::nullopt;
}

std::optional<VersionResource> VersionResource::FromResources(const support::PeResources& resources) {
    const auto block = resources.Find(support::PeResources::kVersion, std::nullopt);
    if (!block)
        return std::nullopt;
    return VersionResource(std::string(*block));
}

VersionResource VersionResource::FromBlock(std::string block) {
    return VersionResource(std::move(block));
}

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
        const std::string_view name =
            subBlock.substr(pos, next == std::string_view::npos ? next : next - pos);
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
            support::AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (unit(i + 1) - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            support::AppendUtf8(out, 0xFFFD);
        } else {
            support::AppendUtf8(out, u);
        }
    }
    return out;
}

} // namespace quenvary::process
