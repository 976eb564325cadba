// SPDX-License-Identifier: GPL-3.0-or-later
#include "process/ProcessList.h"

#include "process/ByteUnits.h"
#include "registry/RegistryAccess.h"

#include <algorithm>
#include <iterator>

namespace quenvary::process {

namespace {

// Changes ASCII letters only; the bytes of other UTF-8 letters pass through untouched and the
// length stays the same.
std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Strips blanks only, not tabs. Text of nothing but blanks gives an empty string, which
// ReadSystemRoot relies on to detect a blank value.
std::string Trim(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

void ReplaceAll(std::string& text, const std::string& what, const std::string& with) {
    // An empty search text would be found at every position, and the loop would not end.
    if (what.empty())
        return;
    std::size_t at = 0;
    while ((at = text.find(what, at)) != std::string::npos) {
        text.replace(at, what.size(), with);
        // The search goes on behind the inserted text, so a replacement that contains the searched
        // text is not replaced again.
        at += with.size();
    }
}

} // namespace

ProcessList::ProcessList(platform::CorePlatform& platform, clsSysInfo& sysInfo,
                         registry::RegistryAccess& registry)
    : platform_(platform), sysInfo_(sysInfo), registry_(registry) {}

// Decided at run time by the platform object's path separator, so the path and snapshot rules
// follow the platform passed in.
bool ProcessList::WindowsMachine() const {
    return platform_.system().PathSeparator() == '\\';
}

ProcessRows ProcessList::LoadProcessRows(Enumeration enumeration) {
    if (enumeration == Enumeration::Anew)
        sysInfo_.LoadProcessArray();
    ProcessRows rows;
    rows.reserve(sysInfo_.records().size());
    for (const ProcessRecord& record : sysInfo_.records())
        rows.push_back(LoadedCells(record));
    return rows;
}

ProcessRow ProcessList::LoadedCells(const ProcessRecord& record) {
    // An unknown working set shows as "0", which still reads as a number when the memory column is
    // sorted.
    return {record.name, std::to_string(record.workingSetBytes ? KilobytesOf(*record.workingSetBytes) : 0),
            "0", "", ""};
}

ProcessRow ProcessList::RebuiltCells(const ProcessRecord& record, const std::string& systemRoot,
                                     bool windowsMachine) {
    ProcessRow row = LoadedCells(record);
    // A thread count marks a record that has its snapshot entry. Without one the row keeps the "0"
    // and the empty text from LoadedCells.
    if (record.threads) {
        row.id = std::to_string(record.id);
        row.threads = std::to_string(*record.threads);
    }
    row.path = DisplayPath(record.path, systemRoot, windowsMachine);
    return row;
}

std::string ProcessList::ReadSystemRoot() {
    std::string root;
    registry_.ReadRegString(platform::HKEY_LOCAL_MACHINE, "software\\microsoft\\windows\\currentversion",
                            "SystemRoot", root);
    // The result of the read is not looked at; the text decides. The root is cleared before the
    // second read so that blanks from the first cannot remain.
    if (Trim(root).empty()) {
        root.clear();
        registry_.ReadRegString(platform::HKEY_LOCAL_MACHINE,
                                "software\\microsoft\\windows nt\\currentversion", "SystemRoot", root);
    }
    return root;
}

std::string ProcessList::DisplayPath(const std::string& path, const std::string& systemRoot,
                                     bool windowsMachine) {
    if (!windowsMachine)
        return path;
    // Lowered first because the searches below are for lower-case text. With the root
    // "C:\Windows", "\SystemRoot\System32\smss.exe" becomes "C:\Windows\system32\smss.exe": the
    // root goes in as it was read.
    std::string shown = Lower(path);
    // When no root was found "\systemroot" stays as it is.
    if (!systemRoot.empty())
        ReplaceAll(shown, "\\systemroot", systemRoot);
    ReplaceAll(shown, "\\??\\", "");
    return shown;
}

bool ProcessList::CountsInSnapshot(const std::string& name, bool windowsMachine) {
    return !windowsMachine || name.find('.') != std::string::npos;
}

ProcessRows ProcessList::RebuildRows(Enumeration enumeration) {
    if (enumeration == Enumeration::Anew)
        sysInfo_.LoadProcessArray();
    const bool windows = WindowsMachine();
    // The snapshot is merged into the records before any row is made, since RebuiltCells takes the
    // thread count from them. If no snapshot can be taken, the rows are still built from the
    // records alone.
    if (const auto snapshot = platform_.processes().CreateToolhelp32Snapshot())
        sysInfo_.AddSnapshot(
            *snapshot,
            [windows](const platform::ProcessEntry32& entry) {
                return CountsInSnapshot(entry.szExeFile, windows);
            },
            !windows);
    // Kept in the member so that ShownPath later gives the same text as these rows.
    systemRoot_ = windows ? ReadSystemRoot() : std::string();
    ProcessRows rows;
    rows.reserve(sysInfo_.records().size());
    for (const ProcessRecord& record : sysInfo_.records())
        rows.push_back(RebuiltCells(record, systemRoot_, windows));
    return rows;
}

// Before the first RebuildRows the stored root is empty, so "\systemroot" is left in the path.
std::string ProcessList::ShownPath(const ProcessRecord& record) const {
    return DisplayPath(record.path, systemRoot_, WindowsMachine());
}

const ProcessRecords& ProcessList::records() const {
    return sysInfo_.records();
}

// Tags count from 1, so the default tag 0 means no record. The pointer leads into records and
// holds only while that list is unchanged.
const ProcessRecord* RecordOfItem(const ListItem& item, const ProcessRecords& records) {
    return item.tag >= 1 && static_cast<std::size_t>(item.tag) <= records.size() ? &records[item.tag - 1]
                                                                                 : nullptr;
}

// Returns copies. Items without a record are skipped, so the result can be shorter than the list
// and its positions need not match the list's.
ProcessRecords RecordsInListOrder(const ListModel& list, const ProcessRecords& records) {
    ProcessRecords ordered;
    ordered.reserve(list.items.size());
    for (const ListItem& item : list.items)
        if (const ProcessRecord* record = RecordOfItem(item, records))
            ordered.push_back(*record);
    return ordered;
}

void FillProcessModel(ListModel& list, const ProcessRows& rows) {
    static const ListColumn kColumns[] = {
        {"Process Name", "", 3000, 0}, {"Memory usage Kb", "NUMERIC", 2100, 0},
        {"ID", "NUMERIC", 800, 0},     {"Threads", "NUMERIC", 800, 0},
        {"Path", "", 3440, 0},
    };
    // A list with enough columns keeps them all, including the key column and the sort arrows.
    if (list.columns.size() < std::size(kColumns))
        list.columns.assign(std::begin(kColumns), std::end(kColumns));
    list.items.clear();
    list.items.reserve(rows.size());
    // The old selection was an index into the rows just removed.
    list.selected = -1;
    int position = 0;
    for (const ProcessRow& row : rows) {
        ++position;
        ListItem item;
        item.cells = {row.name, row.workingSetKb, row.id, row.threads, row.path};
        // Gives each row a cell for the key column where the list has one: five cells become six.
        // Taking the larger count means no cell is cut off.
        item.cells.resize(std::max(item.cells.size(), list.columns.size()));
        item.key = "Key" + std::to_string(position);
        // The 1-based place among the records; it moves with the row when sorting, so RecordOfItem
        // still finds the right record.
        item.tag = position;
        list.items.push_back(std::move(item));
    }
}

ProcessRows RowsOf(const ListModel& list) {
    ProcessRows rows;
    rows.reserve(list.items.size());
    for (const ListItem& item : list.items) {
        // Missing cells read as empty text. Only the first five are taken, so the sort key cell
        // does not reach the rows.
        auto cell = [&](std::size_t c) { return c < item.cells.size() ? item.cells[c] : std::string(); };
        rows.push_back({cell(0), cell(1), cell(2), cell(3), cell(4)});
    }
    return rows;
}

} // namespace quenvary::process
