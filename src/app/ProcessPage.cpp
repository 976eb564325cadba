// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ProcessPage.h"

#include "app/BackgroundWork.h"
#include "app/Form1StoredProperties.h"
#include "app/WindowParts.h"
#include "controls/LinkLabelWidget.h"
#include "platform/Platform.h"
#include "process/ClsSysInfo.h"
#include "process/FileDetails.h"
#include "process/ProcessList.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <QTreeWidget>

#include <cmath>

namespace quenvary::app {

namespace {

// The header arrows of the sort directions: 1 ascending, 2 descending.
QIcon SortArrow(int icon) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x40, 0x40, 0x40));
    // Pixel rows count downwards, so the upward arrow has its tip at y 4 and its base at y 11, and
    // the downward one its base at y 5 and its tip at y 12. Any number but 1 draws the downward
    // arrow; ShowHeaderIcons filters out 0, which stands for no arrow.
    const QPolygon up{QPoint(8, 4), QPoint(13, 11), QPoint(3, 11)};
    const QPolygon down{QPoint(3, 5), QPoint(13, 5), QPoint(8, 12)};
    painter.drawPolygon(icon == 1 ? up : down);
    return QIcon(pixmap);
}

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

ProcessPage::ProcessPage(QWidget* window, platform::Platform& platform, registry::RegistryAccess& registry,
                         Actions actions)
    : QFrame(window), platform_(platform), registry_(registry),
      background_(std::make_unique<BackgroundWork>(platform.files().FilesMayBlock())) {
    setObjectName("Frame5");
    Place(this, "Frame5");
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);

    lblProcessNo_ = Named(new QLabel(this), "lblProcessNo");
    Place(lblProcessNo_, "lblProcessNo");
    lblProcessNo_->setFont(ArialFont(8.25, false));
    lblProcessNo_->setAlignment(Qt::AlignRight | Qt::AlignTop);

    MakeLabel2(33, this, "processes Currently running on your system:", actions.openHelp);

    auto makeLink = [this](const char* name, const std::function<void()>& open) {
        connect(MakeLinkLabel(name, this), &controls::LinkLabelWidget::clicked, this, open);
    };
    makeLink("LinkLabel5", actions.openSecondSite);
    makeLink("LinkLabel4", actions.openHomeSite);

    // EnableRowActions reaches through the links that BuildDetails makes and the menu entries that
    // BuildMenu makes, so it has to come after both. As no row action has been handed over at this
    // point, it leaves them disabled until SetRowActions runs.
    BuildList();
    BuildDetails(actions.openHelp);
    BuildMenu(actions.endProgram);
    EnableRowActions();

    // HoverRow starts this clock when the pointer enters another row. The tick stops it by itself
    // once the list is hidden or the pointer has left the rows, so no process is measured for a
    // tip that nobody can be reading.
    shareClock_ = new QTimer(this);
    shareClock_->setInterval(kShareInterval);
    connect(shareClock_, &QTimer::timeout, this, [this] {
        if (lstProcesses_->isVisible() && lstProcesses_->viewport()->underMouse())
            SampleHoveredRow();
        else
            shareClock_->stop();
    });

    // RequestDetails starts this single shot only when the work is threaded. It is stopped when
    // the answer arrives and before each new request, so it can't end a wait it was not started
    // for.
    detailsLimit_ = new QTimer(this);
    detailsLimit_->setSingleShot(true);
    connect(detailsLimit_, &QTimer::timeout, this, [this] { DetailsTookTooLong(); });
}

// The destructor is defined here, where the types held by the unique_ptr members are complete,
// because deleting them needs their full definitions.
ProcessPage::~ProcessPage() = default;

controls::LinkLabelWidget* ProcessPage::MakeLinkLabel(const char* name, QWidget* parent) {
    return Named(new controls::LinkLabelWidget(platform_.shell(), platform_.system().ApplicationFolder(),
                                               Form1StoredProperties().PropertiesOf(name),
                                               PixelRect(PlaceOf(name)), parent),
                 name);
}

