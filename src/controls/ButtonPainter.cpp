// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/ButtonPainter.h"

#include "controls/ButtonCaption.h"

#include <QPainter>

#include <cmath>

namespace quenvary::controls {

namespace {

using draw::Surface;
using Look = ButtonLook;

// -round(ratio x y) with the ratio and the product in single precision, halves to even.
int RowShade(float total, int height, int row) {
    // With total 25 and height 20 the ratio is 1.25, so row 10 gives 12.5 and returns -12, and row
    // 20 returns -25. The height must not be 0; the callers' loops run from 1 to H and so make no
    // call then.
    const float ratio = total / static_cast<float>(height);
    const float product = ratio * static_cast<float>(row);
    return -static_cast<int>(std::nearbyint(product));
}

// Paints one button once. The surface and scene are held by reference and must outlive the
// painter, while the palette, font and caption rectangles are copies, because some looks change
// them for a single caption and then put them back. Looks without a fill of their own, such as
// Framed or Standard, leave the surface's existing pixels as the face.
class Painter {
public:
    Painter(Surface& surface, const ButtonScene& scene, int lastCaptionStyle)
        : s_(surface), scene_(scene), p_(scene.palette), W(scene.width), H(scene.height), font_(scene.font),
          captionRect_(scene.captionRect), pressedRect_(scene.pressedRect), lastStyle_(lastCaptionStyle) {}

    // Draws the look first and the picture last, so the picture lies over the caption and the
    // edges. The result is the last caption style used, or the one passed in when no caption was
    // drawn through DrawCaption.
    int Paint(ButtonMode mode) {
        switch (static_cast<Look>(scene_.type)) {
        case Look::Framed:
            Framed(mode);
            break;
        case Look::Standard:
            Standard(mode);
            break;
        case Look::Themed:
            Themed(mode);
            break;
        case Look::Rounded:
            Rounded(mode);
            break;
        case Look::Etched:
            Etched(mode);
            break;
        case Look::Soft3D:
            Soft3D(mode);
            break;
        case Look::Thin:
            Thin(mode);
            break;
        case Look::FlatHot:
            FlatHot(mode);
            break;
        case Look::HotSelect:
            HotSelect(mode);
            break;
        // Draws no caption or edge; a caption appears only if DrawPicture repaints it for a
        // picture placed behind the text.
        case Look::Bare:
            break;
        case Look::Transparent:
            Transparent(mode);
            break;
        case Look::FlatHot3D:
            FlatHot3D(mode);
            break;
        case Look::Oval:
            Oval(mode);
            break;
        case Look::Gradient:
            Gradient(mode);
            break;
        default:
            break; // a type outside the list: the face and the picture only
        }
        DrawPicture(mode);
        return lastStyle_;
    }

private:
    // Compares plain integers, so a type outside the list matches no look.
    bool Is(Look look) const { return scene_.type == static_cast<std::int32_t>(look); }
    // Under a soft bevel the amounts written in the looks count half: -50 moves each component by
    // -25. P differs from S only in shifting blue in proportion to itself.
    Colour S(Colour c, int amount) const { return ShiftColor(c, amount, scene_.softBevel); }
    Colour P(Colour c, int amount) const { return ShiftColor(c, amount, scene_.softBevel, true); }
    int Hover() const { return scene_.hovering ? kCaptionHover : kCaptionNormal; }

