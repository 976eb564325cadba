// SPDX-License-Identifier: GPL-3.0-or-later
// Windows executables read for their icon: the icon group and the images it names, PNG or
// bitmap. Whatever the bytes, the icons are of the two sizes asked for, or there are none.
#include "platform/host/PeIcons.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace quenvary::platform::host;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (const auto icons = PeFileIcons(bytes)) {
        if (icons->large.size() != QSize(32, 32) || icons->small.size() != QSize(16, 16))
            std::abort();
    }
    // The same bytes as one icon image.
    const QImage image = DecodeIconImage(bytes);
    if (!image.isNull() && (image.width() > kMaxIconSide || image.height() > kMaxIconSide))
        std::abort();
    return 0;
}