void ProcessPage::BuildList() {
    lstProcesses_ = Named(new QTreeWidget(this), "lstProcesses");
    Place(lstProcesses_, "lstProcesses");
    lstProcesses_->setRootIsDecorated(false);
    lstProcesses_->setUniformRowHeights(true);
    lstProcesses_->setSelectionMode(QAbstractItemView::SingleSelection);
    lstProcesses_->setContextMenuPolicy(Qt::CustomContextMenu);
    lstProcesses_->setIconSize(QSize(16, 16));
    // The key column of the sort has no width at all, also as the last column.
    lstProcesses_->header()->setMinimumSectionSize(0);
    lstProcesses_->header()->setStretchLastSection(false);
    lstProcesses_->header()->setSectionsClickable(true);
    lstProcesses_->header()->setSortIndicatorShown(false);
    // Filling the model with no rows still gives it its columns, so the first ShowList has headers
    // to show before any process has been read.
    process::FillProcessModel(model_, {});
    ShowList();

    connect(lstProcesses_, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item, int) { ItemClick(lstProcesses_->indexOfTopLevelItem(item) + 1); });
    // A row reached with the keyboard is detailed as a clicked one, so the details never name
    // another process than the highlighted row. The list's own rebuilds block this signal.
    connect(lstProcesses_, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item, QTreeWidgetItem*) {
                // Rows are counted from 1 in this class, while the widget counts from 0. A null
                // item, or one the list doesn't hold (index -1), becomes 0, which means no row.
                const int position = item ? lstProcesses_->indexOfTopLevelItem(item) + 1 : 0;
                if (position >= 1 && position != currentRow_)
                    ItemClick(position);
            });
    // A screen reader or other assistive client selects a row without moving the current item:
    // that row is detailed too.
    connect(lstProcesses_, &QTreeWidget::itemSelectionChanged, this, [this] {
        // Moving with the keyboard changes both the current item and the selection. Whichever
        // signal comes first sets currentRow_ through ItemClick, and the other then finds the same
        // position and does nothing.
        const int position = selectedRow();
        if (position >= 1 && position != currentRow_)
            ItemClick(position);
    });
    // Without mouse tracking the list reports the pointer's moves only while a button is held, so
    // itemEntered would not fire on plain hovering and the tips would stay without figures.
    lstProcesses_->setMouseTracking(true);
    connect(lstProcesses_, &QTreeWidget::itemEntered, this,
            [this](QTreeWidgetItem* item, int) { HoverRow(lstProcesses_->indexOfTopLevelItem(item) + 1); });
    connect(lstProcesses_->header(), &QHeaderView::sectionClicked, this,
            [this](int section) { ColumnClick(section + 1); });
    // The position arrives in the coordinates of the viewport, not of the whole list with its
    // header, so the viewport has to map it to the screen.
    connect(lstProcesses_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        MouseDown(Qt::RightButton, lstProcesses_->viewport()->mapToGlobal(at));
    });
}

void ProcessPage::BuildDetails(const std::function<void()>& openHelp) {
    auto* frame7 = frame7_ = Named(new QFrame(this), "Frame7");
    Place(frame7, "Frame7");
    frame7->setFrameShape(QFrame::NoFrame);

    image3_ = Named(new QLabel(frame7), "Image3");
    Place(image3_, "Image3");
    image3_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    label2_19_ = MakeLabel2(19, frame7, "", openHelp);
    label2_19_->setFont(ArialFont(8.25, true));
    SetForeColour(label2_19_, kNavy);

    // Each line pairs a caption with the address of the member that keeps its value label. The
    // loop below creates the label and stores it through that pointer, so ShowDetails can later
    // write to the members directly.
    const struct {
        int index;
        const char* caption;
        const char* valueName;
        QLabel** value;
    } lines[] = {
        {27, "File Size:", "Label9", &label9_},
        {18, "File Version:", "Label10", &label10_},
        {28, "Description:", "Label11", &label11_},
        {29, "File Author:", "Label12", &label12_},
    };
    for (const auto& line : lines) {
        MakeLabel2(line.index, frame7, line.caption, openHelp)->setFont(ArialFont(8.25, false));
        *line.value = Named(new QLabel("Label9", frame7), line.valueName);
        Place(*line.value, line.valueName);
        (*line.value)->setFont(ArialFont(8.25, false));
        SetForeColour(*line.value, kNavy);
    }

    linkLabel1_ = MakeLinkLabel("LinkLabel1", frame7);
    linkLabel2_ = MakeLinkLabel("LinkLabel2", frame7);
    linkLabel3_ = MakeLinkLabel("LinkLabel3", frame7);
    connect(linkLabel1_, &controls::LinkLabelWidget::clicked, this, [this] { LookUpSelectedProcess(); });
    connect(linkLabel2_, &controls::LinkLabelWidget::clicked, this, [this] { TerminateSelectedProcess(); });
    connect(linkLabel3_, &controls::LinkLabelWidget::clicked, this, [this] { SaveScanLog(); });

    // This button stays hidden but is wired to the same method as LinkLabel2 and the menu entry,
    // so all three end a process by one route.
    auto* kill = MakeStyleButton("StyleButton6", frame7);
    kill->hide();
    connect(kill, &controls::StyleButtonWidget::Click, this, [this] { TerminateSelectedProcess(); });
}