    // Primitives.
    void fill(int x, int y, int w, int h, Colour c) { s_.Fill(x, y, x + w, y + h, c); }
    // Takes a width and height, while Surface wants the right and bottom edges; line below passes
    // its end points through unchanged.
    void frame(int x, int y, int w, int h, Colour c) { s_.Frame(x, y, x + w, y + h, c); }
    void line(int x1, int y1, int x2, int y2, Colour c) { s_.Line(x1, y1, x2, y2, c); }
    void pixel(int x, int y, Colour c) { s_.SetPixel(x, y, c); }
    void corners(Colour c) { pixel(1, 1, c), pixel(1, H - 2, c), pixel(W - 2, 1, c), pixel(W - 2, H - 2, c); }
    // Draws an outer ring in c1 (left and top) and c2 (right and bottom), then an inner ring in c3
    // and c4, all set in by o pixels. Light colours at left and top make the button look raised;
    // swapping the pairs makes it look pressed. With single set, c3 and c4 are not used.
    void bevel(Colour c1, Colour c2, Colour c3, Colour c4, int o, bool single = false) {
        // For a button of 80 x 24 and o = 1, R is 78 and B is 22, which leaves the outermost
        // pixels free for a frame.
        const int R = W - 1 - o, B = H - 1 - o;
        line(o, B, o, o, c1);
        line(o, o, R, o, c1);
        line(R, o, R, B, c2);
        // Each earlier leg ends where the next begins; this one has no successor and so runs one
        // pixel further, to o - 1.
        line(R, B, o - 1, B, c2);
        if (single)
            return;
        line(o + 1, B - 1, o + 1, o + 1, c3);
        line(o + 1, o + 1, R - 1, o + 1, c3);
        line(R - 1, o + 1, R - 1, B - 1, c4);
        line(R - 1, B - 1, o, B - 1, c4);
    }
    void ellipse(Colour outline, Colour inside) {
        // The painter is local so that it ends on return: Qt allows one active painter per device,
        // and the caption that follows opens its own on the same canvas.
        QPainter painter(&s_.canvas());
        painter.setPen(QPen(QColor::fromRgb(draw::ToRgb(outline)), 2));
        painter.setBrush(QColor::fromRgb(draw::ToRgb(inside)));
        painter.drawEllipse(QRectF(0.5, 0.5, W - 1, H - 1));
    }
    // The rectangle is drawn by inverting pixels, so a look must call this at most once per
    // painting; a second call would erase the first.
    void focus() {
        if (scene_.showFocusRect && scene_.hasFocus)
            DrawFocusRect(s_, scene_.focusRect);
    }

    // Captions.
    void text(const QRect& rect, Colour c) { DrawCaptionText(s_, scene_.caption, font_, rect, c); }
    // Draws shifted copies of the caption that the real text then partly covers, so it has to run
    // before that text. Effect 1 puts a dark copy at lower right and a light one at upper left, 2
    // swaps the two shades, and 3 or more keeps only the dark copy. Zero or less draws nothing.
    void CaptionEffect(const QRect& rect) {
        const int fx = scene_.specialEffect;
        if (fx <= 0)
            return;
        Colour base = p_.face;
        // The relief shades start from the colour taken to lie under the caption, which is not the
        // plain face for these looks. From a component of 192 the copies get 152 and 232 when the
        // bevel is not soft.
        if (Is(Look::Themed) || Is(Look::Rounded) || Is(Look::Gradient))
            base = p_.themedFace;
        else if (Is(Look::HotSelect) && scene_.hovering && scene_.lastLookUp && scene_.colorScheme != 2)
            base = p_.selectionLight;
        text(rect.translated(1, 1), S(base, fx == 2 ? 40 : -40));
        if (fx < 3)
            text(rect.translated(-1, -1), S(base, fx == 2 ? -40 : 40));
    }
    void DrawCaption(int style) {
        // Recorded before drawing, since both Paint's result and the repaint at the end of
        // DrawPicture depend on it.
        lastStyle_ = style;
        switch (style) {
        case kCaptionNormal:
            CaptionEffect(captionRect_), text(captionRect_, p_.text);
            break;
        case kCaptionHover:
            CaptionEffect(captionRect_), text(captionRect_, p_.textOver);
            break;
        case kCaptionPressed:
            CaptionEffect(pressedRect_);
            // Rounded fills its pressed face from the shadow colour, so the caption takes the
            // light shade to stand out.
            text(pressedRect_, Is(Look::Rounded) ? p_.light : p_.textOver);
            break;
        case kCaptionEngraved:
            // The light copy goes down first and the shadow-coloured text over it; in the other
            // order the highlight would cover the text.
            text(pressedRect_, p_.highlight), text(captionRect_, p_.shadow);
            break;
        case kCaptionGreyed:
            text(captionRect_, p_.shadow);
            break;
        case kCaptionThemedDisabled:
            text(captionRect_, P(p_.themedFace, -104));
            break;
        case kCaptionGradientDisabled:
            text(pressedRect_, p_.highlight), text(captionRect_, p_.face);
            break;
        case kCaptionGradientPressed:
            text(pressedRect_, S(p_.shadow, -50)), text(captionRect_, p_.highlight);
            break;
        default:
            break;
        }
    }

