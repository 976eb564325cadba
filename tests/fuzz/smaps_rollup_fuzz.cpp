// SPDX-License-Identifier: GPL-3.0-or-later
// A process's smaps_rollup: the reader never reads past the text, and what it gives holds
// together: the unique set is the two private sums, each a whole number of kilobytes.
#include "platform/host/ProcText.h"
#include "platform/host/SmapsRollup.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace quenvary::platform::host;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto figures = ParseSmapsRollup(text);
    if (!figures)
        return 0;
    const auto clean = KilobyteField(text, "Private_Clean");
    const auto dirty = KilobyteField(text, "Private_Dirty");
    if (!clean || !dirty || figures->uss != *clean + *dirty || figures->pss % 1024 != 0 ||
        figures->swap % 1024 != 0 || figures->pss != KilobyteField(text, "Pss"))
        std::abort();
    return 0;
}
