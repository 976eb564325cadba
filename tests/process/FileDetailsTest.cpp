// SPDX-License-Identifier: GPL-3.0-or-later
#include "process/FileDetails.h"

#include "platform/sim/SimPlatform.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace quenvary;
using process::FileDetails;

namespace {

// Owners by process id; everything else fails.
class Owners final : public platform::ProcessApi {
public:
    std::map<std::uint32_t, std::string> owners;
    // Counts the owner queries, so a test can tell an owner that was not found from one that was
    // not asked for.
    int asked = 0;
    platform::EnumProcessesResult EnumProcesses(std::uint32_t) override { return {}; }
    platform::HANDLE OpenProcess(std::uint32_t, bool, std::uint32_t) override { return 0; }
    std::optional<platform::HANDLE> EnumProcessModules(platform::HANDLE) override { return std::nullopt; }
    std::string GetModuleFileNameEx(platform::HANDLE, platform::HANDLE, std::uint32_t) override { return {}; }
    std::optional<std::uint64_t> GetProcessMemoryInfo(platform::HANDLE) override { return std::nullopt; }
    void CloseHandle(platform::HANDLE) override {}
    std::optional<std::vector<platform::ProcessEntry32>> CreateToolhelp32Snapshot() override { return std::nullopt; }
    std::optional<std::string> ProcessOwnerName(std::uint32_t id) override {
        ++asked;
        const auto it = owners.find(id);
        return it == owners.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
};

// The simulated machine's files, with mounts that stopped answering.
class StuckFiles final : public platform::FileApi {
public:
    // Keeps a reference, so the wrapped files must outlive this object.
    explicit StuckFiles(platform::FileApi& files) : files_(files) {}
    // While set, Answers says no and both reads fail; FileExists still passes through to the
    // wrapped files.
    bool stuck = false;
    // Counts size and content reads only. Answers is left out because asking it is how a caller
    // learns to leave the mount alone.
    int calls = 0;
    bool FileExists(const std::string& path) override { return files_.FileExists(path); }
    bool WritePrivateProfileString(const std::string&, const std::string&, const std::string&,
                                   const std::string&) override {
        return false;
    }
    std::optional<std::uint64_t> GetFileSize(const std::string& path) override {
        // Counted before the stuck check, so that an attempt on a stuck mount is noticed even
        // though it returns nothing.
        ++calls;
        return stuck ? std::nullopt : files_.GetFileSize(path);
    }
    std::optional<std::string> ReadFileRange(const std::string& path, std::uint64_t offset,
                                             std::size_t length) override {
        ++calls;
        return stuck ? std::nullopt : files_.ReadFileRange(path, offset, length);
    }
    bool Answers(const std::string&) override { return !stuck; }

private:
    platform::FileApi& files_;
};

} // namespace

TEST(FileDetails, TheSizeLineSaysWhatIsKnownOfTheFile) {
    const auto details = [](bool answered, std::optional<std::uint64_t> size, std::optional<std::string> owner) {
        FileDetails d;
        d.answered = answered;
        d.size = size;
        d.owner = std::move(owner);
        return d;
    };
    // An empty file and an unknown size must stay apart: a size of 0 prints the digit, a missing
    // size leaves the place before Byte blank. A known owner replaces that blank line with the
    // reason the file could not be read.
    const struct {
        FileDetails details;
        const char* line;
    } cases[] = {
        {details(true, 1234, std::nullopt), "1234 Byte"},
        {details(true, 0, std::nullopt), "0 Byte"},
        {details(true, std::nullopt, std::nullopt), " Byte"}, // a file that is gone, as Windows shows it
        {details(true, std::nullopt, "root"), "owned by root: file not readable"},
        {details(false, std::nullopt, std::nullopt), "no answer: file could not be read"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(process::SizeLine(c.details), c.line);
}

TEST(FileDetails, ARowWithoutAPathAsksForItsOwnerAndAStuckMountForNothing) {
    // The file's content is ten characters long, which is the size expected of it below.
    auto sim = platform::SimPlatform::FromJson(R"({ "memory": { "totalPhys": 536331776, "availPhys": 187265024 }, "processes": [],
                                                   "files": { "C:\\Tools\\tool.exe": "0123456789" } })");
    StuckFiles files(sim->files());
    Owners owners;
    owners.owners[4] = "root";

    // Owners knows nobody for process 7, so an empty owner here proves little by itself; the count
    // of queries at the end shows that it was not looked up.
    const FileDetails tool = process::ReadFileDetails(files, owners, "C:\\Tools\\tool.exe", 7);
    EXPECT_TRUE(tool.answered);
    EXPECT_EQ(tool.size, std::optional<std::uint64_t>(10));
    EXPECT_EQ(tool.owner, std::nullopt) << "a readable file needs no owner";

    const FileDetails root = process::ReadFileDetails(files, owners, "", 4);
    EXPECT_EQ(process::SizeLine(root), "owned by root: file not readable");
    // Without a path there is no file to take version details from, so the record keeps its
    // default values.
    EXPECT_EQ(root.record, process::FileVersionRecord{});
    EXPECT_EQ(process::SizeLine(process::ReadFileDetails(files, owners, "", 99)), " Byte") << "owner unknown";
    EXPECT_EQ(process::SizeLine(process::ReadFileDetails(files, owners, "", 0)), " Byte");
    // The two queries are for 4, which has an owner, and 99, which has none. The readable file of
    // process 7 and the identifier 0 add none.
    EXPECT_EQ(owners.asked, 2) << "process 0 (no identifier yet) is not asked for";

    files.stuck = true;
    // The earlier read of tool.exe has already been counted, so the counter starts again for the
    // stuck case.
    files.calls = 0;
    // Same path and process as the first read, so only the mount's state can account for the
    // different result.
    const FileDetails stuck = process::ReadFileDetails(files, owners, "C:\\Tools\\tool.exe", 7);
    EXPECT_FALSE(stuck.answered);
    EXPECT_EQ(files.calls, 0) << "a mount that stopped answering is not asked again";
    EXPECT_EQ(process::SizeLine(stuck), "no answer: file could not be read");
}