    // Looks.
    void Framed(ButtonMode mode) {
        if (mode == ButtonMode::Down) {
            DrawCaption(kCaptionPressed);
            // Set in by 1 because the dark frame below takes the outermost ring in every mode.
            bevel(p_.shadow, p_.highlight, p_.shadow, p_.highlight, 1);
        } else {
            DrawCaption(mode == ButtonMode::Up ? Hover() : kCaptionEngraved);
            bevel(p_.highlight, p_.shadow, p_.highlight, p_.shadow, 1);
        }
        frame(0, 0, W, H, p_.darkShadow);
        if (mode != ButtonMode::Disabled)
            focus();
    }
    void Standard(ButtonMode mode) {
        // The default look needs showFocusRect as well; without it a default button is drawn like
        // any other.
        const bool asDefault = scene_.showFocusRect && scene_.isDefault;
        switch (mode) {
        case ButtonMode::Up:
            DrawCaption(Hover());
            if (asDefault) {
                // A default button's bevel moves in by one pixel to make room for the dark frame.
                // The focus rectangle is drawn only in this branch, so a focused button that is
                // not the default shows none here.
                bevel(p_.highlight, p_.darkShadow, p_.light, p_.shadow, 1);
                focus();
                frame(0, 0, W, H, p_.darkShadow);
            } else {
                bevel(p_.highlight, p_.darkShadow, p_.light, p_.shadow, 0);
            }
            break;
        case ButtonMode::Down:
            DrawCaption(kCaptionPressed);
            // A pressed default button gets two flat frames in place of the sunken bevel.
            if (asDefault) {
                frame(0, 0, W, H, p_.darkShadow);
                frame(1, 1, W - 2, H - 2, p_.shadow);
                focus();
            } else {
                bevel(p_.darkShadow, p_.highlight, p_.shadow, p_.light, 0);
            }
            break;
        case ButtonMode::Disabled:
            DrawCaption(kCaptionEngraved);
            bevel(p_.highlight, p_.darkShadow, p_.light, p_.shadow, 0);
            break;
        }
    }
    // Shades the face row by row, darkening as i grows: toward the top when asked, otherwise
    // toward the bottom. In the downward case the rows run from 1 to H, so row 0 is left for the
    // frame that Themed draws afterwards.
    void ThemedShading(Colour base, bool towardTop) {
        for (int i = 1; i <= H; ++i)
            line(0, towardTop ? H - i : i, W, towardTop ? H - i : i, P(base, RowShade(25.0f, H, i)));
    }
    // Builds all its shades on themedFace and never calls focus(); a focused or default button is
    // shown by a coloured inner edge instead, if showFocusRect is set.
    void Themed(ButtonMode mode) {
        const Colour tf = p_.themedFace;
        if (mode == ButtonMode::Disabled) {
            fill(0, 0, W, H, P(tf, -24));
            DrawCaption(kCaptionThemedDisabled);
            frame(0, 0, W, H, P(tf, -84));
            corners(P(tf, -72));
            return;
        }
        if (mode == ButtonMode::Down) {
            // Pressed shades start from a face 32 darker, and the gradient is turned round so that
            // the darkest rows are at the top.
            const Colour D = P(tf, -32);
            ThemedShading(D, true);
            DrawCaption(kCaptionPressed);
            // The outline and its corner pixels are fixed colours, the same for each colour
            // scheme; in this byte order 0x733C00 is a dark blue.
            frame(0, 0, W, H, 0x733C00);
            corners(0x7B4D10);
            line(2, H - 2, W - 2, H - 2, P(D, 16));
            line(1, H - 3, W - 2, H - 3, P(D, 10));
            line(W - 2, 2, W - 2, H - 2, P(D, 5));
            line(W - 3, 3, W - 3, H - 3, tf);
            line(2, 1, W - 2, 1, P(D, -32));
            line(1, 2, W - 2, 2, P(D, -24));
            line(1, 2, 1, H - 2, P(D, -32));
            line(2, 2, 2, H - 2, P(D, -22));
            return;
        }
        ThemedShading(tf, false);
        DrawCaption(Hover());
        frame(0, 0, W, H, 0x733C00);
        corners(0x7B4D10);
        // The frame goes first because the lines after it overwrite parts of it; changing the
        // order changes which colour wins where they meet.
        auto edge = [this](Colour outer, Colour bottom, Colour top1, Colour top2, Colour sides) {
            frame(1, 2, W - 2, H - 4, outer);
            line(2, H - 2, W - 2, H - 2, bottom);
            line(2, 1, W - 2, 1, top1);
            line(1, 2, W - 1, 2, top2);
            line(2, 3, 2, H - 3, sides);
            line(W - 3, 3, W - 3, H - 3, sides);
        };
        // Hovering wins over focus and default, so a focused button under the pointer gets the
        // orange edge, not the blue one.
        if (scene_.hovering) {
            edge(0x31B2FF, 0x0096E7, 0xCEF3FF, 0x8CDBFF, 0x6BCBFF);
        } else if (scene_.showFocusRect && (scene_.hasFocus || scene_.isDefault)) {
            edge(0xE7AE8C, 0xEF826B, 0xFFE7CE, 0xF7D7BD, 0xF0D1B5);
        } else {
            // With neither state the edge is shaded from the face itself, lighter along the top
            // and darker at the right and bottom.
            line(2, H - 2, W - 2, H - 2, P(tf, -48));
            line(1, H - 3, W - 2, H - 3, P(tf, -32));
            line(W - 2, 2, W - 2, H - 2, P(tf, -36));
            line(W - 3, 3, W - 3, H - 3, P(tf, -24));
            line(2, 1, W - 2, 1, P(tf, 16));
            line(1, 2, W - 2, 2, P(tf, 10));
            line(1, 2, 1, H - 2, P(tf, -5));
            line(2, 3, 2, H - 3, P(tf, -10));
        }
    }
    void Rounded(ButtonMode mode) {
        if (mode != ButtonMode::Down) {
            // The fill must precede the caption, and the edges follow it, so text that reaches the
            // rim is covered by them.
            fill(1, 1, W - 2, H - 2, p_.light);
            DrawCaption(mode == ButtonMode::Up ? Hover() : kCaptionEngraved);
            frame(0, 0, W, H, p_.darkShadow);
            corners(p_.darkShadow);
            line(1, 2, 2, 0, p_.face);
            line(3, 2, W - 3, 2, p_.highlight);
            line(2, 2, 2, H - 3, p_.highlight);
            pixel(3, 3, p_.highlight);
            line(W - 3, 1, W - 3, H - 3, p_.face);
            line(1, H - 3, W - 3, H - 3, p_.face);
            pixel(W - 4, H - 4, p_.face);
            line(W - 2, 2, W - 2, H - 2, p_.shadow);
            line(2, H - 2, W - 2, H - 2, p_.shadow);
            pixel(W - 3, H - 3, p_.shadow);
            return;
        }
        fill(1, 1, W - 2, H - 2, S(p_.shadow, -16));
        // CaptionEffect takes themedFace as its base for this look, so it is set to the dark
        // pressed fill while the caption is drawn. The value put back afterwards equals the one
        // DerivePalette gives when themed is off.
        p_.themedFace = S(p_.shadow, -16);
        DrawCaption(kCaptionPressed);
        p_.themedFace = S(p_.face, 48);
        frame(0, 0, W, H, p_.darkShadow);
        frame(1, 1, W - 2, H - 2, S(p_.shadow, -64));
        frame(2, 2, W - 4, H - 4, S(p_.shadow, -32));
        pixel(2, 2, S(p_.shadow, -64));
        pixel(3, 3, S(p_.shadow, -32));
        corners(p_.darkShadow);
        // These lighter lines overwrite the right and bottom of the dark rings drawn above, which
        // leaves the depth at the left and top.
        line(W - 3, 1, W - 3, H - 3, p_.shadow);
        line(1, H - 3, W - 2, H - 3, p_.shadow);
        pixel(W - 4, H - 4, p_.shadow);
        line(W - 2, 3, W - 2, H - 2, S(p_.shadow, -16));
        line(3, H - 2, W - 2, H - 2, S(p_.shadow, -16));
        line(W - 2, H - 3, W - 4, H - 1, S(p_.shadow, -32));
        pixel(2, H - 2, S(p_.shadow, -32));
        pixel(W - 2, 2, S(p_.shadow, -32));
    }
    void CaptionFocusMark() {
        if (!scene_.hasFocus || !scene_.showFocusRect)
            return;
        // Follows the scene's unpressed rectangle, with 2 pixels of room at each side and 1 above
        // and below: a 40 x 14 caption gets a 44 x 16 frame. It is a solid frame, not the inverted
        // dotted one.
        const QRect& r = scene_.captionRect;
        frame(r.left() - 2, r.top() - 1, r.width() + 4, r.height() + 2, 0xCC9999);
    }
    void Etched(ButtonMode mode) {
        switch (mode) {
        case ButtonMode::Up:
            fill(1, 1, W - 1, H - 1, S(p_.face, 12));
            DrawCaption(Hover());
            // The highlight frame sits one pixel down and right of the dark frame, which is drawn
            // second and covers it where they cross. The two together read as a groove, so their
            // order matters.
            frame(1, 1, W - 1, H - 1, p_.highlight);
            frame(0, 0, W - 1, H - 1, S(p_.shadow, -26));
            pixel(1, H - 2, S(p_.shadow, 26));
            pixel(W - 2, 1, S(p_.shadow, 26));
            CaptionFocusMark();
            break;
        case ButtonMode::Down:
            fill(1, 1, W - 2, H - 2, S(p_.shadow, 16));
            frame(0, 0, W - 1, H - 1, S(p_.shadow, -26));
            line(W - 1, 1, W - 1, H, p_.highlight);
            line(1, H - 1, W - 1, H - 1, p_.highlight);
            // Calls text directly, so the pressed caption neither moves nor gets an effect, and
            // lastStyle_ keeps its earlier value.
            text(captionRect_, p_.textOver);
            CaptionFocusMark();
            break;
        case ButtonMode::Disabled:
            DrawCaption(kCaptionGreyed);
            frame(0, 0, W, H, p_.shadow);
            break;
        }
    }
    void Soft3D(ButtonMode mode) {
        // One slightly lifted light shade serves both rings, so the edge is a plain two-pixel band
        // without the dark outer line of Standard.
        const Colour L = S(p_.light, 8);
        if (mode == ButtonMode::Down) {
            DrawCaption(kCaptionPressed);
            bevel(p_.shadow, L, p_.shadow, L, 0);
            focus();
            return;
        }
        DrawCaption(mode == ButtonMode::Up ? Hover() : kCaptionGreyed);
        bevel(L, p_.shadow, L, p_.shadow, 0);
        // Down has already returned, so this only keeps the focus rectangle off a disabled button.
        if (mode == ButtonMode::Up)
            focus();
    }
    void Thin(ButtonMode mode) {
        if (mode == ButtonMode::Down) {
            DrawCaption(kCaptionPressed);
            // The two zeros fill the inner-ring colours, which a single bevel never reads.
            bevel(p_.shadow, p_.highlight, 0, 0, 0, true);
            focus();
            return;
        }
        DrawCaption(mode == ButtonMode::Up ? Hover() : kCaptionEngraved);
        bevel(p_.highlight, p_.shadow, 0, 0, 0, true);
        if (mode == ButtonMode::Up)
            focus();
    }
    void FlatHot(ButtonMode mode) {
        switch (mode) {
        case ButtonMode::Up:
            DrawCaption(Hover());
            // The edge exists only under the pointer or while pressed; an idle or disabled button
            // shows just its caption and picture.
            if (scene_.hovering)
                bevel(p_.highlight, p_.shadow, 0, 0, 0, true);
            focus();
            break;
        case ButtonMode::Down:
            DrawCaption(kCaptionPressed);
            bevel(p_.shadow, p_.highlight, 0, 0, 0, true);
            focus();
            break;
        case ButtonMode::Disabled:
            DrawCaption(kCaptionEngraved);
            break;
        }
    }
    void HotSelect(ButtonMode mode) {
        switch (mode) {
        case ButtonMode::Up:
            // Hover is tested twice because the caption has to lie between the fill and the frame.
            // The fill starts at 1, as the frame covers the first row and column.
            if (scene_.hovering)
                fill(1, 1, W, H, p_.selectionLight);
            DrawCaption(Hover());
            if (scene_.hovering)
                frame(0, 0, W, H, p_.selection);
            focus();
            break;
        case ButtonMode::Down:
            // A press without hovering leaves the face unfilled. In the custom scheme
            // selectionLight is the face itself, so it is darkened by 32; the others mix the
            // selection with level 128, darker than the hover's 176.
            if (scene_.hovering)
                fill(0, 0, W, H,
                     scene_.colorScheme == 2 ? S(p_.selectionLight, -32) : LightenColor(p_.selection, 128));
            DrawCaption(kCaptionPressed);
            frame(0, 0, W, H, p_.selection);
            focus();
            break;
        case ButtonMode::Disabled:
            DrawCaption(kCaptionGreyed);
            break;
        }
    }
    void Transparent(ButtonMode mode) {
        // Without a usable background the surface keeps what it holds. The block also ends this
        // painter before DrawCaption opens another on the same canvas.
        if (scene_.background && !scene_.background->isNull()) {
            QPainter painter(&s_.canvas());
            // Source mode replaces the pixels, alpha included, where the default mode would blend
            // the background with what is already there.
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(QPoint(0, 0), *scene_.background, QRect(0, 0, W, H));
        }
        DrawCaption(mode == ButtonMode::Up     ? Hover()
                    : mode == ButtonMode::Down ? kCaptionPressed
                                               : kCaptionEngraved);
        if (mode != ButtonMode::Disabled)
            focus();
    }
    void FlatHot3D(ButtonMode mode) {
        switch (mode) {
        case ButtonMode::Up:
            DrawCaption(Hover());
            // Follows the same hover rule as FlatHot, but with the two-ring bevel of Standard.
            if (scene_.hovering)
                bevel(p_.highlight, p_.darkShadow, p_.light, p_.shadow, 0);
            focus();
            break;
        case ButtonMode::Down:
            DrawCaption(kCaptionPressed);
            bevel(p_.darkShadow, p_.highlight, p_.shadow, p_.light, 0);
            focus();
            break;
        case ButtonMode::Disabled:
            DrawCaption(kCaptionEngraved);
            break;
        }
    }
    void Oval(ButtonMode mode) {
        switch (mode) {
        case ButtonMode::Up:
            // Without hovering the outline has the colour of the inside, so no rim is seen. The
            // ellipse comes first, since its filled inside would cover the caption.
            ellipse(scene_.hovering ? p_.shadow : p_.face, p_.face);
            DrawCaption(Hover());
            break;
        case ButtonMode::Down:
            ellipse(p_.darkShadow, S(p_.face, -32));
            DrawCaption(kCaptionPressed);
            break;
        case ButtonMode::Disabled:
            DrawCaption(kCaptionEngraved);
            break;
        }
    }
    void GradientFace() {
        // Starts near the highlight colour and ends 58 darker: at height 29, row 10 is 20 darker,
        // or 10 under a soft bevel. Row 0 is left to GradientFrame.
        for (int y = 1; y <= H; ++y)
            line(0, y, W, y, S(p_.highlight, RowShade(58.0f, H, y)));
    }
    void GradientFrame() {
        frame(0, 0, W, H, S(p_.shadow, -50));
        frame(1, 1, W - 2, H - 2, S(p_.face, -9));
        // The two bright bands do not overlap: the top one fills rows 2 and 3, and the left one
        // starts at row 4 and is H - 6 high, ending at row H - 3.
        fill(2, 2, W - 4, 2, p_.highlight);
        fill(2, 4, 2, H - 6, p_.highlight);
    }
    void Gradient(ButtonMode mode) {
        switch (mode) {
        case ButtonMode::Up:
            if (scene_.hovering)
                fill(0, 0, W, H, p_.light);
            else
                GradientFace();
            if (scene_.isDefault) {
                // The default button's caption is bold for this one drawing.
                const QFont regular = font_;
                // Bold text measures differently, so the scene brings separate rectangles for it.
                // Font and both rectangles are switched together and restored together; a partial
                // change would wrap or centre the caption by the wrong size.
                const QRect caption = captionRect_, pressed = pressedRect_;
                font_.setBold(true);
                captionRect_ = scene_.boldCaptionRect, pressedRect_ = scene_.boldPressedRect;
                DrawCaption(Hover());
                font_ = regular, captionRect_ = caption, pressedRect_ = pressed;
            } else {
                DrawCaption(Hover());
            }
            GradientFrame();
            focus();
            break;
        case ButtonMode::Down:
            // Pressed drops the gradient for a flat fill, then puts the highlight at the bottom
            // and right, opposite to GradientFrame's bands.
            fill(1, 1, W, H, S(p_.face, -9));
            frame(0, 0, W, H, S(p_.shadow, -48));
            line(2, H - 2, W - 2, H - 2, p_.highlight);
            line(W - 2, 2, W - 2, H - 1, p_.highlight);
            DrawCaption(kCaptionGradientPressed);
            focus();
            break;
        case ButtonMode::Disabled:
            GradientFace();
            GradientFrame();
            // Unlike in the Up state, the caption comes after the frame, so its text lies over the
            // bright bands.
            DrawCaption(kCaptionGradientDisabled);
            break;
        }
    }

