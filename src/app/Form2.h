// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QWidget>

#include <functional>

class QMenu;

namespace quenvary::app {

// The window that is never shown: it only holds the notification area's pop-up menu `a`.
class Form2 : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> OpenMainWindow;
        std::function<void()> CleanClipboard;
        std::function<void()> EndProgram;
    };
    explicit Form2(Actions actions);

    // The menu `a`: "Open Quenvary", a hidden separator and "Clean Clipboard", a separator, "Exit".
    QMenu* a() const { return a_; }

private:
    QMenu* a_ = nullptr;
};

} // namespace quenvary::app
