// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/TuningPage.h"

#include "app/LongWork.h"
#include "app/WindowParts.h"
#include "platform/Platform.h"

#include <QCheckBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>

namespace quenvary::app {

namespace {
// Builds the tuning page's controls and keeps them in step with the state held by tweaks_. A
// toggle or slider move calls tweaks_ directly, while a preset button goes through longWork first.
// In the other direction, tweaks_ is given Render as its callback, and Render copies the state
// into the widgets with their signals blocked, so a redraw is not taken for a user's change. Build
// has to run before the first Render, which uses the widget pointers without checking them.
constexpr double kTuningPoints = 8.25;
constexpr std::uint32_t kBlue = 0x00FF0000;
constexpr std::uint32_t kGrey = 0x00808080;

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

// A box's outline, behind the controls it holds.
QFrame* OutlineBox(const char* name, QWidget* parent) {
    auto* shape = Named(new QFrame(parent), name);
    Place(shape, name);
    shape->setFrameShape(QFrame::Box);
    shape->setFrameShadow(QFrame::Plain);
    SetForeColour(shape, kGrey);
    shape->lower();
    return shape;
}

// Puts each destination on a line of its own below the sentence, so two destinations give three
// lines. An empty list leaves the sentence alone, ending in its colon.
QString HostNote(const std::vector<std::string>& destinations) {
    QString note = "A Windows setting: on Linux it changes nothing. Quenvary keeps it only in its own "
                   "registry store:";
    for (const std::string& line : destinations)
        note += "\n" + Text(line);
    return note;
}
} // namespace

TuningPage::TuningPage(QWidget* window, platform::Platform& platform, registry::RegistryAccess& registry,
                       LongWork& longWork, const std::function<void()>& openHelp)
    : QFrame(window), platform_(platform), tweaks_(registry, platform.clock(), [this] { Render(); }) {
    setObjectName("Frame6");
    Place(this, "Frame6");
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    // Fills the widget pointers, which are null until now; Render would dereference null if it ran
    // first.
    Build(longWork, openHelp);
    Render();
    // Only the Linux host separates paths with '/'; the sim machine is Windows itself.
    if (platform_.system().PathSeparator() == '/')
        ExplainHostValues();
}

void TuningPage::Build(LongWork& longWork, const std::function<void()>& openHelp) {
    // These helpers may capture openHelp and longWork by reference because they are called only
    // while Build runs. The slots they connect live on after it, so those capture this and plain
    // values instead.
    auto label2 = [this, &openHelp](int index, const char* text) {
        ClickLabel* label = MakeLabel2(index, this, text, openHelp);
        label->setFont(ArialFont(kTuningPoints, false));
        return label;
    };
    auto heading = [&label2](int index, const char* text) {
        ClickLabel* label = label2(index, text);
        label->setFont(ArialFont(kTuningPoints, true));
        SetForeColour(label, kBlue);
        // The heading stands on the box's top line, which it hides behind its text.
        label->setAutoFillBackground(true);
        // Fits the label to its bold text, so the filled background covers no more of the box's
        // line than the words need.
        label->adjustSize();
        return label;
    };
    auto box = [this](int index, const char* caption) {
        // Index 3 gives "Check2(3)", which serves both as the object name and as the key passed to
        // Place.
        const std::string name = "Check2(" + std::to_string(index) + ")";
        auto* check = Named(new QCheckBox(caption, this), name.c_str());
        Place(check, name.c_str());
        check->setFont(ArialFont(kTuningPoints, false));
        check->setAccessibleName(caption);
        // toggled, not clicked: an accessibility client's Toggle changes the box without a click.
        // The page's own redraws block the signal.
        connect(check, &QCheckBox::toggled, this,
                [this, index](bool checked) { tweaks_.ClickBox(index, checked); });
        // Filed by index and not by order of creation, since box 3 is made before box 2 below. The
        // same index goes to ClickBox and selects the entry of state.boxes in Render.
        check2_[static_cast<std::size_t>(index)] = check;
    };
    auto slider = [this](const char* name, int first, int last, QLabel* caption) {
        auto* s = Named(new QSlider(Qt::Horizontal, this), name);
        Place(s, name);
        // A new slider stands at 0, and setRange moves it if 0 lies outside the range. The
        // valueChanged slots are connected at the end of Build, so that move doesn't reach tweaks_
        // as a new setting.
        s->setRange(first, last);
        // Qt's default page step is 10; with 1, a click beside the handle or a Page key moves to
        // the neighbouring position.
        s->setPageStep(1);
        s->setTickPosition(QSlider::TicksBelow);
        // Copies the caption as it reads now, so the caption needs its final text before it is
        // passed in.
        s->setAccessibleName(caption->text());
        caption->setBuddy(s);
        return s;
    };
    auto preset = [this, &longWork](int number, void (tuning::TuningTweaks::*action)()) {
        const std::string name = "StyleButton" + std::to_string(number);
        auto* button = MakeStyleButton(name.c_str(), this);
        connect(button, &controls::StyleButtonWidget::Click, this,
                longWork.Later([this, action] { (tweaks_.*action)(); }));
        // The four buttons are numbered 8 to 11, so StyleButton9 goes to slot 1. A number outside
        // that range would index past the array.
        presets_[static_cast<std::size_t>(number - 8)] = button;
    };

    // The upper box: memory and system performance.
    OutlineBox("Shape3(0)", this);
    heading(22, "Memory and System Performance.");
    box(0, "Use large System cache.");
    box(1, "Improve Core Kernel Performance.");
    slider1_ =
        slider("Slider1", tuning::kCacheFirst, tuning::kCacheLast, label2(20, "Windows Cache Optimization."));
    // Starts empty; Render fills it with the text that belongs to the cache position.
    label2_23_ = label2(23, "");
    slider2_ = slider("Slider2", tuning::kServerFirst, tuning::kServerLast,
                      label2(21, "Tune-up server performance"));
    label2_24_ = label2(24, "");
    preset(9, &tuning::TuningTweaks::ApplySpeedPreset);
    preset(10, &tuning::TuningTweaks::ApplyLowMemoryPreset);

    // The lower box: other performance tweaks.
    OutlineBox("Shape3(2)", this);
    heading(25, "Other Performance Tweaks.");
    box(3, "Disable Time last access on files.");
    box(2, "Disable 8.3 filename creation.");
    preset(8, &tuning::TuningTweaks::ApplyBestSpeedEffects);
    preset(11, &tuning::TuningTweaks::ApplyBestEffects);

    // A move by the user; the program's own settings are made with the signals blocked.
    connect(slider1_, &QSlider::valueChanged, this,
            [this](int position) { tweaks_.SetCacheLimit(position); });
    connect(slider2_, &QSlider::valueChanged, this,
            [this](int position) { tweaks_.SetServerTuning(position); });
}

void TuningPage::Render() {
    const tuning::TuningState& state = tweaks_.state();
    for (std::size_t i = 0; i < check2_.size(); ++i) {
        // Without the block, setChecked on a changed box would emit toggled and run ClickBox as if
        // the user had acted. The blocker ends with each pass, so the box answers to the user
        // again at once.
        const QSignalBlocker block(check2_[i]);
        check2_[i]->setChecked(state.boxes[i]);
    }
    {
        const QSignalBlocker block(slider1_);
        // setValue clamps to the slider's range, so a stored position beyond it shows as the
        // nearest end. The signal is blocked, so the clamped value is not passed back to
        // SetCacheLimit.
        slider1_->setValue(state.cachePosition);
    }
    {
        const QSignalBlocker block(slider2_);
        slider2_->setValue(state.serverPosition);
    }
    label2_23_->setText(Text(state.cacheText));
    label2_24_->setText(Text(state.serverText));
}

void TuningPage::LoadStoredState() {
    // Nothing is redrawn here directly; the widgets follow through the callback given to tweaks_
    // in the constructor.
    tweaks_.LoadStoredState();
}

void TuningPage::ExplainHostValues() {
    using tuning::TuningTweaks;
    for (int i = 0; i < tuning::kBoxCount; ++i)
        check2(i)->setToolTip(HostNote(tuning::Destinations({&TuningTweaks::BoxValue(i)})));
    slider1_->setToolTip(HostNote(tuning::Destinations({&TuningTweaks::CacheValue()})));
    slider2_->setToolTip(HostNote(tuning::Destinations({&TuningTweaks::ServerValue()})));
    const auto& preset = TuningTweaks::PresetValues();
    // One list of values covers both the speed and the low-memory preset, so their buttons share
    // this note.
    const QString performance = HostNote(tuning::Destinations({preset.begin(), preset.end()}));
    // Slots are the button number less 8, so StyleButton9 and StyleButton10 are slots 1 and 2, and
    // the outer slots 0 and 3 are the two effects buttons.
    presets_[1]->setToolTip(performance); // StyleButton9
    presets_[2]->setToolTip(performance); // StyleButton10
    const QString effects = HostNote(tuning::EffectDestinations());
    presets_[0]->setToolTip(effects); // StyleButton8
    presets_[3]->setToolTip(effects); // StyleButton11
}

} // namespace quenvary::app
