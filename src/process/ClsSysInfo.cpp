// SPDX-License-Identifier: GPL-3.0-or-later
#include "process/ClsSysInfo.h"

#include "process/ByteUnits.h"
#include "process/WindowsNaming.h"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <vector>

namespace quenvary::process {

namespace {
// Gathers facts about the machine and its processes and keeps them for later reading. Initialise
// fills the drive table, desktop size, memory and versions, then calls LoadProcessArray, which can
// be called again to rebuild the list. That call replaces the process table, the count and the
// records together, and AddSnapshot afterwards completes the records by process identifier.
// Lookups read the stored tables, except fMemoryInUse, which asks the platform each time.
constexpr int kErrInvalidDrive = 1;
constexpr int kErrInitialise = 2;

constexpr char kFirstDrive = 'c';
constexpr char kLastDrive = 'z';
constexpr int kDriveRowOffset = 98; // row 1 is 'c'
// Must cover the row of the last letter: 'z' is 122 and 122 - 98 = 24, so rows 0..24 are needed.
// Row 0 belongs to no drive.
constexpr std::size_t kDriveRows = 25;
constexpr std::size_t kDriveColumns = 4;
constexpr std::size_t kProcessColumns = 3;

constexpr std::uint32_t kQueryAndRead = platform::PROCESS_QUERY_INFORMATION | platform::PROCESS_VM_READ;
constexpr std::uint32_t kModulePathCapacity = 260;

const char* const kRefusalText = "This application will not run on a non Windows NT machine!\r\n"
                                 "This program will now close!";

// A path without the separator comes back whole, and an empty one stays empty, which AddSnapshot
// relies on to find records that need a name.
std::string NameAfterLastSeparator(const std::string& path, char separator) {
    const std::size_t at = path.rfind(separator);
    return at == std::string::npos ? path : path.substr(at + 1);
}

// What one opened process tells of itself; the snapshot adds the rest.
ProcessRecord ReadRecord(platform::ProcessApi& processes, platform::HANDLE process, platform::HANDLE module,
                         std::uint32_t id, char separator) {
    ProcessRecord record;
    record.id = id;
    record.path = processes.GetModuleFileNameEx(process, module, kModulePathCapacity);
    record.name = NameAfterLastSeparator(record.path, separator);
    record.workingSetBytes = processes.GetProcessMemoryInfo(process);
    platform::ProcessFacts facts = processes.GetProcessFacts(process);
    record.nameFrom = facts.wineProgram ? NameOrigin::WineProgram : NameOrigin::Executable;
    record.fileDeleted = facts.fileDeleted;
    record.owner = std::move(facts.owner);
    return record;
}

// Used space may come out negative when a drive reports more free than total bytes.
std::int64_t UsedMegabytes(const platform::DiskSpace& space) {
    // The sizes are unsigned, so the smaller is taken from the larger and the sign added
    // afterwards. 10 MB in total with 12 MB free gives -2, where a direct subtraction would wrap
    // to a huge number.
    if (space.totalBytes >= space.totalFreeBytes)
        return MegabytesOf(space.totalBytes - space.totalFreeBytes);
    return -MegabytesOf(space.totalFreeBytes - space.totalBytes);
}
} // namespace

// The drive table has its full size from the start, so GetDriveByLetter gives 0 before Initialise
// instead of throwing. The process table has no rows until the first enumeration.
clsSysInfo::clsSysInfo(platform::CorePlatform& platform, Refusal refuse)
    : platform_(platform), refuse_(std::move(refuse)), driveTable_(kDriveRows, kDriveColumns) {}

// Drives, desktop size and memory are filled before the two version queries, so they are available
// even when this returns false.
bool clsSysInfo::Initialise() {
    errNo_ = 0;
    FillDriveTable();

    const platform::Rect desktop = platform_.system().GetDesktopWindowRect();
    deskTopSize_ = std::to_string(desktop.right) + "x" + std::to_string(desktop.bottom);

    totalMemory_ = KilobytesOf(platform_.memory().GlobalMemoryStatus().totalPhys);

    const auto version = platform_.system().GetVersionEx();
    if (!version) {
        errNo_ = kErrInitialise;
        return false;
    }
    // Recorded before the library check, so later rebuilds of the list still enumerate.
    platformId_ = version->platformId;
    osVersion_ = OsVersionText(*version);

    const auto library = platform_.system().DllGetVersion();
    if (!library) {
        errNo_ = kErrInitialise;
        return false;
    }
    ieVersion_ = IEVersionText(library);

    LoadProcessArray();
    return true;
}

void clsSysInfo::FillDriveTable() {
    // Starting from an empty table keeps a drive that has stopped answering from showing its
    // earlier sizes.
    driveTable_ = CellTable(kDriveRows, kDriveColumns);
    for (char letter = kFirstDrive; letter <= kLastDrive; ++letter) {
        const auto space = platform_.system().GetDiskFreeSpaceEx(std::string(1, letter) + ":\\");
        if (!space)
            continue;
        const int row = letter - kDriveRowOffset;
        driveTable_.at(row, DriveTotalSize) = MegabytesOf(space->totalBytes);
        driveTable_.at(row, DriveFreeSpace) = MegabytesOf(space->totalFreeBytes);
        driveTable_.at(row, DriveUsedSpace) = UsedMegabytes(*space);
    }
}

// Both early returns leave the table, count and records of an earlier enumeration as they were.
void clsSysInfo::LoadProcessArray() {
    if (platformId_ == platform::VER_PLATFORM_WIN32_WINDOWS) {
        if (refuse_)
            refuse_(kRefusalText);
        return;
    }
    if (platformId_ != platform::VER_PLATFORM_WIN32_NT)
        return;

    platform::ProcessApi& processes = platform_.processes();

    // Grow the identifier buffer until a call leaves part of it unused. A failed call leaves
    // the returned size as it was and the identifiers at 0, which then fail to open.
    std::uint64_t bufferBytes = 8;
    // Larger than bufferBytes, so the loop runs at least once.
    std::uint64_t returnedBytes = 96;
    std::vector<std::uint32_t> ids;
    // A completely filled buffer may have cut the list short, so equal sizes go round again. For
    // 50 processes (200 bytes) the buffer grows 16, 32, 64, 128, 256; the last call returns 200
    // and the loop ends. The second condition keeps the doubled size within the 32-bit argument of
    // EnumProcesses.
    while (bufferBytes <= returnedBytes && bufferBytes * 2 <= std::numeric_limits<std::uint32_t>::max()) {
        platform_.clock().PumpMessages();
        bufferBytes *= 2;
        ids.assign(static_cast<std::size_t>(bufferBytes / 4), 0);
        const platform::EnumProcessesResult result =
            processes.EnumProcesses(static_cast<std::uint32_t>(bufferBytes));
        if (!result.ok)
            continue;
        // Count only what really landed in the buffer, whatever size the call claims.
        const std::size_t written = std::min(result.ids.size(), ids.size());
        std::copy_n(result.ids.begin(), written, ids.begin());
        returnedBytes = std::min<std::uint64_t>(result.bytesReturned, written * 4);
    }
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>(returnedBytes / 4, ids.size()));

