#include "platform/sim/SimPlatform.h"

#include "platform/DrawnIcon.h"
#include "platform/sim/SimFixture.h"
#include "platform/store/SqliteRegistry.h"
#include "support/IniFile.h"

#include <QCoreApplication>

#include <algorithm>
#include <functional>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace quenvary::platform {

namespace {

// Where the executable's own module is loaded on a 32-bit Windows machine.
constexpr HANDLE kFirstModule = 0x00400000;
// Process handles are small multiples of four, as the system gives them.
constexpr HANDLE kFirstProcessHandle = 0x7C;

char LowerChar(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// A path as Windows compares it: letters without case, either slash, no trailing separator
// except after a drive letter.
std::string PathKey(const std::string& path) {
    std::string key;
    key.reserve(path.size());
    for (char c : path)
        key += c == '/' ? '\\' : LowerChar(c);
    while (key.size() > 1 && key.back() == '\\' && !(key.size() == 3 && key[1] == ':'))
        key.pop_back();
    return key;
}

} // namespace

struct SimPlatform::Impl {
    SimMachine machine;
    std::unique_ptr<SqliteRegistry> registry;

    std::vector<RecordedMessageBox> messageBoxes;
    std::deque<MessageBoxResult> scriptedAnswers;
    DialogApi* interactiveDialogs = nullptr;
    bool interactive = false;
    std::optional<int> exitCode;

    std::vector<RecordedShellExecute> shellCalls;
    std::vector<std::uint32_t> enumRequests;
    std::map<HANDLE, std::uint32_t> openHandles; // process handle -> process identifier
    HANDLE nextHandle = kFirstProcessHandle;
    int pumpCount = 0;
    int notTopMostCalls = 0;
    std::vector<RecordedMemoryCall> memoryCalls;
    std::map<HANDLE, std::uint64_t> liveBlocks; // handle -> bytes taken from availPhys
    HANDLE nextBlock = 0x00150000;
    int allocCalls = 0;
    std::function<void()> terminationHandler;
    std::vector<RecordedTermination> terminations;
    std::map<HANDLE, std::string> openedModules; // process handle -> its module path when opened
    std::deque<std::string> scriptedSaveNames;
    std::vector<std::string> saveDialogFilters;

    const SimProcess* ProcessOf(HANDLE handle) const {
        const auto open = openHandles.find(handle);
        if (open == openHandles.end())
            return nullptr;
        for (const SimProcess& p : machine.processes)
            if (p.pid == open->second)
                return &p;
        return nullptr; // the process has gone since it was opened
    }

    struct Memory final : MemoryApi {
        Impl& m;
        explicit Memory(Impl& impl) : m(impl) {}
        MemoryStatus GlobalMemoryStatus() override { return m.machine.memory; }

        HANDLE GlobalAlloc(std::uint32_t flags, std::uint64_t bytes) override {
            const int call = m.allocCalls++;
            const auto& refused = m.machine.refusedAllocations;
            HANDLE handle = 0;
            if (bytes > 0 && bytes <= m.machine.memory.availPhys &&
                std::find(refused.begin(), refused.end(), call) == refused.end()) {
                handle = m.nextBlock;
                // Blocks lie one after another, 8-byte aligned, as the system's heap gives them.
                m.nextBlock += (bytes + 15) / 8 * 8;
                m.machine.memory.availPhys -= bytes;
                m.liveBlocks[handle] = bytes;
            }
            m.memoryCalls.push_back({RecordedMemoryCall::Kind::Alloc, flags, handle});
            return handle;
        }

        bool GlobalFree(HANDLE handle) override {
            m.memoryCalls.push_back({RecordedMemoryCall::Kind::Free, 0, handle});
            const auto block = m.liveBlocks.find(handle);
            if (block == m.liveBlocks.end())
                return false;
            m.machine.memory.availPhys += block->second;
            m.liveBlocks.erase(block);
            return true;
        }
    } memory{*this};

    struct Processes final : ProcessApi {
        Impl& m;
        explicit Processes(Impl& impl) : m(impl) {}

        EnumProcessesResult EnumProcesses(std::uint32_t bufferBytes) override {
            m.enumRequests.push_back(bufferBytes);
            EnumProcessesResult result;
            if (m.machine.enumProcessesFails)
                return result;
            result.ok = true;
            const std::size_t fits = std::min<std::size_t>(m.machine.processes.size(), bufferBytes / 4);
            for (std::size_t i = 0; i < fits; ++i)
                result.ids.push_back(m.machine.processes[i].pid);
            result.bytesReturned = static_cast<std::uint32_t>(fits * 4);
            return result;
        }

