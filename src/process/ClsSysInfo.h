// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/CorePlatform.h"
#include "platform/DialogApi.h"
#include "platform/WindowApi.h"
#include "process/CellTable.h"
#include "process/ProcessRecord.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quenvary::process {

// The columns of driveTable that GetDriveByLetter reads, in MB.
enum DriveSizeColumn : int { DriveTotalSize = 1, DriveFreeSpace = 2, DriveUsedSpace = 3 };

// The system-information object of the process manager. The main window makes one at
// start-up, calls Initialise once and keeps it; the process list rebuilds the process table
// with LoadProcessArray and reads it row by row with sProcessInfo.
//
// processTable: rows 0..N (N identifiers returned by the last enumeration), columns 0..2.
// Rows 1..iProcessCount hold one process each, packed, in the system's order: column 1 the
// executable's file name, column 2 its working set in KB. Everything else stays empty.
//
// driveTable: rows 0..24 (row r is the drive whose lower-case letter has code r + 98, so
// row 1 is C and row 24 is Z), columns 0..3: total, free and used space in MB. A drive
// whose query failed keeps empty cells, which read as 0.
class clsSysInfo {
public:
    // refuse is told the refusal's text on a machine the process manager will not run on; the
    // window shows it in a message box and ends (RefuseInMessageBox).
    using Refusal = std::function<void(const std::string& text)>;
    explicit clsSysInfo(platform::CorePlatform& platform, Refusal refuse = {});

    // Fills every member and enumerates the processes. False with iErrNo 2 when the version
    // record or the shell library's version cannot be read; then nothing is enumerated.
    bool Initialise();
    // Rebuilds processTable and iProcessCount. On Windows 95/98/ME it hands the refusal's text
    // to refuse and lists nothing; before Initialise has recorded the platform it does nothing.
    void LoadProcessArray();

    // The cell at (ProcIndex, ProcInfo) as text. Throws std::out_of_range outside the table
    // and before the first enumeration.
    std::string sProcessInfo(std::int64_t ProcIndex, std::int64_t ProcInfo) const;
    // A drive's size in MB by its letter ("D:\", "d" ...); eSizeOf is a DriveSizeColumn.
    // Any first character other than c..z (either case) sets iErrNo to 1 and gives 0.
    // Throws std::out_of_range for a column outside the table.
    std::int64_t GetDriveByLetter(const std::string& sDrive, int eSizeOf);
    // Percent of physical memory in use, read anew on each call.
    std::uint32_t fMemoryInUse();

    int iProcessCount() const { return processCount_; }
    const std::string& sIEVersion() const { return ieVersion_; }
    const std::string& sOSVersion() const { return osVersion_; }
    const std::string& sDeskTopSize() const { return deskTopSize_; }
    std::int64_t lTotalMemory() const { return totalMemory_; } // KB
    int iErrNo() const { return errNo_; }
    std::string sErrDesc() const;
    // 1 Windows 95/98/ME, 2 NT family; 0 until Initialise records it.
    std::uint32_t platformId() const { return platformId_; }
    const CellTable& processTable() const { return processTable_; }
    const CellTable& driveTable() const { return driveTable_; }
    // One record per stored process, parallel to processTable: entry p - 1 belongs to row p, for
    // p = 1..iProcessCount. The enumeration gives identifier, name, path, owner, working set and
    // times; AddSnapshot the rest.
    const ProcessRecords& records() const { return records_; }
    // Adds the thread count and parent of each record's entry in a snapshot taken after the
    // enumeration. Entries for which counts(entry) is false are not taken. A record named by no
    // verified file takes the entry's name, the kernel's, when kernelNames is true.
    void AddSnapshot(const std::vector<platform::ProcessEntry32>& snapshot,
                     const std::function<bool(const platform::ProcessEntry32&)>& counts, bool kernelNames);

private:
    void FillDriveTable();

    platform::CorePlatform& platform_;
    Refusal refuse_;
    std::string ieVersion_;
    std::string osVersion_;
    std::string deskTopSize_;
    std::int64_t totalMemory_ = 0;
    int errNo_ = 0;
    int processCount_ = 0;
    std::uint32_t platformId_ = 0;
    CellTable processTable_;
    ProcessRecords records_;
    CellTable driveTable_;
};

// The window's answer to a machine it refuses: the text in an error box, then the program ends.
clsSysInfo::Refusal RefuseInMessageBox(platform::DialogApi& dialogs, platform::WindowApi& windows);

} // namespace quenvary::process
