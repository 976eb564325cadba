// SPDX-License-Identifier: GPL-3.0-or-later
// The process list asks for the icons of every row at every rebuild: a program's pictures are
// found once and shared by its rows, and found anew when its file is replaced.
#include "platform/host/HostFiles.h"
#include "platform/host/HostShell.h"

#include "HostTestSupport.h"

#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace quenvary::platform::host {
namespace {

// Two themes of the test's own whose generic executable icon is a plain square, green in one and
// red in the other, so every program without a desktop entry gets a picture from a file, and a
// picture found anew can be told from one kept.
class OwnIconTheme {
public:
    OwnIconTheme() {
        int argc = 1;
        static char name[] = "host_tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            app_ = std::make_unique<QGuiApplication>(argc, argv);
        MakeTheme("green", Qt::darkGreen);
        MakeTheme("red", Qt::red);
        oldPaths_ = QIcon::themeSearchPaths();
        oldTheme_ = QIcon::themeName();
        QIcon::setThemeSearchPaths({QString::fromStdString(folder_ / "icons")});
        QIcon::setThemeName("green");
    }
    ~OwnIconTheme() {
        QIcon::setThemeSearchPaths(oldPaths_);
        QIcon::setThemeName(oldTheme_);
    }
    hosttest::ScratchFolder& folder() { return folder_; }

private:
    void MakeTheme(const std::string& name, Qt::GlobalColor colour) {
        const std::string theme = folder_ / ("icons/" + name);
        std::filesystem::create_directories(theme + "/32x32/mimetypes");
        hosttest::WriteWhole(theme + "/index.theme", "[Icon Theme]\nName=" + name +
                                                         "\nDirectories=32x32/mimetypes\n\n"
                                                         "[32x32/mimetypes]\nSize=32\nType=Fixed\n");
        QImage square(32, 32, QImage::Format_ARGB32);
        square.fill(colour);
        square.save(QString::fromStdString(theme + "/32x32/mimetypes/application-x-executable.png"));
    }

    hosttest::ScratchFolder folder_;
    std::unique_ptr<QGuiApplication> app_;
    QStringList oldPaths_;
    QString oldTheme_;
};

TEST(HostIcons, AProgramsPicturesAreFoundOnceAndAnewWhenItsFileIsReplaced) {
    OwnIconTheme theme;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        GTEST_SKIP() << "another test made a non-graphical application object";
    HostShell shell;
    const std::string program = theme.folder() / "some-program-without-an-entry";
    hosttest::WriteWhole(program, "one");

    const auto first = shell.SHGetFileInfo(program);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->large.size(), QSize(32, 32));
    ASSERT_EQ(first->small.size(), QSize(16, 16));
    ASSERT_EQ(first->large.pixelColor(16, 16), QColor(Qt::darkGreen)) << "the theme's picture";

    // The same file again: its kept pictures, though the theme has changed meanwhile.
    QIcon::setThemeName("red");
    const auto again = shell.SHGetFileInfo(program);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->large.pixelColor(16, 16), QColor(Qt::darkGreen)) << "found again instead of kept";
    EXPECT_EQ(again->large.cacheKey(), first->large.cacheKey())
        << "the same program's rows share one picture";

    // A new file put in the old one's place (an update of the program) is looked at anew.
    const std::string update = theme.folder() / "update";
    hosttest::WriteWhole(update, "two");
    std::filesystem::rename(update, program);
    const auto replaced = shell.SHGetFileInfo(program);
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->large.pixelColor(16, 16), QColor(Qt::red));

    std::filesystem::remove(program);
    EXPECT_FALSE(shell.SHGetFileInfo(program)) << "a file that is gone has no icons";
}

} // namespace
} // namespace quenvary::platform::host
