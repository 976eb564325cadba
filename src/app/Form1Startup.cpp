// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up and shut-down: the window built with its header, footer and hidden controls, the
// start-up sequence, the help and web sites the header and footer open, and the program's end.
#include "app/Form1.h"

#include "app/Artwork.h"
#include "app/Form1StoredProperties.h"
#include "app/Form1Texts.h"
#include "app/Form2.h"
#include "app/Form3.h"
#include "app/LongWork.h"
#include "app/MemoryPage.h"
#include "app/OptionsPage.h"
#include "app/ProcessPage.h"
#include "app/ProcessRowActions.h"
#include "app/TuningPage.h"
#include "app/WebLinks.h"
#include "app/WindowParts.h"
#include "controls/Animation.h"
#include "controls/SkinProgressBarWidget.h"
#include "memory/MemoryStatus.h"
#include "memory/Optimizer.h"
#include "memory/Options.h"
#include "memory/RunReceipts.h"
#include "platform/DrawnIcon.h"
#include "platform/Platform.h"
#include "process/ClsSysInfo.h"
#include "registry/RegistryAccess.h"
#include "support/FreedMemory.h"
#include "tray/TrayFigures.h"
#include "tray/TrayIcon.h"
#include "tray/TrayText.h"

#include <QAccessible>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCursor>
#include <QFrame>
#include <QGuiApplication>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

