/*
 * Builds the main window control by control, runs its start-up and carries out its page, link and
 * end actions. The constructor only creates widgets, each placed from a table looked up by name;
 * Load must follow it, as it starts the timer, creates the process reader and shows the window.
 * Memory figures travel in two steps: memoryStatus_ writes texts into memoryLabels_, and
 * MirrorMemoryLabels copies the changed ones to the widgets registered through CarryMemoryLabel.
 * The pages are frames of which ShowOnly leaves one visible, while title and description are two
 * shared header labels. The button, the menu entry, the close event and the system's request all
 * end the program through EndProgram.
 */
#include "app/Form1.h"

#include "app/Artwork.h"
#include "app/ClickLabel.h"
#include "app/Form1Layout.h"
#include "app/WebLinks.h"
#include "platform/Platform.h"
#include "process/ClsSysInfo.h"
#include "registry/RegistryAccess.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>

namespace quenvary::app {

namespace {
// Serves as window title, header text and the title given to RegistryAccess, so a change here
// reaches all three.
const char* const kApplicationTitle = "Quenvary";

// Each page has a title and description pair, written into label2_26_ and label8_ by its Show
// method. The memory pair is also what the header starts with.
const char* const kMemoryTitle = "Memory Optimizer";
const char* const kMemoryDescription = "Optimize Ram will free up physical ram used on your computer. To erase memory, "
                                       "use total amount of memory installed in the computer.";
const char* const kOptionsTitle = "Options";
const char* const kOptionsDescription = "Set Memory optimization options";
const char* const kProcessTitle = "Process Manager";
const char* const kProcessDescription =
    "View all running programs on your computer, and check if these files are safe to run or not!";
const char* const kTuningTitle = "Tune Windows";
const char* const kTuningDescription =
    "You Could use this option to set your system to run for best performance mode or best speed mode";

// Sizes go through setPointSizeF because the design uses fractions such as 8.25 and 14.25, which
// an integer point size would lose.
QFont ArialFont(double points, bool bold) {
    QFont font("Arial");
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// The place is relative to the widget's parent, so the same table serves the window and its
// frames. PlaceOf throws std::out_of_range for a name without a row, so a new control needs its
// row first or building the window fails.
void Place(QWidget* widget, const char* name) { widget->setGeometry(PixelRect(PlaceOf(name))); }

// A colour written as 0x00BBGGRR, red in the low byte.
QColor ColourOf(std::uint32_t bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

constexpr std::uint32_t kBlack = 0x00000000;
constexpr std::uint32_t kGrey = 0x00808080;
constexpr std::uint32_t kRed = 0x000000FF;
// In this byte order 0x000080FF is red 255, green 128, blue 0.
constexpr std::uint32_t kOrange = 0x000080FF;
constexpr std::uint32_t kYellow = 0x0000FFFF;
constexpr std::uint32_t kGreen = 0x0000C000;

// Both the normal size of the memory page's texts and the largest size FittingPoints will return.
constexpr double kMemoryPagePoints = 8.25;

// The memory page was drawn for figures of three or four digits; a longer one, such as the
// total of a machine with tens of gigabytes, is set a little smaller rather than cut off at the
// edge of its box.
double FittingPoints(const QLabel* label) {
    // Measures on a copy of the font, so the label itself stays as it is until SetPoints is
    // called.
    QFont font = label->font();
    double points = kMemoryPagePoints;
    // Tries 8.25, 8.00 and so on down to 6.25 and stops at the first size that fits. 6 is the
    // floor: it is returned unmeasured, even if the text is still too wide. Since the search
    // starts at the full size each time, a text that gets shorter grows back.
    for (; points > 6; points -= 0.25) {
        font.setPointSizeF(points);
        if (QFontMetrics(font).horizontalAdvance(label->text()) <= label->width())
            break;
    }
    return points;
}

// Leaves the font alone when the size is unchanged, which spares a new layout on timer ticks. The
// exact comparison holds because the sizes are multiples of 0.25, which a double stores without
// rounding.
void SetPoints(QLabel* label, double points) {
    if (label->font().pointSizeF() == points)
        return;
    QFont font = label->font();
    font.setPointSizeF(points);
    label->setFont(font);
}

// A widget's name as the window calls it, so tests and readers can find it.
template <typename W> W* Named(W* widget, const char* name) {
    // Returning the widget lets creation, naming and assignment share one expression. The name is
    // also what page() searches for.
    widget->setObjectName(name);
    return widget;
}
} // namespace

// The platform is kept by reference and must outlive the window. sysInfo_ stays null and timer1_
// idle until Load runs.
Form1::Form1(platform::Platform& platform, StartOptions options)
    : platform_(platform), options_(options),
      registry_(std::make_unique<registry::RegistryAccess>(platform.registry(), platform.dialogs(), platform.files(),
                                                          kApplicationTitle)),
      memoryStatus_(platform.memory(), platform.windows()) {
    setObjectName("Form1");
    setWindowTitle(kApplicationTitle);
    // Fixed single border: no resizing and no maximize button, minimize present.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(Pixels(kClientWidthTwips), Pixels(kClientHeightTwips));
    setAutoFillBackground(true);
    // Must be set before BuildPages, which copies this white palette into every page frame.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);

    // The header comes first because the page actions write to label8_ and label2_26_, and the
    // frames come before the buttons and shortcuts that switch them.
    BuildHeaderAndFooter();
    BuildPages();
    BuildPageButtons();
    BuildHiddenControls();
    BuildShortcuts();
    // Being asked to end by the system ends the program as "End" does.
    platform_.windows().OnTerminationRequest([this] { EndProgram(); });
}

// Defined here because the header only forward-declares types held by unique_ptr, and deleting
// them needs their full definitions.
Form1::~Form1() = default;

// Sibling widgets created later lie above earlier ones. The banner therefore comes before the logo
// and title that overlap it, and the footer band before the footer's buttons.
void Form1::BuildHeaderAndFooter() {
    auto* image10 = Named(new QLabel(this), "Image10");
    Place(image10, "Image10");
    // Place has to come first: the artwork is drawn to the label's size, which the geometry sets.
    // The same holds for the other pictures here.
    image10->setPixmap(HeaderBanner(image10->size()));

    auto* image8 = Named(new QLabel(this), "Image8");
    Place(image8, "Image8");
    image8->setPixmap(SeparatorLine(image8->size()));

    auto* image2 = Named(new QLabel(this), "Image2");
    Place(image2, "Image2");
    image2->setPixmap(FooterBand(image2->size()));

    auto* image9 = Named(new QLabel(this), "Image9");
    Place(image9, "Image9");
    image9->setPixmap(Logo(image9->size()));

    auto* title = Named(new QLabel(kApplicationTitle, this), "Label1(16)");
    Place(title, "Label1(16)");
    title->setFont(ArialFont(14.25, true));
    title->setStyleSheet("color: #000080;");

    // Made through AddLabel2, so a click on the page title opens the help as well.
    label2_26_ = AddLabel2(26, this, "Label2(26)", kMemoryTitle);
    label2_26_->setFont(ArialFont(12, true));

    label8_ = Named(new QLabel(kMemoryDescription, this), "Label8");
    Place(label8_, "Label8");
    label8_->setWordWrap(true);
    label8_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label8_->setFont(ArialFont(7.5, false));

    auto* image11 = Named(new ClickLabel(this), "Image11");
    Place(image11, "Image11");
    image11->setPixmap(WebBadge(image11->size(), SecondSiteCaption()));
    image11->setCursor(Qt::PointingHandCursor);
    connect(image11, &ClickLabel::clicked, this, [this] { OpenWebLink(WebSite::Second); });

    auto* image5 = Named(new ClickLabel(this), "Image5");
    Place(image5, "Image5");
    image5->setPixmap(WebBadge(image5->size(), "www"));
    image5->setCursor(Qt::PointingHandCursor);
    connect(image5, &ClickLabel::clicked, this, [this] { OpenWebLink(WebSite::Home); });

    auto* end = Named(new QPushButton("End", this), "StyleButton1");
    Place(end, "StyleButton1");
    connect(end, &QPushButton::clicked, this, &Form1::EndProgram);

    // The footer's own "Help" button is hidden and does nothing; the "Help" label opens help.
    auto* helpButton = Named(new QPushButton("Help", this), "StyleButton12");
    Place(helpButton, "StyleButton12");
    helpButton->hide();
    AddLabel2(17, this, "Label2(17)", "Help")->setCursor(Qt::PointingHandCursor);

    // Looking up every process online comes with the lookup site; until then the button
    // is shown but not offered.
    auto* checkAll = Named(new QPushButton("Check All Processes Online", this), "Command6");
    Place(checkAll, "Command6");
    checkAll->setEnabled(false);
}

// The index gives the object name and placeName gives the geometry. Callers keep the two in step,
// as with 26 and "Label2(26)"; if they differed, the label would sit in another control's place.
ClickLabel* Form1::AddLabel2(int index, QWidget* parent, const char* placeName, const QString& text) {
    auto* label = new ClickLabel(text, parent);
    label->setObjectName(QString("Label2(%1)").arg(index));
    Place(label, placeName);
    // Every label of this array opens the help, whichever is clicked.
    connect(label, &ClickLabel::clicked, this, &Form1::OpenHelp);
    return label;
}

void Form1::BuildPages() {
    auto makePage = [this](const char* name) {
        auto* frame = Named(new QFrame(this), name);
        Place(frame, name);
        frame->setFrameShape(QFrame::NoFrame);
        frame->setAutoFillBackground(true);
        // palette() is the window's own, not the frame's. Together with the automatic fill it
        // makes each page an opaque white area.
        frame->setPalette(palette());
        return frame;
    };
    frame1_ = makePage("Frame1");
    frame2_ = makePage("Frame2");
    frame5_ = makePage("Frame5");
    frame6_ = makePage("Frame6");
    // Frame1 and Frame2 are left unhidden here; the first ShowOnly call, made during Load, settles
    // which frame is visible.
    frame5_->hide();
    frame6_->hide();
    BuildMemoryPage();
    BuildProcessPage();
}

// Texts that change are registered with CarryMemoryLabel under the member that feeds them.
// Captions and the fixed ends of the scales are not, so they keep the text given here.
void Form1::BuildMemoryPage() {
    auto box = [](const char* name, QWidget* parent, std::uint32_t colour) {
        auto* frame = Named(new QFrame(parent), name);
        Place(frame, name);
        frame->setFrameShape(QFrame::NoFrame);
        frame->setAutoFillBackground(true);
        QPalette palette = frame->palette();
        palette.setColor(QPalette::Window, ColourOf(colour));
        frame->setPalette(palette);
        return frame;
    };
    auto label2 = [this](int index, QWidget* parent, const QString& text) {
        const std::string name = "Label2(" + std::to_string(index) + ")";
        ClickLabel* label = AddLabel2(index, parent, name.c_str(), text);
        label->setFont(ArialFont(kMemoryPagePoints, false));
        return label;
    };
    auto scaleLabel = [&label2](int index, QWidget* scaleBox, const std::string& text, std::uint32_t colour) {
        ClickLabel* label = label2(index, scaleBox, QString::fromStdString(text));
        // The colour is turned into style sheet form: kRed, 0x000000FF, becomes "#ff0000".
        label->setStyleSheet(QString("color: %1;").arg(ColourOf(colour).name()));
        return label;
    };
    // A default-constructed set of labels supplies the texts shown until the first snapshot
    // replaces them.
    const memory::MemoryLabels design;

    // The memory graph and its scale. The graph itself, right of the scale, comes with the
    // system monitor; until then its place shows the grey box.
    label2(1, frame1_, "Physical memory Usage Graph :");
    // Created before Picture1, which occupies part of the same area and must lie on top of it.
    box("Shape1(1)", frame1_, kGrey);
    // Kept as a member because MirrorMemoryLabels recognises the scale's labels by this parent.
    picture1_ = box("Picture1", frame1_, kBlack);
    CarryMemoryLabel(scaleLabel(3, picture1_, design.Label2_3, kRed), &memory::MemoryLabels::Label2_3);
    CarryMemoryLabel(scaleLabel(15, picture1_, design.Label2_15, kOrange), &memory::MemoryLabels::Label2_15);
    CarryMemoryLabel(scaleLabel(9, picture1_, design.Label2_9, kYellow), &memory::MemoryLabels::Label2_9);
    CarryMemoryLabel(scaleLabel(16, picture1_, design.Label2_16, kGreen), &memory::MemoryLabels::Label2_16);
    // Not carried, as its text never changes, yet it is still a child of picture1_ and so takes
    // the common size when the scale is resized.
    scaleLabel(8, picture1_, "0 Mb", kGreen);

    // The free memory and page file rows. The page file's figures come with the system monitor.
    label2(2, frame1_, "Free physical memory:");
    CarryMemoryLabel(label2(5, frame1_, QString::fromStdString(design.Label2_5)),
                     &memory::MemoryLabels::Label2_5);
    CarryMemoryLabel(label2(7, frame1_, QString::fromStdString(design.Label2_7)),
                     &memory::MemoryLabels::Label2_7);
    label2(6, frame1_, "Free space in page file:");
    label2(0, frame1_, "Total :");
    label2(10, frame1_, "Total :");

    // The processor graph's scale; the graph comes with the system monitor.
    auto* label3 = Named(new QLabel("CPU Usage Graph", frame1_), "Label3");
    Place(label3, "Label3");
    label3->setFont(ArialFont(kMemoryPagePoints, false));
    box("Shape1(0)", frame1_, kGrey);
    // A local is enough here: the percentages are fixed and nothing updates them later.
    QFrame* picture2 = box("Picture2", frame1_, kBlack);
    scaleLabel(14, picture2, "100%", kRed);
    scaleLabel(11, picture2, "50%", kYellow);
    scaleLabel(13, picture2, "0%", kGreen);

    timer1_ = Named(new QTimer(this), "Timer1");
    // In milliseconds, so about ten refreshes a second. The timer is only prepared here; Load
    // starts it.
    timer1_->setInterval(100);
    connect(timer1_, &QTimer::timeout, this, &Form1::Timer1Tick);
}

// Stores a pointer to the member, not its text, so one list can be read against the current
// memoryLabels_ on each pass. The widget is held as a plain pointer and must live as long as the
// window uses the list.
void Form1::CarryMemoryLabel(QLabel* label, std::string memory::MemoryLabels::*text) {
    memoryLabelWidgets_.push_back({label, text});
}

void Form1::BuildProcessPage() {
    lblProcessNo_ = Named(new QLabel(frame5_), "lblProcessNo");
    Place(lblProcessNo_, "lblProcessNo");
    lblProcessNo_->setFont(ArialFont(8.25, false));
    // Right alignment keeps the number next to its caption whatever its length: the label ends at
    // 150 + 300 = 450 twips and "Label2(33)" begins at 480.
    lblProcessNo_->setAlignment(Qt::AlignRight | Qt::AlignTop);

    AddLabel2(33, frame5_, "Label2(33)", "processes Currently running on your system:");

    auto makeLink = [this](const char* name, const QString& caption, WebSite site) {
        auto* link = Named(new ClickLabel(caption, frame5_), name);
        Place(link, name);
        link->setStyleSheet("color: #0000FF; text-decoration: underline;");
        link->setCursor(Qt::PointingHandCursor);
        // site is captured by value because the parameter is gone by the time a click arrives.
        connect(link, &ClickLabel::clicked, this, [this, site] { OpenWebLink(site); });
    };
    makeLink("LinkLabel5", "Visit " + SecondSiteCaption(), WebSite::Second);
    makeLink("LinkLabel4", "Visit " + HomeSiteCaption(), WebSite::Home);

    lstProcesses_ = Named(new QTreeWidget(frame5_), "lstProcesses");
    Place(lstProcesses_, "lstProcesses");
    lstProcesses_->setRootIsDecorated(false);
    // Lets Qt measure one row and use its height for all, which holds as long as every row has the
    // same height.
    lstProcesses_->setUniformRowHeights(true);
    lstProcesses_->setHeaderLabels({"Process Name", "Memory usage Kb", "ID", "Threads", "Path"});
    // In twips, one entry per column, so the array, the loop bound and the header list must change
    // together. The sum is 10140, which leaves 390 of the list's 10530.
    const int widths[] = {3000, 2100, 800, 800, 3440};
    for (int column = 0; column < 5; ++column)
        lstProcesses_->setColumnWidth(column, Pixels(widths[column]));

    auto* frame7 = Named(new QFrame(frame5_), "Frame7");
    Place(frame7, "Frame7");
}

void Form1::BuildPageButtons() {
    // The page buttons lie to the right of the visible area, as the window was designed; the
    // keyboard shortcuts below make their actions reachable.
    auto makeButton = [this](const char* name, const char* caption, void (Form1::*action)()) {
        auto* button = Named(new QPushButton(caption, this), name);
        Place(button, name);
        connect(button, &QPushButton::clicked, this, action);
        return button;
    };
    makeButton("StyleButton4", "Process", &Form1::ShowProcessPage);
    makeButton("StyleButton5", "Main Window", &Form1::ShowMemoryPage);
    makeButton("StyleButton3", "Options", &Form1::ShowOptionsPage);
    makeButton("StyleButton7", "Tune Windows", &Form1::ShowTuningPage);
    // The optimization itself arrives with the memory optimizer.
    auto* optimize = Named(new QPushButton("Optimize", this), "Command1");
    Place(optimize, "Command1");
    optimize->setEnabled(false);
}

void Form1::BuildHiddenControls() {
    // The optimization trigger box.
    text1_ = Named(new QLineEdit("0", this), "Text1");
    text1_->hide();
    // The hidden carriers of the memory figures.
    const memory::MemoryLabels design;
    // Each pair ties an object name to the member of the same name. These labels get no place, so
    // they need no row in the table, and being hidden they are skipped when font sizes are fitted.
    for (auto [name, text] : {std::pair{"lblavailableRAM", &memory::MemoryLabels::lblavailableRAM},
                              std::pair{"LblMaxPhyicalRam", &memory::MemoryLabels::LblMaxPhyicalRam}}) {
        auto* label = Named(new QLabel(QString::fromStdString(design.*text), this), name);
        label->hide();
        CarryMemoryLabel(label, text);
    }
    Named(new QLabel(this), "Animation1")->hide();
    pic16_ = Named(new QLabel(this), "pic16");
    pic32_ = Named(new QLabel(this), "pic32");
    pic16_->hide();
    pic32_->hide();
    list1_ = Named(new QListWidget(this), "List1");
    list2_ = Named(new QListWidget(this), "List2");
    list1_->hide();
    list2_->hide();
    auto* command3 = Named(new QPushButton(this), "Command3");
    command3->hide();

    // The process list's pop-up menu. Only "End" has its action yet.
    ww_ = Named(new QMenu("mn", this), "ww");
    // A "-" stands for a separator, so the eight entries give five actions and three separators.
    for (const char* entry : {"Read more about", "Terminate process", "-", "Check all process online", "-",
                              "Save Log File", "-", "End"}) {
        if (QString(entry) == "-") {
            ww_->addSeparator();
            continue;
        }
        QAction* action = ww_->addAction(entry);
        if (QString(entry) == "End")
            connect(action, &QAction::triggered, this, &Form1::EndProgram);
        else
            action->setEnabled(false);
    }
}

void Form1::BuildShortcuts() {
    const struct {
        const char* keys;
        void (Form1::*action)();
    } shortcuts[] = {
        {"Ctrl+1", &Form1::ShowMemoryPage},
        {"Ctrl+2", &Form1::ShowOptionsPage},
        {"Ctrl+3", &Form1::ShowProcessPage},
        {"Ctrl+4", &Form1::ShowTuningPage},
    };
    for (const auto& s : shortcuts) {
        // A QShortcut by default works while its window is active, whichever control inside has
        // the focus.
        auto* shortcut = new QShortcut(QKeySequence(s.keys), this);
        connect(shortcut, &QShortcut::activated, this, s.action);
    }
}

void Form1::CentreOnScreen() {
    const platform::Rect desktop = platform_.system().GetDesktopWindowRect();
    const int screenWidth = desktop.right - desktop.left;
    const int screenHeight = desktop.bottom - desktop.top;
    // Without a usable desktop size the window stays where the windowing system puts it.
    if (screenWidth <= 0 || screenHeight <= 0)
        return;
    // Adding the desktop's own origin keeps this right when it does not start at 0. With left 100,
    // right 1124 and a window 800 wide, x is 100 + (1024 - 800) / 2 = 212.
    move(desktop.left + (screenWidth - width()) / 2, desktop.top + (screenHeight - height()) / 2);
}

// Call once, after construction. The order matters: sysInfo_ must exist before the process rows
// are read, and the first snapshot is taken before the window is shown, so it opens with figures
// in place.
void Form1::Load() {
    // Timer1 runs from the moment the window loads, also while start-up lets messages run.
    timer1_->start();
    CentreOnScreen();

    sysInfo_ = std::make_unique<process::clsSysInfo>(platform_);
    const bool initialised = sysInfo_->Initialise();
    // An unsupported system has been refused and the program ended.
    if (platform_.windows().HasExited())
        return;
    // A false result skips just this block. sysInfo_ stays set, so ShowProcessPage further down
    // still loads the list from it.
    if (initialised) {
        pic16_->resize(16, 16);
        pic32_->resize(32, 32);
        LoadProcessRows();
        lblProcessNo_->setText(QString::number(sysInfo_->iProcessCount()));
    }

    // ShowProcessPage runs again after the snapshot in either case. With the switch the list is
    // therefore loaded one more time, and processPageOpenings_ stands at 2 after Load instead of
    // 1.
    if (options_.gSwitchSeen)
        ShowProcessPage();

    // The first memory snapshot; the hot key's set-up, when it comes, goes right before it.
    GetMemoryStatus();

    // The process page, not the memory page built first, is the one the window opens on.
    ShowProcessPage();

    if (options_.minimized)
        showMinimized();
    else
        show();
}

// Hides the other three in the same pass, so a page action need not know which page was showing. A
// new page frame has to be added to this list, or it would stay visible over or under the others.
void Form1::ShowOnly(QFrame* visible) {
    for (QFrame* frame : {frame1_, frame2_, frame5_, frame6_})
        frame->setVisible(frame == visible);
}

void Form1::ShowMemoryPage() {
    label8_->setText(kMemoryDescription);
    label2_26_->setText(kMemoryTitle);
    ShowOnly(frame1_);
}

void Form1::ShowOptionsPage() {
    label8_->setText(kOptionsDescription);
    label2_26_->setText(kOptionsTitle);
    // The frame's designed place, left 14640, is outside the visible area. It has the same size as
    // Frame1, 10065 by 5610, so it takes over that spot exactly, and repeating the move changes
    // nothing.
    frame2_->move(frame1_->pos());
    ShowOnly(frame2_);
}

// Rebuilds the list on every call, also when the page is already showing. Frame5 needs no move, as
// its designed place is within the window.
void Form1::ShowProcessPage() {
    ++processPageOpenings_;
    label8_->setText(kProcessDescription);
    label2_26_->setText(kProcessTitle);
    // LoadProcessRows returns before its own clear when sysInfo_ is null, so this call is what
    // empties the list in that case.
    lstProcesses_->clear();
    LoadProcessRows();
    if (sysInfo_)
        lblProcessNo_->setText(QString::number(sysInfo_->iProcessCount()));
    ShowOnly(frame5_);
}

void Form1::ShowTuningPage() {
    label8_->setText(kTuningDescription);
    label2_26_->setText(kTuningTitle);
    // Brought up from its designed place at top 10140 in the same way as the options page.
    frame6_->move(frame1_->pos());
    ShowOnly(frame6_);
}

// Takes a fresh process array and replaces all rows. Before Load has created sysInfo_ it does
// nothing.
void Form1::LoadProcessRows() {
    if (!sysInfo_)
        return;
    sysInfo_->LoadProcessArray();
    lstProcesses_->clear();
    // Processes are numbered from 1 up to and including the count, not from 0.
    for (int p = 1; p <= sysInfo_->iProcessCount(); ++p) {
        try {
            // Giving the list as parent appends the row at once and makes the list its owner, so
            // clear() deletes it.
            auto* row = new QTreeWidgetItem(lstProcesses_);
            row->setText(0, QString::fromStdString(sysInfo_->sProcessInfo(p, 1)));
            row->setText(1, QString::fromStdString(sysInfo_->sProcessInfo(p, 2)));
            row->setText(2, "0");
            // Kept under UserRole and so not displayed; the first process gets "Key1". It records
            // the process number independently of where the row stands.
            row->setData(0, Qt::UserRole, QString("Key%1").arg(p));
        } catch (const std::out_of_range&) {
            // An entry that cannot be read ends the filling quietly, and the rows added so far
            // stay.
            break;
        }
    }
}

// memoryStatus_ only fills the strings in memoryLabels_; without the mirroring step the widgets
// would keep their old texts.
void Form1::GetMemoryStatus() {
    memoryStatus_.GetMemoryStatus(memoryLabels_);
    MirrorMemoryLabels();
}

void Form1::RefreshMemoryDisplay() {
    memoryStatus_.RefreshMemoryDisplay(memoryLabels_);
    MirrorMemoryLabels();
}

void Form1::Timer1Tick() {
    // Once the program has ended no window event runs.
    if (platform_.windows().HasExited()) {
        // Ending goes through the platform and a tick can still arrive afterwards, so the timer is
        // stopped here and the memory page is left alone.
        timer1_->stop();
        return;
    }
    RefreshMemoryDisplay();
}

// Touches only labels whose text differs, so a tick without news costs a few comparisons. Fitting
// asks isHidden, not isVisible: a label on a page that is not showing must be fitted now, because
// its unchanged text would be skipped once the page appears.
void Form1::MirrorMemoryLabels() {
    bool scaleChanged = false;
    for (const auto& [label, text] : memoryLabelWidgets_) {
        const QString shown = QString::fromStdString(memoryLabels_.*text);
        if (label->text() == shown)
            continue;
        label->setText(shown);
        // Scale labels are not fitted one by one; a change is only noted, since their common size
        // depends on all the texts.
        if (label->parentWidget() == picture1_)
            scaleChanged = true;
        else if (!label->isHidden())
            SetPoints(label, FittingPoints(label));
    }
    if (!scaleChanged)
        return;
    // The scale's texts share one size, the one its longest text fits in.
    const QList<QLabel*> scale = picture1_->findChildren<QLabel*>();
    // Starts from the full size and takes the smallest fit. If one text fits only at 7.5 and the
    // rest at 8.25, all are set to 7.5, and they return to 8.25 once the long text is gone.
    double points = kMemoryPagePoints;
    for (const QLabel* label : scale)
        points = std::min(points, FittingPoints(label));
    for (QLabel* label : scale)
        SetPoints(label, points);
}

// Reports exit code 0 whichever way the end was asked for.
void Form1::EndProgram() { platform_.windows().ExitProcess(0); }

// The title bar's close button arrives here and so takes the same path as the "End" button.
void Form1::closeEvent(QCloseEvent* event) {
    // A close request is never cancelled and never only hides the window.
    event->accept();
    EndProgram();
}

void Form1::OpenHelp() {
    // Done before the document is opened, since a window kept on top would cover it.
    platform_.windows().SetWindowNotTopMost(*this);
    auto& system = platform_.system();
    StartDoc(system.ApplicationFolder() + system.PathSeparator() + system.HelpDocumentName());
}

// The working folder comes from DocumentWorkingFolder, unlike OpenWebLink, which passes the
// application folder.
int Form1::StartDoc(const std::string& document) {
    return platform_.shell().ShellExecute("Open", document, "", DocumentWorkingFolder(platform_.system()),
                                          platform::SW_SHOWNORMAL);
}

void Form1::OpenWebLink(WebSite site) {
    // The address is asked for on each click and not kept from when the link was built.
    const std::string address = site == WebSite::Home ? HomeSiteAddress(*registry_, platform_.system())
                                                      : SecondSiteAddress(*registry_, platform_.system());
    platform_.shell().ShellExecute("OPEN", address, "", platform_.system().ApplicationFolder(), platform::SW_HIDE);
}

// Searches all descendants by the object name given through Named or AddLabel2, so it finds nested
// widgets as well as page frames. The result is null when no widget has that name.
QWidget* Form1::page(const char* frameName) const { return findChild<QWidget*>(frameName); }

} // namespace quenvary::app
