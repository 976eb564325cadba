// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/WindowParts.h"

#include "app/Artwork.h"
#include "app/Form1StoredProperties.h"
#include "draw/Surface.h"

#include <QPalette>

#include <string>

namespace quenvary::app {

// Builds the fonts, colours, drawn buttons and labels of the main window. A control's name is the
// key to everything about it: MakeStyleButton and MakeLabel2 use the same string for the object
// name and the place table, and for a button also the stored properties.
QFont ArialFont(double points, bool bold) {
    QFont font = draw::ClassicFont(QFont("Arial"));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

void Place(QWidget* widget, const char* name) {
    widget->setGeometry(PixelRect(PlaceOf(name)));
}

void SetForeColour(QWidget* widget, std::uint32_t bgr) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, ToQColor(bgr));
    widget->setPalette(palette);
}

controls::StyleButtonWidget* MakeStyleButton(const char* name, QWidget* parent) {
    // The pictures the stored layout names beyond plain colour blocks.
    const controls::PictureLoader pictures =
        [](std::string_view text) -> std::optional<controls::ButtonPicture> {
        if (text == "SaveSettings")
            return controls::MakePicture(controls::ButtonPicture::Kind::Icon, SaveSettingsIcon(),
                                         std::string(text));
        // Any other picture text yields no picture from this loader.
        return std::nullopt;
    };
    auto* button =
        new controls::StyleButtonWidget(Form1StoredProperties().PropertiesOf(name), pictures, parent);
    Named(button, name);
    Place(button, name);
    return button;
}

ClickLabel* MakeLabel2(int index, QWidget* parent, const QString& text,
                       const std::function<void()>& onClick) {
    // Index 3 gives "Label2(3)", the form in which the place table must list the label.
    const std::string name = "Label2(" + std::to_string(index) + ")";
    auto* label = Named(new ClickLabel(text, parent), name.c_str());
    Place(label, name.c_str());
    // The label is also the connection's context, so the action is disconnected when the label is
    // destroyed.
    QObject::connect(label, &ClickLabel::clicked, label, onClick);
    return label;
}

} // namespace quenvary::app
