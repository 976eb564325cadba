// SPDX-License-Identifier: GPL-3.0-or-later
// What another process's command line and environment say under Wine: the program argument,
// WINEPREFIX and the Windows path, all written by that process; and the header of the file
// they name, which the same process may have written.
#include "platform/host/WineProgram.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace quenvary::platform::host;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto program = WineProgramArgument(text)) {
        // One argument: never empty, never holding the separator, never longer than the line.
        if (program->empty() || program->find('\0') != std::string::npos || program->size() > size ||
            IsWineLoader(*program))
            std::abort();
        if (const auto path = ParseWindowsPath(*program)) {
            if (path->drive < 'a' || path->drive > 'z' || path->names.empty())
                std::abort();
            for (const std::string& name : path->names)
                if (name.empty() || name == "." || name == ".." ||
                    name.find_first_of("\\/") != std::string::npos)
                    std::abort();
        }
    }
    if (const auto value = EnvironmentValue(text, "WINEPREFIX"))
        if (value->find('\0') != std::string::npos || value->size() >= size)
            std::abort();
    // The signature lies past the DOS header and inside the file, whatever the header says.
    for (const std::uint64_t fileSize : {std::uint64_t{size}, std::uint64_t{1} << 32})
        if (const auto at = PeSignatureOffset(text, fileSize))
            if (*at < 64 || std::uint64_t{*at} + 4 > fileSize || text.substr(0, 2) != "MZ")
                std::abort();
    return 0;
}
