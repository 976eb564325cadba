// SPDX-License-Identifier: GPL-3.0-or-later
// Executables named in the process list are outside input: the bytes are read as a PE file for
// its version resource, whole and by offset (headers, then the resource section), every entry
// the details show is looked up, and the same bytes are also walked as a bare version block.
#include "process/VersionResource.h"
#include "support/PeResources.h"

#include <algorithm>

#include <cstddef>
#include <cstdint>
#include <string_view>

using quenvary::process::VersionResource;

namespace {

void QueryAll(const VersionResource& resource) {
    const char* const paths[] = {
        "\\",
        "\\VarFileInfo\\Translation",
        "\\StringFileInfo\\040904B0\\CompanyName",
        "\\StringFileInfo\\040904B0\\OriginalFileName",
        "\\StringFileInfo\\040704E4\\FileVersion",
        "\\StringFileInfo",
    };
    for (const char* path : paths) {
        (void)resource.QueryValue(path);
        (void)resource.QueryString(path);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (const auto resource = VersionResource::FromImage(bytes))
        QueryAll(*resource);
    // By offset, as the details read a file; the file reports its true size.
    const auto file = quenvary::support::PeResourceFile::Read(
        [bytes](std::uint64_t offset, std::size_t length) -> std::optional<std::string> {
            if (offset > bytes.size())
                __builtin_trap(); // asked past the size the file reports
            return std::string(bytes.substr(offset, std::min<std::uint64_t>(length, bytes.size() - offset)));
        },
        bytes.size());
    if (const auto tree = file ? file->resources() : std::nullopt)
        if (const auto resource = VersionResource::FromResources(*tree))
            QueryAll(*resource);
    QueryAll(VersionResource::FromBlock(std::string(bytes)));
    return 0;
}
