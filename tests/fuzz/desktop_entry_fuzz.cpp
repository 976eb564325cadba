// SPDX-License-Identifier: GPL-3.0-or-later
// Desktop entries come from any installed package: the reader takes any bytes, and what it
// returns is part of them.
#include "platform/host/DesktopEntry.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto entry = quenvary::platform::host::ParseDesktopEntry(text);
    // Every value is cut out of the text (quotes and paths removed), never longer than it.
    if (entry.icon.size() > size || entry.exec.size() > size || entry.tryExec.size() > size)
        std::abort();
    if (entry.exec.find('/') != std::string_view::npos || entry.tryExec.find('/') != std::string_view::npos)
        std::abort(); // a program is a file name, never a path
    return 0;
}
