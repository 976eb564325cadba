#include "support/FreedMemory.h"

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