void ProcessPage::BuildMenu(const std::function<void()>& endProgram) {
    ww_ = Named(new QMenu("mn", this), "ww");
    // The captions of this entry and the next hold no process name yet. PrepareRowMenu rewrites
    // both each time before the menu opens.
    aa_ = Named(ww_->addAction("Read more about "), "aa");
    bb_ = Named(ww_->addAction("Terminate  Process"), "bb");
    Named(ww_->addSeparator(), "cc");
    dd_ = Named(ww_->addAction("Check all process online"), "dd");
    Named(ww_->addSeparator(), "ee");
    ff_ = Named(ww_->addAction("Save Log File"), "ff");
    Named(ww_->addSeparator(), "gg");
    QAction* hh = Named(ww_->addAction("End"), "hh");
    connect(aa_, &QAction::triggered, this, [this] { LookUpSelectedProcess(); });
    connect(bb_, &QAction::triggered, this, [this] { TerminateSelectedProcess(); });
    connect(dd_, &QAction::triggered, this, [this] { LookUpAllProcesses(); });
    connect(ff_, &QAction::triggered, this, [this] { SaveScanLog(); });
    // An empty std::function must not be connected, since calling it when the entry is triggered
    // would throw.
    if (endProgram)
        connect(hh, &QAction::triggered, this, endProgram);
}

// The pointer is kept without ownership, so the object must outlive its use here or be replaced by
// a call with null. With null there is no process list: LoadProcessRows and RebuildProcessList
// then return at once, and Records yields an empty set.
void ProcessPage::SetSysInfo(process::clsSysInfo* sysInfo) {
    sysInfo_ = sysInfo;
    processList_ = sysInfo ? std::make_unique<process::ProcessList>(platform_, *sysInfo, registry_) : nullptr;
}

void ProcessPage::SetRowActions(RowActions actions) {
    rowActions_ = std::move(actions);
    EnableRowActions();
}

// A link and its menu entry are switched together, so the two ways to one action can't disagree.
// "Check all process online" has a menu entry only.
void ProcessPage::EnableRowActions() {
    const bool lookUp = static_cast<bool>(rowActions_.lookUpSelectedProcess);
    const bool terminate = static_cast<bool>(rowActions_.terminateSelectedProcess);
    const bool all = static_cast<bool>(rowActions_.lookUpAllProcesses);
    const bool log = static_cast<bool>(rowActions_.saveScanLog);
    linkLabel1_->link().SetEnabled(lookUp);
    aa_->setEnabled(lookUp);
    linkLabel2_->link().SetEnabled(terminate);
    bb_->setEnabled(terminate);
    dd_->setEnabled(all);
    linkLabel3_->link().SetEnabled(log);
    ff_->setEnabled(log);
}

// This and the three methods after it do nothing while their action is unset, so a trigger that
// EnableRowActions does not disable, such as StyleButton6, can't call an empty function.
void ProcessPage::LookUpSelectedProcess() {
    if (rowActions_.lookUpSelectedProcess)
        rowActions_.lookUpSelectedProcess();
}
void ProcessPage::TerminateSelectedProcess() {
    if (rowActions_.terminateSelectedProcess)
        rowActions_.terminateSelectedProcess();
}
void ProcessPage::LookUpAllProcesses() {
    if (rowActions_.lookUpAllProcesses)
        rowActions_.lookUpAllProcesses();
}
void ProcessPage::SaveScanLog() {
    if (rowActions_.saveScanLog)
        rowActions_.saveScanLog();
}

