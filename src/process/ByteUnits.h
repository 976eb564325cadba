// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Byte counts as the program shows them: kilobytes and megabytes rounded to the nearest
// whole number, halves to the even neighbour. Exact for every 64-bit byte count.
#include <cstdint>

namespace quenvary::process {

std::int64_t KilobytesOf(std::uint64_t bytes); // bytes / 1024
std::int64_t MegabytesOf(std::uint64_t bytes); // bytes / 1048576

} // namespace quenvary::process
