// SPDX-License-Identifier: GPL-3.0-or-later
#include "process/FileVersion.h"
#include "process/VersionResource.h"
#include "support/PeResources.h"

#include "platform/host/HostFiles.h"
#include "platform/sim/SimPlatform.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

using namespace quenvary::process;
using quenvary::testing::TempFolder;

namespace {

// Checks how the eight version fields are read out of Windows programs, and how little of a file
// is touched to get them. Fixture programs are loaded as bytes and served from an in-memory file
// source that logs every read, from the simulated machine or from the real disk. The same reader
// class runs over all three, and its records are compared with the expected ones. Some images are
// altered in memory first, to reach cases the fixtures do not contain, such as a missing table or
// headers placed far into the file.
std::string FixturePath(const std::string& name) { return std::string(QUENVARY_FIXTURES_DIR) + "/pe/" + name; }

std::string Fixture(const std::string& name) {
    std::ifstream in(FixturePath(name), std::ios::binary);
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value. A
    // missing fixture therefore yields an empty string and the test goes on.
    EXPECT_TRUE(in.good()) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Files by exact path; counts reads so a test sees whether the reader went to the file, and
// keeps the stretches asked for.
class MapFiles final : public quenvary::platform::FileApi {
public:
    std::map<std::string, std::string> files;
    // A size reported larger than the bytes held stands for a large file of zeros after them.
    std::map<std::string, std::uint64_t> reportedSizes;
    // Counts calls to ReadFileBytes and ReadFileRange, failed ones included. Asking for a size or
    // for existence does not count.
    int reads = 0;
    std::vector<std::pair<std::uint64_t, std::size_t>> ranges;
    // Bytes handed out by ReadFileRange only; ReadFileBytes adds nothing here.
    std::uint64_t bytesRead = 0;
    bool FileExists(const std::string& path) override { return files.count(path) > 0; }
    bool WritePrivateProfileString(const std::string&, const std::string&, const std::string&,
                                   const std::string&) override {
        // Every write is refused, as reading a version needs none.
        return false;
    }
    std::optional<std::string> ReadFileBytes(const std::string& path, std::size_t maxBytes) override {
        ++reads;
        const auto it = files.find(path);
        // A file larger than the limit is refused as a whole, not cut to maxBytes.
        if (it == files.end() || it->second.size() > maxBytes)
            return std::nullopt;
        return it->second;
    }
    std::optional<std::uint64_t> GetFileSize(const std::string& path) override {
        const auto it = files.find(path);
        if (it == files.end())
            return std::nullopt;
        const auto reported = reportedSizes.find(path);
        // The reported size wins over the held bytes, so a file can pass for 200 MB without the
        // memory for it.
        return reported == reportedSizes.end() ? it->second.size() : reported->second;
    }
    std::optional<std::string> ReadFileRange(const std::string& path, std::uint64_t offset,
                                             std::size_t length) override {
        ++reads;
        // The stretch is noted as it was asked for, before any cut at the end of the file, so a
        // test can see a request that reaches too far.
        ranges.emplace_back(offset, length);
        const auto size = GetFileSize(path);
        if (!size)
            return std::nullopt;
        // This lookup would insert a missing path, but such a path has already returned above,
        // where its size was absent.
        const std::string& held = files[path];
        std::string bytes;
        // Stops at the requested length or at the reported end, whichever comes first. Asking for
        // 4096 bytes of a 19-byte file gives 19, and an offset at or past the end gives an empty
        // string, not nullopt.
        for (std::uint64_t at = offset; at < *size && bytes.size() < length; ++at)
            bytes += at < held.size() ? held[at] : '\0';
        bytesRead += bytes.size();
        return bytes;
    }
};

// The text is UTF-8. A literal is split where a letter from a to f follows an escape: in "\xBC"
// "ber" the b and e would otherwise be taken as further hex digits.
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
// GoogleTest finds this through the record's namespace, so it must stay in quenvary::process and
// not move into the unnamed one. It shapes failure messages only.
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
    // One reader serves all cases on purpose: noversion64.exe comes right after a file with a full
    // record, so fields left over from that file would show.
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
    // The count after the first file is the baseline; an empty path must be answered without any
    // read.
    const int readsBefore = files.reads;
    EXPECT_EQ(reader.GetFileVersionRecord(""), FileVersionRecord{});
    EXPECT_EQ(files.reads, readsBefore);
    EXPECT_EQ(reader.lastRecord(), kEnglish); // the kept record is the last file's
}

TEST(FileVersionRecord, TranslationTableEdgeCases) {
    // Swaps a byte pattern inside an image. Both patterns must have the same length, or everything
    // behind them would shift and the image's offsets would no longer fit.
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
    // The position of the block's key. The fields of its header lie just before it, which is what
    // the step below relies on.
    const std::size_t at = shortValue.find(key);
    ASSERT_NE(at, std::string::npos);
    shortValue[at - 4] = 2; // wValueLength of the Var block: 2 bytes instead of 4
    files.files["short-translation.exe"] = shortValue;

    FileVersionReader reader(files);
    // The altered entry 07 04 E4 04 reads as language 0407 and code page 04E4, while the file's
    // strings are kept under 040904B0. A table that is named but not held gives "?" in every
    // field; an unusable translation value gives an empty record instead.
    EXPECT_EQ(reader.GetFileVersionRecord("other-table.exe"), (FileVersionRecord{"?", "?", "?", "?", "?", "?", "?", "?"}));
    EXPECT_EQ(reader.GetFileVersionRecord("short-translation.exe"), FileVersionRecord{});
}

TEST(FileVersionRecord, TranslationKeyIsEightUpperCaseHexDigits) {
    // The language comes first, then the code page, each filled up with zeros to four digits.
    // Decimal 1200 is 0x04B0, hence 040904B0.
    const struct {
        unsigned language, codePage;
        const char* key;
    } cases[] = {{0x0409, 1200, "040904B0"}, {0x0407, 0x04E4, "040704E4"}, {0, 0, "00000000"}, {0xFFFF, 0xFFFF, "FFFFFFFF"}};
    for (const auto& c : cases)
        EXPECT_EQ(TranslationKey(c.language, c.codePage), c.key);
}

TEST(FileVersionRecord, SimMachineFilesAndSizes) {
    auto sim = quenvary::platform::SimPlatform::FromFixtureFile(std::string(QUENVARY_DATA_FIXTURES_DIR) + "/winxp.json");
    // Placed straight into the machine's file map, under a spelling the lookups below vary in case
    // and in slashes.
    sim->machine().files["C:\\Program Files\\Tools\\German32.exe"] = Fixture("german32.exe");
    FileVersionReader reader(sim->files());
    // Windows paths compare without case.
    EXPECT_EQ(reader.GetFileVersionRecord("c:\\program files\\tools\\GERMAN32.EXE"), kGerman);
    EXPECT_EQ(sim->files().GetFileSize("C:/Program Files/Tools/german32.exe"),
              std::optional<std::uint64_t>(Fixture("german32.exe").size()));
    // The folder exists only as part of the file's path here. It has no size, just like a missing
    // file or an empty path.
    EXPECT_EQ(sim->files().GetFileSize("C:\\Program Files\\Tools"), std::nullopt);
    EXPECT_EQ(sim->files().GetFileSize("C:\\nothing.exe"), std::nullopt);
    EXPECT_EQ(sim->files().GetFileSize(""), std::nullopt);
}

TEST(FileVersionRecord, HostFilesReadRealFilesAndRefuseSpecialOnes) {
    TempFolder temp("quenvary-version");
    const std::string fifo = temp / "pipe.exe";
    // Opening a pipe for reading normally blocks until someone opens it for writing. Nobody does
    // here, so a reader that simply opened it would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = temp / "link.exe";
    std::filesystem::create_symlink(FixturePath("english64.exe"), link);

    quenvary::platform::host::HostFiles host;
    FileVersionReader reader(host);
    // Each path is checked twice, through the reader and through GetFileSize. The link must give
    // the record and size of its target, while the pipe, the device and the folder have no size
    // and an empty record.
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

namespace {

// The image with its PE headers moved by shift bytes (the DOS header's pointer and every
// section's file offset moved with them), so they lie past the reader's first look.
std::string WithHeadersMoved(const std::string& image, std::uint32_t shift) {
    // Reads a little-endian number. The cast to unsigned char matters where char is signed: a byte
    // such as 0x90 would otherwise widen to a negative value and spoil the upper bits.
    const auto u32 = [](const std::string& s, std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8 |
                                          static_cast<unsigned char>(s[at + 2]) << 16 |
                                          static_cast<unsigned char>(s[at + 3]) << 24);
    };
    const auto put32 = [](std::string& s, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            s[at + i] = static_cast<char>(v >> (8 * i));
    };
    // Offset 0x3C of the DOS header holds the position of the PE headers.
    const std::uint32_t pe = u32(image, 0x3C);
    // The zeros go in just before the PE headers, so everything from there on moves by the same
    // distance and the DOS part stays in place.
    std::string moved = image.substr(0, pe) + std::string(shift, '\0') + image.substr(pe);
    put32(moved, 0x3C, pe + shift);
    // The COFF header follows the 4-byte PE signature.
    const std::size_t coff = pe + shift + 4;
    // The section count is at offset 2 of the COFF header, and the size of the optional header at
    // offset 16. Both are needed to find the section table.
    const unsigned sections = static_cast<unsigned char>(moved[coff + 2]) | static_cast<unsigned char>(moved[coff + 3]) << 8;
    const unsigned optional = static_cast<unsigned char>(moved[coff + 16]) | static_cast<unsigned char>(moved[coff + 17]) << 8;
    for (unsigned i = 0; i < sections; ++i) {
        // Skips the 20-byte COFF header, the optional header and i section entries of 40 bytes;
        // the file offset is at byte 20 of an entry.
        const std::size_t rawOffset = coff + 20 + optional + 40 * i + 20;
        // Zero means that the section has no data in the file, so it must stay zero and not become
        // shift.
        if (const std::uint32_t raw = u32(moved, rawOffset))
            put32(moved, rawOffset, raw + shift);
    }
    return moved;
}

} // namespace

TEST(FileVersionRecord, ReadsHeadersAndResourceSectionOnlyNeverTheWholeFile) {
    constexpr std::uint64_t k200MB = 200'000'000;
    const std::string english = Fixture("english64.exe");
    // 8192 is twice the 4096 bytes allowed for the first look, so these headers cannot be part of
    // it.
    const std::string late = WithHeadersMoved(english, 8192);
    const auto section = quenvary::support::PeResources::ResourceSection(english);
    // Has to stop the test here, because the limits in the table below use the section's offset
    // and length.
    ASSERT_TRUE(section);
    // mostBytes is the 4096 of the first look plus the resource section. For late.exe the two
    // extra header reads are added, at up to 8192 + 1024 = 9216 bytes each, so 4096 + 18432 plus
    // the section.
    const struct {
        const char* name;
        std::string bytes;
        std::uint64_t reportedSize;
        FileVersionRecord record;
        std::uint64_t mostBytes; // read at most, all reads together
        int mostReads;
        const char* why;
    } cases[] = {
        {"elf", std::string("\x7f" "ELF\x02\x01\x01", 7) + std::string(9000, 'e'), k200MB, {}, 4096, 1,
         "no \"MZ\": one look at the first bytes"},
        {"large.exe", english, k200MB, kEnglish, 4096 + section->length, 2,
         "a large program: its headers and its resource section"},
        {"english64.exe", english, english.size(), kEnglish, 4096 + section->length, 2, "as it is"},
        {"cut.exe", english, section->offset + 16, {}, english.size(), 3,
         "a file that ends inside its resource section: no version, no read past its end"},
        {"mz.txt", "MZ and nothing more", 19, {}, 19, 1, "too short for headers"},
        {"late.exe", late, late.size(), kEnglish, 4096 + 2 * (8192 + 1024) + section->length, 4,
         "headers past the first look: read in a second and third"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        MapFiles files;
        // Held bytes are cut to the reported size. For cut.exe this leaves 16 bytes of the
        // resource section; for large.exe the smaller number is the image's own length, so nothing
        // is cut.
        files.files[c.name] = c.bytes.substr(0, std::min<std::uint64_t>(c.bytes.size(), c.reportedSize));
        files.reportedSizes[c.name] = c.reportedSize;
        FileVersionReader reader(files);
        EXPECT_EQ(reader.GetFileVersionRecord(c.name), c.record);
        EXPECT_LE(files.bytesRead, c.mostBytes);
        EXPECT_LE(files.reads, c.mostReads);
        // Checks the requests themselves, since ReadFileRange shortens a stretch at the end
        // without complaint and the returned bytes would not give an overlong request away.
        for (const auto& [offset, length] : files.ranges)
            EXPECT_LE(offset + length, c.reportedSize) << "asked past the size the file reports";
    }
}