// All replacement of rows goes through here. The application figures are cached by row key and
// belong to the old rows, so they are dropped, and the raised generation makes answers still under
// way for those rows be ignored.
void ProcessPage::FillModel(const process::ProcessRows& rows, Stage stage) {
    process::FillProcessModel(model_, rows);
    stage_ = stage;
    rowApplications_.clear();
    ++rowsGeneration_;
}

// A reference is returned, so the fallback has to be a static object. Otherwise the reference
// belongs to processList_ and must not be kept across SetSysInfo.
const process::ProcessRecords& ProcessPage::Records() const {
    static const process::ProcessRecords none;
    return processList_ ? processList_->records() : none;
}

// Shows the rows of the first stage, in which ItemClick withholds identifiers and paths. The icon
// lists are emptied and their generation raised, so a picture still on its way for earlier rows
// can't land on one of these.
void ProcessPage::LoadProcessRows() {
    if (!processList_)
        return;
    FillModel(processList_->LoadProcessRows(), Stage::Loaded);
    ++iconsGeneration_;
    iml32_.clear();
    iml16_.clear();
    ShowList();
}

void ProcessPage::RebuildProcessList() {
    if (!processList_)
        return;
    ++iconsGeneration_; // icons of the old rows that arrive while the list is read are dropped
    // The list is emptied on the screen before the processes are read again, so the old rows don't
    // stand there as current meanwhile.
    FillModel({}, Stage::Loaded);
    ShowList();
    FillModel(processList_->RebuildRows(), Stage::Rebuilt);
    // Icons are requested before the rows are shown. Without threads the pictures are already
    // stored when ShowList runs and it draws them; with threads the rows appear with blank icons
    // and SetRowIcon fills them in one at a time.
    ExtractRowIcons();
    ShowList();
}

// The pictures are stored by tag, not by position: tag 3 uses slot 2 whatever the sort order. Both
// lists are sized to the item count and filled with null images, so a row whose picture has not
// come, or never comes, simply has none.
void ProcessPage::ExtractRowIcons() {
    iml32_.assign(model_.items.size(), QImage());
    iml16_.assign(model_.items.size(), QImage());
    rowIcons_.clear();
    const std::uint64_t generation = ++iconsGeneration_;
    // The tags and paths are copied out here, so the work never reads the model or the process
    // list, which may change while it runs. Items without a record are left out and keep the blank
    // icon.
    std::vector<std::pair<int, std::string>> wanted;
    wanted.reserve(model_.items.size());
    for (const process::ListItem& item : model_.items)
        if (const process::ProcessRecord* record = process::RecordOfItem(item, Records()))
            wanted.emplace_back(item.tag, processList_->ShownPath(*record));
    // The work holds a plain pointer to the shell interface, so the platform must outlive the work
    // that background_ runs.
    platform::ShellApi* shell = &platform_.shell();
    background_->Start(
        [this, shell, generation, wanted = std::move(wanted)](const BackgroundWork::Answer& answer) {
            for (const auto& [tag, path] : wanted)
                if (const auto icons = shell->SHGetFileInfo(path))
                    if (!answer([this, generation, tag, icons = *icons] {
                            SetRowIcon(generation, tag, icons.large, icons.small);
                        }))
                        return; // the page is going
        });
}

void ProcessPage::SetRowIcon(std::uint64_t generation, int tag, const QImage& large, const QImage& small) {
    // An answer from before a reload carries an older generation and is dropped, because the same
    // tag may by now belong to another process. The range test keeps the slot tag - 1 inside the
    // lists.
    if (generation != iconsGeneration_ || tag < 1 || static_cast<std::size_t>(tag) > iml32_.size())
        return;
    iml32_[tag - 1] = large;
    iml16_[tag - 1] = small;
    if (!background_->threaded())
        return; // the list is shown once all icons are in
    // The row may have moved since (a sort): find it by its tag.
    for (std::size_t i = 0; i < model_.items.size(); ++i) {
        if (model_.items[i].tag != tag)
            continue;
        if (QTreeWidgetItem* item = lstProcesses_->topLevelItem(static_cast<int>(i))) {
            // Copies of one QImage share a cache key, so rows with the same picture get one QIcon
            // instead of converting it again for each row. ExtractRowIcons empties this cache for
            // each new set.
            auto icon = rowIcons_.find(small.cacheKey());
            if (icon == rowIcons_.end())
                icon = rowIcons_.emplace(small.cacheKey(), QIcon(QPixmap::fromImage(small))).first;
            item->setIcon(0, icon->second);
        }
        // If this row is the one in the details, ItemClick may have found no picture when it ran,
        // so the large one is put in now.
        if (static_cast<int>(i) + 1 == currentRow_)
            image3_->setPixmap(QPixmap::fromImage(large));
    }
}

