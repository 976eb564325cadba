// SPDX-License-Identifier: GPL-3.0-or-later
// The process page on the Linux host with hard files: the first row selected in a fresh process
// (the rise of the peak resident memory while the package index is built or read from its cache
// file); selecting the row of a running 200 MB
// program (the time until its details show, and the rise of the peak resident memory), and
// opening the window while a program runs from a FUSE mount whose daemon is stopped, against
// opening it without one, in turn.
#include "app/Form1.h"
#include "app/ProcessPage.h"
#include "platform/host/HostPlatform.h"
#include "platform/host/PackageIndex.h"
#include "process/ClsSysInfo.h"
#include "registry/RegistryAccess.h"

#include <QApplication>
#include <QLabel>

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/mount.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace quenvary;
using Clock = std::chrono::steady_clock;

std::string TempFolder() {
    char pattern[] = "/tmp/quenvary-bench-XXXXXX";
    return ::mkdtemp(pattern) ? pattern : "/tmp";
}

// A program run for the measurement, ended when the benchmark ends.
class Running {
public:
    explicit Running(std::vector<std::string> argv) {
        std::vector<char*> args;
        for (std::string& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        if (::posix_spawnp(&pid_, args[0], nullptr, nullptr, args.data(), environ) != 0)
            pid_ = 0;
    }
    ~Running() { End(); }
    void End() {
        if (pid_ > 0) {
            ::kill(pid_, SIGCONT);
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = 0;
        }
    }
    void Signal(int signal) const { ::kill(pid_, signal); }
    bool started() const { return pid_ > 0; }

private:
    pid_t pid_ = 0;
};

// VmHWM of this process in kB; writing 5 to clear_refs starts the peak again from now.
long PeakKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}
void ResetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto end = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The row of the process page whose name is name; 0 for none.
int RowNamed(const app::ProcessPage& page, const std::string& name) {
    const process::ProcessRows rows = page.rows();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].name == name)
            return static_cast<int>(i) + 1;
    return 0;
}

// The process page on this machine, with its list read and its background work done.
struct HostProcessPage {
    explicit HostProcessPage(const std::string& registryFolder)
        : host(registryFolder), access(host.registry(), host.dialogs(), host.files(), "Quenvary"),
          page(&window, host, access, {}), sysInfo(host) {
        sysInfo.Initialise();
        page.SetSysInfo(&sysInfo);
        page.RebuildProcessList();
        WaitFor([&] { return page.backgroundWork() == 0; }, std::chrono::seconds(60));
    }
    platform::HostPlatform host;
    registry::RegistryAccess access;
    QWidget window;
    app::ProcessPage page;
    process::clsSysInfo sysInfo;
};