    // Pictures.
    void Composite(const ButtonPicture& picture, int x, int y, const CompositeOptions& options = {}) {
        CompositePicture(s_, picture, scene_.pictureSize, x, y, p_.mask, scene_.useMaskColor, options);
    }
    // The picture's counterpart of CaptionEffect, with the same meaning of the effect numbers; it
    // must run before the picture, which then covers the middle. The offset is the shift the
    // picture itself will have, so the copies stay one pixel to either side of it.
    void PictureEffect(int offset, const ButtonPicture& picture) {
        const int fx = scene_.specialEffect;
        if (fx <= 0)
            return;
        // Offset -1 comes only from the hovered HotSelect picture, which lies on the selection
        // fill; in the custom scheme that fill is the face, so the face is used.
        Colour base = p_.selectionLight;
        if (Is(Look::Themed))
            base = p_.themedFace;
        else if (offset != -1 || scene_.colorScheme == 2)
            base = p_.face;
        const int px = scene_.picturePos.x(), py = scene_.picturePos.y();
        Composite(picture, px + offset + 1, py + offset + 1, {S(base, fx == 2 ? 40 : -40)});
        if (fx <= 2)
            Composite(picture, px + offset - 1, py + offset - 1, {S(base, fx == 2 ? -40 : 40)});
    }
    void DrawPicture(ButtonMode mode) {
        // Both the pointer and what it points to may be empty. With no normal picture nothing is
        // drawn, not even a hover picture, and the caption is not repainted.
        if (!scene_.pictureNormal || !*scene_.pictureNormal)
            return;
        const ButtonPicture& normal = **scene_.pictureNormal;
        const ButtonPicture* over =
            scene_.pictureOver && *scene_.pictureOver ? &**scene_.pictureOver : nullptr;
        const int px = scene_.picturePos.x(), py = scene_.picturePos.y();
        const bool hotSelect = Is(Look::HotSelect);
        if (mode == ButtonMode::Up && !scene_.hovering) {
            PictureEffect(0, normal);
            CompositeOptions options;
            options.greyscale = scene_.useGreyscale;
            options.blend = hotSelect;
            Composite(normal, px, py, options);
        } else if (mode == ButtonMode::Up && hotSelect) {
            // The picture seems to lift: a shadow-coloured copy goes 1 pixel down and right, then
            // the picture 1 up and left over it. The hover picture is not used for this look.
            PictureEffect(-1, normal);
            Composite(normal, px + 1, py + 1, {p_.shadow});
            Composite(normal, px - 1, py - 1);
        } else if (mode == ButtonMode::Up) {
            const ButtonPicture& shown = over ? *over : normal;
            PictureEffect(0, shown);
            Composite(shown, px, py);
        } else if (mode == ButtonMode::Down) {
            // Pressing moves the picture by one pixel, except for Etched and HotSelect, which keep
            // it in place. Only the normal picture gets the relief effect here.
            if (!over || hotSelect) {
                const int d = Is(Look::Etched) || hotSelect ? 0 : 1;
                PictureEffect(d, normal);
                Composite(normal, px + d, py + d);
            } else {
                const int d = Is(Look::Etched) ? 0 : 1;
                Composite(*over, px + d, py + d);
            }
        } else if (Is(Look::Themed)) {
            CompositeOptions grey;
            grey.greyscale = true;
            Composite(normal, px + 1, py + 1, grey);
        } else if (Is(Look::Etched) || Is(Look::Soft3D) || hotSelect) {
            Composite(normal, px, py, {hotSelect ? S(p_.shadow, 13) : p_.shadow, true});
        } else {
            // The highlight copy lies one pixel down and right and must go first, so that the
            // shadow-coloured one on top leaves just a bright rim.
            Composite(normal, px + 1, py + 1, {p_.highlight, true});
            Composite(normal, px, py, {p_.shadow, true});
        }
        // A picture behind the text has just covered it, so the caption is drawn again in the last
        // style. If this painting made no DrawCaption call, that is the style the caller passed
        // in.
        if (scene_.picturePosition == static_cast<std::int32_t>(PicturePlace::Behind))
            DrawCaption(lastStyle_);
    }

