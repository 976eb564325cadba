// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/LinkLabelWidget.h"

#include "controls/AccessiblePress.h"

#include "draw/DesktopColours.h"
#include "draw/Surface.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QTimer>

#include <utility>

namespace quenvary::controls {

namespace {

// Shows a LinkLabel as a Qt widget: the model link_ keeps the properties and the current look,
// while this code turns Qt events into calls on it and its state into palettes, fonts and
// geometry. Mouse events on the inner label arrive through eventFilter, and pointer checks through
// the timer and leaveEvent. The model answers through callbacks that the constructor installs, so
// they must be in place before the stored properties are read. Show() carries state one way only,
// from the model to the screen.
constexpr int kTwipsPerPixel = 15;
constexpr int kMouseTimerMs = 20;

// A colour as the desktop shows it: a system colour from the toolkit's palette.
QColor Resolved(LinkColour colour, const QPalette& palette) {
    return draw::ToQColor(draw::ResolveColor(colour, draw::DesktopSystemColours(palette)));
}

Qt::CursorShape PointerShape(const LinkLabelProperties& p) {
    switch (p.MousePointer) {
    case 2:
        return Qt::CrossCursor;
    case 3:
        return Qt::IBeamCursor;
    case 11:
        return Qt::WaitCursor;
    case kMousePointerCustom:
        // The window's links carry the pointing hand; the desktop's own hand stands for it.
        return p.MouseIcon.empty() ? Qt::ArrowCursor : Qt::PointingHandCursor;
    default:
        return Qt::ArrowCursor;
    }
}

// Packs the buttons into a bit mask: left adds 1, right 2 and middle 4, so left and right together
// give 3.
std::int16_t Buttons(Qt::MouseButtons buttons) {
    return static_cast<std::int16_t>((buttons & Qt::LeftButton ? 1 : 0) |
                                     (buttons & Qt::RightButton ? 2 : 0) |
                                     (buttons & Qt::MiddleButton ? 4 : 0));
}

// The caller chooses the buttons because Qt reports them in two ways: a move has only the set
// being held, while a press or release names the one button that changed.
LinkMouseArgs ArgsOf(const QMouseEvent* event, Qt::MouseButtons buttons) {
    const Qt::KeyboardModifiers keys = event->modifiers();
    LinkMouseArgs args;
    args.Button = Buttons(buttons);
    args.Shift =
        static_cast<std::int16_t>((keys & Qt::ShiftModifier ? 1 : 0) | (keys & Qt::ControlModifier ? 2 : 0) |
                                  (keys & Qt::AltModifier ? 4 : 0));
    // The event was sent to the label, so the position counts from the label's corner; 10 pixels
    // across become 150 twips.
    args.x = static_cast<float>(event->position().x() * kTwipsPerPixel);
    args.y = static_cast<float>(event->position().y() * kTwipsPerPixel);
    return args;
}

// The label that draws the caption; it marks the control's keyboard focus with the dotted
// rectangle of a focused control.
class LinkText : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override {
        QLabel::paintEvent(event);
        // The focus belongs to the surrounding control, not to this label, so the parent is asked.
        if (!parentWidget() || !parentWidget()->hasFocus())
            return;
        QPainter painter(this);
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = rect();
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
};

class LinkLabelAccessible : public QAccessibleWidget {
public:
    explicit LinkLabelAccessible(LinkLabelWidget* link) : QAccessibleWidget(link, QAccessible::Link) {
        addControllingSignal(QStringLiteral("clicked()"));
    }
    LinkLabelWidget* link() const { return static_cast<LinkLabelWidget*>(widget()); }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && link()->accessibleName().isEmpty())
            return link()->text();
        return QAccessibleWidget::text(t);
    }
    // The label inside is the link itself, not a second text to read.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override {
        if (action == pressAction())
            PressAtNextTurn(link());
    }
};

// Null for a foreign class lets other factories try. The name compared must stay the full one,
// with its namespace, that Q_OBJECT records, or the widget falls back to Qt's own interface.
QAccessibleInterface* LinkLabelFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("quenvary::controls::LinkLabelWidget") && object && object->isWidgetType())
        return new LinkLabelAccessible(static_cast<LinkLabelWidget*>(object));
    return nullptr;
}