        HANDLE OpenProcess(std::uint32_t, bool, std::uint32_t processId) override {
            const auto& all = m.machine.processes;
            const auto it =
                std::find_if(all.begin(), all.end(), [&](const SimProcess& p) { return p.pid == processId; });
            if (it == all.end() || !it->openable)
                return 0;
            const HANDLE handle = m.nextHandle;
            m.nextHandle += 4;
            m.openHandles[handle] = processId;
            m.openedModules[handle] = it->exeName + '\n' + it->modulePath;
            return handle;
        }

        std::optional<HANDLE> EnumProcessModules(HANDLE process) override {
            const SimProcess* p = m.ProcessOf(process);
            if (!p || !p->modulesReadable)
                return std::nullopt;
            return kFirstModule;
        }

        std::string GetModuleFileNameEx(HANDLE process, HANDLE module, std::uint32_t capacity) override {
            const SimProcess* p = m.ProcessOf(process);
            if (!p || !p->modulesReadable || module != kFirstModule || capacity == 0)
                return {};
            return p->modulePath.substr(0, capacity - 1);
        }

        std::optional<std::uint64_t> GetProcessMemoryInfo(HANDLE process) override {
            const SimProcess* p = m.ProcessOf(process);
            if (!p)
                return std::nullopt;
            return p->workingSet;
        }

        void CloseHandle(HANDLE handle) override {
            m.openHandles.erase(handle);
            m.openedModules.erase(handle);
        }

        // As on Windows, a handle keeps naming the process it was opened on: a process that
        // has since ended (its identifier perhaps given to another program) is not touched.
        bool TerminateProcess(HANDLE process, std::uint32_t exitCode) override {
            const SimProcess* p = m.ProcessOf(process);
            if (!p || m.openedModules[process] != p->exeName + '\n' + p->modulePath || !p->terminable)
                return false;
            m.terminations.push_back({p->pid, p->exeName, exitCode});
            auto& all = m.machine.processes;
            all.erase(std::find_if(all.begin(), all.end(), [&](const SimProcess& q) { return &q == p; }));
            return true;
        }


        std::optional<std::vector<ProcessEntry32>> CreateToolhelp32Snapshot() override {
            if (m.machine.snapshotFails)
                return std::nullopt;
            std::vector<ProcessEntry32> entries;
            entries.reserve(m.machine.processes.size());
            for (const SimProcess& p : m.machine.processes)
                entries.push_back({p.pid, p.threads, p.parentPid, p.exeName});
            return entries;
        }
    } processes{*this};

