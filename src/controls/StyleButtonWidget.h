// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "controls/StyleButton.h"

#include <QWidget>

#include <memory>

class QTimer;

namespace quenvary::controls {

// The multi-style button on a window: passes the window's mouse, key, focus and size
// notifications to its StyleButton and shows the button's surface, whose pixels stay as drawn
// at any screen scale factor. To the desktop it is a push button named by its caption.
class StyleButtonWidget : public QWidget, private StyleButtonHost {
    Q_OBJECT
public:
    // Loads the stored properties, as a control on a loading window does; the caller places it.
    StyleButtonWidget(const support::PropertyBag& stored, const PictureLoader& pictures, QWidget* parent);
    ~StyleButtonWidget() override;

    StyleButton& button() { return *button_; }
    const StyleButton& button() const { return *button_; }
    QTimer* overTimer() const { return overTimer_; }
    // What pressing the button through its access key does; an accessibility client's Press
    // runs it too.
    void click();

signals:
    void Click();
    void MouseOver();
    void MouseOut();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // StyleButtonHost.
    bool IsPointerOver() override;
    void SetOverTimer(bool running) override;
    void SurfaceChanged() override;
    void ShowSurfaceNow() override;
    void SetWindowEnabled(bool enabled) override;
    void SetWindowRegion(const QRegion& region) override;
    void SetPointer(std::int16_t kind, const std::optional<ButtonPicture>& icon) override;
    void SetAccessKey(QChar key) override;
    void MoveFocus(bool backwards) override;
    void CaptureMouse() override;
    SystemColours GetSystemColours() const override;
    ContainerColours GetContainerColours() const override;
    std::optional<QImage> GrabBackground(int width, int height) override;

    ButtonAmbient Ambient() const;

    QTimer* overTimer_ = nullptr;
    std::unique_ptr<StyleButton> button_;
    int shortcutId_ = 0;
    // While a leave event is handled: the pointer is no longer over the button, wherever the
    // screen still reports it.
    bool pointerLeft_ = false;
    // The press that a double click brings is not followed by a click.
    bool pressFromDoubleClick_ = false;
};

} // namespace quenvary::controls
