// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ProcessRowActions.h"

#include "app/WebLinks.h"
#include "platform/Platform.h"
#include "process/FileVersion.h"
#include "process/OnlineLookup.h"
#include "process/ProcessTermination.h"
#include "process/ScanLog.h"
#include "registry/RegistryAccess.h"

#include <QDateTime>
#include <QLocale>

namespace quenvary::app {

// Binds the process page's links and menu entries to the objects that do the work, held together
// behind one pointer for the life of the owner. Each action is a closure that asks the page for
// its rows and position when it runs, not when it is handed out, and passes them to the lookup,
// the termination or the log. The closures keep this, so the owner must outlive the page's use of
// them.
struct ProcessRowActions::Parts {
    Parts(platform::Platform& platform, registry::RegistryAccess& registry,
          std::function<void()> showProcessPage, std::function<void()> endProgram)
        : versions(platform.files()),
          termination(platform, platform.dialogs(), std::move(showProcessPage), std::move(endProgram)),
          lookup(
              platform,
              [p = &platform, r = &registry] { return LookupSiteToOpen(*r, p->system(), p->dialogs()); },
              [this, p = &platform](const std::string& path) {
                  const process::FileVersionRecord record = versions.GetFileVersionRecord(path);
                  return process::LookupFileFacts{p->files().GetFileSize(path), record.CompanyName,
                                                  record.FileDescription, record.FileVersion};
              }),
          log(platform) {}

    // Declared ahead of lookup, whose callback reads versions through this: members are destroyed
    // in reverse order, so the reader outlasts the lookup.
    process::FileVersionReader versions;
    process::ProcessTermination termination;
    process::OnlineLookup lookup;
    process::ScanLog log;
};

ProcessRowActions::ProcessRowActions(platform::Platform& platform, registry::RegistryAccess& registry,
                                     ProcessPage& page, std::function<void()> showProcessPage,
                                     std::function<void()> endProgram)
    : parts_(std::make_unique<Parts>(platform, registry, std::move(showProcessPage), std::move(endProgram))),
      page_(page) {}

// Defined here, where Parts is complete, because unique_ptr needs the full type to delete it.
ProcessRowActions::~ProcessRowActions() = default;

ProcessPage::RowActions ProcessRowActions::Actions() {
    return {
        [this] { parts_->lookup.LookUpSelectedProcess(page_.rows(), page_.currentRowRef()); },
        [this] { parts_->termination.TerminateSelectedProcess(page_.shownRecords(), page_.selectedRow()); },
        [this] { LookUpAllProcesses(); },
        [this] { parts_->log.SaveScanLog(page_.rows(), &QDateTime::currentDateTime, QLocale::system()); },
    };
}

void ProcessRowActions::LookUpAllProcesses() {
    parts_->lookup.LookUpAllProcesses(page_.rows());
}

} // namespace quenvary::app
