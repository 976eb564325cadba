// SPDX-License-Identifier: GPL-3.0-or-later
// The package index's cache file: any process of the user may have written it, and the names it
// gives become file names under the database's info folder.
#include "platform/host/PackageIndexCache.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace quenvary::platform::host;

namespace {

// The stamps and folder the checked-in corpus was written for.
const DatabaseStamps kStamps{{1, 2, 3, {4, 5}}, {6, 7, 8, {9, 10}}};
constexpr std::string_view kAdmin = "/var/lib/dpkg";

void Check(std::string_view bytes) {
    const auto image = DecodePackageIndex(bytes, kStamps, kAdmin);
    if (!image)
        return;
    // What is taken can be looked up safely: every key falls in a list, every list has a name fit
    // for a file under info/, and the cache is written back byte for byte.
    if (image->lists.size() != image->listStarts.size() || image->admin != kAdmin)
        std::abort();
    if (!image->entries.empty() && (image->listStarts.empty() || image->listStarts.front() != 0))
        std::abort();
    for (std::size_t i = 0; i < image->lists.size(); ++i) {
        const std::string& name = image->lists[i];
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
            name.find('\0') != std::string::npos || image->listStarts[i] > image->entries.size() ||
            (i > 0 && image->listStarts[i] < image->listStarts[i - 1]))
            std::abort();
    }
    if (EncodePackageIndex(*image) != bytes)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Check(bytes);
    // Sealed, so that the checks behind the checksum are reached too.
    std::string sealed(bytes);
    SealPackageIndex(sealed);
    Check(sealed);
    return 0;
}
