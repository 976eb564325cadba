// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/StyleButtonWidget.h"

#include "controls/AccessiblePress.h"

#include "draw/DesktopColours.h"

#include "controls/ButtonCaption.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcutEvent>
#include <QTimer>

namespace quenvary::controls {

namespace {

// Positions reach the window's handlers in twips, as the host measures them.
constexpr float kTwipsPerPixel = 15.0f;
// While the timer runs, OverTimerTick asks at this interval, in milliseconds, whether the pointer
// is still over the button.
constexpr int kOverTimerMs = 3;

// Qt numbers the left, right and middle buttons 1, 2 and 4, so the mask alone yields the codes
// StyleButton tests. Left and right together give 3; side buttons become 0.
std::int16_t ButtonCode(Qt::MouseButtons buttons) {
    return static_cast<std::int16_t>(buttons.toInt() & (Qt::LeftButton | Qt::RightButton | Qt::MiddleButton));
}

// Shift, Ctrl and Alt add 1, 2 and 4, so Ctrl+Shift gives 3. Other modifiers are dropped.
std::int16_t ShiftCode(Qt::KeyboardModifiers modifiers) {
    std::int16_t shift = 0;
    if (modifiers & Qt::ShiftModifier)
        shift |= 1;
    if (modifiers & Qt::ControlModifier)
        shift |= 2;
    if (modifiers & Qt::AltModifier)
        shift |= 4;
    return shift;
}

// The key's virtual-key code: letters, digits and space share their character's code.
std::int16_t KeyCode(int key) {
    // Qt's values for these keys equal their ASCII codes: Key_A passes as 65 and Key_Space as the
    // 32 that KeyPressed tests.
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9) ||
        key == Qt::Key_Space)
        return static_cast<std::int16_t>(key);
    switch (key) {
    case Qt::Key_Left:
        return 37;
    case Qt::Key_Up:
        return 38;
    case Qt::Key_Right:
        return 39;
    case Qt::Key_Down:
        return 40;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Shift:
        return 16;
    case Qt::Key_Control:
        return 17;
    case Qt::Key_Alt:
        return 18;
    default:
        // A key without a code still raises KeyDown, with 0, and keyPressEvent then lets the
        // window have it.
        return 0;
    }
}

// Describes the button to accessibility clients, reading its caption, pressed look and check value
// from the StyleButton at each query, so nothing here needs updating. The casts to
// StyleButtonWidget rely on StyleButtonFactory, which builds this only for that class.
class StyleButtonAccessible : public QAccessibleWidget {
public:
    explicit StyleButtonAccessible(StyleButtonWidget* widget)
        : QAccessibleWidget(widget, QAccessible::Button) {
        addControllingSignal(QStringLiteral("Click()"));
    }
    QString text(QAccessible::Text t) const override {
        // An accessible name set on the widget wins; without one the caption serves, passed
        // through ShownCaptionOf rather than as stored.
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return ShownCaptionOf(QString::fromStdString(button().properties().Caption)).text;
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.pressed = button().IsDown();
        // Left unset for a plain button, which would otherwise be announced as an unchecked box.
        if (button().properties().CheckBoxBehaviour) {
            s.checkable = true;
            s.checked = button().properties().Value;
        }
        return s;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override {
        if (action == pressAction())
            PressAtNextTurn(static_cast<StyleButtonWidget*>(widget()));
    }

private:
    const StyleButton& button() const { return static_cast<const StyleButtonWidget*>(widget())->button(); }
};

QAccessibleInterface* StyleButtonFactory(const QString& className, QObject* object) {
    // The name must match the one in the class's meta-object, namespace included. After a rename
    // that misses this string, the button would silently fall back to Qt's plain widget interface.
    if (className == QLatin1String("quenvary::controls::StyleButtonWidget") && object &&
        object->isWidgetType())
        return new StyleButtonAccessible(static_cast<StyleButtonWidget*>(object));
    return nullptr;
}

void InstallFactoryOnce() {
    // The initialiser of a static local runs once, so any number of buttons share a single
    // installed factory.
    static const bool installed = [] {
        QAccessible::installFactory(StyleButtonFactory);
        return true;
    }();
    (void)installed;
}

} // namespace

// The order counts. StyleButton's constructor already calls SetOverTimer, so overTimer_ must exist
// before button_. The timer can be connected earlier because its ticks come from the event loop,
// which does not run until button_ is set. The stored properties are read last, with the event
// handlers in place.
StyleButtonWidget::StyleButtonWidget(const support::PropertyBag& stored, const PictureLoader& pictures,
                                     QWidget* parent)
    : QWidget(parent), overTimer_(new QTimer(this)) {
    InstallFactoryOnce();
    overTimer_->setObjectName("OverTimer");
    overTimer_->setInterval(kOverTimerMs);
    connect(overTimer_, &QTimer::timeout, this, [this] { button_->OverTimerTick(); });
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt reports moves only while a button is held, and PointerMoved would never
    // see the 0 that begins a hover.
    setMouseTracking(true);
    // Qt no longer clears the widget before painting, so paintEvent has to cover all of it with
    // the surface.
    setAttribute(Qt::WA_OpaquePaintEvent);
    button_ = std::make_unique<StyleButton>(static_cast<StyleButtonHost&>(*this), Ambient());
    button_->events.Click = [this] { emit Click(); };
    button_->events.MouseOver = [this] { emit MouseOver(); };
    button_->events.MouseOut = [this] { emit MouseOut(); };
    button_->ReadProperties(stored, pictures);
}

