// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/ButtonCaption.h"

#include "draw/DesktopColours.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quenvary::controls {

// Turns a caption with "&" marks into an access key, plain text, wrapped lines and finally pixels.
// Measuring and drawing take the same path: SurfaceFont fixes the pixel size, ShownCaptionOf
// strips the marks, and WrapCaption cuts the result into lines whose offsets index the stripped
// text, not the original caption. CaptionExtent and DrawCaptionText must keep sharing that font
// and line height, or the text would no longer match the rectangle measured for it. AccessKeyOf
// works on the raw caption by itself.
QChar AccessKeyOf(const QString& caption) {
    // Positions as the rule counts them, from 1.
    const auto at = [&caption](qsizetype position) { return caption[position - 1]; };
    const qsizetype length = caption.size();
    if (length < 2)
        return {};
    const qsizetype p = caption.indexOf('&') + 1;
    if (p == 0 || p == length)
        return {};
    qsizetype k = p + 1;
    if (at(k) == '&') {
        // A doubled "&" is literal, so the search resumes behind the pair: in "a&&b&c" p is 2,
        // next is 5 and k is 6, which gives 'c'. A second doubled pair ends the search without a
        // key.
        const qsizetype next = p + 2 <= length ? caption.indexOf('&', p + 1) + 1 : 0;
        if (next == 0)
            return {};
        k = next + 1;
        if (k > length || at(k) == '&')
            return {};
    }
    return at(k).toLower();
}

ShownCaption ShownCaptionOf(const QString& caption) {
    ShownCaption shown;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] != '&') {
            shown.text.append(caption[i]);
            continue;
        }
        if (i + 1 >= caption.size())
            break;
        if (caption[i + 1] == '&') {
            shown.text.append('&');
        } else if (shown.underlined < 0) {
            // Taken before the append, so it is the index the marked character is about to get:
            // "&&A&b" becomes "&Ab" with index 2 underlined.
            shown.underlined = static_cast<int>(shown.text.size());
            shown.text.append(caption[i + 1]);
        } else {
            shown.text.append(caption[i + 1]);
        }
        // The character after the mark is used up here; otherwise the second half of "&&" would be
        // read as a new mark.
        ++i;
    }
    return shown;
}

std::vector<CaptionLine> WrapCaption(const QString& shown, const QFont& font, int width) {
    const QFontMetrics metrics(font);
    const auto measure = [&](int begin, int end) {
        return metrics.horizontalAdvance(shown.mid(begin, end - begin));
    };
    std::vector<CaptionLine> lines;
    const int size = static_cast<int>(shown.size());
    int start = 0;
    // Equality is let in so that a closing line end yields one more, empty line: "a\n" gives two
    // lines.
    while (start <= size) {
        int paragraphEnd = static_cast<int>(shown.indexOf('\n', start));
        if (paragraphEnd < 0)
            paragraphEnd = size;
        int lineBegin = start;
        while (true) {
            // Take words while they fit; the first word of a line always stays.
            int lineEnd = lineBegin;
            int position = lineBegin;
            while (position < paragraphEnd) {
                int wordEnd = position;
                while (wordEnd < paragraphEnd && shown[wordEnd] == ' ')
                    ++wordEnd;
                while (wordEnd < paragraphEnd && shown[wordEnd] != ' ')
                    ++wordEnd;
                // The test is skipped for the first word, so every pass takes at least one word
                // and the loop moves on even at width 0.
                if (lineEnd > lineBegin && measure(lineBegin, wordEnd) > width)
                    break;
                lineEnd = wordEnd;
                position = wordEnd;
            }
            int shownEnd = lineEnd;
            while (shownEnd > lineBegin && (shown[shownEnd - 1] == ' ' || shown[shownEnd - 1] == '\r'))
                --shownEnd;
            lines.push_back({lineBegin, shownEnd, measure(lineBegin, shownEnd)});
            lineBegin = lineEnd;
            // Blanks at a break belong to neither line; those that open a paragraph stay in its
            // first line.
            while (lineBegin < paragraphEnd && shown[lineBegin] == ' ')
                ++lineBegin;
            if (lineBegin >= paragraphEnd)
                break;
        }
        start = paragraphEnd + 1;
    }
    if (size == 0)
        lines.clear();
    return lines;
}

QFont SurfaceFont(const QFont& font) {
    QFont drawn(font);
    // A font set in pixels reports no positive point size, so its points are worked back from the
    // pixels. 9 points give 12 pixels, 8 points round to 11.
    const double points = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 72.0 / 96.0;
    drawn.setPixelSize(std::max(1, static_cast<int>(std::lround(points * 96.0 / 72.0))));
    return drawn;
}

QRect CaptionExtent(const QString& caption, const QFont& font, const QRect& start) {
    const QFont drawn = SurfaceFont(font);
    const ShownCaption shown = ShownCaptionOf(caption);
    const auto lines = WrapCaption(shown.text, drawn, start.width());
    int widest = 0;
    for (const CaptionLine& line : lines)
        widest = std::max(widest, line.width);
    const int height = static_cast<int>(lines.size()) * QFontMetrics(drawn).height();
    QRect extent = start;
    // QRect's right and bottom are inclusive, hence the - 1; an empty caption has no lines and
    // gives an extent of zero width and height.
    extent.setRight(start.left() + widest - 1);
    extent.setBottom(start.top() + height - 1);
    return extent;
}

void DrawCaptionText(draw::Surface& surface, const QString& caption, const QFont& font, const QRect& rect,
                     draw::Colour colour) {
    if (surface.Width() == 0 || surface.Height() == 0)
        return;
    const QFont drawn = SurfaceFont(font);
    const ShownCaption shown = ShownCaptionOf(caption);
    const QFontMetrics metrics(drawn);
    const QColor pen = draw::ToQColor(colour);
    QPainter painter(&surface.canvas());
    painter.setFont(drawn);
    painter.setPen(pen);
    int top = rect.top();
    // Lines break at the rectangle's own width, as the measurement did.
    for (const CaptionLine& line : WrapCaption(shown.text, drawn, rect.width())) {
        const int left = rect.left() + (rect.width() - line.width) / 2;
        const int baseline = top + metrics.ascent();
        painter.drawText(QPoint(left, baseline), shown.text.mid(line.begin, line.end - line.begin));
        if (shown.underlined >= line.begin && shown.underlined < line.end) {
            const int x =
                left + metrics.horizontalAdvance(shown.text.mid(line.begin, shown.underlined - line.begin));
            const int w = metrics.horizontalAdvance(shown.text[shown.underlined]);
            const int y = baseline + std::max(1, metrics.underlinePos());
            painter.fillRect(QRect(x, y, w, std::max(1, metrics.lineWidth())), pen);
        }
        top += metrics.height();
    }
}

} // namespace quenvary::controls