    // One row more than there are identifiers, because row 0 is unused. If 45 of 50 processes can
    // be read, the table has 51 rows, with 1..45 filled and 46..50 empty.
    processTable_ = CellTable(count + 1, kProcessColumns);
    processCount_ = 0;
    records_.clear();

    const char separator = platform_.system().PathSeparator();
    for (std::size_t i = 0; i < count; ++i) {
        const platform::HANDLE process = processes.OpenProcess(kQueryAndRead, false, ids[i]);
        if (process != 0) {
            if (const auto module = processes.EnumProcessModules(process)) {
                // The record is added in the same step as the count goes up, which keeps entry p -
                // 1 matched to row p. A process that does not open or gives no module gets
                // neither.
                records_.push_back(ReadRecord(processes, process, *module, ids[i], separator));
                const ProcessRecord& record = records_.back();
                ++processCount_;
                processTable_.at(processCount_, 1) = record.name;
                // An unread working set shows as 0 in the table; the record still tells it apart
                // from a real 0.
                processTable_.at(processCount_, 2) =
                    record.workingSetBytes ? KilobytesOf(*record.workingSetBytes) : std::int64_t{0};
            }
        }
        processes.CloseHandle(process);
    }
}

void clsSysInfo::AddSnapshot(const std::vector<platform::ProcessEntry32>& snapshot,
                             const std::function<bool(const platform::ProcessEntry32&)>& counts,
                             bool kernelNames) {
    // Holds pointers into snapshot, valid for this call. If an identifier occurs twice among the
    // counted entries, the first one stays, since emplace does not overwrite.
    std::unordered_map<std::uint32_t, const platform::ProcessEntry32*> entryOf;
    entryOf.reserve(snapshot.size());
    for (const platform::ProcessEntry32& entry : snapshot)
        if (counts(entry))
            entryOf.emplace(entry.th32ProcessID, &entry);
    for (ProcessRecord& record : records_) {
        const auto found = entryOf.find(record.id);
        if (found == entryOf.end()) {
            // Gone before this snapshot: only what the enumeration read stands.
            record.threads.reset();
            record.parent.reset();
            // This name came from an earlier snapshot, so it goes along with the thread count and
            // parent.
            if (record.NamedByKernel()) {
                record.name.clear();
                record.nameFrom = NameOrigin::Executable;
            }
            continue;
        }
        record.threads = found->second->cntThreads;
        record.parent = found->second->th32ParentProcessID;
        // A process whose file the user may not see has no path; the snapshot gives the
        // kernel's name for it.
        if (kernelNames && record.path.empty()) {
            // Only the record takes this name; column 1 of its row in processTable stays empty.
            record.name = found->second->szExeFile;
            record.nameFrom = NameOrigin::Kernel;
        }
    }
}