    Surface& s_;
    const ButtonScene& scene_;
    ButtonPalette p_;
    const int W;
    const int H;
    QFont font_;
    QRect captionRect_;
    QRect pressedRect_;
    int lastStyle_;
};

} // namespace

// The returned style is meant to come back as lastCaptionStyle in the next call, since some
// paintings record none of their own.
int PaintButton(Surface& surface, const ButtonScene& scene, ButtonMode mode, int lastCaptionStyle) {
    return Painter(surface, scene, lastCaptionStyle).Paint(mode);
}

void DrawFocusRect(Surface& surface, const QRect& rect) {
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    const auto invert = [&surface](int x, int y) {
        // Only pixels whose x + y is even are inverted, which gives a dotted line tied to the
        // surface's own grid. Points off the surface are skipped before any pixel is read.
        if (x < 0 || y < 0 || x >= surface.Width() || y >= surface.Height() || (x + y) % 2 != 0)
            return;
        // Flipping all colour bits keeps the dots visible on most faces, and flipping them again
        // brings the old colour back.
        surface.SetPixel(x, y, surface.PixelAt(x, y) ^ 0xFFFFFF);
    };
    const int l = rect.left(), t = rect.top(), r = rect.right(), b = rect.bottom();
    for (int x = l; x <= r; ++x)
        invert(x, t), invert(x, b);
    // The sides leave out the top and bottom rows, whose corners the first loop has already
    // inverted; a second flip would erase them.
    for (int y = t + 1; y < b; ++y)
        invert(l, y), invert(r, y);
}

} // namespace quenvary::controls
