// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/CorePlatform.h"
#include "process/ClsSysInfo.h"
#include "process/ListViewSorter.h"
#include "process/ProcessRecord.h"
#include "process/ProcessRow.h"

#include <string>

namespace quenvary::registry {
class RegistryAccess;
}

namespace quenvary::process {

// Builds the rows of the process list. Every row describes its own process: its identifier and
// path come with the enumeration, its thread count from the snapshot entry of that identifier,
// all in one pass over the processes.
class ProcessList {
public:
    ProcessList(platform::CorePlatform& platform, clsSysInfo& sysInfo, registry::RegistryAccess& registry);

    // Where the rows come from: a new enumeration, or the one the system-information object
    // made last (Initialise's, for a list built once right after it, which then reads no
    // process twice).
    enum class Enumeration { Anew, Last };

    // Gives one row per stored process, in the system's order: name, working set in KB and "0"
    // as identifier; threads and path still empty.
    ProcessRows LoadProcessRows(Enumeration enumeration = Enumeration::Anew);

    // Takes a snapshot after the enumeration, then gives every row whole: the identifier and
    // the thread count of the process's snapshot entry ("0" and empty when it has none), and
    // the path as the list shows it. Off Windows, a process without a path is named by its
    // snapshot entry.
    ProcessRows RebuildRows(Enumeration enumeration = Enumeration::Anew);

    // The records the rows were made from, the system-information object's: row p of the last
    // rows given is record p - 1.
    const ProcessRecords& records() const;

    // The cells of a record as LoadProcessRows gives them, and as RebuildRows does; the path is
    // shown with DisplayPath.
    static ProcessRow LoadedCells(const ProcessRecord& record);
    static ProcessRow RebuiltCells(const ProcessRecord& record, const std::string& systemRoot,
                                   bool windowsMachine);

    // A record's path as the rebuilt list shows it (DisplayPath with the system root the last
    // RebuildRows read).
    std::string ShownPath(const ProcessRecord& record) const;

    // The system root: "SystemRoot" of HKLM "software\microsoft\windows\currentversion", or
    // when that is blank, of "software\microsoft\windows nt\currentversion".
    std::string ReadSystemRoot();

    // A module path as the list shows it. On a Windows machine: lower case, every
    // "\systemroot" replaced by the system root, every "\??\" removed. Elsewhere the path
    // is shown as the system gives it: file names there are case-sensitive.
    static std::string DisplayPath(const std::string& path, const std::string& systemRoot,
                                   bool windowsMachine);

    // On a Windows machine only names with a "." count as processes of the snapshot; the
    // entries of the idle and system processes have none.
    static bool CountsInSnapshot(const std::string& name, bool windowsMachine);

private:
    bool WindowsMachine() const;

    platform::CorePlatform& platform_;
    clsSysInfo& sysInfo_;
    std::string systemRoot_;
    registry::RegistryAccess& registry_;
};

// The list's columns ("Process Name", "Memory usage Kb", "ID", "Threads", "Path") with their
// widths and sort tags. A list that has them already (and perhaps the sort key column) keeps
// its columns; its rows are replaced by one per process: key "Key" and the position, tag the
// position, by which the row finds its icons.
void FillProcessModel(ListModel& list, const ProcessRows& rows);

// The rows of a list in their current order.
ProcessRows RowsOf(const ListModel& list);

// The record a list item was made from (its tag is its position among the records); null when
// there is none.
const ProcessRecord* RecordOfItem(const ListItem& item, const ProcessRecords& records);
// The records of a list's items, in the list's current order.
ProcessRecords RecordsInListOrder(const ListModel& list, const ProcessRecords& records);

} // namespace quenvary::process
