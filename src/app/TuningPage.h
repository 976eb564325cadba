// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "tuning/Tweaks.h"

#include <QFrame>

#include <array>
#include <functional>

class QCheckBox;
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

// The tuning page (Frame6): the four tweak boxes, the cache and server sliders with their texts,
// and the four preset buttons. The logic lives in TuningTweaks; this page shows its state.
class TuningPage : public QFrame {
    Q_OBJECT
public:
    // The presets pump messages between their steps, so they start through longWork, never
    // inside a tick of Timer1.
    TuningPage(QWidget* window, platform::Platform& platform, registry::RegistryAccess& registry,
               LongWork& longWork, const std::function<void()>& openHelp);

    // The loading steps of the page action: the stored states of the boxes and sliders.
    void LoadStoredState();

    QCheckBox* check2(int index) const { return check2_.at(static_cast<std::size_t>(index)); }
    QSlider* slider1() const { return slider1_; }
    QSlider* slider2() const { return slider2_; }
    QLabel* label2_23() const { return label2_23_; }
    QLabel* label2_24() const { return label2_24_; }
    tuning::TuningTweaks& tweaks() { return tweaks_; }

private:
    void Build(LongWork& longWork, const std::function<void()>& openHelp);
    // Shows the logic's state; the program's own changes run no action of the widgets.
    void Render();
    // On the Linux host the values are Windows settings kept in the program's store: each
    // control says so and where its values go.
    void ExplainHostValues();

    platform::Platform& platform_;
    tuning::TuningTweaks tweaks_;
    std::array<QCheckBox*, tuning::kBoxCount> check2_{};
    QSlider* slider1_ = nullptr;
    QSlider* slider2_ = nullptr;
    QLabel* label2_23_ = nullptr;
    QLabel* label2_24_ = nullptr;
    std::array<controls::StyleButtonWidget*, 4> presets_{}; // StyleButton8 to StyleButton11
};

} // namespace quenvary::app
