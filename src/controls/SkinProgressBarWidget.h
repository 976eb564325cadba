// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "controls/SkinProgressBar.h"

#include <QWidget>

namespace quenvary::controls {

// The skinned progress bar on a window: shows the bar's surface, which keeps its pixel size
// whatever the screen's scale factor, scaled as a whole. Accessibility clients see a progress
// bar whose value is the bar's Value.
class SkinProgressBarWidget : public QWidget {
    Q_OBJECT
public:
    // Takes its place and loads the stored properties, as a control on a loading window does.
    SkinProgressBarWidget(platform::DialogApi& dialogs, const support::PropertyBag& stored,
                          const QRect& place, QWidget* parent);

    SkinProgressBar& bar() { return bar_; }
    const SkinProgressBar& bar() const { return bar_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    SkinProgressBar bar_;
};

} // namespace quenvary::controls
