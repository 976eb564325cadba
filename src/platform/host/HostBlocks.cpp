// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/host/HostBlocks.h"

#include "platform/host/FdFiles.h"
#include "platform/host/ProcText.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace quenvary::platform::host {

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr std::uint64_t kMinimumFloor = 256 * kMiB;
// Blocks of one size share a mapping of about this many bytes; 4 MB keeps even a 20 GiB run
// far below the kernel's limit of 65530 mappings per process.
constexpr std::uint64_t kMappingTarget = 4'000'000;
// A single block larger than this is refused outright.
constexpr std::uint64_t kLargestBlock = std::uint64_t{1} << 40;
// A control group limit this high means "no limit" (cgroup v1 writes a page-rounded 2^63).
constexpr std::uint64_t kNoGroupLimit = std::uint64_t{1} << 62;
// A group's memory.stat is a few dozen short lines.
constexpr std::size_t kStatBytes = 16 * 1024;

std::optional<std::uint64_t> Decimal(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.remove_suffix(1);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<std::uint64_t> DecimalFile(const std::string& path) {
    const auto text = ReadFile(path, 256);
    return text ? Decimal(*text) : std::nullopt;
}

// A "key value" line of a group's memory.stat, in bytes.
std::optional<std::uint64_t> StatField(std::string_view text, std::string_view key) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.size() > key.size() && line.rfind(key, 0) == 0 && line[key.size()] == ' ')
            return Decimal(line.substr(key.size() + 1));
    }
    return std::nullopt;
}

// The narrowest group on the way up: the one with the least room.
struct GroupRoom {
    std::optional<GroupMemory> narrowest;
    std::uint64_t limit = UINT64_MAX;
    // One group's limit and usage, with its memory.stat: the group's inactive file pages are
    // room too, as the kernel reclaims them first when the group reaches its limit.
    void Narrow(std::optional<std::uint64_t> max, std::optional<std::uint64_t> used, const std::string& stat,
                bool v1) {
        if (!max || *max >= kNoGroupLimit)
            return;
        limit = std::min(limit, *max);
        const std::uint64_t u = used.value_or(*max);
        const std::uint64_t inactive =
            StatField(stat, v1 ? "total_inactive_file" : "inactive_file").value_or(0);
        GroupMemory group{*max, (u < *max ? *max - u : 0) + std::min(inactive, u), std::nullopt};
        group.available = std::min(group.available, *max);
        group.pageCache = StatField(stat, v1 ? "total_cache" : "file");
        if (!narrowest || group.available < narrowest->available)
            narrowest = group;
    }
};

// The memory control group's limit and room: cgroup v2 ("0::/path", every level up to the root
// counts) or v1 (the "memory" controller's line).
GroupRoom ReadGroupRoom() {
    GroupRoom group;
    const auto lines = ReadFile("/proc/self/cgroup", 64 * 1024);
    if (!lines)
        return group;
    std::string_view rest = *lines;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.rfind("0::", 0) == 0) {
            std::string dir = "/sys/fs/cgroup" + std::string(line.substr(3));
            while (dir.size() > std::strlen("/sys/fs/cgroup")) {
                const auto maxText = ReadFile(dir + "/memory.max", 256);
                if (maxText && maxText->rfind("max", 0) != 0)
                    group.Narrow(Decimal(*maxText), DecimalFile(dir + "/memory.current"),
                                 ReadFile(dir + "/memory.stat", kStatBytes).value_or(""), false);
                dir.erase(dir.find_last_of('/'));
            }
        } else if (const std::size_t at = line.find(":memory:"); at != std::string_view::npos) {
            const std::string path(line.substr(at + std::strlen(":memory:")));
            // Inside a container the group's own folder is usually mounted as the root.
            for (const std::string& dir :
                 {"/sys/fs/cgroup/memory" + path, std::string("/sys/fs/cgroup/memory")})
                if (const auto limit = DecimalFile(dir + "/memory.limit_in_bytes")) {
                    group.Narrow(limit, DecimalFile(dir + "/memory.usage_in_bytes"),
                                 ReadFile(dir + "/memory.stat", kStatBytes).value_or(""), true);
                    break;
                }
        }
    }
    return group;
}

} // namespace

std::optional<SystemRoom> ReadSystemRoom() {
    const auto text = ReadFile("/proc/meminfo", 64 * 1024);
    if (!text)
        return std::nullopt;
    const MeminfoFigures f = ParseMeminfo(*text);
    if (!f.memTotal || *f.memTotal == 0)
        return std::nullopt;
    SystemRoom room;
    room.total = *f.memTotal;
    room.available = f.memAvailable ? *f.memAvailable
                                    : f.memFree.value_or(0) + f.buffers.value_or(0) + f.cached.value_or(0);
    const GroupRoom group = ReadGroupRoom();
    room.total = std::min(room.total, group.limit);
    room.available = std::min(room.available, room.total);
    if (group.narrowest)
        room.available = std::min(room.available, group.narrowest->available);
    return room;
}

std::optional<GroupMemory> ReadMemoryGroup() {
    return ReadGroupRoom().narrowest;
}

std::uint64_t SafetyFloor(std::uint64_t totalPhys) {
    return std::max(totalPhys / 10, kMinimumFloor);
}

std::optional<std::uint64_t> OptimizeLimitFromText(const char* text, std::string* complaint) {
    if (!text)
        return std::nullopt;
    const auto megabytes = Decimal(text);
    if (!megabytes || *megabytes > kLargestBlock / kMiB) {
        if (complaint)
            *complaint = std::string("QUENVARY_OPTIMIZE_LIMIT_MB=\"") + text +
                         "\" is not a number of megabytes; the optimizer takes no memory";
        return 0;
    }
    return *megabytes * kMiB;
}

