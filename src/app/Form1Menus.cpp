// SPDX-License-Identifier: GPL-3.0-or-later
// The menu bar, the page buttons and the pages: building them, and showing one page at a time.
#include "app/Form1.h"

#include "app/Form1Texts.h"
#include "app/Form3.h"
#include "app/LongWork.h"
#include "app/MemoryPage.h"
#include "app/OptionsPage.h"
#include "app/ProcessPage.h"
#include "app/ProcessRowActions.h"
#include "app/TuningPage.h"
#include "app/WindowParts.h"
#include "controls/Animation.h"
#include "memory/Optimizer.h"
#include "memory/RunReceipts.h"
#include "platform/Platform.h"
#include "registry/RegistryAccess.h"
#include "support/FreedMemory.h"

#include <QFrame>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

namespace quenvary::app {

void Form1::BuildPages() {
    const auto openHelp = [this] { OpenHelp(); };
    memoryPage_ = new MemoryPage(content_, platform_, lblavailableRAM_, LblMaxPhyicalRam_, openHelp);
    // The hot key and the automatic trigger start an optimization through the trigger box. An
    // automatic run keeps its pace; one asked for while a run goes is dropped, as the box drops it.
    optionsPage_ = new OptionsPage(
        content_, platform_, *registry_, *longWork_,
        [this](memory::RunTrigger trigger) {
            if (optimizer_ && optimizer_->running())
                return;
            if (trigger == memory::RunTrigger::Automatic && !receipts_->MayRunAutomatically())
                return;
            receipts_->NextRunFrom(trigger);
            text1_->setText("1");
        },
        openHelp);
    frame2_ = optionsPage_;
    processPage_ = new ProcessPage(content_, platform_, *registry_,
                                   {openHelp, [this] { OpenWebLink(WebSite::Home); },
                                    [this] { OpenWebLink(WebSite::Second); }, [this] { EndProgram(); }});
    tuningPage_ = new TuningPage(content_, platform_, *registry_, *longWork_, openHelp);
    frame6_ = tuningPage_;
    rowActions_ = std::make_unique<ProcessRowActions>(
        platform_, *registry_, *processPage_, [this] { ShowProcessPage(); }, [this] { EndProgram(); });
    ProcessPage::RowActions rowActions = rowActions_->Actions();
    for (auto* action : {&rowActions.lookUpSelectedProcess, &rowActions.terminateSelectedProcess,
                         &rowActions.lookUpAllProcesses, &rowActions.saveScanLog})
        *action = longWork_->Later(std::move(*action));
    processPage_->SetRowActions(std::move(rowActions));
    processPage_->hide();
    frame6_->hide();

    timer1_ = Named(new QTimer(this), "Timer1");
    timer1_->setInterval(100);
    connect(timer1_, &QTimer::timeout, this, &Form1::Timer1Tick);
}

void Form1::BuildPageButtons() {
    // The page buttons lie to the right of the visible area, as the window was designed; the
    // menu bar and its keys make their actions reachable.
    const struct {
        const char* name;
        void (Form1::*action)();
    } buttons[] = {
        {"StyleButton4", &Form1::ShowProcessPage}, {"StyleButton5", &Form1::ShowMemoryPage},
        {"StyleButton3", &Form1::ShowOptionsPage}, {"Command1", &Form1::OptimizeMemory},
        {"StyleButton7", &Form1::ShowTuningPage},
    };
    // Out of sight, they stay out of the Tab order and of what screen readers announce: they
    // live in a window of their own that is never shown, and code still presses them.
    auto* holder = Named(new QWidget(content_, Qt::Window), "PageButtons");
    for (const auto& b : buttons) {
        auto* button = MakeStyleButton(b.name, holder);
        button->setFocusPolicy(Qt::NoFocus);
        // A window never shown delivers no resize event: the button draws at its size now.
        button->button().Resized(button->width(), button->height());
        connect(button, &controls::StyleButtonWidget::Click, this, Later(b.action));
    }
}

void Form1::BuildMenuBar() {
    // The page buttons lie to the right of the visible area, as the window was designed: the menu
    // reaches every page and the footer's actions with the mouse, and carries their keys.
    QMenu* menu = menuBar_->addMenu("&Quenvary");
    const struct {
        const char* text;
        const char* keys;
        std::function<void()> action;
    } items[] = {
        {kMemoryTitle, "Ctrl+1", Later(&Form1::ShowMemoryPage)},
        {kOptionsTitle, "Ctrl+2", Later(&Form1::ShowOptionsPage)},
        {kProcessTitle, "Ctrl+3", Later(&Form1::ShowProcessPage)},
        {kTuningTitle, "Ctrl+4", Later(&Form1::ShowTuningPage)},
        {nullptr, nullptr, {}},
        {"Optimize", "Ctrl+O", Later(&Form1::OptimizeMemory)},
        {"Check All Processes Online", nullptr, longWork_->Later([this] {
             if (rowActions_)
                 rowActions_->LookUpAllProcesses();
         })},
        {"Save Log File", nullptr, [this] { processPage_->SaveScanLog(); }},
        {nullptr, nullptr, {}},
        {"Help", "F1", [this] { OpenHelp(); }},
        {"End", nullptr, [this] { EndProgram(); }},
    };
    for (const auto& item : items) {
        if (!item.text) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(item.text);
        if (item.keys)
            action->setShortcut(QKeySequence(item.keys));
        // The keys work wherever the focus is in the window, also while the menu is closed.
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, item.action);
    }
    const int barHeight = menuBar_->sizeHint().height();
    menuBar_->setGeometry(0, 0, Pixels(kClientWidthTwips), barHeight);
    content_->setGeometry(0, barHeight, Pixels(kClientWidthTwips), Pixels(kClientHeightTwips));
    setFixedSize(Pixels(kClientWidthTwips), barHeight + Pixels(kClientHeightTwips));
}