int ProcessPage::backgroundWork() const {
    return background_->running();
}

QImage ProcessPage::RowIcon(int position) const {
    if (position < 1 || static_cast<std::size_t>(position) > model_.items.size())
        return {};
    // The way to the picture goes from position to tag to slot: if a sort has put the item with
    // tag 7 first, position 1 gives iml32_[6]. Where no picture is stored the result is a null
    // image, which clears the picture label in ItemClick.
    const int tag = model_.items[position - 1].tag;
    if (tag < 1 || static_cast<std::size_t>(tag) > iml32_.size())
        return {};
    return iml32_[tag - 1];
}

// The number comes from sysInfo_ and not from the rows in the model. Without sysInfo_ the label
// keeps its text.
void ProcessPage::ShowProcessCount() {
    if (sysInfo_)
        lblProcessNo_->setText(QString::number(sysInfo_->iProcessCount()));
}

// Builds the whole widget anew from model_, so changes to the rows are made in the model first and
// shown by this call. The list owns its items and clear() deletes them, so no item pointer may be
// kept across it.
void ProcessPage::ShowList(Widths widths) {
    // Clearing the list and setting the current item would otherwise report a new current row and
    // run ItemClick in the middle of the rebuild. Callers that want the details renewed call
    // ItemClick themselves.
    const QSignalBlocker blocker(lstProcesses_);
    std::vector<int> shownWidths;
    // The widths the user has set are read before the list is cleared. A column that was not there
    // then falls back to its width in the model.
    if (widths == Widths::Kept)
        for (int c = 0; c < lstProcesses_->columnCount(); ++c)
            shownWidths.push_back(lstProcesses_->columnWidth(c));
    lstProcesses_->clear();
    const int columns = static_cast<int>(model_.columns.size());
    lstProcesses_->setColumnCount(columns);
    QStringList headers;
    for (const process::ListColumn& column : model_.columns)
        headers << Text(column.text);
    lstProcesses_->setHeaderLabels(headers);
    for (int c = 0; c < columns; ++c) {
        // The sort's key column never shows, whatever width it had.
        const bool kept =
            c < static_cast<int>(shownWidths.size()) && model_.columns[c].text != process::kSortKeyColumn;
        lstProcesses_->setColumnWidth(c, kept ? shownWidths[c] : Pixels(model_.columns[c].widthTwips));
    }
    QPixmap blankPixmap(16, 16);
    blankPixmap.fill(Qt::transparent);
    const QIcon blank(blankPixmap);
    // Rows of one program share its picture: one icon each, not one per row.
    std::unordered_map<qint64, QIcon> icons;
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(model_.items.size()));
    for (const process::ListItem& row : model_.items) {
        auto* item = new QTreeWidgetItem;
        for (int c = 0; c < columns && c < static_cast<int>(row.cells.size()); ++c)
            item->setText(c, Text(row.cells[c]));
        item->setData(0, Qt::UserRole, Text(row.key));
        if (row.tag >= 1 && static_cast<std::size_t>(row.tag) <= iml16_.size() &&
            !iml16_[row.tag - 1].isNull()) {
            const QImage& picture = iml16_[row.tag - 1];
            auto icon = icons.find(picture.cacheKey());
            if (icon == icons.end())
                icon = icons.emplace(picture.cacheKey(), QIcon(QPixmap::fromImage(picture))).first;
            item->setIcon(0, icon->second);
        } else
            item->setIcon(0, blank); // the name stands where the others' names stand
        items << item;
    }
    lstProcesses_->addTopLevelItems(items);
    // A negative selection means none, and an index past the end is ignored in the same way.
    if (model_.selected >= 0 && model_.selected < static_cast<int>(items.size())) {
        lstProcesses_->setCurrentItem(items[model_.selected]);
        lstProcesses_->scrollToItem(items[model_.selected]);
    }
    ShowHeaderIcons();
}

