// SPDX-License-Identifier: GPL-3.0-or-later
// The details frame's package lookup on this machine's real dpkg database: building the index
// of every file list (/var/lib/dpkg/info/*.list and the status file), taking it from its cache
// file instead, and a row click on the
// process page once the index exists (ProcessPage::ItemClick until its answer is shown: the
// file's size, its version record from the owning package and the labels), for bash, Xvfb and sleep processes started
// for the measurement.
#include "app/ProcessPage.h"
#include "platform/host/HostPlatform.h"
#include "platform/host/PackageIndex.h"
#include "process/ClsSysInfo.h"
#include "process/FileVersion.h"
#include "registry/RegistryAccess.h"

#include <QApplication>
#include <QLabel>

#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace quenvary;

// The index of the machine's database taken state.iterations() times, with places.cache as its
// cache file (none: built from the lists every time).
void TakeIndex(benchmark::State& state, const platform::host::PackageIndex::Places& places) {
    std::size_t lists = 0;
    std::size_t entries = 0;
    for (auto _ : state) {
        platform::host::PackageIndex index(places);
        if (!index.Refresh()) {
            state.SkipWithError("no dpkg database on this machine");
            return;
        }
        lists = index.lists();
        entries = index.entries();
        benchmark::DoNotOptimize(entries);
    }
    state.counters["lists"] = static_cast<double>(lists);
    state.counters["lines"] = static_cast<double>(entries);
}

void BM_BuildIndex(benchmark::State& state) {
    TakeIndex(state, platform::host::PackageIndex::Places{});
}
BENCHMARK(BM_BuildIndex)->Unit(benchmark::kMillisecond);

// The same index from its cache file, as a program started after another finds it; the file is
// written by a first index outside the timing.
void BM_IndexFromCache(benchmark::State& state) {
    char folder[] = "/tmp/quenvary-index-cache-XXXXXX";
    if (!::mkdtemp(folder)) {
        state.SkipWithError("no scratch folder");
        return;
    }
    platform::host::PackageIndex::Places places;
    places.cache = std::string(folder) + "/package-index";
    platform::host::PackageIndex(places).Refresh();
    TakeIndex(state, places);
    std::remove(places.cache.c_str());
    ::rmdir(folder);
}
BENCHMARK(BM_IndexFromCache)->Unit(benchmark::kMillisecond);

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
    ~Running() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }

private:
    pid_t pid_ = 0;
};

// One process page on the host, its list built once, the index built by the first click.
struct Page {
    Page() : host(RegistryFolder()), registry(host.registry(), host.dialogs(), host.files(), "Quenvary") {
        page = std::make_unique<app::ProcessPage>(&window, host, registry, app::ProcessPage::Actions{});
        sysInfo = std::make_unique<process::clsSysInfo>(host);
        sysInfo->Initialise();
        page->SetSysInfo(sysInfo.get());
        page->RebuildProcessList();
    }
    static std::string RegistryFolder() {
        char pattern[] = "/tmp/quenvary-bench-XXXXXX";
        return ::mkdtemp(pattern) ? pattern : "/tmp";
    }
    int PositionOf(const std::string& name) const {
        const process::ProcessRows rows = page->rows();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].name == name)
                return static_cast<int>(i) + 1;
        return 0;
    }

    platform::HostPlatform host;
    registry::RegistryAccess registry;
    QWidget window;
    std::unique_ptr<app::ProcessPage> page;
    std::unique_ptr<process::clsSysInfo> sysInfo;
};

void BM_RowClick(benchmark::State& state, Page& page, const std::string& name) {
    const int position = page.PositionOf(name);
    if (position == 0) {
        state.SkipWithError(("no row " + name).c_str());
        return;
    }
    // The details are read away from the window's thread: a click counts until they are shown.
    const auto click = [&] {
        page.page->ItemClick(position);
        while (page.page->backgroundWork() > 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QCoreApplication::processEvents();
    };
    click(); // the first need builds the index
    const auto* version = page.page->findChild<QLabel*>("Label10");
    const auto* description = page.page->findChild<QLabel*>("Label11");
    const auto* author = page.page->findChild<QLabel*>("Label12");
    std::fprintf(stderr, "%s: %s | %s | %s | %s\n", name.c_str(),
                 page.page->rows()[position - 1].path.c_str(), version->text().toUtf8().constData(),
                 description->text().toUtf8().constData(), author->text().toUtf8().constData());
    for (auto _ : state)
        click();
}

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const Running shell({"bash", "-c", "sleep 600; exit 0"});
    const Running sleeper({"sleep", "600"});
    const Running server({"Xvfb", ":87", "-nolisten", "tcp"});
    ::usleep(500 * 1000); // the three have started their programs
    Page page;
    for (const char* name : {"bash", "Xvfb", "sleep"})
        benchmark::RegisterBenchmark(
            ("BM_RowClick/" + std::string(name)).c_str(),
            [&page, name](benchmark::State& state) { BM_RowClick(state, page, name); })
            ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
