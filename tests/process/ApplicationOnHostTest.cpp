// SPDX-License-Identifier: GPL-3.0-or-later
// Real processes moved into a cgroup named as a desktop launcher names its scope: the host's
// reader finds their application, and their totals are theirs.
#include "platform/host/HostProcessFigures.h"
#include "process/ApplicationTotals.h"
#include "support/CgroupScope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <unistd.h>
#include <vector>

namespace quenvary::process {
namespace {

using test::ScopeWithChildren;

// Follows live processes from the kernel's view of them to one application's total.
// InEachScopeHierarchy hands the lambda a group of three children for each hierarchy it can use;
// the lambda reads every child's application and memory, makes ProcessCost rows of them, adds a
// row for this test program and sums the lot with TotalsByApplication. Without root, or with no
// usable hierarchy, the test is skipped, not failed.
TEST(ApplicationOnHost, ProcessesMovedIntoADesktopScopeAreItsApplication) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make a cgroup and move processes into it";
    // The name holds a literal \x2d, systemd's escape for a dash within a part of a unit name, so
    // the id must read back as Probe-Test with a plain dash. The pid after the last dash keeps
    // simultaneous runs from sharing a scope.
    const std::string scope =
        "app-gnome-org.quenvary.Probe\\x2dTest-" + std::to_string(::getpid()) + ".scope";
    const int tried = test::InEachScopeHierarchy(scope, 3, [](const ScopeWithChildren& group) {
        platform::host::HostProcessFigures figures;
        std::vector<ProcessCost> costs;
        for (const pid_t pid : group.children()) {
            const auto app = figures.ReadProcessApplication(static_cast<std::uint32_t>(pid));
            ASSERT_EQ(app.read, platform::FigureRead::Read);
            ASSERT_TRUE(app.application) << pid;
            EXPECT_EQ(app.application->kind, platform::ApplicationKind::Desktop);
            EXPECT_EQ(app.application->id, "org.quenvary.Probe-Test");
            EXPECT_EQ(app.application->desktopFileId, "org.quenvary.Probe-Test.desktop");
            ProcessCost cost;
            cost.pid = static_cast<std::uint32_t>(pid);
            cost.application = app.application->id;
            cost.threads = 1;
            cost.memory = figures.ReadProcessMemory(cost.pid);
            costs.push_back(cost);
        }
        // This test program itself belongs to another group.
        ProcessCost self;
        self.pid = static_cast<std::uint32_t>(::getpid());
        const auto own = figures.ReadProcessApplication(self.pid).application;
        // A row of a different application shows that the totals separate groups: merged into the
        // probe's, it would add a fourth pid.
        self.application = own ? own->id : "other";
        ASSERT_NE(self.application, "org.quenvary.Probe-Test");
        costs.push_back(self);

        const auto totals = TotalsByApplication(costs);
        const auto probe = std::find_if(totals.begin(), totals.end(), [](const ApplicationTotal& t) {
            return t.application == "org.quenvary.Probe-Test";
        });
        ASSERT_NE(probe, totals.end());
        std::vector<std::uint32_t> pids(group.children().begin(), group.children().end());
        // The total gives its pids in ascending order, while children() promises no order here.
        std::sort(pids.begin(), pids.end());
        EXPECT_EQ(probe->pids, pids);
        EXPECT_EQ(probe->threads, 3u);
        EXPECT_EQ(probe->memoryUnread, 0u);
        EXPECT_GT(probe->memory.uss, 0u);
    });
    if (tried == 0)
        GTEST_SKIP() << "no cgroup hierarchy of systemd's units here lets this process make a group";
}

} // namespace
} // namespace quenvary::process