void InstallFactoryOnce() {
    static const bool installed = [] {
        QAccessible::installFactory(LinkLabelFactory);
        return true;
    }();
    (void)installed;
}

} // namespace

QFont LinkLabelWidget::ToolkitFont(const support::StoredFont& stored) {
    QFont font = draw::ClassicFont(QFont(QString::fromStdString(stored.Name)));
    font.setPointSizeF(stored.Size);
    font.setWeight(stored.Bold() ? QFont::Bold : QFont::Normal);
    font.setItalic(stored.Italic);
    font.setUnderline(stored.Underline);
    font.setStrikeOut(stored.Strikethrough);
    return font;
}

support::StoredFont LinkLabelWidget::AmbientFont() {
    const QFont font = QApplication::font();
    support::StoredFont stored;
    stored.Name = font.family().toStdString();
    // Qt returns -1 for a font sized in pixels; StoredFont's own default size is kept then.
    stored.Size = font.pointSizeF() > 0 ? font.pointSizeF() : stored.Size;
    stored.Weight = font.bold() ? 700 : 400;
    stored.Italic = font.italic();
    return stored;
}

LinkLabelWidget::LinkLabelWidget(platform::ShellApi& shell, const std::string& programFolder,
                                 const support::PropertyBag& stored, const QRect& place, QWidget* parent)
    : QWidget(parent), link_(shell, programFolder, AmbientFont()), lblLink_(new LinkText(this)),
      tmrMouse_(new QTimer(this)) {
    InstallFactoryOnce();
    lblLink_->setObjectName("lblLink");
    lblLink_->setTextFormat(Qt::PlainText);
    // Without tracking, Qt sends moves only while a button is held, and hovering would go
    // unnoticed.
    lblLink_->setMouseTracking(true);
    lblLink_->installEventFilter(this);
    lblLink_->setAutoFillBackground(false);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    cursorPosition = [] { return QCursor::pos(); };

    tmrMouse_->setObjectName("tmrMouse");
    tmrMouse_->setInterval(kMouseTimerMs);
    connect(tmrMouse_, &QTimer::timeout, this, &LinkLabelWidget::MouseTimerTick);

    // The callbacks are set before the calls into link_ below, so that whatever loading the
    // properties sets off finds them.
    link_.Click = [this] { emit clicked(); };
    link_.Refresh = [this] { Show(); };
    link_.SetMouseTimer = [this](bool running) {
        if (running)
            tmrMouse_->start();
        else
            tmrMouse_->stop();
    };
    link_.MeasureLabel = [](int& width, int& height, const std::string& caption,
                            const support::StoredFont& font) {
        // Measured with the same font conversion Show() uses for drawing, so the two agree; line
        // breaks in the caption count, and nothing is wrapped.
        const QSize size = QFontMetrics(ToolkitFont(font)).size(0, QString::fromStdString(caption));
        width = size.width();
        height = size.height();
    };
    // On a visible widget resize() runs resizeEvent at once, which calls back into link_ while it
    // is still inside its own call. A hidden widget gets no event yet, so the label is resized
    // here as well.
    link_.ResizeControl = [this](int width, int height) {
        resize(width, height);
        lblLink_->resize(width, height);
    };

    setGeometry(place);
    // Qt holds back the resize event of a widget not yet shown, so the model is told its size by
    // hand, before the properties are read.
    link_.Resized(width(), height());
    lblLink_->setGeometry(0, 0, width(), height());
    link_.ReadProperties(stored);
    // tmrMouse is enabled when the control is made: its first tick puts up the normal look.
    tmrMouse_->start();
    Show();
}

