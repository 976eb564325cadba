// Executables named in the process list are outside input: the bytes are read as a PE file for
// its version resource, every entry the details show is looked up, and the same bytes are also
// walked as a bare version block.
#include "process/VersionResource.h"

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
    QueryAll(VersionResource::FromBlock(std::string(bytes)));
    return 0;
}