struct BlockHeap::Mapping {
    std::uintptr_t start = 0;
    std::size_t length = 0;
    std::uint64_t blockBytes = 0;
    std::uint32_t slots = 0;
    std::vector<std::uint32_t> freeSlots; // the next slot to give is at the back
    std::vector<bool> live;
    std::uint32_t liveCount = 0;
};

BlockHeap::BlockHeap(std::optional<std::uint64_t> limitBytes, RoomReader room, std::ostream& diagnostics)
    : limitBytes_(limitBytes), room_(std::move(room)), diagnostics_(&diagnostics) {}

void BlockHeap::TellTookNothing(const std::string& why) {
    const auto now = std::chrono::steady_clock::now();
    if (heldBytes_ != 0 ||
        (toldNothingAt_ != decltype(now){} && now - toldNothingAt_ < std::chrono::seconds(1)))
        return;
    toldNothingAt_ = now;
    *diagnostics_ << "quenvary: the optimizer took no memory: " << why << std::endl;
}

BlockHeap::~BlockHeap() {
    for (auto& [start, mapping] : mappings_)
        ::munmap(reinterpret_cast<void*>(start), mapping->length);
}

BlockHeap::Mapping* BlockHeap::MapFor(std::uint64_t bytes) {
    const auto page =
        static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE) > 0 ? ::sysconf(_SC_PAGESIZE) : 4096);
    const std::uint64_t slots = std::max<std::uint64_t>(1, kMappingTarget / bytes);
    const std::uint64_t length = (slots * bytes + page - 1) / page * page;

    // Taking this mapping must leave the system its reserve.
    const std::optional<SystemRoom> room = room_ ? room_() : std::nullopt;
    if (!room) {
        TellTookNothing("the system's free memory could not be read");
        return nullptr;
    }
    const std::uint64_t floor = SafetyFloor(room->total);
    if (room->available <= floor || room->available - floor < length) {
        TellTookNothing(std::to_string(room->available / kMiB) + " MiB available, and the system keeps " +
                        std::to_string(floor / kMiB) + " MiB of its " + std::to_string(room->total / kMiB) +
                        " MiB in reserve");
        return nullptr;
    }

    void* address = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (address == MAP_FAILED) {
        // The address space limit, or a system that keeps strict accounts.
        TellTookNothing(std::string("the system refused the memory (") + std::strerror(errno) + ")");
        return nullptr;
    }
    auto mapping = std::make_unique<Mapping>();
    mapping->start = reinterpret_cast<std::uintptr_t>(address);
    mapping->length = length;
    mapping->blockBytes = bytes;
    mapping->slots = static_cast<std::uint32_t>(slots);
    mapping->live.assign(slots, false);
    mapping->freeSlots.reserve(slots);
    for (std::uint64_t s = slots; s > 0; --s)
        mapping->freeSlots.push_back(static_cast<std::uint32_t>(s - 1));
    mappedBytes_ += length;
    Mapping* raw = mapping.get();
    mappings_.emplace(mapping->start, std::move(mapping));
    return raw;
}

HANDLE BlockHeap::Allocate(std::uint32_t /*flags*/, std::uint64_t bytes) {
    if (bytes == 0 || bytes > kLargestBlock)
        return 0;
    if (limitBytes_ && (heldBytes_ + bytes > *limitBytes_))
        return 0;
    // The mapping used last while it has room, so blocks given together share mappings and a
    // release in reverse order empties them one after another; else any with room; else a new one.
    Mapping* mapping = lastUsed_;
    if (!mapping || mapping->blockBytes != bytes || mapping->freeSlots.empty()) {
        mapping = nullptr;
        for (auto it = mappings_.begin(); it != mappings_.end() && !mapping; ++it)
            if (it->second->blockBytes == bytes && !it->second->freeSlots.empty())
                mapping = it->second.get();
    }
    if (!mapping)
        mapping = MapFor(bytes);
    if (!mapping)
        return 0;
    lastUsed_ = mapping;
    const std::uint32_t slot = mapping->freeSlots.back();
    mapping->freeSlots.pop_back();
    mapping->live[slot] = true;
    ++mapping->liveCount;
    heldBytes_ += bytes;
    auto* block = reinterpret_cast<unsigned char*>(mapping->start + std::uint64_t{slot} * bytes);
    // Writing every byte makes each page resident now, and a reused slot starts zero as a new
    // one does.
    std::memset(block, 0, bytes);
    return reinterpret_cast<HANDLE>(block);
}

bool BlockHeap::Free(HANDLE handle) {
    if (handle == 0 || mappings_.empty())
        return false;
    auto it = mappings_.upper_bound(handle);
    if (it == mappings_.begin())
        return false;
    --it;
    Mapping& mapping = *it->second;
    const std::uint64_t offset = handle - mapping.start;
    if (offset >= std::uint64_t{mapping.slots} * mapping.blockBytes || offset % mapping.blockBytes != 0)
        return false;
    const auto slot = static_cast<std::uint32_t>(offset / mapping.blockBytes);
    if (!mapping.live[slot])
        return false;
    mapping.live[slot] = false;
    --mapping.liveCount;
    heldBytes_ -= mapping.blockBytes;
    if (mapping.liveCount == 0) {
        // The whole mapping goes back to the system, so the memory leaves the process.
        ::munmap(reinterpret_cast<void*>(mapping.start), mapping.length);
        mappedBytes_ -= mapping.length;
        if (lastUsed_ == &mapping)
            lastUsed_ = nullptr;
        mappings_.erase(it);
        return true;
    }
    mapping.freeSlots.push_back(slot);
    return true;
}

} // namespace quenvary::platform::host
