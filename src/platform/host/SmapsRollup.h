// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reader of /proc/<pid>/smaps_rollup: the sums of every mapping of a process, one "Key:  N kB"
// line each, after a first line that names the whole address space.
#include "platform/ProcessFiguresApi.h"

#include <optional>
#include <string_view>

namespace quenvary::platform::host {

// Pss, Private_Clean + Private_Dirty (the unique set, counted as smem counts it) and Swap, in
// bytes. Nothing when any of the four lines is missing or does not read as kilobytes, or when
// a figure passes 64 bits.
std::optional<MemoryFigures> ParseSmapsRollup(std::string_view text);

} // namespace quenvary::platform::host
