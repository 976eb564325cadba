#pragma once
#include "process/ListViewSorter.h"
#include "process/ProcessRow.h"

#include <QFrame>
#include <QImage>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QTreeWidget;

namespace quenvary::platform {
class Platform;
}
namespace quenvary::process {
class clsSysInfo;
class FileVersionReader;
class ProcessList;
} // namespace quenvary::process
namespace quenvary::registry {
class RegistryAccess;
}

namespace quenvary::controls {
class LinkLabelWidget;
}

namespace quenvary::app {

// The process page (Frame5): the number of processes, the list of them, the file details of
// the row shown (Frame7), the list's pop-up menu and the web links.
class ProcessPage : public QFrame {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> openHelp;
        std::function<void()> openHomeSite;
        std::function<void()> openSecondSite;
        std::function<void()> endProgram;
    };
    // What the row's links and menu entries run; an action not given leaves its link and entry
    // disabled.
    struct RowActions {
        std::function<void()> lookUpSelectedProcess;
        std::function<void()> terminateSelectedProcess;
        std::function<void()> lookUpAllProcesses;
        std::function<void()> saveScanLog;
    };
    ProcessPage(QWidget* window, platform::Platform& platform, registry::RegistryAccess& registry,
                Actions actions);
    ~ProcessPage() override;

    // The system-information object the rows come from; the window makes it at start-up.
    void SetSysInfo(process::clsSysInfo* sysInfo);
    void SetRowActions(RowActions actions);

    // Enumerates anew and shows one row per stored process (names and working sets).
    void LoadProcessRows();
    // Rebuilds every row, identifier, thread count, path and icon.
    void RebuildProcessList();
    // lblProcessNo := the number of processes of the last enumeration.
    void ShowProcessCount();
    // The end of a page opening: a new sorter sorts by name, row 1 is detailed and selected.
    void SortAndShowFirstRow();

    // A click on the row at position (from 1): its details, and currentRow.
    void ItemClick(int position);
    // A header click: sorts by that column (from 1). currentRow and the selection stay on their
    // rows, so the details, captions and row actions name the same process as before, and the
    // columns keep the widths the user gave them.
    void ColumnClick(int column);
    // A right click on the list: names row currentRow in the menu and opens it at the point.
    // Nothing happens with an empty list. True when the menu opens.
    bool PrepareRowMenu();
    void MouseDown(Qt::MouseButton button, const QPoint& globalPos);

    // The row actions, as the links and menu entries run them; each does nothing when not set.
    void LookUpSelectedProcess();
    void TerminateSelectedProcess();
    void LookUpAllProcesses();
    void SaveScanLog();

    // The rows in the list's order and the position of the row shown in the details.
    process::ProcessRows rows() const;
    int currentRow() const { return currentRow_; }
    // The position (from 1) of the row the list reports as selected; 0 when none is.
    int selectedRow() const;
    int& currentRowRef() { return currentRow_; }
    const process::ListModel& listModel() const { return model_; }
    // The 32x32 icon of the row at position (from 1); null when it has none.
    QImage RowIcon(int position) const;

    QLabel* processCount() const { return lblProcessNo_; }
    QTreeWidget* processList() const { return lstProcesses_; }
    QMenu* rowMenu() const { return ww_; }

private:
    // A link of the page, as the window stored it.
    controls::LinkLabelWidget* MakeLinkLabel(const char* name, QWidget* parent);
    void BuildList();
    void BuildDetails(const std::function<void()>& openHelp);
    void BuildMenu(const std::function<void()>& endProgram);
    void ExtractRowIcons();
    enum class Widths { FromModel, Kept };
    void ShowList(Widths widths = Widths::FromModel);
    void ShowHeaderIcons();
    void EnableRowActions();

    platform::Platform& platform_;
    registry::RegistryAccess& registry_;
    process::clsSysInfo* sysInfo_ = nullptr;
    std::unique_ptr<process::ProcessList> processList_;
    std::unique_ptr<process::FileVersionReader> versionReader_;
    std::unique_ptr<process::ListViewSorter> sorter_;
    process::ListModel model_;
    // Image n - 1 belongs to the row whose tag is n; a row without icons holds null images, so
    // every later row keeps its own.
    std::vector<QImage> iml32_;
    std::vector<QImage> iml16_;
    int currentRow_ = 1;
    RowActions rowActions_;

    QLabel* lblProcessNo_ = nullptr;
    QTreeWidget* lstProcesses_ = nullptr;
    QLabel* image3_ = nullptr;
    QLabel* label2_19_ = nullptr;
    QLabel* label9_ = nullptr;
    QLabel* label10_ = nullptr;
    QLabel* label11_ = nullptr;
    QLabel* label12_ = nullptr;
    controls::LinkLabelWidget* linkLabel1_ = nullptr;
    controls::LinkLabelWidget* linkLabel2_ = nullptr;
    controls::LinkLabelWidget* linkLabel3_ = nullptr;
    QMenu* ww_ = nullptr;
    QAction* aa_ = nullptr;
    QAction* bb_ = nullptr;
    QAction* dd_ = nullptr;
    QAction* ff_ = nullptr;
};

} // namespace quenvary::app
