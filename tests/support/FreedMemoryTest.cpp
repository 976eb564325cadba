// SPDX-License-Identifier: GPL-3.0-or-later
// Handing freed memory back: the trim must be compiled in, or every rebuild of the process list
// leaves its freed pages resident. The glibc call is stood in for here, so the test sees it.
#include "support/FreedMemory.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace {
int trims = 0;
std::size_t lastPad = 1;
} // namespace

// Stands in for glibc's malloc_trim in this test program.
extern "C" int malloc_trim(std::size_t pad) {
    ++trims;
    lastPad = pad;
    return 1;
}

namespace quenvary::support {
namespace {

TEST(FreedMemory, TrimsTheWholeHeap) {
    trims = 0;
    ReturnFreedMemory();
    EXPECT_EQ(trims, 1);
    EXPECT_EQ(lastPad, 0u); // no pad kept at the top
}

} // namespace
} // namespace quenvary::support
