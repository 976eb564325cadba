// The store under real processes: a writer killed outright, and two writers at once.
#include "platform/store/SqliteRegistry.h"

#include "platform/store/StoreTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <sstream>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quenvary::platform {
namespace {

namespace fs = std::filesystem;
using quenvary::testing::RawQuery;
using quenvary::testing::TempDir;

const std::string kKey = "SOFTWARE\\Quenvary Test";

// A registry_writer process whose acknowledged sequence numbers arrive through a pipe.
class Writer {
public:
    Writer(const std::string& folder, const std::string& prefix, long count) : prefix_(prefix) {
        int fds[2];
        if (::pipe(fds) != 0)
            throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        const std::string countText = std::to_string(count);
        std::vector<char*> argv = {const_cast<char*>(QUENVARY_REGISTRY_WRITER),
                                   const_cast<char*>(folder.c_str()), const_cast<char*>(prefix.c_str()),
                                   const_cast<char*>(countText.c_str()), nullptr};
        const int rc = posix_spawn(&pid_, QUENVARY_REGISTRY_WRITER, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        readFd_ = fds[0];
        if (rc != 0)
            throw std::runtime_error("cannot start " + std::string(QUENVARY_REGISTRY_WRITER));
    }
    ~Writer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (readFd_ >= 0)
            ::close(readFd_);
    }

    // Reads acknowledgements until at least `count` have come, or the writer's end closes.
    void ReadAcknowledged(std::size_t count) {
        while (acknowledged_.size() < count && ReadSome()) {
        }
    }
    void ReadToEnd() {
        while (ReadSome()) {
        }
    }

    void Kill() { ::kill(pid_, SIGKILL); }

    // The wait status of the ended process.
    int Wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

    const std::vector<long>& acknowledged() const { return acknowledged_; }
    const std::string& prefix() const { return prefix_; }

private:
    bool ReadSome() {
        char buffer[4096];
        ssize_t n;
        do {
            n = ::read(readFd_, buffer, sizeof buffer);
        } while (n < 0 && errno == EINTR);
        if (n <= 0)
            return false;
        pending_.append(buffer, static_cast<std::size_t>(n));
        std::size_t end;
        while ((end = pending_.find('\n')) != std::string::npos) {
            acknowledged_.push_back(std::stol(pending_.substr(0, end)));
            pending_.erase(0, end + 1);
        }
        return true;
    }

    std::string prefix_;
    pid_t pid_ = -1;
    int readFd_ = -1;
    std::string pending_;
    std::vector<long> acknowledged_;
};

// Every acknowledged value of the writer, read back; the names of those missing or wrong.
std::vector<std::string> MissingValues(SqliteRegistry& store, const Writer& writer) {
    std::vector<std::string> missing;
    HKEY key = 0;
    if (store.RegOpenKeyEx(HKEY_LOCAL_MACHINE, kKey, KEY_READ, key) != ERROR_SUCCESS)
        return {"the key itself"};
    for (long i : writer.acknowledged()) {
        const std::string name = writer.prefix() + std::to_string(i);
        const std::string expected = "value " + std::to_string(i) + " of " + writer.prefix();
        std::uint32_t type = 0, size = 0;
        std::vector<std::uint8_t> data;
        if (store.RegQueryValueEx(key, name, type, data, 1024, size) != ERROR_SUCCESS || type != REG_SZ ||
            std::string(data.begin(), data.end()) != expected)
            missing.push_back(name);
    }
    store.RegCloseKey(key);
    return missing;
}

TEST(StoreProcessTest, KilledWriterLosesNoAcknowledgedWrite) {
    TempDir dir;
    const fs::path file = dir.path() / "HKEY_LOCAL_MACHINE.sqlite";
    std::vector<std::unique_ptr<Writer>> rounds;
    int halfDone = 0;
    // Kill at different points of the stream; each round adds to the same store. Right after an
    // acknowledgement the writer is between writes; the pauses let the kill land inside one.
    const struct {
        std::size_t acknowledged;
        int pauseMicroseconds;
    } kills[] = {{1, 0}, {37, 700}, {150, 1500}, {61, 3000}, {5, 5000}, {90, 2200}, {20, 9000}, {44, 400}};
    for (const auto& kill : kills) {
        auto writer = std::make_unique<Writer>(dir.str(), "r" + std::to_string(rounds.size()) + "-", 0);
        writer->ReadAcknowledged(kill.acknowledged);
        ::usleep(kill.pauseMicroseconds);
        writer->Kill();
        const int status = writer->Wait();
        writer->ReadToEnd(); // lines written before the kill are acknowledgements too
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "writer ended before the kill";
        ASSERT_GE(writer->acknowledged().size(), kill.acknowledged);
        rounds.push_back(std::move(writer));
        halfDone += fs::exists(dir.path() / "HKEY_LOCAL_MACHINE.sqlite-journal");

        // The store itself puts back whatever the killed writer left half done.
        std::ostringstream diagnostics;
        {
            SqliteRegistry store({dir.str(), &diagnostics});
            for (const auto& earlier : rounds)
                EXPECT_THAT(MissingValues(store, *earlier), ::testing::IsEmpty()) << earlier->prefix();
        }
        EXPECT_TRUE(diagnostics.str().empty()) << diagnostics.str();
        EXPECT_THAT(RawQuery(file, "PRAGMA integrity_check"), ::testing::ElementsAre("ok"));
    }
    // Not a condition (the kill may land between writes), but shows what was exercised.
    RecordProperty("killed_inside_a_transaction", halfDone);
}

TEST(StoreProcessTest, TwoWritersAtOnceLoseNothing) {
    TempDir dir;
    constexpr long kCount = 150;
    // Both start on a store that does not exist yet, so they also race to create it.
    Writer a(dir.str(), "a", kCount);
    Writer b(dir.str(), "b", kCount);
    a.ReadToEnd();
    b.ReadToEnd();
    for (Writer* writer : {&a, &b}) {
        const int status = writer->Wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << writer->prefix();
        EXPECT_EQ(writer->acknowledged().size(), static_cast<std::size_t>(kCount)) << writer->prefix();
    }
    std::ostringstream diagnostics;
    SqliteRegistry store({dir.str(), &diagnostics});
    EXPECT_THAT(MissingValues(store, a), ::testing::IsEmpty());
    EXPECT_THAT(MissingValues(store, b), ::testing::IsEmpty());
    EXPECT_THAT(RawQuery(dir.path() / "HKEY_LOCAL_MACHINE.sqlite", "PRAGMA integrity_check"),
                ::testing::ElementsAre("ok"));
    EXPECT_TRUE(diagnostics.str().empty()) << diagnostics.str();
}

} // namespace
} // namespace quenvary::platform
