#pragma once
#include <QFrame>

#include <functional>

class QLabel;
class QTreeWidget;

namespace quenvary::platform {
class Platform;
}
namespace quenvary::process {
class clsSysInfo;
}

namespace quenvary::app {

// The process page (Frame5): the number of processes, the list of them, the file details and
// the web links.
class ProcessPage : public QFrame {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> openHelp;
        std::function<void()> openHomeSite;
        std::function<void()> openSecondSite;
    };
    ProcessPage(QWidget* window, platform::Platform& platform, Actions actions);

    // The system-information object the rows come from; the window makes it at start-up.
    void SetSysInfo(process::clsSysInfo* sysInfo) { sysInfo_ = sysInfo; }

    // Enumerates anew and adds one row per stored process.
    void LoadProcessRows();
    // Rebuilds every row: what the page's opening runs.
    void RebuildProcessList();
    // lblProcessNo := the number of processes of the last enumeration.
    void ShowProcessCount();

    QLabel* processCount() const { return lblProcessNo_; }
    QTreeWidget* processList() const { return lstProcesses_; }

private:
    platform::Platform& platform_;
    process::clsSysInfo* sysInfo_ = nullptr;
    QLabel* lblProcessNo_ = nullptr;
    QTreeWidget* lstProcesses_ = nullptr;
};

} // namespace quenvary::app
