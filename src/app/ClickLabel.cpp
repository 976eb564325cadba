// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ClickLabel.h"

#include "controls/AccessiblePress.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QTextDocumentFragment>

namespace quenvary::app {

namespace {

// Presents a ClickLabel to accessibility clients as a link with a name and a press action. The
// label constructors install the factory, through which Qt obtains this object for a label. A
// press goes to controls::PressAtNextTurn rather than emitting the signal here.
class ClickLabelAccessible : public QAccessibleWidget {
public:
    explicit ClickLabelAccessible(ClickLabel* label) : QAccessibleWidget(label, QAccessible::Link) {
        addControllingSignal(QStringLiteral("clicked()"));
    }

    QString text(QAccessible::Text t) const override {
        const auto* label = static_cast<const ClickLabel*>(widget());
        // An accessible name set on the label wins; without one the label's text is used with its
        // markup removed, so "<b>Save</b>" is read as "Save".
        if (t == QAccessible::Name && label->accessibleName().isEmpty())
            return QTextDocumentFragment::fromHtml(label->text()).toPlainText();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override {
        if (action == pressAction())
            controls::PressAtNextTurn(static_cast<ClickLabel*>(widget()));
    }
};

QAccessibleInterface* ClickLabelFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("quenvary::app::ClickLabel") && object && object->isWidgetType())
        return new ClickLabelAccessible(static_cast<ClickLabel*>(object));
    // A null result tells Qt that this factory does not handle the class.
    return nullptr;
}

void InstallFactoryOnce() {
    // The static's initialiser runs for the first label only; later constructors find it done.
    static const bool installed = [] {
        QAccessible::installFactory(ClickLabelFactory);
        return true;
    }();
    (void)installed;
}

} // namespace

ClickLabel::ClickLabel(QWidget* parent) : QLabel(parent) {
    InstallFactoryOnce();
}
ClickLabel::ClickLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    InstallFactoryOnce();
}

} // namespace quenvary::app
