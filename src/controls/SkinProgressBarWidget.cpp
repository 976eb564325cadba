// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/SkinProgressBarWidget.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>

namespace quenvary::controls {

namespace {

// Shows a progress bar's surface in a Qt widget and reports its value to accessibility clients.
// The bar's Refresh callback schedules a repaint and announces the new value, and paintEvent then
// copies the finished image. The constructor sets Refresh before it loads the properties and sizes
// the bar, so redraws during loading already reach the widget.
class SkinProgressBarAccessible : public QAccessibleWidget {
public:
    explicit SkinProgressBarAccessible(SkinProgressBarWidget* bar)
        : QAccessibleWidget(bar, QAccessible::ProgressBar) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) {
            const auto& p = static_cast<const SkinProgressBarWidget*>(widget())->bar().properties();
            return QString::number(p.Value);
        }
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* SkinProgressBarFactory(const QString& className, QObject* object) {
    // Qt asks with the class names up the object's inheritance chain, so an exact match also
    // serves subclasses. The match is what makes the downcast valid.
    if (className == QLatin1String("quenvary::controls::SkinProgressBarWidget") && object &&
        object->isWidgetType())
        return new SkinProgressBarAccessible(static_cast<SkinProgressBarWidget*>(object));
    return nullptr;
}

void InstallFactoryOnce() {
    // A local static is initialised once, so many widgets still install a single factory.
    static const bool installed = [] {
        QAccessible::installFactory(SkinProgressBarFactory);
        return true;
    }();
    (void)installed;
}

} // namespace

SkinProgressBarWidget::SkinProgressBarWidget(platform::DialogApi& dialogs, const support::PropertyBag& stored,
                                             const QRect& place, QWidget* parent)
    : QWidget(parent), bar_(dialogs) {
    InstallFactoryOnce();
    // paintEvent covers the whole widget, so Qt need not erase it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    bar_.Refresh = [this] {
        update();
        QAccessibleValueChangeEvent changed(this, bar_.properties().Value);
        QAccessible::updateAccessibility(&changed);
    };
    bar_.ReadProperties(stored);
    setGeometry(place);
    // A hidden control gets its resize notification only when shown; the bar draws its frame now.
    bar_.Resize(width(), height());
}

void SkinProgressBarWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The whole image at once: on a scaled screen it is enlarged as one picture.
    painter.drawImage(rect(), bar_.surface().image());
}

void SkinProgressBarWidget::resizeEvent(QResizeEvent*) {
    // Skips a second redraw when the constructor has already given the bar this size.
    if (width() != bar_.surface().Width() || height() != bar_.surface().Height())
        bar_.Resize(width(), height());
}

} // namespace quenvary::controls