std::string clsSysInfo::sProcessInfo(std::int64_t ProcIndex, std::int64_t ProcInfo) const {
    return CellTable::Text(processTable_.at(ProcIndex, ProcInfo));
}

// Only the first character counts: "D:\" gives 'D' (68), lowered to 100, hence row 2. An empty
// text becomes 0 and is refused like any other character outside the range. A successful call does
// not clear an earlier iErrNo.
std::int64_t clsSysInfo::GetDriveByLetter(const std::string& sDrive, int eSizeOf) {
    const unsigned char first = sDrive.empty() ? 0 : static_cast<unsigned char>(sDrive.front());
    const unsigned char lower =
        (first >= 'A' && first <= 'Z') ? static_cast<unsigned char>(first + ('a' - 'A')) : first;
    if (lower < kFirstDrive || lower > kLastDrive) {
        errNo_ = kErrInvalidDrive;
        return 0;
    }
    return CellTable::Number(driveTable_.at(lower - kDriveRowOffset, eSizeOf));
}

std::uint32_t clsSysInfo::fMemoryInUse() {
    return platform_.memory().GlobalMemoryStatus().memoryLoad;
}

// With iErrNo 0 this also gives the unspecified text, so callers need to look at iErrNo first.
std::string clsSysInfo::sErrDesc() const {
    switch (errNo_) {
    case kErrInvalidDrive:
        return "Invalid Drive Letter Assignment";
    case kErrInitialise:
        return "Class Failed to initialise";
    default:
        return "Unspecified Error has occured";
    }
}

// The returned function holds references, so dialogs and windows must outlive it. The box comes
// before ExitProcess so that the text is seen.
clsSysInfo::Refusal RefuseInMessageBox(platform::DialogApi& dialogs, platform::WindowApi& windows) {
    return [&dialogs, &windows](const std::string& text) {
        dialogs.MessageBox(text, "Error", platform::MessageBoxButtons::Ok,
                           platform::MessageBoxIcon::Critical);
        windows.ExitProcess(0);
    };
}

} // namespace quenvary::process