void ProcessPage::ShowHeaderIcons() {
    QTreeWidgetItem* header = lstProcesses_->headerItem();
    for (int c = 0; c < static_cast<int>(model_.columns.size()); ++c)
        header->setIcon(c, model_.columns[c].icon ? SortArrow(model_.columns[c].icon) : QIcon());
}

// Sorts by the first column with a fresh sorter and details the top row. ShowList blocks the
// list's signals, so ItemClick has to be called explicitly. On an empty list nothing is selected
// and ItemClick(1) shows an empty name.
void ProcessPage::SortAndShowFirstRow() {
    sorter_ = std::make_unique<process::ListViewSorter>();
    sorter_->Initialise(model_);
    sorter_->SortColumnContent(1);
    currentRow_ = 1;
    model_.selected = model_.items.empty() ? -1 : 0;
    ShowList();
    ItemClick(1);
    lstProcesses_->setFocus();
}

void ProcessPage::ColumnClick(int column) {
    // A header can be clicked before SortAndShowFirstRow has made a sorter, so one is made here on
    // demand.
    if (!sorter_) {
        sorter_ = std::make_unique<process::ListViewSorter>();
        sorter_->Initialise(model_);
    }
    // Follow the selection the user made in the list, also one an assistive client made without
    // moving the current item: the selected row is the one Terminate ends.
    if (const int row = selectedRow(); row >= 1)
        model_.selected = row - 1;
    // currentRow_ is a position, which the sort makes stale, so the detailed process is remembered
    // by its key and looked up afterwards. If it stood in row 3 and sorts to the top, currentRow_
    // becomes 1. The details need no new request, as they still describe the same process.
    const bool detailed = currentRow_ >= 1 && static_cast<std::size_t>(currentRow_) <= model_.items.size();
    const std::string detailedKey = detailed ? model_.items[currentRow_ - 1].key : std::string();
    sorter_->SortColumnContent(column);
    if (detailed)
        for (std::size_t i = 0; i < model_.items.size(); ++i)
            if (model_.items[i].key == detailedKey)
                currentRow_ = static_cast<int>(i) + 1;
    ShowList(Widths::Kept);
}

int ProcessPage::selectedRow() const {
    const QList<QTreeWidgetItem*> selected = lstProcesses_->selectedItems();
    return selected.isEmpty() ? 0 : lstProcesses_->indexOfTopLevelItem(selected.front()) + 1;
}

void ProcessPage::ItemClick(int position) {
    linkLabel1_->setText("Read more about ");
    const bool exists = position >= 1 && static_cast<std::size_t>(position) <= model_.items.size();
    const std::string name = exists ? model_.items[position - 1].cells.at(0) : std::string();
    label2_19_->setText(Text(name));
    if (exists) {
        image3_->setPixmap(QPixmap::fromImage(RowIcon(position)));
        model_.selected = position - 1;
    }
    // Position 0, no row, is stored as 1, so currentRow_ doesn't rest on 0.
    currentRow_ = position == 0 ? 1 : position;

    std::string key;
    process::ProcessRecord shown;
    if (const process::ProcessRecord* record = RecordAt(currentRow_)) {
        key = model_.items[currentRow_ - 1].key;
        // The changes below are made to a copy; the stored record keeps its real identifier and
        // path for the tips and the row actions.
        shown = *record;
        // The file is read where the list shows it (a Windows machine's system root replaced).
        shown.path = processList_->ShownPath(*record);
        // The list shows no identifier for a process the snapshot did not list, and neither
        // identifiers nor paths before it is rebuilt.
        if (!record->threads || stage_ == Stage::Loaded)
            shown.id = 0;
        if (stage_ == Stage::Loaded)
            shown.path.clear();
    }
    RequestDetails(key, shown);
    // The application figures are asked for with the record as stored, not with the copy whose
    // identifier or path may have been blanked for the details.
    if (const process::ProcessRecord* record = RecordAt(currentRow_))
        RequestRowApplication(key, *record);
    frame7_->setToolTip(DetailsToolTip());

    linkLabel1_->setText(QString::fromStdString(linkLabel1_->link().properties().Caption) + Text(name));
    linkLabel2_->setText("Terminate " + Text(name) + " Process");
}

