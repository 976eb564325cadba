// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/host/SmapsRollup.h"

#include "platform/host/ProcText.h"

namespace quenvary::platform::host {

// Gathers four KilobyteField lookups into one record, all or nothing: each value must be present
// before it is dereferenced, so a partial record never gets out.
std::optional<MemoryFigures> ParseSmapsRollup(std::string_view text) {
    const auto pss = KilobyteField(text, "Pss");
    const auto privateClean = KilobyteField(text, "Private_Clean");
    const auto privateDirty = KilobyteField(text, "Private_Dirty");
    const auto swap = KilobyteField(text, "Swap");
    if (!pss || !privateClean || !privateDirty || !swap)
        return std::nullopt;
    MemoryFigures figures{*pss, 0, *swap};
    // Private_Clean 8 kB and Private_Dirty 4 kB give uss 12288; a wrapped sum would pass for a
    // small figure.
    if (__builtin_add_overflow(*privateClean, *privateDirty, &figures.uss))
        return std::nullopt;
    return figures;
}

} // namespace quenvary::platform::host
