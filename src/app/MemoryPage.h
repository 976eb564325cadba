// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "memory/MemoryStatus.h"
#include "memory/Optimizer.h"
#include "monitor/LevelMonitorWidget.h"
#include "monitor/LevelSampling.h"

#include <QFrame>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QProgressBar;

namespace quenvary::platform {
class Platform;
}

namespace quenvary::app {

// The memory page (Frame1): the graphs' places and scales, and the memory figures, whose labels
// it writes from the one record of the figures that the other parts of the program read.
class MemoryPage : public QFrame {
    Q_OBJECT
public:
    // hiddenAvailable and hiddenTotal are the window's hidden carriers lblavailableRAM and
    // LblMaxPhyicalRam.
    MemoryPage(QWidget* window, platform::Platform& platform, QLabel* hiddenAvailable, QLabel* hiddenTotal,
               std::function<void()> openHelp);

    // A fresh snapshot of the hidden figures.
    void GetMemoryStatus();
    // The whole refresh of the page that every tick of Timer1 runs.
    void RefreshMemoryDisplay();

    // The "Free space in page file:" row from the memory record of the last snapshot.
    void RefreshPageFileFigures();

    const memory::MemoryFigures& figures() const { return figures_; }
    const monitor::PageFileLabels& pageFileLabels() const { return pageFileLabels_; }
    const memory::MemoryLabels& labels() const { return labels_; }

    // The memory load graph and the processor load graph.
    monitor::LevelMonitorWidget* levelMonitor1() const { return levelMonitor1_; }
    monitor::LevelMonitorWidget* levelMonitor2() const { return levelMonitor2_; }

    // What each snapshot does with the value of the window's invisible ProgressBar1.
    void SetProgressBar1(std::function<void(std::int64_t)> assign) {
        status_.AssignProgressBar1 = std::move(assign);
    }

    // Shows the optimization's progress bar ProcessIndicator as the run has it.
    void ShowProgress(const memory::ProgressIndicator& progress);
    // The last optimization's receipt, in the progress bar's place while no run goes; empty
    // before the first.
    void ShowReceipt(const std::string& line);
    QLabel* receiptLine() const { return receiptLine_; }

private:
    void Build(const std::function<void()>& openHelp);
    void Carry(QLabel* label, std::string memory::MemoryLabels::*text);
    // Writes the figures' texts and shows them in their labels.
    void Mirror();

    platform::Platform& platform_;
    memory::MemoryStatus status_;
    // One sampler for both graphs: the processor's previous reading is one for the program.
    // One sampler per graph: each measures the processor since its own last reading.
    monitor::LevelSampling memorySampling_;
    monitor::LevelSampling processorSampling_;
    monitor::LevelMonitorWidget* levelMonitor1_ = nullptr;
    monitor::LevelMonitorWidget* levelMonitor2_ = nullptr;
    memory::MemoryFigures figures_;
    memory::MemoryLabels labels_;
    monitor::PageFileLabels pageFileLabels_;
    QLabel* label2_0_ = nullptr;
    QLabel* label2_10_ = nullptr;
    struct Carrier {
        QLabel* label;
        std::string memory::MemoryLabels::*text;
    };
    std::vector<Carrier> carriers_;
    QFrame* picture1_ = nullptr;
    QProgressBar* processIndicator_ = nullptr;
    QLabel* receiptLine_ = nullptr;
};

} // namespace quenvary::app