StyleButtonWidget::~StyleButtonWidget() {
    // The timer is a child object and outlives button_, which goes with the members before the
    // QWidget base deletes its children. Stopped here, it cannot tick into a button that is gone.
    overTimer_->stop();
    button_->Destroyed();
}

void StyleButtonWidget::click() {
    button_->AccessKeyPressed();
}

ButtonAmbient StyleButtonWidget::Ambient() const {
    ButtonAmbient ambient;
    ambient.displayName = objectName().toStdString();
    // The button starts from its container's font; its own serves only when it has no parent.
    ambient.font = parentWidget() ? parentWidget()->font() : font();
    return ambient;
}

bool StyleButtonWidget::event(QEvent* event) {
    // Only the key grabbed by SetAccessKey counts; shortcutId_ is 0 while there is none.
    if (event->type() == QEvent::Shortcut && shortcutId_ != 0 &&
        static_cast<QShortcutEvent*>(event)->shortcutId() == shortcutId_) {
        button_->AccessKeyPressed();
        return true;
    }
    // The pointer left: the hover look ends now, as OverTimer would end it, so a pointer that
    // leaves the window from the button leaves neither the look nor the timer behind.
    if (event->type() == QEvent::Leave && overTimer_->isActive()) {
        pointerLeft_ = true;
        button_->OverTimerTick();
        pointerLeft_ = false;
    }
    return QWidget::event(event);
}

void StyleButtonWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The whole image at once, so a scaled screen enlarges it as one picture.
    const QImage& image = button_->surface().image();
    painter.drawImage(QRect(0, 0, image.width(), image.height()), image);
}

void StyleButtonWidget::resizeEvent(QResizeEvent*) {
    button_->Resized(width(), height());
}

void StyleButtonWidget::showEvent(QShowEvent*) {
    button_->Shown();
}

void StyleButtonWidget::hideEvent(QHideEvent*) {
    button_->Hidden();
}

void StyleButtonWidget::focusInEvent(QFocusEvent*) {
    button_->GotFocus();
}

void StyleButtonWidget::focusOutEvent(QFocusEvent*) {
    button_->LostFocus();
}

void StyleButtonWidget::mousePressEvent(QMouseEvent* event) {
    // A new plain press clears the mark, so a double click whose release never arrived cannot
    // swallow this press's click.
    pressFromDoubleClick_ = false;
    // A pointer at 10, 4 pixels is passed on as 150, 60.
    const QPointF at = event->position() * kTwipsPerPixel;
    button_->ButtonPressed(ButtonCode(event->button()), ShiftCode(event->modifiers()),
                           static_cast<float>(at.x()), static_cast<float>(at.y()));
}

void StyleButtonWidget::mouseReleaseEvent(QMouseEvent* event) {
    const QPointF at = event->position() * kTwipsPerPixel;
    button_->ButtonReleased(ButtonCode(event->button()), ShiftCode(event->modifiers()),
                            static_cast<float>(at.x()), static_cast<float>(at.y()));
    const QPoint point = event->position().toPoint();
    // An empty mask means that none is set, as SetWindowRegion leaves it for a full rectangle; the
    // rectangle alone then decides. With a cut shape the point must lie in the shape too.
    const bool inside = rect().contains(point) && (mask().isEmpty() || mask().contains(point));
    // A release outside the button, or the one that ends a double click, is no click.
    if (inside && !pressFromDoubleClick_)
        button_->HostClick();
    pressFromDoubleClick_ = false;
}

void StyleButtonWidget::mouseMoveEvent(QMouseEvent* event) {
    const QPointF at = event->position() * kTwipsPerPixel;
    // A move has no button of its own, so event->button() would be 0 throughout; PointerMoved
    // needs the set of buttons held.
    button_->PointerMoved(ButtonCode(event->buttons()), ShiftCode(event->modifiers()),
                          static_cast<float>(at.x()), static_cast<float>(at.y()));
}

// Qt sends a double click as press, release, double click, release, so the second press arrives
// here and not in mousePressEvent. DoubleClick replays it as a press, and the mark keeps the last
// release from adding a second click.
void StyleButtonWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    pressFromDoubleClick_ = true;
    if (event->button() == Qt::LeftButton)
        button_->DoubleClick();
}

