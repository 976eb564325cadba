// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "process/ApplicationTotals.h"
#include "process/ListViewSorter.h"
#include "process/ProcessRecord.h"
#include "process/ProcessRow.h"

#include <QFrame>
#include <QIcon>
#include <QImage>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QTimer;
class QTreeWidget;

namespace quenvary::platform {
class Platform;
}
namespace quenvary::process {
class clsSysInfo;
class ProcessList;
struct FileDetails;
} // namespace quenvary::process
namespace quenvary::registry {
class RegistryAccess;
}

namespace quenvary::controls {
class LinkLabelWidget;
}

namespace quenvary::app {

class BackgroundWork;

// The process page (Frame5): the number of processes, the list of them, the file details of
// the row shown (Frame7), the list's pop-up menu and the web links.
// Icons and file details are read by BackgroundWork: on a machine whose files may not answer
// the rows show at once and their icons and the details fill in as they arrive; an answer for
// a list or row no longer shown is dropped, and details that take longer than a limit say the
// file could not be read.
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
    // The records of the rows, in the list's order.
    process::ProcessRecords shownRecords() const;
    // The record of the row at position (from 1); null when there is none.
    const process::ProcessRecord* RecordAt(int position) const;

    // The pointer rests on the row at position (from 1): its processor share is read now and
    // then once a second while it stays, for the row's tool tip.
    void HoverRow(int position);
    // One reading of the row under the pointer; its tool tip then gives the share over the time
    // since the reading before.
    void SampleHoveredRow();
    // The tool tip of the row at position: the processor share of the row under the pointer
    // over the last second, its owner and its parent, and its application's totals and what
    // ending it frees once they are read (off the window's thread).
    QString RowToolTip(int position) const;
    // The details frame's tool tip: the application lines of the row it details.
    QString DetailsToolTip() const;
    static constexpr std::chrono::milliseconds kShareInterval{1000};
    int currentRow() const { return currentRow_; }
    // The position (from 1) of the row the list reports as selected; 0 when none is.
    int selectedRow() const;
    int& currentRowRef() { return currentRow_; }
    const process::ListModel& listModel() const { return model_; }
    // The 32x32 icon of the row at position (from 1); null when it has none.
    QImage RowIcon(int position) const;

    // How long the details wait for their file before they say it could not be read.
    static constexpr std::chrono::milliseconds kDetailsAnswerLimit{2500};
    void SetDetailsAnswerLimit(std::chrono::milliseconds limit) { detailsAnswerLimit_ = limit; }
    // Pieces of file work still running.
    int backgroundWork() const;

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
    void SetRowIcon(std::uint64_t generation, int tag, const QImage& large, const QImage& small);
    void RequestDetails(const std::string& key, const process::ProcessRecord& record);
    void ShowDetails(const process::FileDetails& details);
    void DetailsTookTooLong();
    enum class Widths { FromModel, Kept };
    void ShowList(Widths widths = Widths::FromModel);
    void ShowHeaderIcons();
    // Fills the model from the list's rows and keeps the records they were made from.
    enum class Stage { Loaded, Rebuilt };
    void FillModel(const process::ProcessRows& rows, Stage stage);
    // The records the rows were made from, the system-information object's, which only this
    // page's list enumerates anew: item tag n is record n - 1.
    const process::ProcessRecords& Records() const;
    void EnableRowActions();
    // Reads the application and memory figures of the row with key away from the window's
    // thread, once per row and list; the tips show them when they arrive.
    void RequestRowApplication(const std::string& key, const process::ProcessRecord& record);
    void ShowRowApplication(const std::string& key, process::RowApplication figures);
    // The tips of the rows of key, and of the details frame when one of them is selected.
    void RefreshTips(const std::string& key);
    QStringList ApplicationLines(const std::string& key) const;

    platform::Platform& platform_;
    registry::RegistryAccess& registry_;
    process::clsSysInfo* sysInfo_ = nullptr;
    std::unique_ptr<process::ProcessList> processList_;
    std::unique_ptr<process::ListViewSorter> sorter_;
    process::ListModel model_;
    Stage stage_ = Stage::Loaded; // the rows show identifiers and paths once rebuilt
    process::RecentShare hoveredShare_;
    std::string hoveredKey_;
    QTimer* shareClock_ = nullptr;
    // Per row key: the figures read, or nothing while they are asked for. Emptied with the rows.
    std::unordered_map<std::string, std::optional<process::RowApplication>> rowApplications_;
    std::uint64_t rowsGeneration_ = 0; // answers for rows no longer shown are dropped
    QFrame* frame7_ = nullptr;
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

    // Each list of icons and each details request carries a number; answers with an older one
    // are dropped. The details also carry the row's key.
    std::uint64_t iconsGeneration_ = 0;
    std::unordered_map<qint64, QIcon> rowIcons_; // rows of one program share its icon
    std::uint64_t detailsGeneration_ = 0;
    std::string detailsKey_;
    bool detailsPending_ = false; // asked, and neither answered nor given up
    std::chrono::milliseconds detailsAnswerLimit_ = kDetailsAnswerLimit;
    QTimer* detailsLimit_ = nullptr;
    // Last member: destroyed first, it waits for work that still runs and drops its answers.
    std::unique_ptr<BackgroundWork> background_;
};

} // namespace quenvary::app