    struct System final : SystemApi {
        Impl& m;
        explicit System(Impl& impl) : m(impl) {}
        std::optional<OsVersionInfo> GetVersionEx() override { return m.machine.version; }
        std::optional<DllVersionInfo> DllGetVersion() override { return m.machine.shellVersion; }
        ProcessorInfo GetSystemInfo() override { return m.machine.processor; }
        std::optional<DiskSpace> GetDiskFreeSpaceEx(const std::string& rootPath) override {
            if (rootPath.empty())
                return std::nullopt;
            const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(rootPath[0])));
            const auto drive = m.machine.drives.find(letter);
            if (drive == m.machine.drives.end())
                return std::nullopt;
            return drive->second;
        }
        Rect GetDesktopWindowRect() override { return m.machine.desktop; }
        char PathSeparator() const override { return '\\'; }
        std::string ApplicationFolder() override { return m.machine.applicationFolder; }
    } system{*this};

    struct Files final : FileApi {
        Impl& m;
        explicit Files(Impl& impl) : m(impl) {}

        // A file, a folder that holds a listed file, or the root of a drive.
        bool FileExists(const std::string& path) override {
            const std::string key = PathKey(path);
            if (key.empty())
                return false;
            if (key.size() == 3 && key[1] == ':' && key[2] == '\\')
                return m.machine.drives.count(
                           static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])))) > 0;
            for (const auto& [file, content] : m.machine.files) {
                const std::string fileKey = PathKey(file);
                if (fileKey == key ||
                    (fileKey.size() > key.size() && fileKey.compare(0, key.size(), key) == 0 &&
                     fileKey[key.size()] == '\\'))
                    return true;
            }
            return false;
        }

        bool WritePrivateProfileString(const std::string& section, const std::string& key,
                                       const std::string& value, const std::string& file) override {
            const std::string wanted = PathKey(file);
            if (wanted.empty())
                return false;
            auto it = std::find_if(m.machine.files.begin(), m.machine.files.end(),
                                   [&](const auto& entry) { return PathKey(entry.first) == wanted; });
            try {
                const std::string current = it == m.machine.files.end() ? std::string() : it->second;
                const std::string updated = support::SetIniEntry(current, section, key, value);
                if (it == m.machine.files.end())
                    m.machine.files.emplace(file, updated);
                else
                    it->second = updated;
                return true;
            } catch (const std::invalid_argument&) {
                return false; // an entry that could not be read back is not written
            }
        }

        // A listed file only; a folder has no content.
        std::optional<std::string> ReadFileBytes(const std::string& path, std::size_t maxBytes) override {
            const std::string wanted = PathKey(path);
            if (wanted.empty())
                return std::nullopt;
            for (const auto& [file, content] : m.machine.files)
                if (PathKey(file) == wanted)
                    return content.size() <= maxBytes ? std::optional<std::string>(content) : std::nullopt;
            return std::nullopt;
        }

        // Fails for a path through a listed file (a file is no folder) and for a folder.
        bool WriteWholeFile(const std::string& path, const std::string& content) override {
            const std::string wanted = PathKey(path);
            if (wanted.empty() || wanted.back() == '\\')
                return false;
            if (wanted.size() >= 2 && wanted[1] == ':' &&
                m.machine.drives.count(static_cast<char>(std::toupper(static_cast<unsigned char>(wanted[0])))) == 0)
                return false;
            auto same = m.machine.files.end();
            for (auto it = m.machine.files.begin(); it != m.machine.files.end(); ++it) {
                const std::string key = PathKey(it->first);
                if (key == wanted)
                    same = it;
                else if ((wanted.size() > key.size() && wanted.compare(0, key.size(), key) == 0 &&
                          wanted[key.size()] == '\\') ||
                         (key.size() > wanted.size() && key.compare(0, wanted.size(), wanted) == 0 &&
                          key[wanted.size()] == '\\'))
                    return false;
            }
            if (same == m.machine.files.end())
                m.machine.files.emplace(path, content);
            else
                same->second = content;
            return true;
        }

        std::optional<std::uint64_t> GetFileSize(const std::string& path) override {
            const std::string wanted = PathKey(path);
            if (wanted.empty())
                return std::nullopt;
            for (const auto& [file, content] : m.machine.files)
                if (PathKey(file) == wanted)
                    return content.size();
            return std::nullopt;
        }
    } files{*this};

    struct Shell final : ShellApi {
        Impl& m;
        explicit Shell(Impl& impl) : m(impl) {}
        int ShellExecute(const std::string& verb, const std::string& file, const std::string& parameters,
                         const std::string& directory, int showCommand) override {
            m.shellCalls.push_back({verb, file, parameters, directory, showCommand});
            return 42;
        }

        // Every file of the machine and every process's module has the same drawn icon.
        std::optional<FileIcons> SHGetFileInfo(const std::string& path) override {
            if (path.empty())
                return std::nullopt;
            const auto same = [&](const std::string& other) {
                return QString::fromStdString(other).compare(QString::fromStdString(path), Qt::CaseInsensitive) == 0;
            };
            bool known = std::any_of(m.machine.files.begin(), m.machine.files.end(),
                                     [&](const auto& file) { return same(file.first); });
            known = known || std::any_of(m.machine.processes.begin(), m.machine.processes.end(),
                                         [&](const SimProcess& p) { return same(p.modulePath); });
            if (!known)
                return std::nullopt;
            return FileIcons{DrawnExecutableIcon(32), DrawnExecutableIcon(16)};
        }
    } shell{*this};

    struct Dialogs final : DialogApi {
        Impl& m;
        explicit Dialogs(Impl& impl) : m(impl) {}
        MessageBoxResult MessageBox(const std::string& text, const std::string& title,
                                    MessageBoxButtons buttons, MessageBoxIcon icon) override {
            m.messageBoxes.push_back({text, title, buttons, icon});
            if (!m.scriptedAnswers.empty()) {
                const MessageBoxResult answer = m.scriptedAnswers.front();
                m.scriptedAnswers.pop_front();
                return answer;
            }
            if (m.interactiveDialogs)
                return m.interactiveDialogs->MessageBox(text, title, buttons, icon);
            return buttons == MessageBoxButtons::YesNo ? MessageBoxResult::Yes : MessageBoxResult::Ok;
        }

        std::string GetSaveFileName(const std::string& filter) override {
            m.saveDialogFilters.push_back(filter);
            if (!m.scriptedSaveNames.empty()) {
                std::string name = std::move(m.scriptedSaveNames.front());
                m.scriptedSaveNames.pop_front();
                return name;
            }
            if (m.interactiveDialogs)
                return m.interactiveDialogs->GetSaveFileName(filter);
            return {};
        }
    } dialogs{*this};

    struct Windows final : WindowApi {
        Impl& m;
        explicit Windows(Impl& impl) : m(impl) {}
        void SetWindowNotTopMost(QWidget&) override { ++m.notTopMostCalls; }
        void PumpMessages() override {
            ++m.pumpCount;
            ++m.machine.tickCount;
            if (QCoreApplication::instance())
                QCoreApplication::processEvents();
        }
        void ExitProcess(int exitCode) override {
            m.exitCode = exitCode;
            if (!m.interactive)
                return;
            // A person runs the program: end it now, without running another window event.
            std::cout.flush();
            std::cerr.flush();
            std::fflush(nullptr);
            std::_Exit(exitCode);
        }
        bool HasExited() const override { return m.exitCode.has_value(); }
        std::uint32_t GetTickCount() override { return m.machine.tickCount; }
        bool EmptyClipboard() override {
            if (m.machine.clipboardLocked)
                return false;
            m.machine.clipboardText.clear();
            return true;
        }
        void OnTerminationRequest(std::function<void()> handler) override { m.terminationHandler = std::move(handler); }
    } windows{*this};

    std::vector<RecordedHotKey> hotKeyRegistrations;
    std::vector<int> hotKeyUnregistrations;
    std::map<int, std::pair<std::uint32_t, std::uint32_t>> registeredHotKeys; // id -> modifiers, key
    std::vector<std::pair<std::uint32_t, std::uint32_t>> takenHotKeys;       // held by other programs
    std::function<void(int)> hotKeyHandler;

    struct HotKeys final : HotKeyApi {
        Impl& m;
        explicit HotKeys(Impl& impl) : m(impl) {}
        bool RegisterHotKey(int id, std::uint32_t modifiers, std::uint32_t virtualKey) override {
            const std::pair combination{modifiers, virtualKey};
            bool accepted = m.registeredHotKeys.count(id) == 0 &&
                            std::find(m.takenHotKeys.begin(), m.takenHotKeys.end(), combination) == m.takenHotKeys.end();
            for (const auto& [other, held] : m.registeredHotKeys)
                accepted = accepted && held != combination;
            if (accepted)
                m.registeredHotKeys[id] = combination;
            m.hotKeyRegistrations.push_back({id, modifiers, virtualKey, accepted});
            return accepted;
        }
        bool UnregisterHotKey(int id) override {
            m.hotKeyUnregistrations.push_back(id);
            return m.registeredHotKeys.erase(id) > 0;
        }
        void OnHotKey(std::function<void(int)> handler) override { m.hotKeyHandler = std::move(handler); }
    } hotKeys{*this};

    // On Windows the Run values are the whole start-with-the-system entry.
    struct Autostart final : AutostartApi {
        std::string ExecutableName() override { return "quenmon.exe"; }
        bool EnableAutostart(const std::string&) override { return true; }
        bool DisableAutostart() override { return true; }
    } autostart;
};

