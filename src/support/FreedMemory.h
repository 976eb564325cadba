// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace quenvary::support {

// Hands the pages of freed heap memory back to the system. A rebuild of the process list frees
// thousands of small blocks at once; without this the freed pages stay resident between the
// blocks still in use, and the program's resident memory creeps up with every rebuild.
void ReturnFreedMemory();

} // namespace quenvary::support