void ProcessPage::RequestDetails(const std::string& key, const process::ProcessRecord& record) {
    // A click reports the row twice (current, then clicked): its file is asked once.
    if (detailsPending_ && key == detailsKey_)
        return;
    // Each request gets its own number, and an answer counts only while that number is the latest.
    // If request 5 runs out of time, DetailsTookTooLong raises the number to 6, and the answer to
    // 5 is dropped when it finally comes.
    const std::uint64_t generation = ++detailsGeneration_;
    detailsKey_ = key;
    detailsLimit_->stop();
    // This is set before the work starts, because without threads the answer may arrive inside
    // Run. Set afterwards, it would overwrite the answer's reset and block further requests for
    // this row.
    detailsPending_ = true;
    if (background_->threaded()) {
        // Until the answer comes, no figure of the row shown before stands beside this name.
        for (QLabel* label : {label9_, label10_, label11_, label12_})
            label->clear();
        detailsLimit_->start(detailsAnswerLimit_);
    }
    // The work gets the two interfaces and a copy of the record, and neither the page nor its
    // widgets. Only the answer touches the labels.
    platform::FileApi* files = &platform_.files();
    platform::ProcessApi* processes = &platform_.processes();
    background_->Run<process::FileDetails>(
        [files, processes, record] { return process::ReadFileDetails(*files, *processes, record); },
        [this, generation, key](process::FileDetails details) {
            if (generation != detailsGeneration_ || key != detailsKey_)
                return; // another row is shown now
            detailsPending_ = false;
            detailsLimit_->stop();
            ShowDetails(details);
        });
}

void ProcessPage::ShowDetails(const process::FileDetails& details) {
    label9_->setText(Text(process::SizeLine(details)));
    label10_->setText(Text(details.record.FileVersion));
    label11_->setText(Text(process::DescriptionLine(details)));
    label12_->setText(Text(details.record.CompanyName));
}

void ProcessPage::DetailsTookTooLong() {
    ++detailsGeneration_; // the late answer is dropped
    // With the wait marked as over, another click on the same row asks again instead of being
    // taken for a repeat.
    detailsPending_ = false;
    process::FileDetails none;
    none.answered = false;
    ShowDetails(none);
}

bool ProcessPage::PrepareRowMenu() {
    if (model_.items.empty())
        return false;
    // The menu speaks of the detailed row, not of the place under the pointer. If currentRow_ lies
    // outside the list, as after a rebuild with fewer rows, the first row is used, which exists
    // because the empty list was turned away above.
    const int row =
        currentRow_ >= 1 && static_cast<std::size_t>(currentRow_) <= model_.items.size() ? currentRow_ : 1;
    const QString name = Text(model_.items[row - 1].cells.at(0));
    aa_->setText("Read more about " + name);
    bb_->setText("Terminate " + name + " Process");
    return true;
}

void ProcessPage::MouseDown(Qt::MouseButton button, const QPoint& globalPos) {
    if (button != Qt::RightButton || !PrepareRowMenu())
        return;
    // popup() returns at once and does not wait for a choice, so the page's timers and background
    // answers go on while the menu is open.
    ww_->popup(globalPos);
}

process::ProcessRows ProcessPage::rows() const {
    return process::RowsOf(model_);
}

process::ProcessRecords ProcessPage::shownRecords() const {
    return process::RecordsInListOrder(model_, Records());
}

// Items and records have separate orders, so the item is matched to its record instead of using
// the position as an index into both. The result is null for a position outside the list or an
// item without a record, and it must not be kept across a reload.
const process::ProcessRecord* ProcessPage::RecordAt(int position) const {
    if (position < 1 || static_cast<std::size_t>(position) > model_.items.size())
        return nullptr;
    return process::RecordOfItem(model_.items[position - 1], Records());
}

void ProcessPage::HoverRow(int position) {
    const process::ProcessRecord* record = RecordAt(position);
    if (!record) {
        shareClock_->stop();
        return;
    }
    // Both the key and the identifier must match, so a row whose process has changed under the
    // same key is followed anew.
    if (hoveredKey_ == model_.items[position - 1].key && hoveredShare_.id() == record->id)
        return; // still the same row
    hoveredKey_ = model_.items[position - 1].key;
    hoveredShare_.Follow(record->id);
    RequestRowApplication(hoveredKey_, *record);
    // The first reading is taken at once and not one interval later, so the measuring starts as
    // the pointer arrives and the tip is filled straight away.
    SampleHoveredRow();
    shareClock_->start();
}