SimPlatform::SimPlatform() : impl_(std::make_unique<Impl>()) {}
SimPlatform::~SimPlatform() = default;

std::unique_ptr<SimPlatform> SimPlatform::FromFixtureFile(const std::string& path,
                                                          const std::string& registryDir) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        throw std::runtime_error(path + ": no such fixture file");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error(path + ": cannot read the fixture: " + std::strerror(errno));
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        throw std::runtime_error(path + ": cannot read the fixture");
    return Load(text.str(), path, registryDir);
}

std::unique_ptr<SimPlatform> SimPlatform::FromJson(const std::string& json, const std::string& registryDir) {
    return Load(json, "fixture", registryDir);
}

std::unique_ptr<SimPlatform> SimPlatform::Load(const std::string& json, const std::string& sourceName,
                                               const std::string& registryDir) {
    SimFixture fixture = ParseSimFixture(json, sourceName);
    std::unique_ptr<SimPlatform> sim(new SimPlatform());
    Impl& m = *sim->impl_;
    m.machine = std::move(fixture.machine);
    m.registry = std::make_unique<SqliteRegistry>(RegistryStoreOptions{registryDir, nullptr});

    // The fixture's values are the machine's state at start, so they are written over whatever
    // a store on disk kept from an earlier run.
    for (const SimRegistryKey& key : fixture.registry) {
        const std::string where = sourceName + ": registry key \"" + key.subKey + "\"";
        HKEY handle = 0;
        const long created =
            m.registry->RegCreateKeyEx(key.root, key.subKey, REG_OPTION_NON_VOLATILE, KEY_WRITE, handle);
        if (created != ERROR_SUCCESS)
            throw std::runtime_error(where + ": the registry refused to create it (error " +
                                     std::to_string(created) + ")");
        for (const SimRegistryValue& value : key.values) {
            const long set = m.registry->RegSetValueEx(handle, value.name, value.type, value.data);
            if (set != ERROR_SUCCESS) {
                m.registry->RegCloseKey(handle);
                throw std::runtime_error(where + ": value \"" + value.name +
                                         "\": the registry refused it (error " + std::to_string(set) + ")");
            }
        }
        m.registry->RegCloseKey(handle);
    }
    for (HKEY hive : fixture.readOnlyHives)
        m.registry->SetHiveReadOnly(hive, true);
    return sim;
}

