// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The version resource of a Windows executable, read from the file's bytes as the version
// library gives it: the resource block (GetFileVersionInfoSize / GetFileVersionInfo) and
// lookups in its tree of blocks (VerQueryValue).
//
// The bytes come from outside: every offset and size is checked against the buffer, so bytes
// of any content give "no resource" or "no such entry", never a read outside the buffer.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quenvary::support {
class PeResources;
}

namespace quenvary::process {

class VersionResource {
public:
    // The version resource (type 16, its first name, that name's first language) of a PE32 or
    // PE32+ image. Nothing when the bytes are not such an image, have no version resource or
    // the resource lies outside the file.
    static std::optional<VersionResource> FromImage(std::string_view image);
    // The same from a resource tree already found (an image read by offset).
    static std::optional<VersionResource> FromResources(const support::PeResources& resources);
    // A resource block taken as it is (for blocks stored elsewhere, and for tests).
    static VersionResource FromBlock(std::string block);

    // What GetFileVersionInfoSize gives: the size of the block in bytes.
    std::size_t size() const { return block_.size(); }
    const std::string& bytes() const { return block_; }

    // VerQueryValue: the value bytes of a sub-block such as "\VarFileInfo\Translation" or
    // "\StringFileInfo\040904B0\CompanyName"; "\" names the root's value. Names compare
    // without regard to letter case, as Windows compares them. Nothing when the entry does
    // not exist or its block is damaged.
    std::optional<std::string_view> QueryValue(std::string_view subBlock) const;
    // The same for a text entry: its UTF-16 text up to the first NUL, as UTF-8 (the host's
    // ANSI code page). Characters that UTF-16 cannot carry alone become U+FFFD.
    std::optional<std::string> QueryString(std::string_view subBlock) const;

private:
    explicit VersionResource(std::string block) : block_(std::move(block)) {}

    struct Entry; // one block of the tree, located in block_
    std::optional<Entry> Find(std::string_view subBlock) const;

    std::string block_;
};

// UTF-16LE code units to UTF-8; unpaired surrogates become U+FFFD.
std::string Utf16LeToUtf8(std::string_view utf16le);

} // namespace quenvary::process