namespace quenvary::app {

namespace {

const char* const kStoreNotice = "Settings not saved yet: another program is using the settings store. "
                                 "They will be saved when it is free.";
// How often settings the store refused are tried again.
constexpr int kStoreRetryMs = 2000;

} // namespace

Form1::Form1(platform::Platform& platform, StartOptions options)
    : platform_(platform), options_(options), longWork_(new LongWork(this)),
      registry_(std::make_unique<registry::RegistryAccess>(platform.registry(), platform.dialogs(),
                                                           platform.files(), kApplicationTitle)) {
    setObjectName("Form1");
    setWindowTitle(kApplicationTitle);
    // Fixed single border: no resizing and no maximize button, minimize present.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    // The menu bar sits above the window's designed area, which keeps its places and size; the
    // window grows by the bar.
    menuBar_ = Named(new QMenuBar(this), "MenuBar");
    content_ = Named(new QWidget(this), "Content");
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    returnFreed_ = new QTimer(this);
    returnFreed_->setSingleShot(true);
    returnFreed_->setInterval(1000);
    connect(returnFreed_, &QTimer::timeout, this, [] { support::ReturnFreedMemory(); });

    BuildHeaderAndFooter();
    // The hidden carriers of the memory figures, which the memory page writes.
    lblavailableRAM_ = Named(new QLabel(content_), "lblavailableRAM");
    LblMaxPhyicalRam_ = Named(new QLabel(content_), "LblMaxPhyicalRam");
    lblavailableRAM_->hide();
    LblMaxPhyicalRam_->hide();
    BuildPages();
    BuildPageButtons();
    BuildHiddenControls();
    BuildMenuBar();
    BuildTray();
    receipts_ = std::make_unique<memory::RunReceipts>(platform_.memory(), platform_.clock(),
                                                      platform_.runHistory());
    receipts_->changed = [this] { ShowReceipts(); };
    // What comes back after a run is read once a second for a minute, then the clock stops.
    receiptWatch_ = Named(new QTimer(this), "ReceiptWatch");
    receiptWatch_->setInterval(static_cast<int>(memory::RunReceipts::kReadEveryMs));
    receiptWatch_->setTimerType(Qt::PreciseTimer);
    connect(receiptWatch_, &QTimer::timeout, this, [this] {
        const LongWork::Tick tick(*longWork_);
        if (!receipts_->WatchStep())
            receiptWatch_->stop();
    });
    BuildStoreNotice();
    optimizer_ = std::make_unique<memory::Optimizer>(
        platform_.memory(), platform_.clock(),
        memory::OptimizerHooks{
            [this] {
                label2_26_->setText(kMemoryTitle);
                ShowMemoryPage();
            },
            // "Include Clearing Clipboard." of the options page, read at the start of each run.
            [this] { return optionsPage_ && optionsPage_->clearClipboardChosen(); },
            [this](const memory::ProgressIndicator& p) { memoryPage_->ShowProgress(p); },
            [this] { text1_->setText("0"); },
            [this] { receipts_->RunStarting(); },
            [this](std::int64_t blocks) {
                receipts_->RunEnded(blocks, memory::Optimizer::kBlockBytes);
                if (receipts_->watching())
                    receiptWatch_->start();
            },
            [this] { return platform_.windows().EmptyClipboard(); }});
    // Being asked to end by the system ends the program as "End" does.
    platform_.windows().OnTerminationRequest([this] { EndProgram(); });
}

Form1::~Form1() = default;

void Form1::BuildHeaderAndFooter() {
    auto* image10 = Named(new QLabel(content_), "Image10");
    Place(image10, "Image10");
    ShowArtwork(image10, HeaderBanner);

    auto* image8 = Named(new QLabel(content_), "Image8");
    Place(image8, "Image8");
    ShowArtwork(image8, SeparatorLine);

    auto* image2 = Named(new QLabel(content_), "Image2");
    Place(image2, "Image2");
    ShowArtwork(image2, FooterBand);

    auto* image9 = Named(new QLabel(content_), "Image9");
    Place(image9, "Image9");
    ShowArtwork(image9, Logo);

    auto* title = Named(new QLabel(kApplicationTitle, content_), "Label1(16)");
    Place(title, "Label1(16)");
    title->setFont(ArialFont(14.25, true));
    SetForeColour(title, kNavy);

    label2_26_ = MakeLabel2(26, content_, kMemoryTitle, [this] { OpenHelp(); });
    label2_26_->setFont(ArialFont(12, true));

    label8_ = Named(new QLabel(kMemoryDescription, content_), "Label8");
    Place(label8_, "Label8");
    label8_->setWordWrap(true);
    label8_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label8_->setFont(ArialFont(7, false));

    auto* image11 = Named(new ClickLabel(content_), "Image11");
    Place(image11, "Image11");
    ShowArtwork(image11, [](QPainter& p, QSize size) { WebBadge(p, size, SecondSiteCaption()); });
    image11->setAccessibleName("Visit " + SecondSiteCaption());
    image11->setCursor(Qt::PointingHandCursor);
    connect(image11, &ClickLabel::clicked, this, [this] { OpenWebLink(WebSite::Second); });

    auto* image5 = Named(new ClickLabel(content_), "Image5");
    Place(image5, "Image5");
    ShowArtwork(image5, [](QPainter& p, QSize size) { WebBadge(p, size, "www"); });
    image5->setAccessibleName("Visit " + HomeSiteCaption());
    image5->setCursor(Qt::PointingHandCursor);
    connect(image5, &ClickLabel::clicked, this, [this] { OpenWebLink(WebSite::Home); });

    auto* end = MakeStyleButton("StyleButton1", content_);
    connect(end, &controls::StyleButtonWidget::Click, this, &Form1::EndProgram);

    // The footer's own "Help" button is hidden and does nothing; the "Help" label opens help.
    MakeStyleButton("StyleButton12", content_)->hide();
    MakeLabel2(17, content_, "Help", [this] { OpenHelp(); })->setCursor(Qt::PointingHandCursor);

    auto* checkAll = MakeStyleButton("Command6", content_);
    connect(checkAll, &controls::StyleButtonWidget::Click, this, longWork_->Later([this] {
        if (rowActions_)
            rowActions_->LookUpAllProcesses();
    }));
}

void Form1::BuildHiddenControls() {
    // The optimization trigger box.
    text1_ = Named(new QLineEdit("0", content_), "Text1");
    text1_->hide();
    // Every change of its text, also one the program makes, runs the trigger's rule.
    connect(text1_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (optimizer_)
            optimizer_->OnTriggerTextChanged(text.toStdString());
    });
    animation1_ = Named(new controls::Animation(platform_.files(), content_), "Animation1");
    Place(animation1_, "Animation1");
    animation1_->hide();
    progressBar1_ = Named(new controls::SkinProgressBarWidget(
                              platform_.dialogs(), Form1StoredProperties().PropertiesOf("ProgressBar1"),
                              PixelRect(PlaceOf("ProgressBar1")), content_),
                          "ProgressBar1");
    progressBar1_->setAccessibleName("Free physical memory");
    progressBar1_->hide();
    // Every snapshot gives the bar the free share of the memory. A share outside the bar's range
    // (a memory record with more free than total memory) is not given: the bar would refuse it
    // with a message box at every tick of Timer1.
    memoryPage_->SetProgressBar1([this](std::int64_t value) {
        const auto& p = progressBar1_->bar().properties();
        if (value >= p.Min && value <= p.Max)
            progressBar1_->bar().SetValue(static_cast<std::int32_t>(value));
    });
    pic16_ = Named(new QLabel(content_), "pic16");
    pic32_ = Named(new QLabel(content_), "pic32");
    pic16_->hide();
    pic32_->hide();
    list1_ = Named(new QListWidget(content_), "List1");
    list2_ = Named(new QListWidget(content_), "List2");
    list1_->hide();
    list2_->hide();
    auto* command3 = Named(new QPushButton(content_), "Command3");
    command3->hide();
}

