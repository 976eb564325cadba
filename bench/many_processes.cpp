// SPDX-License-Identifier: GPL-3.0-or-later
// The window with a long process list on the Linux host: how long opening the process page takes
// (the list read anew, every row and icon built into the widget), the program's resident memory
// afterwards, and whether it grows when the page is opened again and again.
//
//   many_processes [children, default 10000] [openings, default 100]
//
// Runs on the toolkit's offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include "app/Form1.h"
#include "platform/host/HostPlatform.h"

#include "SleepingChildren.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTreeWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Reads this process's VmRSS line: rfind at position 0 is a prefix test, and atol skips the
// padding and stops at the unit, so "VmRSS:   20480 kB" gives 20480, printed later as 20 MiB. The
// result is -1 when there is no such line.
long ResidentKib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

// Processor time of all threads of this process since it started, without its children; only the
// difference of two calls is of use here.
double ProcessorMs() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Counts the entries of /proc whose names begin with a digit, one per process, so the figure
// includes this program and everything else running on the machine, not just the sleepers.
long ProcCount() {
    long count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc"))
        count += std::isdigit(static_cast<unsigned char>(entry.path().filename().string()[0])) != 0;
    return count;
}

} // namespace

int main(int argc, char** argv) {
    const int children = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int openings = argc > 2 ? std::atoi(argv[2]) : 100;
    // This must come before the QApplication is made, since its constructor picks the platform. A
    // variable that is set but empty also gets offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // Declared first in main so that it is destroyed last: the list keeps its length until the
    // window is gone. Fewer than asked for may start, hence both numbers in the next line.
    quenvary::bench::SleepingChildren sleepers(children, 3600);
    std::printf("sleeping children started: %zu of %d; processes in /proc: %ld\n", sleepers.size(), children,
                ProcCount());

    QApplication application(argc, argv);
    QApplication::setApplicationName("Quenvary");
    const std::filesystem::path registryDir =
        std::filesystem::temp_directory_path() / ("quenvary-many-" + std::to_string(::getpid()));
    std::filesystem::create_directories(registryDir);
    {
        // The inner block ends the form, then the host, before their folder is removed below.
        quenvary::platform::HostPlatform host(registryDir.string());
        quenvary::app::Form1 form(host, {});
        QElapsedTimer clock;
        clock.start();
        form.Load(); // start-up opens the process page once
        QApplication::processEvents();
        std::printf("start-up with the first page opening: %.0f ms\n", static_cast<double>(clock.elapsed()));

        const auto* list = form.findChild<QTreeWidget*>();
        std::vector<double> wall, processor;
        long residentAfterFirst = 0;
        for (int i = 0; i < openings; ++i) {
            const double cpu0 = ProcessorMs();
            clock.restart();
            form.ShowProcessPage();
            // Events posted by the opening are handled inside the measured time, so deferred
            // layout work counts too.
            QApplication::processEvents();
            wall.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
            processor.push_back(ProcessorMs() - cpu0);
            if (std::getenv("QUENVARY_BENCH_EVERY"))
                std::printf("resident after opening %d: %.2f MiB\n", i + 1, ResidentKib() / 1024.0);
            if (i == 0) {
                // The baseline for growth is taken after an opening, so one-time costs are not
                // counted as growth.
                residentAfterFirst = ResidentKib();
                std::printf("page opening 1: %.0f ms wall, %.0f ms processor, %d rows; resident %.1f MiB\n",
                            wall[0], processor[0], list ? list->topLevelItemCount() : -1,
                            residentAfterFirst / 1024.0);
            }
        }
        const long residentAfterLast = ResidentKib();
        std::vector<double> sorted = wall;
        std::sort(sorted.begin(), sorted.end());
        // With zero openings there is no front, back or median to read.
        if (!sorted.empty())
            std::printf(
                "page openings: %zu, wall min %.0f / median %.0f / max %.0f ms; processor median %.0f ms\n",
                sorted.size(), sorted.front(), sorted[sorted.size() / 2], sorted.back(), [&] {
                    // Sorted apart from the wall times, so the two medians may belong to different
                    // openings. For 100 openings index 50 is the upper of the two middle values.
                    std::vector<double> p = processor;
                    std::sort(p.begin(), p.end());
                    return p[p.size() / 2];
                }());
        std::printf(
            "resident memory after opening 1: %.2f MiB, after opening %d: %.2f MiB (change %+.2f MiB)\n",
            residentAfterFirst / 1024.0, openings, residentAfterLast / 1024.0,
            (residentAfterLast - residentAfterFirst) / 1024.0);
    }
    std::filesystem::remove_all(registryDir);
    return 0;
}
