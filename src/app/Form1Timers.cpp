// SPDX-License-Identifier: GPL-3.0-or-later
// Timer1's tick and what it keeps current: the memory figures, the optimization its trigger box
// starts, and the receipts of the runs.
#include "app/Form1.h"

#include "app/LongWork.h"
#include "app/MemoryPage.h"
#include "app/OptionsPage.h"
#include "memory/Optimizer.h"
#include "memory/RunReceipts.h"
#include "platform/Platform.h"

#include <QTimer>

namespace quenvary::app {

void Form1::GetMemoryStatus() {
    memoryPage_->GetMemoryStatus();
}

void Form1::OptimizeMemory() {
    if (!optimizer_->running())
        receipts_->NextRunFrom(memory::RunTrigger::Button);
    optimizer_->OptimizeMemory();
}

void Form1::RefreshMemoryDisplay() {
    memoryPage_->RefreshMemoryDisplay();
}

void Form1::Timer1Tick() {
    // Once the program has ended no window event runs.
    if (platform_.windows().HasExited()) {
        timer1_->stop();
        return;
    }
    const LongWork::Tick tick(*longWork_);
    RefreshMemoryDisplay();
    // The page file's row comes from the same snapshot: no further system call in the tick.
    memoryPage_->RefreshPageFileFigures();
    optionsPage_->CheckAutoOptimize(memoryPage_->figures().AvailableMegabytes());
    if (trayTextAwaitsFigures_ && timer2_->isActive())
        RefreshTrayText();
}

void Form1::ShowReceipts() {
    memoryPage_->ShowReceipt(receipts_->PageLineText());
    ShowStoreNotice();
}

} // namespace quenvary::app
