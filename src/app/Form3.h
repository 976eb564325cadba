// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QWidget>

#include <string>

class QLabel;

namespace quenvary::controls {
class Animation;
}
namespace quenvary::platform {
class Platform;
class SystemApi;
}

namespace quenvary::app {

// The file "Search.avi" in the program's folder, which the "Please wait" window and the
// process page's animation play while the process list is built.
std::string SearchAnimationPath(platform::SystemApi& system);

// The "Please wait" window shown while start-up builds the process list for the first time: a
// fixed window without a control box that takes no input, with a text and a playing animation.
class Form3 : public QWidget {
    Q_OBJECT
public:
    explicit Form3(platform::Platform& platform, QWidget* parent = nullptr);

    // Centres the window on the screen, disables it, opens and plays the animation (a missing
    // or unplayable file leaves the animation blank) and shows the window.
    void Load();

    controls::Animation* animation() const { return animation1_; }
    QLabel* message() const { return label1_; }

protected:
    // Without a control box the user cannot close it; the main window unloads it.
    void closeEvent(QCloseEvent* event) override;

private:
    platform::Platform& platform_;
    controls::Animation* animation1_ = nullptr;
    QLabel* label1_ = nullptr;
};

} // namespace quenvary::app