void Form1::BuildStoreNotice() {
    // One notice for as long as settings wait, however often the store refuses them; it goes
    // when they are written. Not a message box: the refusal may come in the middle of anything.
    storeNotice_ = Named(new QLabel(kStoreNotice, content_), "StoreNotice");
    storeNotice_->setAccessibleName(kStoreNotice);
    storeNotice_->setWordWrap(true);
    storeNotice_->setAutoFillBackground(true);
    QPalette palette = storeNotice_->palette();
    palette.setColor(QPalette::Window, QColor(0xFF, 0xF4, 0xC0));
    palette.setColor(QPalette::WindowText, Qt::black);
    storeNotice_->setPalette(palette);
    const QRect footer = PixelRect(PlaceOf("Image2"));
    storeNotice_->setGeometry(8, footer.top() - 34, Pixels(kClientWidthTwips) - 16, 32);
    storeNotice_->hide();

    storeRetry_ = Named(new QTimer(this), "StoreRetry");
    storeRetry_->setInterval(kStoreRetryMs);
    // The retry waits briefly on the store: it runs after the tick, not inside it.
    connect(storeRetry_, &QTimer::timeout, this, [this] {
        QMetaObject::invokeMethod(this, [this] { registry_->RetryUnsavedWrites(); }, Qt::QueuedConnection);
    });
    registry_->OnUnsavedWritesChanged([this](bool unsaved) {
        if (unsaved)
            storeRetry_->start();
        else
            storeRetry_->stop();
        ShowStoreNotice();
    });
}

