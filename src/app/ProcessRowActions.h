// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "app/ProcessPage.h"

#include <functional>
#include <memory>

namespace quenvary::platform {
class Platform;
}
namespace quenvary::registry {
class RegistryAccess;
}

namespace quenvary::app {

// The actions on the process page's rows: termination, the two lookups and the scan log. The
// window keeps one; its objects live as long as the window.
class ProcessRowActions {
public:
    // showProcessPage rebuilds the page after a termination; endProgram is the window's "End",
    // which a termination of the window's own program runs last.
    ProcessRowActions(platform::Platform& platform, registry::RegistryAccess& registry, ProcessPage& page,
                      std::function<void()> showProcessPage, std::function<void()> endProgram);
    ~ProcessRowActions();

    // What the page's links and menu entries run.
    ProcessPage::RowActions Actions();
    // The footer's "Check All Processes Online".
    void LookUpAllProcesses();

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
    ProcessPage& page_;
};

} // namespace quenvary::app
