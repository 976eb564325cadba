// SPDX-License-Identifier: GPL-3.0-or-later
#include "process/ProcessList.h"

#include "registry/RegistryAccess.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <unordered_map>

namespace quenvary::process {

namespace {

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string Trim(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

void ReplaceAll(std::string& text, const std::string& what, const std::string& with) {
    if (what.empty())
        return;
    std::size_t at = 0;
    while ((at = text.find(what, at)) != std::string::npos) {
        text.replace(at, what.size(), with);
        at += with.size();
    }
}

} // namespace

ProcessList::ProcessList(platform::CorePlatform& platform, clsSysInfo& sysInfo, registry::RegistryAccess& registry)
    : platform_(platform), sysInfo_(sysInfo), registry_(registry) {}

bool ProcessList::WindowsMachine() const { return platform_.system().PathSeparator() == '\\'; }

ProcessRows ProcessList::LoadProcessRows(Enumeration enumeration) {
    if (enumeration == Enumeration::Anew)
        sysInfo_.LoadProcessArray();
    ProcessRows rows;
    rows.reserve(static_cast<std::size_t>(std::max(0, sysInfo_.iProcessCount())));
    for (int p = 1; p <= sysInfo_.iProcessCount(); ++p) {
        try {
            rows.push_back({sysInfo_.sProcessInfo(p, 1), sysInfo_.sProcessInfo(p, 2), "0", "", ""});
        } catch (const std::out_of_range&) {
            break;
        }
    }
    return rows;
}

std::string ProcessList::ReadSystemRoot() {
    std::string root;
    registry_.ReadRegString(platform::HKEY_LOCAL_MACHINE, "software\\microsoft\\windows\\currentversion", "SystemRoot",
                            root);
    if (Trim(root).empty()) {
        root.clear();
        registry_.ReadRegString(platform::HKEY_LOCAL_MACHINE, "software\\microsoft\\windows nt\\currentversion",
                                "SystemRoot", root);
    }
    return root;
}

std::string ProcessList::DisplayPath(const std::string& path, const std::string& systemRoot, bool windowsMachine) {
    if (!windowsMachine)
        return path;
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
    ProcessRows rows = LoadProcessRows(enumeration);
    const bool windows = WindowsMachine();

    struct SnapshotFacts {
        std::uint32_t threads = 0;
        const std::string* name = nullptr;
    };
    std::unordered_map<std::uint32_t, SnapshotFacts> snapshotOf;
    const auto snapshot = platform_.processes().CreateToolhelp32Snapshot();
    if (snapshot) {
        snapshotOf.reserve(snapshot->size());
        for (const platform::ProcessEntry32& entry : *snapshot)
            if (CountsInSnapshot(entry.szExeFile, windows))
                snapshotOf.emplace(entry.th32ProcessID, SnapshotFacts{entry.cntThreads, &entry.szExeFile});
    }
    const std::string systemRoot = windows ? ReadSystemRoot() : std::string();

    const auto& stored = sysInfo_.storedProcesses();
    for (std::size_t i = 0; i < rows.size() && i < stored.size(); ++i) {
        ProcessRow& row = rows[i];
        const auto facts = snapshotOf.find(stored[i].id);
        if (facts != snapshotOf.end()) {
            row.id = std::to_string(stored[i].id);
            row.threads = std::to_string(facts->second.threads);
            // A Linux process whose file the user may not see has no path; the snapshot
            // gives the kernel's name for it.
            if (!windows && stored[i].path.empty())
                row.name = *facts->second.name;
        }
        row.path = DisplayPath(stored[i].path, systemRoot, windows);
    }
    return rows;
}

void FillProcessModel(ListModel& list, const ProcessRows& rows) {
    static const ListColumn kColumns[] = {
        {"Process Name", "", 3000, 0}, {"Memory usage Kb", "NUMERIC", 2100, 0}, {"ID", "NUMERIC", 800, 0},
        {"Threads", "NUMERIC", 800, 0}, {"Path", "", 3440, 0},
    };
    if (list.columns.size() < std::size(kColumns))
        list.columns.assign(std::begin(kColumns), std::end(kColumns));
    list.items.clear();
    list.items.reserve(rows.size());
    list.selected = -1;
    int position = 0;
    for (const ProcessRow& row : rows) {
        ++position;
        ListItem item;
        item.cells = {row.name, row.workingSetKb, row.id, row.threads, row.path};
        item.cells.resize(std::max(item.cells.size(), list.columns.size()));
        item.key = "Key" + std::to_string(position);
        item.tag = position;
        list.items.push_back(std::move(item));
    }
}

ProcessRows RowsOf(const ListModel& list) {
    ProcessRows rows;
    rows.reserve(list.items.size());
    for (const ListItem& item : list.items) {
        auto cell = [&](std::size_t c) { return c < item.cells.size() ? item.cells[c] : std::string(); };
        rows.push_back({cell(0), cell(1), cell(2), cell(3), cell(4)});
    }
    return rows;
}

} // namespace quenvary::process
