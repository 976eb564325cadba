// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "memory/HotKey.h"
#include "memory/Options.h"
#include "memory/Receipt.h"

#include <QFrame>

#include <array>
#include <functional>
#include <string>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QSlider;

namespace quenvary::controls {
class StyleButtonWidget;
}
namespace quenvary::platform {
class Platform;
}
namespace quenvary::registry {
class RegistryAccess;
}

namespace quenvary::app {

class LongWork;

// The options page (Frame2): the four option boxes, the automatic optimization's threshold with
// "Save Settings", and the hot-key choice. The logic lives in MemoryOptions and HotKey.
class OptionsPage : public QFrame {
    Q_OBJECT
public:
    // window is the main window the hot key shows and hides; optimize runs one optimization
    // through the trigger box, saying who asked for it. The hot key's presses and the automatic optimization start
    // through longWork, never inside a tick of Timer1.
    OptionsPage(QWidget* window, platform::Platform& platform, registry::RegistryAccess& registry,
                LongWork& longWork, std::function<void(memory::RunTrigger)> optimize,
                std::function<void()> openHelp);

    // Start-up: the stored key into Combo2 and, when the settings ask for it, the hot key.
    void SetUpHotKey();
    // Start-up: the slider's range, position and text, from the total memory in megabytes.
    void LoadThreshold(double totalMegabytes);
    // Start-up: each option box shows its stored state, without storing anything.
    void ShowStoredOptions();
    // Every tick of Timer1, after the figures: the free memory in megabytes.
    void CheckAutoOptimize(double availableMegabytes);
    // The program's end: the hot keys are given back.
    void EndHotKeys();

    // "Include Clearing Clipboard.", read by the optimization at the start of each run.
    bool clearClipboardChosen() const;

    QCheckBox* check1(int index) const { return check1_.at(static_cast<std::size_t>(index)); }
    QSlider* sl1() const { return sl1_; }
    QLabel* label5() const { return label5_; }
    // The hot-key frame's description, or the notice that the key was refused.
    QLabel* label4() const { return label4_; }
    QComboBox* combo2() const { return combo2_; }
    controls::StyleButtonWidget* saveSettings() const { return styleButton2_; }
    memory::HotKey& hotKey() { return hotKey_; }

private:
    void Build(const std::function<void()>& openHelp);

    LongWork& longWork_;
    memory::MemoryOptions options_;
    memory::HotKey hotKey_;
    std::array<QCheckBox*, 4> check1_{};
    QSlider* sl1_ = nullptr;
    QLabel* label4_ = nullptr;
    QLabel* label5_ = nullptr;
    QComboBox* combo2_ = nullptr;
    controls::StyleButtonWidget* styleButton2_ = nullptr;
    std::function<void(memory::RunTrigger)> optimize_;
};

} // namespace quenvary::app
