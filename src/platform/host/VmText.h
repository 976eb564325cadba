// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Readers of the kernel's memory accounting texts: /proc/vmstat and /proc/pressure/memory. They
// take whatever the file holds and never read past it; a field that is missing or does not parse
// gives nothing.
#include "platform/MemoryApi.h"

#include <optional>
#include <string_view>

namespace quenvary::platform::host {

// pgmajfault, workingset_refault_anon and workingset_refault_file (or, from kernels before 5.9,
// workingset_refault, which counted file pages only), pswpin and pswpout of /proc/vmstat. The
// page size is left as given.
PageCounters ParseVmstat(std::string_view text, std::uint64_t pageBytes);

// "full avg10" of /proc/pressure/memory: the share of the last 10 s in which every task waited for
// memory, 0 to 100. Nothing when the line or the field is missing or is not such a share.
std::optional<double> PressureFullAvg10(std::string_view text);

} // namespace quenvary::platform::host
