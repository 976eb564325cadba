#pragma once
#include "app/ClickLabel.h"
#include "app/CommandLine.h"
#include "memory/MemoryStatus.h"

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QTimer;
class QTreeWidget;

namespace quenvary::platform {
class Platform;
}
namespace quenvary::process {
class clsSysInfo;
}
namespace quenvary::registry {
class RegistryAccess;
}

namespace quenvary::app {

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

    // Builds the process rows from a fresh enumeration.
    void LoadProcessRows();

    // Memory figures: a fresh snapshot of the hidden figures, and the whole refresh of the
    // memory page that every tick of Timer1 runs.
    void GetMemoryStatus();
    void RefreshMemoryDisplay();
    void Timer1Tick();

    // For tests and the other pages.
    QWidget* page(const char* frameName) const;
    QLabel* pageTitle() const { return label2_26_; }
    QLabel* pageDescription() const { return label8_; }
    QLabel* processCount() const { return lblProcessNo_; }
    QTreeWidget* processList() const { return lstProcesses_; }
    process::clsSysInfo* sysInfo() const { return sysInfo_.get(); }
    int processPageOpenings() const { return processPageOpenings_; }
    const memory::MemoryLabels& memoryLabels() const { return memoryLabels_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildHeaderAndFooter();
    void BuildPages();
    void BuildMemoryPage();
    void BuildProcessPage();
    void BuildPageButtons();
    void BuildHiddenControls();
    void BuildShortcuts();
    ClickLabel* AddLabel2(int index, QWidget* parent, const char* placeName, const QString& text);
    void ShowOnly(QFrame* visible);
    void CentreOnScreen();
    // Shows the memory figures' texts in their labels.
    void MirrorMemoryLabels();
    void CarryMemoryLabel(QLabel* label, std::string memory::MemoryLabels::*text);

    platform::Platform& platform_;
    StartOptions options_;
    std::unique_ptr<registry::RegistryAccess> registry_;
    std::unique_ptr<process::clsSysInfo> sysInfo_;
    int processPageOpenings_ = 0;
    memory::MemoryStatus memoryStatus_;
    // The memory figures as the window's labels carry them.
    memory::MemoryLabels memoryLabels_;
    struct MemoryLabelWidget {
        QLabel* label;
        std::string memory::MemoryLabels::*text;
    };
    std::vector<MemoryLabelWidget> memoryLabelWidgets_;
    QTimer* timer1_ = nullptr;

    QLabel* label8_ = nullptr;
    ClickLabel* label2_26_ = nullptr;
    QFrame* frame1_ = nullptr;
    QFrame* picture1_ = nullptr;
    QFrame* frame2_ = nullptr;
    QFrame* frame5_ = nullptr;
    QFrame* frame6_ = nullptr;
    QLabel* lblProcessNo_ = nullptr;
    QTreeWidget* lstProcesses_ = nullptr;
    QLabel* pic16_ = nullptr;
    QLabel* pic32_ = nullptr;
    QLineEdit* text1_ = nullptr;
    QListWidget* list1_ = nullptr;
    QListWidget* list2_ = nullptr;
    QMenu* ww_ = nullptr;
};

} // namespace quenvary::app
