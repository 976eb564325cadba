// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sim/SimProcessFigures.h"
#include "platform/sim/SimCorePlatform.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace quenvary::platform {
namespace {

// Scripts memory and application figures for single processes in a JSON fixture and checks what
// the simulated machine answers for them. Fixture wraps a processFigures value in a machine with
// processes 4, 1200 and 1300, so a case supplies just that one field. The first test reads through
// the figures interface, then removes a process from the live machine and reads again. The second
// feeds faulty figures to FromJson and matches the text of the exception.
std::string Fixture(const std::string& figures) {
    return R"({"memory": {"totalPhys": 536870912, "availPhys": 268435456},
               "processes": [{"pid": 4, "exeName": "System"}, {"pid": 1200, "exeName": "firefox.exe"},
                             {"pid": 1300, "exeName": "svc.exe"}],
               "processFigures": )" +
           figures + "}";
}

TEST(SimProcessFigures, GivesTheScriptedFigures) {
    const auto sim = SimCorePlatform::FromJson(Fixture(R"([
        {"pid": 1200, "memory": {"pss": 3000, "uss": 2000, "swap": 100},
         "application": {"kind": "flatpak", "id": "org.mozilla.firefox", "desktopFileId": "org.mozilla.firefox.desktop"}},
        {"pid": 1300, "application": {"kind": "service", "id": "svc", "name": "The service"}}])"));
    ProcessFiguresApi& figures = sim->processFigures(); // as the program asks for them

    const ProcessMemory firefox = figures.ReadProcessMemory(1200);
    EXPECT_EQ(firefox.read, FigureRead::Read);
    // The braces hold pss, uss and swap in that order, as scripted for process 1200.
    EXPECT_EQ(firefox.figures, (MemoryFigures{3000, 2000, 100}));
    const ProcessApplication app = figures.ReadProcessApplication(1200);
    ASSERT_TRUE(app.application);
    // The fixture gives this application no name, so the expected value carries the id twice: a
    // missing name falls back to the id.
    EXPECT_EQ(*app.application, (Application{ApplicationKind::Flatpak, "org.mozilla.firefox",
                                             "org.mozilla.firefox", "org.mozilla.firefox.desktop"}));

    EXPECT_EQ(figures.ReadProcessMemory(1300).read, FigureRead::NotReadable); // no memory scripted
    EXPECT_EQ(figures.ReadProcessApplication(1300).application->name, "The service");
    EXPECT_EQ(figures.ReadProcessMemory(4).read, FigureRead::NotReadable); // no figures at all
    // Having no application is a successful read with an empty optional, whereas missing memory
    // figures are NotReadable.
    EXPECT_EQ(figures.ReadProcessApplication(4).read, FigureRead::Read);
    EXPECT_FALSE(figures.ReadProcessApplication(4).application);
    // 77 is not in the process list, which gives Ended rather than NotReadable.
    EXPECT_EQ(figures.ReadProcessMemory(77).read, FigureRead::Ended);
    EXPECT_EQ(figures.ReadProcessApplication(77).read, FigureRead::Ended);
    // The answers keep the order of the request, and a process that has ended still takes up its
    // place.
    const auto many = figures.ReadProcessMemories({77, 1200, 1300});
    ASSERT_EQ(many.size(), 3u);
    EXPECT_EQ(many[0].read, FigureRead::Ended);
    EXPECT_EQ(many[1].figures, (MemoryFigures{3000, 2000, 100}));
    EXPECT_EQ(many[2].read, FigureRead::NotReadable);

    // A process that ends while the program runs has ended for its figures too.
    sim->machine().processes.erase(sim->machine().processes.begin() + 1);
    // Position 1 was process 1200, whose figures were read above; the current process list decides
    // before the scripted figures do.
    EXPECT_EQ(figures.ReadProcessMemory(1200).read, FigureRead::Ended);
}

TEST(SimProcessFigures, FixtureErrorsNameTheField) {
    const struct {
        const char* figures;
        const char* message;
    } cases[] = {
        {R"([{"pid": 99}])", "processFigures[0].pid: no process has identifier 99"},
        {R"([{"pid": 4}, {"pid": 4, "memory": {"pss": 1, "uss": 1, "swap": 0}}])",
         "processFigures[1].pid: process identifier 4 has figures twice"},
        {R"([{"pid": 4, "memory": {"pss": 1, "uss": 1}}])", "processFigures[0].memory.swap: is required"},
        {R"([{"pid": 4, "memory": {"pss": -1, "uss": 1, "swap": 0}}])",
         "processFigures[0].memory.pss: must be"},
        {R"([{"pid": 4, "application": {"kind": "browser", "id": "x"}}])",
         "processFigures[0].application.kind: must be desktop, flatpak"},
        {R"([{"pid": 4, "application": {"kind": "snap", "id": ""}}])",
         "processFigures[0].application.id: must not be empty"},
        {R"([{"pid": 4, "cpu": 5}])", "processFigures[0].cpu: unknown field"},
        {R"({"pid": 4})", "processFigures: must be a list"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.figures);
        try {
            SimCorePlatform::FromJson(Fixture(c.figures));
            // Reached only when FromJson accepts the fixture. It records a failure without leaving
            // the loop, so the remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            // A substring match lets a case give just the start of a message, as "must be" does
            // for the negative pss.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

} // namespace
} // namespace quenvary::platform
