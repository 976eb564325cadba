// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Form2.h"

#include "app/WindowParts.h"

#include <QAction>
#include <QMenu>

namespace quenvary::app {

// Builds the pop-up menu once, in the constructor: each call of the local item function appends
// one entry, so the order of the calls is the menu's order, and the callbacks in actions are moved
// into the handlers of the entries that use them.
Form2::Form2(Actions actions) {
    setObjectName("Form2");
    a_ = Named(new QMenu("me", this), "a");
    const auto item = [this](const char* name, const char* caption, std::function<void()> action,
                             bool shown) {
        // A caption of "-" makes a separator; both pass a null action and so stay unconnected.
        QAction* entry = QString(caption) == "-" ? a_->addSeparator() : a_->addAction(caption);
        entry->setObjectName(name);
        entry->setVisible(shown);
        if (action)
            QObject::connect(entry, &QAction::triggered, this, [action = std::move(action)] { action(); });
    };
    item("a1", "Open Quenvary", std::move(actions.OpenMainWindow), true);
    item("a2", "-", nullptr, false);
    item("a3", "Clean Clipboard", std::move(actions.CleanClipboard), false);
    item("a4", "-", nullptr, true);
    item("a5", "Exit", std::move(actions.EndProgram), true);
}

} // namespace quenvary::app
