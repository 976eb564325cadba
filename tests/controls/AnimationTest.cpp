// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/Animation.h"
#include "platform/FileApi.h"
#include "tools/AviWriter.h"

#include <QImage>
#include <QTest>

#include <map>

#include <gtest/gtest.h>

using namespace quenvary;
using controls::Animation;

namespace {

// Files held in memory, as the platform hands them out.
class MemoryFiles final : public platform::FileApi {
public:
    std::map<std::string, std::string> files;
    // Remembers the limit of the latest read, so a test can check that the control asks for no
    // more than AviLimits allows.
    std::size_t lastLimit = 0;
    bool FileExists(const std::string& path) override { return files.count(path) > 0; }
    bool WritePrivateProfileString(const std::string&, const std::string&, const std::string&,
                                   const std::string&) override {
        return false;
    }
    // A file above the limit is refused whole and not cut to size, and the caller gets the same
    // nullopt as for a missing file.
    std::optional<std::string> ReadFileBytes(const std::string& path, std::size_t maxBytes) override {
        lastLimit = maxBytes;
        const auto it = files.find(path);
        if (it == files.end() || it->second.size() > maxBytes)
            return std::nullopt;
        return it->second;
    }
};

// Three frames of one colour each: red, green, blue; 8 x 4 pixels, 40 ms a frame.
std::string ThreeColours() {
    // Palette entry 0 is left alone and the frames use 1 to 3, so a frame that was decoded as
    // zeros would not pass for one of the three colours.
    tools::AviContent content;
    content.width = 8;
    content.height = 4;
    content.frameIntervalMs = 40;
    content.palette[1] = 0xFF0000;
    content.palette[2] = 0x00FF00;
    content.palette[3] = 0x0000FF;
    // The vector is built from a count and a value: 8 x 4 = 32 pixels, all of one palette index.
    for (std::uint8_t colour = 1; colour <= 3; ++colour)
        content.frames.emplace_back(8 * 4, colour);
    return tools::WriteAvi(content);
}

// grab() paints the widget into a picture even when it is not on screen. In a 20 x 10 control this
// reads pixel (10, 5), which an 8 x 4 movie placed in the top left corner would not cover.
QRgb CentreColour(Animation& animation) {
    return animation.grab().toImage().pixel(animation.width() / 2, animation.height() / 2);
}

} // namespace

TEST(Animation, PlaysTheFramesInALoopAtTheFilesRateAndStopsOnTheFrameShown) {
    MemoryFiles files;
    files.files["/a/Search.avi"] = ThreeColours();
    Animation animation(files);
    animation.resize(20, 10);
    ASSERT_TRUE(animation.Open("/a/Search.avi")) << animation.problem();
    EXPECT_EQ(files.lastLimit, controls::AviLimits::kMaxFileBytes);
    EXPECT_EQ(animation.frameCount(), 3);
    EXPECT_EQ(animation.frameIntervalMs(), 40);
    EXPECT_FALSE(animation.isPlaying());
    // The first frame is shown as soon as the file is open, before Play.
    EXPECT_EQ(CentreColour(animation), qRgb(255, 0, 0));

    animation.Play();
    EXPECT_TRUE(animation.isPlaying());
    // Three frames, so the third step wraps from frame 2 to 0 and the fourth shows that the loop
    // goes on.
    const struct {
        int frame;
        QRgb colour;
    } steps[] = {{1, qRgb(0, 255, 0)}, {2, qRgb(0, 0, 255)}, {0, qRgb(255, 0, 0)}, {1, qRgb(0, 255, 0)}};
    for (const auto& step : steps) {
        // Called by hand with no event loop running in between, so the timer cannot add steps of
        // its own.
        animation.Advance();
        EXPECT_EQ(animation.currentFrame(), step.frame);
        EXPECT_EQ(CentreColour(animation), step.colour);
    }
    animation.Stop();
    EXPECT_FALSE(animation.isPlaying());
    EXPECT_EQ(animation.currentFrame(), 1);
    EXPECT_EQ(CentreColour(animation), qRgb(0, 255, 0));

    // Playing again starts from the first frame, and the timer moves the frames on by itself.
    animation.Play();
    EXPECT_EQ(animation.currentFrame(), 0);
    // Waits for a frame other than 0 and not for frame 1, since a slow machine may show several 40
    // ms frames before the check runs.
    EXPECT_TRUE(QTest::qWaitFor([&] { return animation.currentFrame() != 0; }, 5000));
}

TEST(Animation, FailedOpenLeavesTheControlBlankAndPlayDoesNothing) {
    MemoryFiles files;
    files.files["/a/good.avi"] = ThreeColours();
    files.files["/a/broken.avi"] = ThreeColours().substr(0, 200);
    files.files["/a/text.avi"] = "not an animation";
    // Three kinds of failure: no file, an animation cut after 200 bytes, and content of another
    // kind.
    for (const char* path : {"/a/missing.avi", "/a/broken.avi", "/a/text.avi"}) {
        Animation animation(files);
        animation.resize(20, 10);
        // Taken from the control itself, because the background colour depends on the palette in
        // use.
        const QRgb blank = CentreColour(animation);
        // A failed open also forgets a movie that was open and playing.
        ASSERT_TRUE(animation.Open("/a/good.avi"));
        animation.Play();
        EXPECT_FALSE(animation.Open(path)) << path;
        EXPECT_FALSE(animation.problem().empty()) << path;
        EXPECT_FALSE(animation.isOpen()) << path;
        EXPECT_FALSE(animation.isPlaying()) << path;
        EXPECT_EQ(CentreColour(animation), blank) << path;
        animation.Play();
        EXPECT_FALSE(animation.isPlaying()) << path;
        animation.Advance(); // nothing to move on
        EXPECT_EQ(animation.currentFrame(), 0);
    }
}
