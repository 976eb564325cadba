// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/OptionsPage.h"

#include "app/LongWork.h"
#include "app/WindowParts.h"
#include "platform/Platform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>
#include <QSlider>

namespace quenvary::app {

// The colour of the refused hot key's notice (stored as &HBBGGRR).
constexpr std::uint32_t kRefusalRed = 0x000000C0;

namespace {
constexpr double kOptionsPoints = 8.25;

// The hot-key frame's picture: a key cap.
QPixmap KeyCap(QSize size) {
    QPixmap pixmap(size);
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ToQColor(kNavy), 2));
    painter.setBrush(ToQColor(0x00F0E8E0));
    painter.drawRoundedRect(QRectF(2, 2, size.width() - 4, size.height() - 4), 5, 5);
    painter.setFont(ArialFont(7, true));
    painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, "Alt");
    return pixmap;
}

QWidget* WithFont(QWidget* widget) {
    widget->setFont(ArialFont(kOptionsPoints, false));
    return widget;
}
} // namespace

OptionsPage::OptionsPage(QWidget* window, platform::Platform& platform, registry::RegistryAccess& registry,
                         LongWork& longWork, std::function<void(memory::RunTrigger)> optimize,
                         std::function<void()> openHelp)
    : QFrame(window), longWork_(longWork), options_(registry, platform.system(), platform.autostart()),
      hotKey_(platform.hotKeys(), registry,
              memory::HotKeyWindow{
                  [this] {
                      if (optimize_)
                          optimize_(memory::RunTrigger::HotKey);
                  },
                  // The page stands in the window's designed area; the hot key shows and hides
                  // the whole window.
                  [window] { return window->window()->isVisible(); },
                  [window] { window->window()->setVisible(true); },
                  [window] {
                      QWidget* top = window->window();
                      top->setWindowState(top->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized |
                                                                 Qt::WindowFullScreen));
                  },
                  [window] { window->window()->hide(); },
                  [this](std::function<void()> press) { longWork_.Start(std::move(press)); }}),
      optimize_(std::move(optimize)) {
    setObjectName("Frame2");
    Place(this, "Frame2");
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    Build(openHelp);
}

void OptionsPage::Build(const std::function<void()>& openHelp) {
    const char* const captions[] = {"Load automatically on windows startup", "Show Icon in taskbar",
                                    "Include Clearing Clipboard.", "Enable AutoOptimize"};
    for (int i = 0; i < 4; ++i) {
        const std::string name = "Check1(" + std::to_string(i) + ")";
        auto* box = Named(new QCheckBox(captions[i], this), name.c_str());
        Place(box, name.c_str());
        WithFont(box);
        // The design state: only "Show Icon in taskbar" on. Start-up then shows the stored states.
        box->setChecked(i == memory::settings::kShowIcon);
        // The user's change stores the new state at once, a click or an accessibility client's
        // Toggle alike; a change made by the program blocks the signal and stores nothing.
        connect(box, &QCheckBox::toggled, this,
                [this, i](bool checked) { options_.StoreOption(i, checked); });
        check1_[static_cast<std::size_t>(i)] = box;
    }

    auto* frame4 = Named(new QGroupBox("Start Cleaning", this), "Frame4");
    Place(frame4, "Frame4");
    WithFont(frame4);
    auto* label7 = Named(new QLabel("Optimize automatically at :", frame4), "Label7");
    Place(label7, "Label7");
    auto* label6 = Named(new QLabel("Memory Size", frame4), "Label6");
    Place(label6, "Label6");
    sl1_ = Named(new QSlider(Qt::Horizontal, frame4), "sl1");
    Place(sl1_, "sl1");
    sl1_->setMinimum(0);
    sl1_->setMaximum(0);
    label5_ = Named(new QLabel("Label5", frame4), "Label5");
    Place(label5_, "Label5");
    // Moving the slider only shows the value; "Save Settings" stores it.
    connect(sl1_, &QSlider::valueChanged, this, [this](int value) {
        label5_->setText(QString::fromStdString(memory::MemoryOptions::ShowThreshold(value)));
    });

    auto* frame3 = Named(new QGroupBox("Hot Key", this), "Frame3");
    Place(frame3, "Frame3");
    WithFont(frame3);
    auto* image4 = Named(new QLabel(frame3), "Image4(0)");
    Place(image4, "Image4(0)");
    image4->setPixmap(KeyCap(image4->size()));
    label4_ =
        Named(new QLabel("Ram optimizer can optimize your memory at the press of a key combination.", frame3),
              "Label4");
    Place(label4_, "Label4");
    label4_->setWordWrap(true);
    label4_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    WithFont(MakeLabel2(12, frame3, "ALT + ", openHelp));
    combo2_ = Named(new QComboBox(frame3), "Combo2");
    Place(combo2_, "Combo2");
    // One character each, whose code is the key's virtual-key code.
    for (char c = 'A'; c <= 'Z'; ++c)
        combo2_->addItem(QString(QChar(c)));
    for (char c = '0'; c <= '9'; ++c)
        combo2_->addItem(QString(QChar(c)));
    combo2_->setCurrentIndex(-1);
    connect(combo2_, &QComboBox::activated, this,
            [this](int) { hotKey_.StoreChoice(combo2_->currentText().toStdString()); });

    styleButton2_ = MakeStyleButton("StyleButton2", this);
    connect(styleButton2_, &controls::StyleButtonWidget::Click, this,
            [this] { options_.SaveThreshold(label5_->text().toStdString()); });
}

void OptionsPage::SetUpHotKey() {
    const QString stored = QString::fromStdString(hotKey_.SetUpHotKey());
    // A key the desktop refused is said beside the controls, in place of their description.
    if (hotKey_.refused()) {
        label4_->setText(QString::fromStdString(memory::HotKey::RefusalNotice(stored.toStdString())));
        label4_->setFont(ArialFont(7, false));
        SetForeColour(label4_, kRefusalRed);
    }
    // A stored key that is not one of the entries leaves the box as it is.
    const int index = combo2_->findText(stored, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        combo2_->setCurrentIndex(index);
}

void OptionsPage::LoadThreshold(double totalMegabytes) {
    const memory::ThresholdDisplay display = options_.LoadThreshold(totalMegabytes);
    // The program sets the slider here, so the moved-slider text must not replace the loaded one.
    const QSignalBlocker block(sl1_);
    sl1_->setMaximum(display.maximum);
    if (display.value)
        sl1_->setValue(*display.value);
    label5_->setText(QString::fromStdString(display.text));
}

void OptionsPage::ShowStoredOptions() {
    const auto states = options_.StoredOptionStates();
    for (std::size_t i = 0; i < states.size(); ++i)
        if (states[i]) {
            const QSignalBlocker block(check1_[i]);
            check1_[i]->setChecked(*states[i]);
        }
}

void OptionsPage::CheckAutoOptimize(double availableMegabytes) {
    options_.CheckAutoOptimize(availableMegabytes, longWork_.Later([this] {
                                   if (optimize_)
                                       optimize_(memory::RunTrigger::Automatic);
                               }));
}

void OptionsPage::EndHotKeys() {
    hotKey_.TearDown();
}

bool OptionsPage::clearClipboardChosen() const {
    return check1_[memory::settings::kClearClipboard]->isChecked();
}

} // namespace quenvary::app
