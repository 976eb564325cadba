// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "app/ClickLabel.h"
#include "app/CommandLine.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenuBar;
class QMenu;
class QPushButton;
class QTimer;
class QTreeWidget;

namespace quenvary::controls {
class Animation;
class SkinProgressBarWidget;
} // namespace quenvary::controls
namespace quenvary::platform {
class Platform;
}
namespace quenvary::process {
class clsSysInfo;
}
namespace quenvary::registry {
class RegistryAccess;
}
namespace quenvary::tray {
class TrayIcon;
class TrayText;
} // namespace quenvary::tray

namespace quenvary::memory {
struct MemoryFigures;
struct MemoryLabels;
class Optimizer;
class RunReceipts;
} // namespace quenvary::memory

namespace quenvary::app {

class Form2;
class Form3;
class LongWork;
class MemoryPage;
class OptionsPage;
class ProcessPage;
class ProcessRowActions;
class TuningPage;

// The main window: header, footer, the four pages sharing one area, and the page actions.
class Form1 : public QWidget {
    Q_OBJECT
public:
    Form1(platform::Platform& platform, StartOptions options);
    ~Form1() override;

    // The start-up sequence; afterwards the window is shown, minimized when asked.
    void Load();

    // Page actions.
    void ShowMemoryPage();
    void ShowOptionsPage();
    void ShowProcessPage();
    void ShowTuningPage();

    // Ends the program at once.
    void EndProgram();

    void OpenHelp();
    // Hands a document to the desktop; returns the shell's result unchanged.
    int StartDoc(const std::string& document);
    enum class WebSite { Home, Second };
    void OpenWebLink(WebSite site);

    // Memory figures: a fresh snapshot of the hidden figures, and the whole refresh of the
    // memory page that every tick of Timer1 runs. A tick stays short: the optimization it may
    // ask for starts after it has returned, so Timer1 keeps ticking through the run.
    void GetMemoryStatus();
    void RefreshMemoryDisplay();
    void Timer1Tick();

    // The memory optimization: the "Optimize" button Command1, Ctrl+O and the trigger box Text1.
    void OptimizeMemory();
    memory::Optimizer& optimizer() const { return *optimizer_; }
    // The receipts of the optimizations, and the once-a-second watch of what comes back after one.
    memory::RunReceipts& receipts() const { return *receipts_; }
    QTimer* receiptWatch() const { return receiptWatch_; }

    // The notification area. The text icon shows the free memory while "Show Icon in taskbar" is
    // on; TrayIcon1 is never shown by the program itself.
    void UpdateTrayToolTip();
    void RestoreFromTray();
    // The desktop's activation of a tray icon: restores the window, or hides it when shown.
    void ToggleFromTray();
    void OpenMainWindow();
    void CleanClipboard();
    void ShowTrayMenu(std::int16_t Button);
    // One tick of Timer2: the text icon's figure and colour, and its tool tip.
    void RefreshTrayText();
    // Shows the text icon (at once, then on every tick of Timer2) or takes it away.
    void ShowTextIcon(bool shown);
    tray::TrayIcon& trayIcon1() const { return *trayIcon1_; }
    tray::TrayText& trayText1() const { return *trayText1_; }
    Form2& form2() const { return *form2_; }
    QTimer* timer2() const { return timer2_; }

    // For tests and the other pages.
    QWidget* page(const char* frameName) const;
    QLabel* pageTitle() const { return label2_26_; }
    QLabel* pageDescription() const { return label8_; }
    QLabel* processCount() const;
    QTreeWidget* processList() const;
    process::clsSysInfo* sysInfo() const { return sysInfo_.get(); }
    int processPageOpenings() const { return processPageOpenings_; }
    const memory::MemoryLabels& memoryLabels() const;
    const memory::MemoryFigures& memoryFigures() const;
    OptionsPage* optionsPage() const { return optionsPage_; }
    controls::SkinProgressBarWidget* progressBar1() const { return progressBar1_; }
    TuningPage* tuningPage() const { return tuningPage_; }
    // Shown while settings the store refused (another program held it) wait to be written.
    QLabel* storeNotice() const { return storeNotice_; }
    QTimer* storeRetry() const { return storeRetry_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildHeaderAndFooter();
    void BuildPages();
    void BuildPageButtons();
    void BuildHiddenControls();
    void BuildMenuBar();
    void BuildTray();
    void BuildStoreNotice();
    // The store notice, shown while settings wait to be written or the history lost a run.
    void ShowStoreNotice();
    void ShowOnly(QFrame* visible);
    // An action of the window's controls, started outside Timer1's ticks.
    std::function<void()> Later(void (Form1::*action)());
    void CentreOnScreen();

    platform::Platform& platform_;
    StartOptions options_;
    // Starts optimizations, rebuilds, terminations and dialogs outside Timer1's ticks.
    LongWork* longWork_ = nullptr;
    std::unique_ptr<registry::RegistryAccess> registry_;
    std::unique_ptr<process::clsSysInfo> sysInfo_;
    int processPageOpenings_ = 0;
    QTimer* timer1_ = nullptr;
    // A second after a page is shown, the memory its building and first painting freed goes back.
    QTimer* returnFreed_ = nullptr;
    QMenuBar* menuBar_ = nullptr;
    // The window's designed area, below the menu bar.
    QWidget* content_ = nullptr;

    QLabel* label8_ = nullptr;
    ClickLabel* label2_26_ = nullptr;
    MemoryPage* memoryPage_ = nullptr;
    QFrame* frame2_ = nullptr;
    OptionsPage* optionsPage_ = nullptr;
    ProcessPage* processPage_ = nullptr;
    // Termination, lookups and the scan log of the process page's rows.
    std::unique_ptr<ProcessRowActions> rowActions_;
    QFrame* frame6_ = nullptr;
    TuningPage* tuningPage_ = nullptr;
    QLabel* lblavailableRAM_ = nullptr;
    QLabel* LblMaxPhyicalRam_ = nullptr;
    QLabel* pic16_ = nullptr;
    QLabel* pic32_ = nullptr;
    QLineEdit* text1_ = nullptr;
    controls::Animation* animation1_ = nullptr;
    controls::SkinProgressBarWidget* progressBar1_ = nullptr;
    // The "Please wait" window, from start-up until the process page has been built.
    std::unique_ptr<Form3> form3_;
    std::unique_ptr<memory::RunReceipts> receipts_;
    QTimer* receiptWatch_ = nullptr;
    std::unique_ptr<memory::Optimizer> optimizer_;
    void ShowReceipts();
    QListWidget* list1_ = nullptr;
    QListWidget* list2_ = nullptr;
    std::unique_ptr<tray::TrayIcon> trayIcon1_;
    std::unique_ptr<tray::TrayText> trayText1_;
    std::unique_ptr<Form2> form2_;
    QTimer* timer2_ = nullptr;
    QLabel* storeNotice_ = nullptr;
    QTimer* storeRetry_ = nullptr;
    // The text icon was shown before the memory page had figures: Timer1 refreshes it once they come.
    bool trayTextAwaitsFigures_ = false;
};

} // namespace quenvary::app
