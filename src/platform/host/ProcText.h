// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Readers of the texts the Linux host describes itself with: /proc/meminfo, /proc/stat,
// /proc/<pid>/status, /proc/<pid>/stat, /proc/cpuinfo, os-release and the kernel release. They take whatever
// the file holds and never read past it; a field that is missing or does not parse gives nothing.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quenvary::platform::host {

// The figures of /proc/meminfo the memory record needs, in bytes.
struct MeminfoFigures {
    std::optional<std::uint64_t> memTotal;
    std::optional<std::uint64_t> memAvailable; // estimate of memory usable without swapping
    std::optional<std::uint64_t> memFree;
    std::optional<std::uint64_t> buffers;
    std::optional<std::uint64_t> cached;
    std::optional<std::uint64_t> swapTotal;
    std::optional<std::uint64_t> swapFree;
};
MeminfoFigures ParseMeminfo(std::string_view text);

// A "Key:  1234 kB" field in bytes (meminfo and status). The last line of that key counts:
// the first line of a status file is the process's name, which its owner chooses.
std::optional<std::uint64_t> KilobyteField(std::string_view text, std::string_view key);
// A "Key:\t1234" number field of a status file (Tgid, Pid, Threads).
std::optional<std::uint64_t> NumberField(std::string_view text, std::string_view key);

// The fields of a /proc/<pid>/status the process list needs, read in one pass. Each is what
// NumberField (Tgid, PPid, Threads, Kthread) or KilobyteField (VmRSS, in bytes) gives for that
// key. realUid is the first number of the last "Uid:" line (real, effective, saved, file
// system). name is the value of the first line, "Name:", as the kernel writes it (a line break
// and a backslash in the name escaped); it points into the text. state is the letter of "State:"
// ('Z' for a zombie).
struct StatusFigures {
    std::optional<char> state;
    std::optional<std::uint64_t> tgid;
    std::optional<std::uint64_t> ppid;
    std::optional<std::uint64_t> threads;
    std::optional<std::uint64_t> vmRss;
    std::optional<std::uint64_t> realUid;
    std::optional<std::uint64_t> kthread; // 1 for a kernel thread; older kernels write no such line
    std::optional<std::string_view> name;
};
StatusFigures ParseStatus(std::string_view text);

// True when every thread of the process has ended and only its entry waits to be reaped: its
// state is zombie (or dead) and it counts no thread besides its leader. A leader thread that
// ended (pthread_exit) while others run shows as a zombie too, but its process goes on; the
// kernel still counts the leader among its threads until the whole group has ended.
bool EveryThreadEnded(const StatusFigures& status);
// True for the state letter of a thread that has ended: zombie ('Z') or dead ('X').
bool StateEnded(std::optional<char> state);
// True when the process's leader thread has ended while other threads run: its own exe link and
// memory figures are gone, a running thread's still tell them.
bool LeaderThreadEnded(std::optional<char> state, std::uint64_t threads);

// The first number of a "Uid:" (or "Gid:") value: "\t1000\t1000\t1000\t1000" gives 1000.
std::optional<std::uint64_t> FirstNumber(std::string_view value);

// A process name as status writes it, with its escapes undone: a backslash and "n" is a line
// break, two backslashes are one; any other backslash stays as it is. The result is the name
// stat gives.
std::string UnescapeStatusName(std::string_view name);

// The processor times of stat in clock ticks: user time (field 14), system time (field 15) and
// the start after the machine's boot (field 22).
struct StatTimes {
    std::uint64_t user = 0;
    std::uint64_t system = 0;
    std::uint64_t start = 0;
};

// The fields of /proc/<pid>/stat the snapshot needs: "pid (comm) state ppid ..." with the
// state's letter as field 3, the flags as field 9 and the thread count as field 20. The name may hold blanks
// and ")", so it ends at the last ")". Nothing when there is no name, a field is missing, or ppid, the flags
// or the count is not a number of at most 32 bits. times only where fields 14, 15 and 22 are
// there and whole numbers of at most 64 bits.
struct StatFigures {
    std::string_view comm; // points into the text
    char state = 0;        // field 3: 'Z' for a zombie
    std::uint64_t ppid = 0;
    std::optional<std::uint32_t> session; // field 6: the session leader's identifier
    std::uint64_t flags = 0;              // field 9, the kernel's PF_* flags
    std::uint64_t threads = 0;
    std::optional<StatTimes> times;
};

// The PF_KTHREAD flag of stat's flags: the kernel marks its own threads with it.
inline constexpr std::uint64_t kKernelThreadFlag = 0x00200000;
std::optional<StatFigures> ParseStat(std::string_view text);

// The processors' idle time of /proc/stat in clock ticks: idle plus iowait of the "cpu" line,
// which sums every processor (a processor waiting for a disk has nothing else to do). A kernel
// that gives no iowait field counts idle alone. Nothing when there is no "cpu" line, idle is
// missing, either field is not a whole number, or the sum passes 64 bits.
std::optional<std::uint64_t> ProcStatIdleTicks(std::string_view text);

// The number of processors in a kernel CPU list such as "0-3,6,8-9\n" (7), as
// /sys/devices/system/cpu/online gives it. Nothing for text that is not such a list, a range
// that runs backwards, or a count past 32 bits.
std::optional<std::uint32_t> CpuListCount(std::string_view text);

// Clock ticks (ticksPerSecond of them a second) in units of 100 ns; nothing when there are no
// ticks per second or the result passes 64 bits.
std::optional<std::uint64_t> TicksIn100ns(std::uint64_t ticks, std::uint64_t ticksPerSecond);

// Major, minor and patch of a kernel release such as "6.1.0-18-amd64" (6, 1, 0). Reading stops
// at the first part that is not a number; missing parts are 0; a part too large for 32 bits
// reads as 0 and ends the reading.
struct KernelVersion {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t patch = 0;
};
KernelVersion ParseKernelRelease(std::string_view release);

// The operating system's display name from os-release text: PRETTY_NAME, else NAME, else
// nothing. Quotes and backslash escapes are undone as a shell would; control characters are
// dropped so the name is one line of text.
std::optional<std::string> OsReleaseName(std::string_view text);

// The first "model name" of /proc/cpuinfo, trimmed; nothing when absent or empty.
std::optional<std::string> CpuModelName(std::string_view text);

// The processor-type code for the machine name uname gives: x86_64 8664, i386 386, i486 486,
// i586/i686 586, aarch64 12; 0 for any other machine.
std::uint32_t ProcessorTypeForMachine(std::string_view machine);

} // namespace quenvary::platform::host
