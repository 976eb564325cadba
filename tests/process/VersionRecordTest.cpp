#include "process/FileVersion.h"
#include "process/VersionResource.h"

#include "platform/host/HostFiles.h"
#include "platform/sim/SimPlatform.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <sys/stat.h>

using namespace quenvary::process;
using quenvary::testing::TempFolder;

namespace {

std::string FixturePath(const std::string& name) { return std::string(QUENVARY_FIXTURES_DIR) + "/pe/" + name; }

std::string Fixture(const std::string& name) {
    std::ifstream in(FixturePath(name), std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Files by exact path; counts reads so a test sees whether the reader went to the file.
class MapFiles final : public quenvary::platform::FileApi {
public:
    std::map<std::string, std::string> files;
    int reads = 0;
    bool FileExists(const std::string& path) override { return files.count(path) > 0; }
    bool WritePrivateProfileString(const std::string&, const std::string&, const std::string&,
                                   const std::string&) override {
        return false;
    }
    std::optional<std::string> ReadFileBytes(const std::string& path, std::size_t maxBytes) override {
        ++reads;
        const auto it = files.find(path);
        if (it == files.end() || it->second.size() > maxBytes)
            return std::nullopt;
        return it->second;
    }
};

const std::string kLongCopyright =
    "Dies ist ein sehr langer Vermerk, der \xC3\xBC" "ber zweihundertf\xC3\xBCnfundf\xC3\xBCnfzig Zeichen hinausgeht, "
    "damit sich zeigt, dass der Leser den ganzen Text liefert und nichts abschneidet. Dies ist ein sehr langer "
    "Vermerk, der \xC3\xBC" "ber zweihundertf\xC3\xBCnfundf\xC3\xBCnfzig Zeichen hinausgeht. ENDE";

const FileVersionRecord kEnglish{"Quenvary Test Works", "Sample tool, 64-bit", "1.2.3.4", "english64",
                                 "Copyright (C) 2026 Quenvary Test Works", "english64.exe", "Quenvary Samples",
                                 "1.2"};
const FileVersionRecord kGerman{"M\xC3\xBCller & S\xC3\xB6hne GmbH",
                                "Pr\xC3\xBC" "fprogramm f\xC3\xBCr Gr\xC3\xB6\xC3\x9F" "en",
                                "5.0.0.17",
                                "german32",
                                kLongCopyright,
                                "german32.exe",
                                "Pr\xC3\xBC" "fwerkzeuge",
                                "5.0"};
const FileVersionRecord kNoCompany{"?", "Tool without a company", "0.9", "nocompany", "", "nocompany64.exe",
                                   "Nameless", "0.9"};

} // namespace

namespace quenvary::process {
void PrintTo(const FileVersionRecord& r, std::ostream* os) {
    *os << "{" << r.CompanyName << " | " << r.FileDescription << " | " << r.FileVersion << " | " << r.InternalName
        << " | " << r.LegalCopyright << " | " << r.OriginalFileName << " | " << r.ProductName << " | "
        << r.ProductVersion << "}";
}
} // namespace quenvary::process

TEST(FileVersionRecord, EightFieldsOfEachFixture) {
    MapFiles files;
    for (const char* name : {"english64.exe", "german32.exe", "nocompany64.exe", "noversion64.exe"})
        files.files[name] = Fixture(name);
    files.files["notes.txt"] = "just text";
    files.files["empty.exe"] = "";

    const struct {
        const char* path;
        FileVersionRecord record;
    } cases[] = {
        {"english64.exe", kEnglish},      // 040904B0, PE32+
        {"german32.exe", kGerman},        // 040704E4 first, PE32; the 040904B0 table is ignored
        {"nocompany64.exe", kNoCompany},  // no CompanyName: "?"
        {"noversion64.exe", {}},          // no version resource: all empty
        {"notes.txt", {}},
        {"empty.exe", {}},
        {"missing.exe", {}},
    };
    FileVersionReader reader(files);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(reader.GetFileVersionRecord(c.path), c.record);
        EXPECT_EQ(reader.lastRecord(), c.record);
    }
    EXPECT_GT(kLongCopyright.size(), 255u); // the long text comes back whole
}

TEST(FileVersionRecord, EmptyPathGivesAnEmptyRecordNotThePreviousFile) {
    MapFiles files;
    files.files["english64.exe"] = Fixture("english64.exe");
    FileVersionReader reader(files);
    ASSERT_EQ(reader.GetFileVersionRecord("english64.exe"), kEnglish);
    const int readsBefore = files.reads;
    EXPECT_EQ(reader.GetFileVersionRecord(""), FileVersionRecord{});
    EXPECT_EQ(files.reads, readsBefore);
    EXPECT_EQ(reader.lastRecord(), kEnglish); // the kept record is the last file's
}

TEST(FileVersionRecord, TranslationTableEdgeCases) {
    const auto rewriteTranslation = [](std::string image, const std::string& from, const std::string& to) {
        const std::size_t at = image.find(from);
        EXPECT_NE(at, std::string::npos);
        if (at != std::string::npos)
            image.replace(at, from.size(), to);
        return image;
    };
    // "Translation" as UTF-16 with its NUL and the padding to the value (09 04 B0 04).
    const std::string key("T\0r\0a\0n\0s\0l\0a\0t\0i\0o\0n\0\0\0\0\0", 26);
    const std::string english = Fixture("english64.exe");
    MapFiles files;
    // First entry names a table the file does not hold: every field "?".
    files.files["other-table.exe"] =
        rewriteTranslation(english, key + std::string("\x09\x04\xB0\x04", 4), key + std::string("\x07\x04\xE4\x04", 4));
    // A translation value shorter than one entry: no usable table, all empty.
    std::string shortValue = english;
    const std::size_t at = shortValue.find(key);
    ASSERT_NE(at, std::string::npos);
    shortValue[at - 4] = 2; // wValueLength of the Var block: 2 bytes instead of 4
    files.files["short-translation.exe"] = shortValue;

    FileVersionReader reader(files);
    EXPECT_EQ(reader.GetFileVersionRecord("other-table.exe"), (FileVersionRecord{"?", "?", "?", "?", "?", "?", "?", "?"}));
    EXPECT_EQ(reader.GetFileVersionRecord("short-translation.exe"), FileVersionRecord{});
}

TEST(FileVersionRecord, TranslationKeyIsEightUpperCaseHexDigits) {
    const struct {
        unsigned language, codePage;
        const char* key;
    } cases[] = {{0x0409, 1200, "040904B0"}, {0x0407, 0x04E4, "040704E4"}, {0, 0, "00000000"}, {0xFFFF, 0xFFFF, "FFFFFFFF"}};
    for (const auto& c : cases)
        EXPECT_EQ(TranslationKey(c.language, c.codePage), c.key);
}

TEST(FileVersionRecord, SimMachineFilesAndSizes) {
    auto sim = quenvary::platform::SimPlatform::FromFixtureFile(std::string(QUENVARY_DATA_FIXTURES_DIR) + "/winxp.json");
    sim->machine().files["C:\\Program Files\\Tools\\German32.exe"] = Fixture("german32.exe");
    FileVersionReader reader(sim->files());
    // Windows paths compare without case.
    EXPECT_EQ(reader.GetFileVersionRecord("c:\\program files\\tools\\GERMAN32.EXE"), kGerman);
    EXPECT_EQ(sim->files().GetFileSize("C:/Program Files/Tools/german32.exe"),
              std::optional<std::uint64_t>(Fixture("german32.exe").size()));
    EXPECT_EQ(sim->files().GetFileSize("C:\\Program Files\\Tools"), std::nullopt);
    EXPECT_EQ(sim->files().GetFileSize("C:\\nothing.exe"), std::nullopt);
    EXPECT_EQ(sim->files().GetFileSize(""), std::nullopt);
}

TEST(FileVersionRecord, HostFilesReadRealFilesAndRefuseSpecialOnes) {
    TempFolder temp("quenvary-version");
    const std::string fifo = temp / "pipe.exe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = temp / "link.exe";
    std::filesystem::create_symlink(FixturePath("english64.exe"), link);

    quenvary::platform::host::HostFiles host;
    FileVersionReader reader(host);
    const struct {
        std::string path;
        FileVersionRecord record;
        std::optional<std::uint64_t> size;
    } cases[] = {
        {FixturePath("english64.exe"), kEnglish, Fixture("english64.exe").size()},
        {link, kEnglish, Fixture("english64.exe").size()},
        {FixturePath("noversion64.exe"), {}, Fixture("noversion64.exe").size()},
        {fifo, {}, std::nullopt},      // never waits for a writer
        {"/dev/zero", {}, std::nullopt}, // never reads without end
        {temp.str(), {}, std::nullopt},
        {temp / "missing.exe", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(reader.GetFileVersionRecord(c.path), c.record);
        EXPECT_EQ(host.GetFileSize(c.path), c.size);
    }
}
