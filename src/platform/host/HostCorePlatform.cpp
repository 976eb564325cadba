// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/host/HostCorePlatform.h"

#include "platform/host/BoundedCall.h"
#include "platform/host/HostClock.h"
#include "platform/host/HostEnvironment.h"
#include "platform/host/HostFiles.h"
#include "platform/host/HostProcesses.h"
#include "platform/host/HostSystem.h"
#include "platform/store/RunHistory.h"
#include "platform/store/SqliteRegistry.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace quenvary::platform {

namespace {

using host::Env;
using host::HomeFolder;

// The store creates its folder when it first opens a hive and reports there when it cannot.
std::string RegistryFolder(const std::string& requested) {
    const std::string folder = requested.empty() ? HostCorePlatform::DefaultRegistryDirectory() : requested;
    if (folder.empty())
        std::fprintf(stderr, "quenvary: no home folder; settings are kept only while the program runs\n");
    return folder;
}

// The optimizer's limit, QUENVARY_OPTIMIZE_LIMIT_MB; a value that cannot be read refuses every block.
std::optional<std::uint64_t> OptimizeLimit() {
    std::string complaint;
    const auto limit = host::OptimizeLimitFromText(std::getenv("QUENVARY_OPTIMIZE_LIMIT_MB"), &complaint);
    if (!complaint.empty())
        std::fprintf(stderr, "quenvary: %s\n", complaint.c_str());
    return limit;
}

// The history of optimizations lies beside the hives; without a folder it lives in memory.
std::string HistoryFile(const std::string& folder) {
    if (folder.empty())
        return ":memory:";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return (std::filesystem::path(folder) / SqliteRunHistory::kFileName).string();
}

} // namespace

struct HostCorePlatform::Impl {
    explicit Impl(const std::string& registryDir)
        : registry(RegistryStoreOptions{RegistryFolder(registryDir)}),
          historyFolder(registryDir.empty() ? HostCorePlatform::DefaultRegistryDirectory() : registryDir) {}

    // Mounts with file work asleep on them, shared by every piece that reads files.
    std::shared_ptr<host::StuckMounts> stuckMounts = std::make_shared<host::StuckMounts>();
    host::HostMemory memory{OptimizeLimit()};
    host::HostProcesses processes{stuckMounts};
    host::HostSystem system;
    SqliteRegistry registry;
    host::HostFiles files{stuckMounts};
    // Opened, and its folder made, at the first use: the optimizer's thread may be the first.
    std::string historyFolder;
    std::once_flag historyOpened;
    std::unique_ptr<SqliteRunHistory> runHistory;
    host::HostClock clock;
};

HostCorePlatform::HostCorePlatform(const std::string& registryDir, StoreCheck storeCheck)
    : impl_(std::make_unique<Impl>(registryDir)) {
    if (storeCheck == StoreCheck::AtStart)
        impl_->registry.CheckExistingHives();
    else
        impl_->registry.CheckExistingHivesBeforeFirstUse();
}
HostCorePlatform::~HostCorePlatform() = default;

MemoryApi& HostCorePlatform::memory() {
    return impl_->memory;
}
ProcessApi& HostCorePlatform::processes() {
    return impl_->processes;
}
SystemApi& HostCorePlatform::system() {
    return impl_->system;
}
RegistryApi& HostCorePlatform::registry() {
    return impl_->registry;
}
FileApi& HostCorePlatform::files() {
    return impl_->files;
}
RunHistoryApi& HostCorePlatform::runHistory() {
    std::call_once(impl_->historyOpened, [this] {
        impl_->runHistory = std::make_unique<SqliteRunHistory>(HistoryFile(impl_->historyFolder));
    });
    return *impl_->runHistory;
}
ClockApi& HostCorePlatform::clock() {
    return impl_->clock;
}
host::HostSystem& HostCorePlatform::hostSystem() {
    return impl_->system;
}
const std::shared_ptr<host::StuckMounts>& HostCorePlatform::stuckMounts() const {
    return impl_->stuckMounts;
}

void HostCorePlatform::SetEventPump(const EventPump& pump) {
    impl_->clock.SetEventPump(pump);
    impl_->processes.SetEventPump(pump);
}

std::string HostCorePlatform::DefaultRegistryDirectory() {
    const std::string configured = Env("QUENVARY_REGISTRY_DIR");
    if (!configured.empty())
        return configured;
    // A relative XDG_DATA_HOME is invalid and ignored, as the base-directory rules say.
    std::string data = Env("XDG_DATA_HOME");
    if (data.empty() || data.front() != '/') {
        const std::string home = HomeFolder();
        if (home.empty())
            return {};
        data = home + "/.local/share";
    }
    return data + "/quenvary/registry";
}

} // namespace quenvary::platform
