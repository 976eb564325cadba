// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Form3.h"
#include "app/Form1.h"
#include "controls/Animation.h"
#include "platform/sim/SimPlatform.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>

#include <algorithm>

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

using namespace quenvary;
using platform::SimPlatform;

namespace {

// Drives the "Please wait" window against a simulated XP machine, first alone and then through the
// main window's start-up. Machine puts the animation's bytes, or no file, at the path below, so a
// test chooses what the window finds to play. In the start-up test an application-wide event
// filter notes the order of shows and hides, while a timer samples the screen whenever the work
// lets messages run. Both fill lists that are read after Load or ShowProcessPage has returned.
const char* const kAnimationPath = "C:\\Program Files\\Quenvary\\Search.avi";

// Reads in binary mode so that the bytes stay as they are. A file that cannot be opened gives an
// empty string, not an error, and then the cases that expect playing fail.
std::string BuiltAnimation() {
    std::ifstream in(std::string(QUENVARY_BINARY_DIR) + "/Search.avi", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The XP machine (1024 x 768 desktop, program in "C:\Program Files\Quenvary"), with the
// animation beside the program when given.
std::unique_ptr<SimPlatform> Machine(const std::optional<std::string>& animation) {
    auto sim = SimPlatform::FromFixtureFile(std::string(QUENVARY_DATA_FIXTURES_DIR) + "/winxp.json");
    // No value leaves the path without an entry, which differs from a file of no bytes.
    if (animation)
        sim->machine().files[kAnimationPath] = *animation;
    return sim;
}

// Notes when the "Please wait" window is shown and hidden.
class ShowRecorder final : public QObject {
public:
    std::vector<std::string> events;
    bool eventFilter(QObject* object, QEvent* event) override {
        // Installed on the application, the filter sees the events of every object, hence the
        // check of the name.
        if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) &&
            object->objectName() == "Form3")
            events.push_back(event->type() == QEvent::Show ? "show" : "hide");
        // False passes the event on; true would keep the show or hide from the window itself.
        return false;
    }
};

// What the window looks like each time the building of the list lets messages run.
struct Sample {
    bool pleaseWait;
    bool animationShown;
    bool animationPlaying;
    bool operator==(const Sample&) const = default;
};

// The zero-interval timer fires only when messages are handled, so each sample marks a moment when
// the code under test let them run. The form and the list are held by reference and must outlive
// the sampler, whose end stops the sampling.
class Sampler {
public:
    Sampler(app::Form1& form, std::vector<Sample>& samples) {
        // Used unchecked at every tick, so the form must already have this child.
        auto* animation = form.findChild<controls::Animation*>("Animation1");
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [&form, &samples, animation] {
            bool pleaseWait = false;
            for (QWidget* widget : QApplication::topLevelWidgets())
                pleaseWait = pleaseWait || (widget->objectName() == "Form3" && widget->isVisible());
            // Visibility is asked relative to the form, so the answer does not depend on the form
            // itself being on screen yet.
            samples.push_back({pleaseWait, animation->isVisibleTo(&form), animation->isPlaying()});
        });
        timer_.start();
    }

private:
    QTimer timer_;
};

// Counts hidden windows too: false means that none of that name exists any more.
bool AnyPleaseWaitWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == "Form3")
            return true;
    return false;
}

} // namespace

TEST(Form3, FixedDisabledWindowWithoutControlBoxCentredOnTheScreen) {
    auto sim = Machine(BuiltAnimation());
    app::Form3 form(*sim);
    form.Load();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.windowTitle(), "Please wait");
    const Qt::WindowFlags flags = form.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowTitleHint);
    for (const auto button : {Qt::WindowSystemMenuHint, Qt::WindowCloseButtonHint,
                              Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint})
        EXPECT_FALSE(flags & button) << button;
    // Equal limits are what make the size fixed.
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_FALSE(form.isEnabled());
    // Whole-number division drops a half pixel: a width of 301 would give x = 723 / 2 = 361.
    EXPECT_EQ(form.pos(), QPoint((1024 - form.width()) / 2, (768 - form.height()) / 2));
    ASSERT_NE(form.message(), nullptr);
    EXPECT_EQ(form.message()->text(), "Loading Processes Please wait ....");
    EXPECT_TRUE(form.message()->isVisible());
    // The animation and the text lie inside the window.
    EXPECT_TRUE(form.rect().contains(form.animation()->geometry()));
    EXPECT_TRUE(form.rect().contains(form.message()->geometry()));
    EXPECT_FALSE(form.animation()->geometry().intersects(form.message()->geometry()));
    // A close request from the window manager does not take it away.
    EXPECT_FALSE(form.close());
    EXPECT_TRUE(form.isVisible());
    // Disabled, but its text is not greyed out.
    EXPECT_EQ(form.message()->palette().color(QPalette::Disabled, QPalette::WindowText),
              form.message()->palette().color(QPalette::Active, QPalette::WindowText));
}

