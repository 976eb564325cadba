// SPDX-License-Identifier: GPL-3.0-or-later
#include "memory/LimitedMemory.h"

namespace quenvary::memory {

platform::HANDLE LimitedMemory::GlobalAlloc(std::uint32_t flags, std::uint64_t bytes) {
    // Written so that no sum can wrap: held never passes the limit.
    if (bytes > limitBytes_ - heldBytes_)
        return 0;
    const platform::HANDLE handle = memory_.GlobalAlloc(flags, bytes);
    if (handle != 0) {
        blocks_[handle] = bytes;
        heldBytes_ += bytes;
    }
    return handle;
}

bool LimitedMemory::GlobalFree(platform::HANDLE handle) {
    const bool freed = memory_.GlobalFree(handle);
    const auto block = blocks_.find(handle);
    if (freed && block != blocks_.end()) {
        heldBytes_ -= block->second;
        blocks_.erase(block);
    }
    return freed;
}

} // namespace quenvary::memory