void Form1::ShowStoreNotice() {
    // Settings that wait, and a run the history could not take: each said while it holds.
    QString text = registry_->HasUnsavedWrites() ? QString(kStoreNotice) : QString();
    if (const std::string& lost = receipts_->historyFailure(); !lost.empty()) {
        QString sentence = QString::fromStdString(lost) + ".";
        sentence[0] = sentence[0].toUpper();
        text += (text.isEmpty() ? "" : " ") + sentence;
    }
    if (text == storeNotice_->text() && text.isEmpty() == storeNotice_->isHidden())
        return;
    storeNotice_->setText(text);
    storeNotice_->setAccessibleName(text);
    storeNotice_->setVisible(!text.isEmpty());
    if (text.isEmpty())
        return;
    const QRect footer = PixelRect(PlaceOf("Image2"));
    const int height = std::max(32, storeNotice_->heightForWidth(storeNotice_->width()));
    storeNotice_->setGeometry(8, footer.top() - height - 2, storeNotice_->width(), height);
    storeNotice_->raise();
    QAccessibleEvent alert(storeNotice_, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

void Form1::CentreOnScreen() {
    const platform::Rect desktop = platform_.system().GetDesktopWindowRect();
    const int screenWidth = desktop.right - desktop.left;
    const int screenHeight = desktop.bottom - desktop.top;
    if (screenWidth <= 0 || screenHeight <= 0)
        return;
    move(desktop.left + (screenWidth - width()) / 2, desktop.top + (screenHeight - height()) / 2);
}

void Form1::Load() {
    // Timer1 runs from the moment the window loads, also while start-up lets messages run.
    timer1_->start();
    CentreOnScreen();

    sysInfo_ = std::make_unique<process::clsSysInfo>(
        platform_, process::RefuseInMessageBox(platform_.dialogs(), platform_.windows()));
    processPage_->SetSysInfo(sysInfo_.get());
    const bool initialised = sysInfo_->Initialise();
    // An unsupported system has been refused and the program ended.
    if (platform_.windows().HasExited())
        return;
    if (initialised) {
        pic16_->resize(16, 16);
        pic32_->resize(32, 32);
        processPage_->LoadProcessRows();
        processPage_->ShowProcessCount();
    }

    if (options_.gSwitchSeen)
        ShowProcessPage();

    optionsPage_->SetUpHotKey();
    // The first memory snapshot, then the threshold slider, whose range is the total memory, and
    // the option boxes as they are stored.
    GetMemoryStatus();
    optionsPage_->LoadThreshold(memoryPage_->figures().TotalMegabytes());
    optionsPage_->ShowStoredOptions();
    ShowTextIcon(optionsPage_->check1(memory::settings::kShowIcon)->isChecked());

    form3_ = std::make_unique<Form3>(platform_);
    form3_->Load();
    ShowProcessPage();

    if (options_.minimized)
        showMinimized();
    else
        show();
}

const memory::MemoryLabels& Form1::memoryLabels() const {
    return memoryPage_->labels();
}
const memory::MemoryFigures& Form1::memoryFigures() const {
    return memoryPage_->figures();
}
QLabel* Form1::processCount() const {
    return processPage_->processCount();
}
QTreeWidget* Form1::processList() const {
    return processPage_->processList();
}

void Form1::EndProgram() {
    // The hot keys are given back to the system first.
    optionsPage_->EndHotKeys();
    // Settings still waiting get a last try; what the store still refuses is named, not dropped
    // without a word.
    storeRetry_->stop();
    if (registry_->HasUnsavedWrites() && !registry_->RetryUnsavedWrites())
        std::fprintf(stderr, "quenvary: another program held the settings store; the latest settings "
                             "were not saved\n");
    // No further frames or ticks of the tray once the program ends.
    timer2_->stop();
    trayText1_->StopFrames();
    platform_.windows().ExitProcess(0);
}

void Form1::closeEvent(QCloseEvent* event) {
    // A close request is never cancelled and never only hides the window.
    event->accept();
    EndProgram();
}

void Form1::OpenHelp() {
    platform_.windows().SetWindowNotTopMost(*this);
    auto& system = platform_.system();
    StartDoc(system.ApplicationFolder() + system.PathSeparator() + system.HelpDocumentName());
}

int Form1::StartDoc(const std::string& document) {
    return platform_.shell().ShellExecute("Open", document, "", DocumentWorkingFolder(platform_.system()),
                                          platform::SW_SHOWNORMAL);
}

void Form1::OpenWebLink(WebSite site) {
    const SiteAddress address = site == WebSite::Home ? HomeSiteAddress(*registry_, platform_.system())
                                                      : SecondSiteAddress(*registry_, platform_.system());
    if (SayIfRefused(address, platform_.dialogs()))
        return;
    platform_.shell().ShellExecute("OPEN", address.address, "", platform_.system().ApplicationFolder(),
                                   platform::SW_HIDE);
}

QWidget* Form1::page(const char* frameName) const {
    return findChild<QWidget*>(frameName);
}

} // namespace quenvary::app