TEST(Form3, PlaysTheProgramFoldersAnimationAndOnlyItsTextWithoutOne) {
    // The junk file's length is given because its text holds zero bytes; without the 16 the string
    // would end after 5.
    const struct {
        const char* what;
        std::optional<std::string> file;
        bool plays;
    } cases[] = {
        {"the built animation", BuiltAnimation(), true},
        {"no file", std::nullopt, false},
        {"a file that is not an animation", std::string("RIFF\x10\0\0\0AVI junk", 16), false},
        {"a cut animation", BuiltAnimation().substr(0, 900), false},
    };
    for (const auto& c : cases) {
        auto sim = Machine(c.file);
        app::Form3 form(*sim);
        form.Load();
        EXPECT_TRUE(form.isVisible()) << c.what;
        EXPECT_EQ(form.message()->text(), "Loading Processes Please wait ....") << c.what;
        EXPECT_EQ(form.animation()->isOpen(), c.plays) << c.what;
        EXPECT_EQ(form.animation()->isPlaying(), c.plays) << c.what;
        // An animation that cannot be opened must leave no frames behind, not even the ones before
        // the cut.
        EXPECT_EQ(form.animation()->frameCount(), c.plays ? 20 : 0) << c.what;
    }
}

TEST(Form3, StartUpShowsItWhileTheFirstProcessPageIsBuiltAndUnloadsIt) {
    for (const bool withFile : {true, false}) {
        auto sim = Machine(withFile ? std::optional<std::string>(BuiltAnimation()) : std::nullopt);
        app::Form1 form(*sim, {});
        auto* animation = form.findChild<controls::Animation*>("Animation1");
        ASSERT_NE(animation, nullptr);
        ShowRecorder recorder;
        std::vector<Sample> samples;
        // The window does not exist yet, so the filter goes on the application instead.
        qApp->installEventFilter(&recorder);
        {
            // The inner scope ends the sampling as soon as Load returns, so no later state gets
            // into the list.
            Sampler sampler(form, samples);
            form.Load();
        }
        qApp->removeEventFilter(&recorder);

        EXPECT_EQ(recorder.events, (std::vector<std::string>{"show", "hide"})) << withFile;
        EXPECT_FALSE(AnyPleaseWaitWindow()) << "the window is unloaded, not only hidden";
        // While the list was built, the window and the page's animation were up, the animation
        // playing when there is a file to play.
        const Sample building{true, true, withFile};
        // One matching sample is enough, since messages may also run before the window is up or
        // after it has gone.
        EXPECT_NE(std::find(samples.begin(), samples.end(), building), samples.end()) << withFile;
        // Reads as "animation shown implies window shown": {false, true, true} fails, {true,
        // false, false} passes.
        for (const Sample& s : samples)
            EXPECT_TRUE(!s.animationShown || s.pleaseWait) << "the animation ran after the window went";
        EXPECT_FALSE(animation->isVisible());
        EXPECT_FALSE(animation->isPlaying());
        EXPECT_FALSE(animation->isOpen()) << "its frames are not kept once the page is built";

        // Opening the page again plays the page's animation but does not bring the window back.
        ShowRecorder again;
        // The list is used again, and samples left from start-up would blur what the second build
        // shows.
        samples.clear();
        qApp->installEventFilter(&again);
        {
            Sampler sampler(form, samples);
            form.ShowProcessPage();
        }
        qApp->removeEventFilter(&again);
        EXPECT_TRUE(again.events.empty());
        const Sample rebuilding{false, true, withFile};
        EXPECT_NE(std::find(samples.begin(), samples.end(), rebuilding), samples.end()) << withFile;
        EXPECT_FALSE(animation->isVisible());
        EXPECT_FALSE(animation->isPlaying());
    }
}
