// SPDX-License-Identifier: GPL-3.0-or-later
// Kill-and-restart soak of the registry store. Each trial starts registry_writer on one store
// (or two of them at once), kills it with SIGKILL at a random moment, reopens the store and
// checks that every write the writer had acknowledged is there and that SQLite finds the file
// sound. The store is kept from trial to trial, so it grows as a user's would.
//
//   registry_soak <registry_writer> [trials per phase, default 100] [seed]
//
// The two-writer phase ends with one trial in which both write all their 10000 values to the end.
// Prints the trials run, the acknowledged writes read back (each check reads every write acknowledged
// so far) and the faults found; exits 1 when any was found.
#include "platform/store/SqliteRegistry.h"
#include "platform/store/StoreTestSupport.h"
#include "platform/store/WriterProcess.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace quenvary;
using testing::WriterProcess;

namespace {

// Two writers of 10000 values each are killed within this long; some finish first.
constexpr int kTwoWritersLongestPauseMs = 4000;

struct Totals {
    long trials = 0;
    long writesChecked = 0;
    long faults = 0;
    long endedBeforeKill = 0; // a writer that finished its count before the kill came
};

void Fault(Totals& totals, const std::string& what) {
    ++totals.faults;
    std::fprintf(stderr, "fault: %s\n", what.c_str());
}

// Reopens the store as the program would and checks every writer ever acknowledged so far.
void Check(const std::string& folder, const std::vector<std::unique_ptr<WriterProcess>>& writers,
           Totals& totals, long trial) {
    std::ostringstream diagnostics;
    {
        platform::SqliteRegistry store({folder, &diagnostics});
        for (const auto& writer : writers) {
            if (writer->acknowledged().empty())
                continue; // killed before its first write: nothing was promised
            for (const std::string& name : testing::MissingValues(store, *writer))
                Fault(totals, "trial " + std::to_string(trial) + ": acknowledged value " + name + " is lost");
            totals.writesChecked += static_cast<long>(writer->acknowledged().size());
        }
    }
    if (!diagnostics.str().empty())
        Fault(totals, "trial " + std::to_string(trial) + ": the store reported: " + diagnostics.str());
    const auto integrity = testing::RawQuery(std::filesystem::path(folder) / "HKEY_LOCAL_MACHINE.sqlite",
                                             "PRAGMA integrity_check");
    if (integrity != std::vector<std::string>{"ok"})
        Fault(totals, "trial " + std::to_string(trial) + ": integrity check: " +
                          (integrity.empty() ? std::string("no answer") : integrity.front()));
}

// One phase: `writersPerTrial` writers at once, each writing up to `count` values (0: until
// killed), killed together after a random pause.
void Phase(const std::string& program, const std::string& name, char tag, int writersPerTrial, long count,
           int longestPauseMs, long trials, std::mt19937& random, Totals& totals) {
    testing::TempDir dir;
    std::vector<std::unique_ptr<WriterProcess>> all;
    std::uniform_int_distribution<int> pauseMs(0, longestPauseMs);
    const Totals before = totals;
    for (long trial = 0; trial < trials; ++trial) {
        std::vector<WriterProcess*> now;
        for (int w = 0; w < writersPerTrial; ++w) {
            const std::string prefix =
                std::string(1, tag) + std::to_string(trial) + static_cast<char>('a' + w) + "-";
            all.push_back(std::make_unique<WriterProcess>(program, dir.str(), prefix, count));
            now.push_back(all.back().get());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs(random)));
        for (WriterProcess* writer : now)
            writer->Kill();
        for (WriterProcess* writer : now) {
            const int status = writer->Wait();
            writer->ReadToEnd(); // lines written before the kill are acknowledgements too
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
                ++totals.endedBeforeKill;
            else if (!(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL))
                Fault(totals, "trial " + std::to_string(trial) + ": writer " + writer->prefix() +
                                  " failed on its own (status " + std::to_string(status) + ")");
        }
        ++totals.trials;
        Check(dir.str(), all, totals, trial);
    }
    if (count > 0) {
        // Last, the writers run to their end at once on the grown store: every write must land.
        std::vector<WriterProcess*> now;
        for (int w = 0; w < writersPerTrial; ++w) {
            const std::string prefix = std::string(1, tag) + "end" + static_cast<char>('a' + w) + "-";
            all.push_back(std::make_unique<WriterProcess>(program, dir.str(), prefix, count));
            now.push_back(all.back().get());
        }
        for (WriterProcess* writer : now) {
            writer->ReadToEnd();
            const int status = writer->Wait();
            if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0) ||
                writer->acknowledged().size() != static_cast<std::size_t>(count))
                Fault(totals, "writer " + writer->prefix() + " acknowledged " +
                                  std::to_string(writer->acknowledged().size()) + " of " +
                                  std::to_string(count) + " writes (status " + std::to_string(status) + ")");
        }
        ++totals.trials;
        Check(dir.str(), all, totals, trials);
    }
    std::printf("%s: %ld trials, %ld acknowledged writes read back, %ld faults, %ld writers finished before "
                "the kill\n",
                name.c_str(), totals.trials - before.trials, totals.writesChecked - before.writesChecked,
                totals.faults - before.faults, totals.endedBeforeKill - before.endedBeforeKill);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: registry_soak <registry_writer> [trials per phase] [seed]\n");
        return 2;
    }
    const std::string program = argv[1];
    const long trials = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 100;
    const unsigned seed = argc > 3 ? static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10))
                                   : static_cast<unsigned>(std::random_device{}());
    if (trials <= 0) {
        std::fprintf(stderr, "registry_soak: the number of trials must be a positive whole number\n");
        return 2;
    }
    std::printf("registry_soak: seed %u, %ld trials per phase\n", seed, trials);
    std::mt19937 random(seed);
    Totals totals;
    try {
        Phase(program, "one writer", 'k', 1, 0, 400, trials, random, totals);
        Phase(program, "two writers of 10000 writes", 't', 2, 10000, kTwoWritersLongestPauseMs, trials,
              random, totals);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "registry_soak: %s\n", e.what());
        return 2;
    }
    std::printf("total: %ld trials, %ld acknowledged writes read back, %ld faults\n", totals.trials,
                totals.writesChecked, totals.faults);
    return totals.faults == 0 ? 0 : 1;
}
