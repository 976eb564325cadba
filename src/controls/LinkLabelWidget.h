// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "controls/LinkLabel.h"

#include <QLabel>
#include <QPoint>
#include <QWidget>

#include <functional>

class QTimer;

namespace quenvary::controls {

// The hyperlink label on a window: a window whose background shows behind its one label,
// lblLink, which draws the caption; tmrMouse, or the pointer leaving the control, ends the hover
// look. Keyboard users reach it with
// Tab and press it with Space or Enter; accessibility clients see a link named by its caption
// with a Press action. A press, a click and Enter all raise the control's Click.
class LinkLabelWidget : public QWidget {
    Q_OBJECT
public:
    // Takes its place and loads the stored properties, as a control on a loading window does.
    LinkLabelWidget(platform::ShellApi& shell, const std::string& programFolder,
                    const support::PropertyBag& stored, const QRect& place, QWidget* parent);

    LinkLabel& link() { return link_; }
    const LinkLabel& link() const { return link_; }
    QLabel* lblLink() const { return lblLink_; }
    QTimer* tmrMouse() const { return tmrMouse_; }

    // The caption as the label shows it.
    QString text() const { return lblLink_->text(); }
    void setText(const QString& caption) { link_.SetCaption(caption.toStdString()); }

    // What a click does; accessibility clients and the keyboard press it through this.
    void click() { link_.LabelClick(); }

    // One tmrMouse tick with the pointer where the screen has it now.
    void MouseTimerTick();
    // Where the pointer is, in screen pixels; tests put it where they need it.
    std::function<QPoint()> cursorPosition;

    // The font the toolkit draws a stored font with.
    static QFont ToolkitFont(const support::StoredFont& font);
    // The ambient font of a window: the toolkit's default font.
    static support::StoredFont AmbientFont();

signals:
    void clicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void Show();

    LinkLabel link_;
    QLabel* lblLink_ = nullptr;
    QTimer* tmrMouse_ = nullptr;
    bool doubleClicked_ = false;
};

} // namespace quenvary::controls