void StyleButtonWidget::keyPressEvent(QKeyEvent* event) {
    const std::int16_t code = KeyCode(event->key());
    button_->KeyPressed(code, ShiftCode(event->modifiers()));
    const QString text = event->text();
    // The character travels as a signed 16-bit number, so codes from 0x8000 up, which do not fit,
    // raise no KeyPress. Only the first UTF-16 unit of the text is used.
    if (!text.isEmpty() && text[0].unicode() < 0x8000)
        button_->CharacterKey(static_cast<std::int16_t>(text[0].unicode()));
    if (code == 0)
        event->ignore(); // keys the button does not know go on to the window
}

void StyleButtonWidget::keyReleaseEvent(QKeyEvent* event) {
    // The desktop repeats a held key as releases too; the button sees one release at the end.
    if (event->isAutoRepeat())
        return;
    button_->KeyReleased(KeyCode(event->key()), ShiftCode(event->modifiers()));
}

void StyleButtonWidget::changeEvent(QEvent* event) {
    // A new parent can bring another font and other container colours, and a palette change other
    // colours, so both take the same path.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange)
        button_->AmbientChanged(Ambient());
    QWidget::changeEvent(event);
}

bool StyleButtonWidget::IsPointerOver() {
    // widgetAt gives the topmost widget at the cursor, so another widget lying over the button
    // ends the hover though the cursor is still within its rectangle.
    return !pointerLeft_ && QApplication::widgetAt(QCursor::pos()) == this;
}

void StyleButtonWidget::SetOverTimer(bool running) {
    if (running)
        overTimer_->start();
    else
        overTimer_->stop();
}

void StyleButtonWidget::SurfaceChanged() {
    update();
}

void StyleButtonWidget::ShowSurfaceNow() {
    // update() only queues a paint, which would come after the click's handler; repaint() paints
    // before it returns.
    if (isVisible())
        repaint();
}

void StyleButtonWidget::SetWindowEnabled(bool enabled) {
    setEnabled(enabled);
}

void StyleButtonWidget::SetWindowRegion(const QRegion& region) {
    // The full rectangle needs no mask; clicks outside a cut shape reach the window beneath.
    if (region == QRegion(rect()))
        clearMask();
    else
        setMask(region);
}

void StyleButtonWidget::SetPointer(std::int16_t kind, const std::optional<ButtonPicture>& icon) {
    // The hand stands in for an icon without pixels. Kind 99 without an icon falls through to the
    // arrow below.
    if (kind == 99 && icon) {
        if (icon->source == "Hand" || icon->image.isNull())
            setCursor(Qt::PointingHandCursor);
        else
            setCursor(QCursor(QPixmap::fromImage(icon->image)));
        return;
    }
    switch (kind) {
    case 0:
        // Unsetting, unlike setting the arrow, lets the parent's cursor show over the button.
        unsetCursor();
        break;
    case 2:
        setCursor(Qt::CrossCursor);
        break;
    case 3:
        setCursor(Qt::IBeamCursor);
        break;
    case 11:
        setCursor(Qt::WaitCursor);
        break;
    case 13:
        setCursor(Qt::BusyCursor);
        break;
    default:
        setCursor(Qt::ArrowCursor);
        break;
    }
}

void StyleButtonWidget::SetAccessKey(QChar key) {
    // Without the release the former key would stay grabbed. A null key then leaves the id at 0,
    // and a key of q is grabbed as Alt+Q.
    if (shortcutId_ != 0)
        releaseShortcut(shortcutId_);
    shortcutId_ = 0;
    if (!key.isNull())
        shortcutId_ = grabShortcut(QKeySequence(QStringLiteral("Alt+") + key.toUpper()));
}

void StyleButtonWidget::MoveFocus(bool backwards) {
    // Qt takes true as forwards, hence the negation.
    focusNextPrevChild(!backwards);
}

void StyleButtonWidget::CaptureMouse() {
    // The press of a double click already holds the mouse until its release.
}

SystemColours StyleButtonWidget::GetSystemColours() const {
    return draw::DesktopSystemColours(palette());
}

ContainerColours StyleButtonWidget::GetContainerColours() const {
    // A button without a parent serves as its own container.
    const QWidget* container = parentWidget() ? parentWidget() : this;
    return {draw::ColourOf(container->palette().color(QPalette::Window)),
            draw::ColourOf(container->palette().color(QPalette::WindowText))};
}

std::optional<QImage> StyleButtonWidget::GrabBackground(int width, int height) {
    QWidget* parent = parentWidget();
    // With nothing returned, CaptureBackground keeps the image it has.
    if (!parent || width <= 0 || height <= 0)
        return std::nullopt;
    // The parent's own pixels under the button: rendered without its children, so the button
    // itself is not in the picture.
    QImage image(width, height, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, and the render may leave some untouched, such as those
    // beyond the parent's edge.
    image.fill(Qt::black);
    // geometry() is in the parent's coordinates: for a button at 40, 20 the parent's pixels from
    // there on land at 0, 0 of the image.
    parent->render(&image, QPoint(), QRegion(geometry()), QWidget::DrawWindowBackground);
    return image;
}

} // namespace quenvary::controls
