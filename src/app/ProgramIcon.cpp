// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ProgramIcon.h"

#include <QApplication>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>

#include <array>

namespace quenvary::app {

namespace {

// Makes an icon that holds only a file name pattern and decodes a picture anew for each request. A
// request goes through pixmap, which picks a side from kSizes, loads that file, shrinks it to fit
// and applies the mode; paint draws the result centred. The sides must stay in ascending order,
// because the search stops at the first one large enough.
constexpr std::array<int, 8> kSizes = {16, 22, 24, 32, 48, 64, 128, 256};

class FileIconEngine final : public QIconEngine {
public:
    explicit FileIconEngine(QString pattern) : pattern_(std::move(pattern)) {}

    QIconEngine* clone() const override { return new FileIconEngine(pattern_); }
    QString key() const override { return QStringLiteral("QuenvaryFileIcon"); }

    QList<QSize> availableSizes(QIcon::Mode /*mode*/, QIcon::State /*state*/) override {
        QList<QSize> sizes;
        for (int side : kSizes)
            sizes.append(QSize(side, side));
        return sizes;
    }

    // The smallest file at least as large as asked (else the largest), scaled down to fit.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State /*state*/) override {
        if (size.isEmpty())
            return {};
        // A request for 20x30 goes by its longer side, 30, and takes the 32 file, later shrunk to
        // 20x20. A request for 300x300 finds no match and keeps 256, which is not enlarged.
        int side = kSizes.back();
        for (int candidate : kSizes)
            if (candidate >= std::max(size.width(), size.height())) {
                side = candidate;
                break;
            }
        // Through QImage: a QPixmap loaded from a file stays in the pixmap cache.
        QPixmap picture = QPixmap::fromImage(QImage(pattern_.arg(side)));
        // A file that is absent or can't be decoded ends here as a null pixmap, before scaling or
        // styling.
        if (picture.isNull())
            return picture;
        if (picture.width() > size.width() || picture.height() > size.height())
            picture = picture.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // The style belongs to the application object, so without one the normal picture serves
        // for the other modes too.
        if (mode != QIcon::Normal && qApp) {
            QStyleOption option;
            option.palette = QApplication::palette();
            picture = QApplication::style()->generatedIconPixmap(mode, picture, &option);
        }
        return picture;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const QPixmap picture = pixmap(rect.size(), mode, state);
        // In a 60x40 rectangle the picture is 40x40, so it starts 10 pixels from the left.
        const QPoint corner = rect.topLeft() + QPoint((rect.width() - picture.width()) / 2,
                                                      (rect.height() - picture.height()) / 2);
        painter->drawPixmap(corner, picture);
    }

private:
    QString pattern_;
};

} // namespace

QIcon ProgramIcon(const QString& pattern) {
    // QIcon takes ownership of the engine and deletes it.
    return QIcon(new FileIconEngine(pattern));
}

} // namespace quenvary::app