void LinkLabelWidget::Show() {
    const LinkLabelProperties& p = link_.properties();
    const LinkLabel::Look& look = link_.look();
    QPalette own = palette();
    own.setColor(QPalette::Window, Resolved(look.BackColor, palette()));
    setPalette(own);

    QPalette text = lblLink_->palette();
    text.setColor(QPalette::WindowText, Resolved(look.ForeColor, palette()));
    // setColor without a group sets all colour groups, so the grey for the disabled state has to
    // come after it.
    text.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    lblLink_->setPalette(text);
    lblLink_->setFont(ToolkitFont(look.Font));

    const QString caption = QString::fromStdString(ShownCaption(p.Caption, p.UseMnemonic));
    // A refresh that leaves the caption as it was must not announce a new name to accessibility
    // clients.
    if (lblLink_->text() != caption) {
        lblLink_->setText(caption);
        QAccessibleEvent renamed(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&renamed);
    }
    lblLink_->setWordWrap(p.WordWrap);
    lblLink_->setAlignment((p.Alignment == 1   ? Qt::AlignRight
                            : p.Alignment == 2 ? Qt::AlignHCenter
                                               : Qt::AlignLeft) |
                           Qt::AlignTop);
    if (p.BorderStyle == 0)
        lblLink_->setFrameStyle(QFrame::NoFrame);
    else
        lblLink_->setFrameStyle(p.Appearance == 0 ? QFrame::Box | QFrame::Plain
                                                  : QFrame::Panel | QFrame::Sunken);
    // A disabled label takes no clicks, focus or presses: the whole control is disabled.
    setEnabled(p.Enabled);
    lblLink_->setCursor(PointerShape(p));
    lblLink_->resize(link_.labelWidth(), link_.labelHeight());
    update();
}

// Asks for the pointer's place on the screen instead of relying on events. Pointer and corner go
// in as pixels but the size as twips: a control 100 pixels wide passes 1500.
void LinkLabelWidget::MouseTimerTick() {
    const QPoint pointer = cursorPosition();
    const QPoint corner = mapToGlobal(QPoint(0, 0));
    link_.MouseTimerTick(PointerInsideControl(pointer.x(), pointer.y(), corner.x(), corner.y(),
                                              width() * kTwipsPerPixel, height() * kTwipsPerPixel,
                                              kTwipsPerPixel, kTwipsPerPixel));
}

// Returning true keeps an event from the label. Presses, releases and double clicks end here,
// while moves go on to it.
bool LinkLabelWidget::eventFilter(QObject* watched, QEvent* event) {
    // A disabled label raises nothing, also for events sent to it directly.
    if (watched != lblLink_ || !isEnabled())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseMove: {
        LinkMouseArgs args =
            ArgsOf(static_cast<QMouseEvent*>(event), static_cast<QMouseEvent*>(event)->buttons());
        link_.LabelMouseMove(args);
        return false;
    }
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        LinkMouseArgs args = ArgsOf(mouse, mouse->button());
        link_.LabelMouseDown(args);
        return true;
    }
    // Qt sends a double click as press, release, double click, release. The model therefore gets
    // down, up, click, double click, up: the flag set by the double click suppresses the second
    // Click and is reset by the next release, of whichever button.
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        LinkMouseArgs args = ArgsOf(mouse, mouse->button());
        link_.LabelMouseUp(args);
        // The release that ends a double click raises no second Click.
        const bool endsDoubleClick = std::exchange(doubleClicked_, false);
        // A click needs the left button let go over the label; dragging off before releasing
        // cancels it.
        if (mouse->button() == Qt::LeftButton && !endsDoubleClick &&
            lblLink_->rect().contains(mouse->position().toPoint()))
            link_.LabelClick();
        return true;
    }
    case QEvent::MouseButtonDblClick:
        doubleClicked_ = true;
        link_.LabelDblClick();
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

void LinkLabelWidget::leaveEvent(QEvent* event) {
    // The pointer left the control: the hover look ends now, as tmrMouse would end it, so a
    // pointer that leaves the window from the link leaves neither the look nor the timer behind.
    if (tmrMouse_->isActive())
        link_.MouseTimerTick(false);
    QWidget::leaveEvent(event);
}

// The model has to hear the new size first, as the label then takes the size the model reports.
void LinkLabelWidget::resizeEvent(QResizeEvent*) {
    link_.Resized(width(), height());
    lblLink_->resize(link_.labelWidth(), link_.labelHeight());
}

void LinkLabelWidget::showEvent(QShowEvent*) {
    lblLink_->setToolTip(toolTip());
}

void LinkLabelWidget::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Returning without the base class leaves the event accepted, so Enter does not travel on
        // to the parent, where a dialog would press its default button.
        click();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

// LinkText draws the focus rectangle from this widget's focus, so the label is repainted when that
// changes.
void LinkLabelWidget::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    lblLink_->update();
}

void LinkLabelWidget::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    lblLink_->update();
}

} // namespace quenvary::controls
