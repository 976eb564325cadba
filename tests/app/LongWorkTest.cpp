// SPDX-License-Identifier: GPL-3.0-or-later
// Long work of the window: at once outside a timer's tick, after every tick has returned inside one.
#include "app/LongWork.h"

#include <QCoreApplication>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using quenvary::app::LongWork;
using ::testing::ElementsAre;

TEST(LongWork, RunsAtOnceOutsideATickAndAfterTheTickInsideOne) {
    LongWork work(nullptr);
    std::vector<std::string> events;

    work.Start([&] { events.push_back("outside"); });
    EXPECT_THAT(events, ElementsAre("outside"));

    {
        const LongWork::Tick tick(work);
        work.Later([&] { events.push_back("inside"); })();
        events.push_back("tick ends");
    }
    EXPECT_THAT(events, ElementsAre("outside", "tick ends"));
    QCoreApplication::processEvents();
    EXPECT_THAT(events, ElementsAre("outside", "tick ends", "inside"));
}

TEST(LongWork, AQueuedStartReachedByTheTicksOwnPumpWaitsUntilTheTickHasReturned) {
    LongWork work(nullptr);
    std::vector<std::string> events;
    {
        const LongWork::Tick outer(work);
        work.Start([&] { events.push_back("work"); });
        // The tick lets messages through, as a dialog or a progress pump would.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        EXPECT_THAT(events, ::testing::IsEmpty());
        {
            const LongWork::Tick nested(work);
            QCoreApplication::processEvents();
        }
        EXPECT_THAT(events, ::testing::IsEmpty());
    }
    for (int i = 0; i < 3 && events.empty(); ++i)
        QCoreApplication::processEvents();
    EXPECT_THAT(events, ElementsAre("work"));
}
