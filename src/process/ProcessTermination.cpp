#include "process/ProcessTermination.h"

#include "support/Numbers.h"

#include <algorithm>
#include <cctype>

namespace quenvary::process {

namespace {

constexpr std::uint32_t kAllAccess = 0x1F0FFF;
constexpr std::uint32_t kQueryAndRead = platform::PROCESS_QUERY_INFORMATION | platform::PROCESS_VM_READ;
constexpr std::uint32_t kFirstBufferBytes = 256 * 4;

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string TextBeforeNul(const std::string& text) {
    return text.substr(0, text.find('\0'));
}

// The "ID" cell as the identifier it names; 0 for none or a figure no process can have.
std::uint32_t IdOfCell(const std::string& cell) {
    const std::int64_t id = support::RoundHalfEven(support::LeadingNumber(cell));
    return id > 0 && id <= static_cast<std::int64_t>(UINT32_MAX) ? static_cast<std::uint32_t>(id) : 0;
}

} // namespace

ProcessTermination::ProcessTermination(platform::Platform& platform, std::function<void()> showProcessPage)
    : platform_(platform), showProcessPage_(std::move(showProcessPage)) {}

bool ProcessTermination::SameName(const std::string& a, const std::string& b) const {
    if (platform_.system().PathSeparator() == '/')
        return a == b;
    return Lower(a) == Lower(b);
}

std::string ProcessTermination::ExecutableName(platform::HANDLE process, std::uint32_t capacity) {
    platform::ProcessApi& processes = platform_.processes();
    const auto module = processes.EnumProcessModules(process);
    if (!module)
        return {};
    std::string path = TextBeforeNul(processes.GetModuleFileNameEx(process, *module, capacity));
    const std::size_t cut = path.rfind(platform_.system().PathSeparator());
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

platform::HANDLE ProcessTermination::OpenIfNamed(std::uint32_t id, const std::string& name) {
    if (id == 0 || name.empty())
        return 0;
    platform::ProcessApi& processes = platform_.processes();
    const platform::HANDLE handle =
        processes.OpenProcess(platform::PROCESS_TERMINATE | kQueryAndRead, false, id);
    if (handle == 0)
        return 0;
    if (!SameName(ExecutableName(handle, 260), name)) {
        processes.CloseHandle(handle);
        return 0;
    }
    return handle;
}

void ProcessTermination::TerminateSelectedProcess(const ProcessRows& rows, int selectedRow) {
    platform::ProcessApi& processes = platform_.processes();
    const bool hasRow = selectedRow >= 1 && static_cast<std::size_t>(selectedRow) <= rows.size();
    std::string name;
    platform::HANDLE own = 0;
    if (hasRow) {
        const ProcessRow& row = rows[static_cast<std::size_t>(selectedRow) - 1];
        name = row.name;
        own = OpenIfNamed(IdOfCell(row.id), name);
        const auto answer = platform_.dialogs().MessageBox("Are you sure to terminate this process\r" + name,
                                                           "terminate Process", platform::MessageBoxButtons::YesNo,
                                                           platform::MessageBoxIcon::Critical);
        if (answer != platform::MessageBoxResult::Yes) {
            processes.CloseHandle(own);
            return;
        }
    }
    if (!name.empty()) {
        TerminateBySnapshotName(name);
        TerminateAllNamed(name);
    }
    if (own != 0) {
        processes.TerminateProcess(own, 0);
        processes.CloseHandle(own);
    }
    platform_.windows().PumpMessages();
    platform_.windows().PumpMessages();
    if (showProcessPage_)
        showProcessPage_();
}

bool ProcessTermination::TerminateBySnapshotName(const std::string& name) {
    if (name.empty())
        return false;
    platform::ProcessApi& processes = platform_.processes();
    const auto snapshot = processes.CreateToolhelp32Snapshot();
    if (!snapshot)
        return false;
    bool matched = false;
    for (const platform::ProcessEntry32& entry : *snapshot) {
        if (!SameName(TextBeforeNul(entry.szExeFile), name))
            continue;
        matched = true;
        const platform::HANDLE handle = processes.OpenProcess(kAllAccess, false, entry.th32ProcessID);
        if (handle == 0)
            continue;
        processes.TerminateProcess(handle, 0);
        processes.CloseHandle(handle);
    }
    return matched;
}

std::uint32_t ProcessTermination::FindUntried(const std::string& name, const std::set<std::uint32_t>& tried) {
    if (name.empty())
        return 0;
    platform::ProcessApi& processes = platform_.processes();
    // Every process is searched: a buffer that came back full is doubled and asked again.
    platform::EnumProcessesResult listed;
    for (std::uint32_t bytes = kFirstBufferBytes; bytes != 0; bytes *= 2) {
        listed = processes.EnumProcesses(bytes);
        if (!listed.ok || listed.bytesReturned < bytes)
            break;
        if (bytes > UINT32_MAX / 2)
            break;
    }
    if (!listed.ok)
        return 0;
    for (const std::uint32_t id : listed.ids) {
        if (tried.count(id))
            continue;
        const platform::HANDLE handle = processes.OpenProcess(kQueryAndRead, false, id);
        if (handle == 0)
            continue;
        const std::string found = ExecutableName(handle, 260);
        processes.CloseHandle(handle);
        if (!found.empty() && SameName(found, name))
            return id;
    }
    return 0;
}

std::uint32_t ProcessTermination::FindProcessIdByName(const std::string& name) {
    return FindUntried(name, {});
}

bool ProcessTermination::TerminateAllNamed(const std::string& name) {
    platform::ProcessApi& processes = platform_.processes();
    std::set<std::uint32_t> tried;
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        const std::uint32_t id = FindUntried(name, tried);
        if (id == 0)
            break;
        tried.insert(id);
        const platform::HANDLE handle = processes.OpenProcess(platform::PROCESS_TERMINATE, false, id);
        if (handle == 0)
            continue;
        processes.TerminateProcess(handle, 0);
        processes.CloseHandle(handle);
    }
    return true;
}

bool ProcessTermination::TerminateById(std::uint32_t id, const std::string& name) {
    const platform::HANDLE handle = OpenIfNamed(id, name);
    if (handle == 0)
        return false;
    const bool ended = platform_.processes().TerminateProcess(handle, 0);
    platform_.processes().CloseHandle(handle);
    return ended;
}

} // namespace quenvary::process
