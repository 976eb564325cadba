// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ProgramIcon.h"

#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

namespace {

// The icon files as the package installs them; the executable carries the same files.
const QString kPattern = QStringLiteral(QUENVARY_DATA_FIXTURES_DIR "/../../packaging/icons/quenvary-%1.png");

TEST(ProgramIcon, EverySizeComesFromItsOwnFileAndOthersFromTheNextLarger) {
    const QIcon icon = quenvary::app::ProgramIcon(kPattern);
    QList<QSize> sizes;
    for (int side : {16, 22, 24, 32, 48, 64, 128, 256})
        sizes.append(QSize(side, side));
    EXPECT_EQ(icon.availableSizes(), sizes);

    for (int side : {16, 32, 256}) {
        const QImage file(kPattern.arg(side));
        ASSERT_FALSE(file.isNull()) << side;
        // Compared as a pixmap holds pixels, premultiplied: the file's own format may not be.
        const auto held = QImage::Format_ARGB32_Premultiplied;
        EXPECT_EQ(icon.pixmap(side, side).toImage().convertToFormat(held), file.convertToFormat(held))
            << side;
    }
    // Between two files: the larger one, scaled down; beyond the largest: the largest.
    EXPECT_EQ(icon.pixmap(20, 20).size(), QSize(20, 20));
    EXPECT_EQ(icon.pixmap(300, 300).size(), QSize(256, 256));
    EXPECT_TRUE(icon.pixmap(0, 0).isNull());

    // Nothing is kept: each ask decodes the file anew, where a pixmap loaded by its file name
    // would stay in the pixmap cache and come back the same.
    EXPECT_NE(icon.pixmap(64, 64).cacheKey(), icon.pixmap(64, 64).cacheKey());

    // A disabled icon is drawn otherwise than the normal one.
    EXPECT_NE(icon.pixmap(QSize(32, 32), QIcon::Disabled).toImage(), icon.pixmap(32, 32).toImage());
}

TEST(ProgramIcon, MissingFilesGiveNoPictureAndNoFault) {
    const QIcon icon = quenvary::app::ProgramIcon(QStringLiteral("/nonexistent/quenvary-%1.png"));
    EXPECT_TRUE(icon.pixmap(32, 32).isNull());
    EXPECT_TRUE(icon.pixmap(QSize(32, 32), QIcon::Disabled).isNull());
}

} // namespace
