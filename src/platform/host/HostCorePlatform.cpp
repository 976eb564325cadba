// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/host/HostCorePlatform.h"

#include "platform/host/BoundedCall.h"
#include "platform/host/HostClock.h"
#include "platform/host/HostEnvironment.h"
#include "platform/host/HostFiles.h"
#include "platform/host/HostProcessFigures.h"
#include "platform/host/HostProcesses.h"
#include "platform/host/HostSystem.h"
#include "platform/store/RunHistory.h"
#include "platform/store/SqliteRegistry.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace quenvary::platform {

namespace {

using host::Env;

// The store creates its folder when it first opens a hive and reports there when it cannot.
std::string RegistryFolder(const std::string& requested) {
    if (!requested.empty())
        return requested;
    std::string passedOver;
    const std::string folder = HostCorePlatform::DefaultRegistryDirectory(&passedOver);
    if (folder.empty())
        std::fprintf(stderr, "quenvary: no home folder; settings are kept only while the program runs\n");
    else if (!passedOver.empty())
        std::fprintf(stderr, "quenvary: %s belongs to another user; the settings are kept in %s\n",
                     passedOver.c_str(), folder.c_str());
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

} // namespace

struct HostCorePlatform::Impl {
    explicit Impl(const std::string& registryDir)
        : historyFolder(RegistryFolder(registryDir)), registry(RegistryStoreOptions{historyFolder}) {}

    // Mounts with file work asleep on them, shared by every piece that reads files.
    std::shared_ptr<host::StuckMounts> stuckMounts = std::make_shared<host::StuckMounts>();
    host::HostMemory memory{OptimizeLimit()};
    host::HostProcesses processes{stuckMounts};
    host::HostProcessFigures processFigures{stuckMounts};
    host::HostSystem system;
    // The history of optimizations lies beside the hives; without a folder it lives in memory.
    // Opened, and its folder made, at the first use: the optimizer's thread may be the first.
    std::string historyFolder;
    SqliteRegistry registry;
    host::HostFiles files{stuckMounts};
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
ProcessFiguresApi& HostCorePlatform::processFigures() {
    return impl_->processFigures;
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
    std::call_once(impl_->historyOpened,
                   [this] { impl_->runHistory = std::make_unique<SqliteRunHistory>(impl_->historyFolder); });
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

std::string HostCorePlatform::DefaultRegistryDirectory(std::string* passedOver) {
    const std::string configured = Env("QUENVARY_REGISTRY_DIR");
    if (!configured.empty())
        return configured;
    const std::string data = host::BaseFolder("XDG_DATA_HOME", "/.local/share", passedOver);
    return data.empty() ? std::string() : data + "/quenvary/registry";
}

} // namespace quenvary::platform