// The first row selected in this process: a running sleep, whose file a package installed, so
// the click builds the package index (cache 0: no cache file) or reads it from the cache file
// (cache 1: written beforehand by a child process, so none of its memory is this process's).
// Run each case in a process of its own (--benchmark_filter=FirstSelection/cache:0, then :1),
// and before any other case: memory freed in this process serves the next case's peak.
void BM_FirstSelection(benchmark::State& state) {
    const std::string folder = TempFolder();
    ::setenv("XDG_CACHE_HOME", (folder + "/cache").c_str(), 1);
    if (state.range(0)) {
        const pid_t writer = ::fork();
        if (writer == 0) {
            platform::host::PackageIndex index;
            ::_exit(index.Refresh() ? 0 : 1);
        }
        int status = 0;
        if (writer < 0 || ::waitpid(writer, &status, 0) != writer || status != 0) {
            state.SkipWithError("the cache file was not written");
            return;
        }
    }
    Running sleeper({"sleep", "600"});
    ::usleep(300 * 1000);
    HostProcessPage shown(folder + "/registry");
    app::ProcessPage& page = shown.page;
    const int position = RowNamed(page, "sleep");
    if (position == 0) {
        state.SkipWithError("no row sleep");
        return;
    }
    auto* version = page.findChild<QLabel*>("Label10");
    long riseKb = 0;
    for (auto _ : state) {
        QCoreApplication::processEvents();
        ResetPeak();
        const long before = PeakKb();
        const auto start = Clock::now();
        page.ItemClick(position);
        WaitFor([&] { return page.backgroundWork() == 0; }, std::chrono::seconds(60));
        QCoreApplication::processEvents();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        riseKb = PeakKb() - before;
    }
    state.counters["peak_rise_MB"] = static_cast<double>(riseKb) / 1024.0;
    state.SetLabel("version \"" + version->text().toStdString() + "\"");
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_FirstSelection)
    ->ArgName("cache")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_SelectLargeProgram(benchmark::State& state) {
    // A copy of sleep grown to 200 MB with written (not sparse) bytes: the loader ignores them.
    const std::string folder = TempFolder();
    const std::string program = folder + "/largeprogram";
    std::filesystem::copy_file("/usr/bin/sleep", program);
    {
        std::ofstream out(program, std::ios::binary | std::ios::app);
        const std::string block(1 << 20, '\x5A');
        while (std::filesystem::file_size(program) < 200'000'000)
            out.write(block.data(), static_cast<std::streamsize>(block.size())), out.flush();
    }
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    const std::uint64_t size = std::filesystem::file_size(program);
    Running running({program, "600"});
    ::usleep(300 * 1000);

    HostProcessPage shown(folder + "/registry");
    app::ProcessPage& page = shown.page;
    const int position = RowNamed(page, "largeprogram");
    if (position == 0) {
        state.SkipWithError("no row largeprogram");
        return;
    }
    auto* sizeLine = page.findChild<QLabel*>("Label9");
    const QString expected = QString::number(size) + " Byte";
    double worstMs = 0;
    long worstRiseKb = 0;
    for (auto _ : state) {
        page.ItemClick(position == 1 ? 2 : 1); // another row first, so the size line changes
        WaitFor([&] { return page.backgroundWork() == 0; }, std::chrono::seconds(60));
        QCoreApplication::processEvents();
        ResetPeak();
        const long before = PeakKb();
        const auto start = Clock::now();
        page.ItemClick(position);
        if (!WaitFor([&] { return sizeLine->text() == expected; }, std::chrono::seconds(60))) {
            state.SkipWithError(("the details did not show: " + sizeLine->text().toStdString()).c_str());
            return;
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        state.SetIterationTime(ms / 1000);
        worstMs = std::max(worstMs, ms);
        worstRiseKb = std::max(worstRiseKb, PeakKb() - before);
    }
    state.counters["worst_ms"] = worstMs;
    state.counters["peak_rise_MB"] = static_cast<double>(worstRiseKb) / 1024.0;
    state.counters["file_MB"] = static_cast<double>(size) / 1e6;
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_SelectLargeProgram)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// A bindfs mirror holding a copy of sleep, run from the mirror; then the daemon is stopped, so
// everything that touches the program's file sleeps in the kernel.
class StoppedMount {
public:
    StoppedMount() : folder_(TempFolder()) {
        std::filesystem::create_directory(folder_ + "/source");
        std::filesystem::create_directory(folder_ + "/mount");
        std::filesystem::copy_file("/usr/bin/sleep", folder_ + "/source/stuckprogram");
        daemon_ = std::make_unique<Running>(
            std::vector<std::string>{"bindfs", "-f", folder_ + "/source", folder_ + "/mount"});
        for (int i = 0; i < 100 && !std::filesystem::exists(folder_ + "/mount/stuckprogram"); ++i)
            ::usleep(50 * 1000);
        program_ =
            std::make_unique<Running>(std::vector<std::string>{folder_ + "/mount/stuckprogram", "600"});
        ::usleep(300 * 1000);
        daemon_->Signal(SIGSTOP);
    }
    ~StoppedMount() {
        daemon_->Signal(SIGCONT);
        program_.reset();
        ::umount2((folder_ + "/mount").c_str(), MNT_DETACH);
        daemon_.reset();
        std::filesystem::remove_all(folder_);
    }
    bool ready() const { return daemon_->started() && program_->started(); }

private:
    std::string folder_;
    std::unique_ptr<Running> daemon_;
    std::unique_ptr<Running> program_;
};

// The window made, loaded (the process page's first opening) and shown, until the toolkit has
// shown it; a fresh window and host each time.
double OpenWindowMs() {
    const std::string folder = TempFolder();
    const auto start = Clock::now();
    double ms = 0;
    {
        platform::HostPlatform host(folder);
        app::Form1 form(host, {});
        form.Load();
        form.show();
        WaitFor([&] { return form.isVisible(); }, std::chrono::seconds(60));
        QCoreApplication::processEvents();
        ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    std::filesystem::remove_all(folder);
    return ms;
}

void BM_OpenWindow(benchmark::State& state) {
    std::unique_ptr<StoppedMount> stuck;
    if (state.range(0)) {
        stuck = std::make_unique<StoppedMount>();
        if (!stuck->ready()) {
            state.SkipWithError("bindfs or the program did not start");
            return;
        }
    }
    for (auto _ : state)
        state.SetIterationTime(OpenWindowMs() / 1000);
}
// Without, with, without, with: the machine's load falls on both alike.
BENCHMARK(BM_OpenWindow)
    ->ArgName("stopped_mount")
    ->Arg(0)
    ->Arg(1)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
