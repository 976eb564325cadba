// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/FreedMemory.h"

// <cstdlib> first: it defines __GLIBC__, which decides whether the trim below is compiled in.
#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quenvary::support {

void ReturnFreedMemory() {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

} // namespace quenvary::support