std::function<void()> Form1::Later(void (Form1::*action)()) {
    return longWork_->Later([this, action] { (this->*action)(); });
}

void Form1::ShowOnly(QFrame* visible) {
    for (QFrame* frame :
         {static_cast<QFrame*>(memoryPage_), frame2_, static_cast<QFrame*>(processPage_), frame6_})
        frame->setVisible(frame == visible);
    // Only the process page's details ask which package installed a file, and every opening
    // of the page builds its list anew: away from it the index need not stay resident.
    if (visible != processPage_)
        platform_.files().ForgetPackageIndex();
    returnFreed_->start();
}

void Form1::ShowMemoryPage() {
    label8_->setText(kMemoryDescription);
    label2_26_->setText(kMemoryTitle);
    ShowOnly(memoryPage_);
}

void Form1::ShowOptionsPage() {
    label8_->setText(kOptionsDescription);
    label2_26_->setText(kOptionsTitle);
    frame2_->move(memoryPage_->pos());
    ShowOnly(frame2_);
}

void Form1::ShowProcessPage() {
    ++processPageOpenings_;
    label8_->setText(kProcessDescription);
    label2_26_->setText(kProcessTitle);
    animation1_->show();
    animation1_->raise();
    if (animation1_->Open(SearchAnimationPath(platform_.system())))
        animation1_->Play();
    processPage_->RebuildProcessList();
    processPage_->ShowProcessCount();
    ShowOnly(processPage_);
    // Closed, not stopped: its decoded frames are not kept while the page is shown.
    animation1_->Close();
    animation1_->hide();
    processPage_->SortAndShowFirstRow();
    // The "Please wait" window of start-up goes once the page is built.
    form3_.reset();
    // The old rows are gone: their memory goes back rather than staying resident between the new.
    support::ReturnFreedMemory();
}

void Form1::ShowTuningPage() {
    label8_->setText(kTuningDescription);
    label2_26_->setText(kTuningTitle);
    tuningPage_->LoadStoredState();
    frame6_->move(memoryPage_->pos());
    ShowOnly(frame6_);
}

} // namespace quenvary::app