void ProcessPage::SampleHoveredRow() {
    hoveredShare_.Add(platform_.processes().ProcessTimesOf(hoveredShare_.id()));
    RefreshTips(hoveredKey_);
}

QString ProcessPage::RowToolTip(int position) const {
    const process::ProcessRecord* record = RecordAt(position);
    if (!record)
        return {};
    QStringList lines;
    // Only one process is followed at a time, so the processor line appears just in the tip of
    // that row. The share is rounded to a whole number: 12.5 shows as 13 %. While there is no
    // share yet, the tip says that it is being measured.
    if (model_.items[position - 1].key == hoveredKey_ && record->id == hoveredShare_.id()) {
        const auto share = hoveredShare_.Share();
        lines << (share ? QString("Processor: %1 % over the last second").arg(std::llround(*share))
                        : QString("Processor: measuring over the next second"));
    }
    if (!record->owner.empty())
        lines << "Owner: " + Text(record->owner);
    if (record->parent.value_or(0) != 0) // 0: none, or the system's idle process
        lines << QString("Parent process: %1").arg(*record->parent);
    if (record->fileDeleted)
        lines << "Program file deleted since it started";
    lines << ApplicationLines(model_.items[position - 1].key);
    return lines.join('\n');
}

QString ProcessPage::DetailsToolTip() const {
    if (currentRow_ < 1 || static_cast<std::size_t>(currentRow_) > model_.items.size())
        return {};
    return ApplicationLines(model_.items[currentRow_ - 1].key).join('\n');
}

QStringList ProcessPage::ApplicationLines(const std::string& key) const {
    const auto found = rowApplications_.find(key);
    // There are three cases: no entry means the figures were not asked for and gives no line, an
    // entry without a value means the answer is awaited, and an entry with a value gives its
    // lines.
    if (found == rowApplications_.end())
        return {};
    if (!found->second)
        return {"Application: reading its figures"};
    QStringList lines;
    for (const std::string& line : process::ApplicationTipLines(*found->second))
        lines << Text(line);
    return lines;
}

void ProcessPage::RequestRowApplication(const std::string& key, const process::ProcessRecord& record) {
    if (rowApplications_.count(key) != 0)
        return; // asked already for these rows
    // The empty entry marks the row as asked before the work starts. Hovering and clicking share
    // this cache, so a row that is hovered and then clicked is read once.
    rowApplications_.emplace(key, std::nullopt);
    platform::ProcessFiguresApi* figures = &platform_.processFigures();
    // The work keeps copies: the rows may be rebuilt while it runs.
    background_->Run<process::RowApplication>(
        [figures, record, records = Records()] {
            return process::ReadRowApplication(record, records, *figures);
        },
        [this, key, generation = rowsGeneration_](process::RowApplication read) {
            // The same key can return after a rebuild with other figures, so an answer for earlier
            // rows is dropped even when its key still exists.
            if (generation == rowsGeneration_)
                ShowRowApplication(key, std::move(read));
        });
}

void ProcessPage::ShowRowApplication(const std::string& key, process::RowApplication figures) {
    rowApplications_[key] = std::move(figures);
    RefreshTips(key);
}

// Finds the row by key, because it may have moved by a sort since the figures were requested. A
// tip belongs to a single cell, so each column gets the same text. If the row is the detailed one,
// the details frame is brought up to date too.
void ProcessPage::RefreshTips(const std::string& key) {
    for (std::size_t i = 0; i < model_.items.size(); ++i) {
        if (model_.items[i].key != key)
            continue;
        if (QTreeWidgetItem* item = lstProcesses_->topLevelItem(static_cast<int>(i))) {
            const QString tip = RowToolTip(static_cast<int>(i) + 1);
            for (int c = 0; c < lstProcesses_->columnCount(); ++c)
                item->setToolTip(c, tip);
        }
        if (static_cast<int>(i) + 1 == currentRow_)
            frame7_->setToolTip(DetailsToolTip());
    }
}

} // namespace quenvary::app