MemoryApi& SimPlatform::memory() {
    return impl_->memory;
}
ProcessApi& SimPlatform::processes() {
    return impl_->processes;
}
SystemApi& SimPlatform::system() {
    return impl_->system;
}
RegistryApi& SimPlatform::registry() {
    return *impl_->registry;
}
FileApi& SimPlatform::files() {
    return impl_->files;
}
ShellApi& SimPlatform::shell() {
    return impl_->shell;
}
DialogApi& SimPlatform::dialogs() {
    return impl_->dialogs;
}
WindowApi& SimPlatform::windows() {
    return impl_->windows;
}
HotKeyApi& SimPlatform::hotKeys() {
    return impl_->hotKeys;
}
AutostartApi& SimPlatform::autostart() {
    return impl_->autostart;
}

SimMachine& SimPlatform::machine() {
    return impl_->machine;
}
const SimMachine& SimPlatform::machine() const {
    return impl_->machine;
}
SqliteRegistry& SimPlatform::registryStore() {
    return *impl_->registry;
}

void SimPlatform::ScriptAnswer(MessageBoxResult answer) {
    impl_->scriptedAnswers.push_back(answer);
}
void SimPlatform::SetInteractive(DialogApi* dialogs) {
    impl_->interactive = true;
    impl_->interactiveDialogs = dialogs;
}
std::optional<int> SimPlatform::exitCode() const {
    return impl_->exitCode;
}
const std::vector<RecordedMessageBox>& SimPlatform::messageBoxes() const {
    return impl_->messageBoxes;
}
const std::vector<RecordedShellExecute>& SimPlatform::shellCalls() const {
    return impl_->shellCalls;
}
const std::vector<std::uint32_t>& SimPlatform::enumProcessesRequests() const {
    return impl_->enumRequests;
}
int SimPlatform::pumpCount() const {
    return impl_->pumpCount;
}
int SimPlatform::openProcessHandles() const {
    return static_cast<int>(impl_->openHandles.size());
}
int SimPlatform::notTopMostCalls() const {
    return impl_->notTopMostCalls;
}
const std::vector<RecordedMemoryCall>& SimPlatform::memoryCalls() const {
    return impl_->memoryCalls;
}
int SimPlatform::liveBlocks() const {
    return static_cast<int>(impl_->liveBlocks.size());
}
void SimPlatform::RequestTermination() {
    if (impl_->terminationHandler)
        impl_->terminationHandler();
}

const std::vector<RecordedHotKey>& SimPlatform::hotKeyRegistrations() const {
    return impl_->hotKeyRegistrations;
}
const std::vector<int>& SimPlatform::hotKeyUnregistrations() const {
    return impl_->hotKeyUnregistrations;
}
std::vector<int> SimPlatform::registeredHotKeys() const {
    std::vector<int> ids;
    for (const auto& [id, combination] : impl_->registeredHotKeys)
        ids.push_back(id);
    return ids;
}
bool SimPlatform::hasHotKeyHandler() const {
    return static_cast<bool>(impl_->hotKeyHandler);
}
void SimPlatform::TakeHotKey(std::uint32_t modifiers, std::uint32_t virtualKey) {
    impl_->takenHotKeys.emplace_back(modifiers, virtualKey);
}
bool SimPlatform::PressHotKey(int id) {
    if (impl_->registeredHotKeys.count(id) == 0 || !impl_->hotKeyHandler)
        return false;
    // A copy: the handler may replace itself.
    const std::function<void(int)> handler = impl_->hotKeyHandler;
    handler(id);
    return true;
}

const std::vector<RecordedTermination>& SimPlatform::terminations() const {
    return impl_->terminations;
}
void SimPlatform::ScriptSaveFileName(const std::string& name) {
    impl_->scriptedSaveNames.push_back(name);
}
const std::vector<std::string>& SimPlatform::saveDialogFilters() const {
    return impl_->saveDialogFilters;
}

} // namespace quenvary::platform
