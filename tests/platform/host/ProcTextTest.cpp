// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/host/ProcText.h"

#include <gtest/gtest.h>

namespace quenvary::platform::host {
namespace {

// Feeds fixed samples of Linux's /proc and os-release text to the parsers of ProcText, so the
// results do not depend on the machine the tests run on. The tests share no state and can run in
// any order. Larger sets of inputs stand in a table that a loop walks, where std::nullopt marks a
// figure that cannot be had from the text. The figures ParseStatus gathers in one pass are
// compared with those of the single-field readers, and are then the input for deciding whether a
// process or only its leader thread has ended.
TEST(ProcText, MeminfoFiguresAreBytes) {
    // SwapCached ends in the key Cached and holds 0, so a reader that matched inside a longer key
    // could give 0 for the cached figure. HugePages_Total has no unit, and its presence must not
    // spoil the other figures.
    const auto f = ParseMeminfo("MemTotal:       24683548 kB\n"
                                "MemFree:        20000000 kB\n"
                                "MemAvailable:   24343128 kB\n"
                                "Buffers:            1024 kB\n"
                                "Cached:           204800 kB\n"
                                "SwapCached:            0 kB\n"
                                "SwapTotal:       2097148 kB\n"
                                "SwapFree:        2097000 kB\n"
                                "HugePages_Total:       0\n");
    // The ull suffix makes the product 64 bits wide: 24683548 * 1024 is 25275953152, which no
    // 32-bit integer holds.
    EXPECT_EQ(f.memTotal, 24683548ull * 1024);
    EXPECT_EQ(f.memAvailable, 24343128ull * 1024);
    EXPECT_EQ(f.memFree, 20000000ull * 1024);
    EXPECT_EQ(f.buffers, 1024ull * 1024);
    EXPECT_EQ(f.cached, 204800ull * 1024);
    EXPECT_EQ(f.swapTotal, 2097148ull * 1024);
    EXPECT_EQ(f.swapFree, 2097000ull * 1024);
}

// A field counts only when the key matches whole, the number is plain digits, the unit is kB and
// the result in bytes fits 64 bits. Of two lines with the same key the later one is taken, which
// is why the last case gives 5000 kB and not 1 kB.
TEST(ProcText, KilobyteFieldsRejectWhatTheyCannotRead) {
    struct Case {
        const char* text;
        // No value means the field could not be read; a readable "0 kB" gives 0, and callers can
        // tell the two apart.
        std::optional<std::uint64_t> bytes;
    };
    const Case cases[] = {
        {"VmRSS:\t    1688 kB\n", 1688u * 1024},
        {"VmRSS:\t1688 kB", 1688u * 1024},     // no final line end
        {"VmRSS:\t1688 kB\r\n", 1688u * 1024}, // stray carriage return
        {"VmRSS:\t0 kB\n", 0u},
        {"", std::nullopt},
        {"VmRSS:\n", std::nullopt},
        {"VmRSS:\t kB\n", std::nullopt},
        {"VmRSS:\t1688\n", std::nullopt},    // no unit
        {"VmRSS:\t1688 MB\n", std::nullopt}, // another unit
        {"VmRSS:\t-5 kB\n", std::nullopt},
        {"VmRSS:\t12x4 kB\n", std::nullopt},
        {"VmRSSX:\t1688 kB\n", std::nullopt}, // another key with the same start
        {"XVmRSS:\t1688 kB\n", std::nullopt},
        {"VmRSS:\t99999999999999999999 kB\n", std::nullopt}, // more than 64 bits
        {"VmRSS:\t18014398509481984 kB\n", std::nullopt},    // 2^54 kB: bytes overflow
        {"VmRSS:\t18014398509481983 kB\n", 18014398509481983ull * 1024},
        // A process names itself: a name line that looks like the field does not win.
        {"Name:\tx\nVmRSS:\t1 kB\nUmask:\t0022\nVmRSS:\t5000 kB\n", 5000u * 1024},
    };
    for (const Case& c : cases) {
        // The conversion to std::string makes googletest print the text quoted, with tabs and line
        // ends escaped; a plain const char* would be printed with its address as well.
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        EXPECT_EQ(KilobyteField(c.text, "VmRSS"), c.bytes);
    }
}

// The one-pass reader and the field readers must give the same answer on broken text too: repeated
// keys, empty values, wrong units, figures past 64 bits and keys that only resemble the wanted
// one. A change to the rules of one therefore has to be made in the other.
TEST(ProcText, StatusInOnePassAgreesWithTheFieldReaders) {
    const char* const texts[] = {
        "Name:\tbash\nUmask:\t0022\nState:\tS (sleeping)\nTgid:\t6729\nNgid:\t0\nPid:\t6730\nPPid:\t1\n"
        "VmRSS:\t    1688 kB\nThreads:\t3\n",
        "Tgid:\t5\nVmRSS:\t1 kB\nVmRSS:\t5000 kB\nThreads:\t1\nThreads:\tx\n", // the last line counts
        "Name:\tTgid:\t1\nPPid:\t\nVmRSS:\t1688 MB\nThreads:\t99999999999999999999\n",
        "TgidX:\t1\nXTgid:\t2\nPPid:\t 7 \r\nVmRSS:\t18014398509481984 kB", // no final line end
        "",
        "Tgid",
        ":\n:\n",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(testing::PrintToString(std::string(text)));
        const StatusFigures f = ParseStatus(text);
        EXPECT_EQ(f.tgid, NumberField(text, "Tgid"));
        EXPECT_EQ(f.ppid, NumberField(text, "PPid"));
        EXPECT_EQ(f.threads, NumberField(text, "Threads"));
        EXPECT_EQ(f.vmRss, KilobyteField(text, "VmRSS"));
        // None of these samples has a Kthread line, so this compares the answer for an absent
        // field; the next test supplies lines with 0 and 1.
        EXPECT_EQ(f.kthread, NumberField(text, "Kthread"));
    }
    // Agreement alone would also hold if both readers made the same mistake, so the first sample
    // is checked against literal figures as well.
    const StatusFigures f = ParseStatus(texts[0]);
    EXPECT_EQ(f.tgid, 6729u);
    EXPECT_EQ(f.ppid, 1u);
    EXPECT_EQ(f.threads, 3u);
    EXPECT_EQ(f.vmRss, 1688u * 1024);
    // The last line counts even when it cannot be read: "1" followed by "x" gives no thread count,
    // and the earlier 1 is not used instead.
    EXPECT_EQ(ParseStatus(texts[1]).threads, std::nullopt);
}

// Who a process runs as, whether the kernel calls it one of its threads, and the kernel's
// name for it, which the process chose and may have filled with line breaks.
TEST(ProcText, StatusGivesTheRealUserTheKernelMarkAndTheName) {
    const struct {
        const char* text;
        // Taken from the first number of the Uid line, the real user: "0 1000 0 0" gives 0, not
        // the effective user 1000 in second place.
        std::optional<std::uint64_t> uid;
        // A kernel that writes no Kthread line gives no value, which must stay distinct from a
        // written 0.
        std::optional<std::uint64_t> kthread;
        // The name is expected still escaped, and only one tab after the colon is dropped, so a
        // second tab belongs to the name. A Name line with nothing after it gives an empty name,
        // while text without such a line gives none.
        std::optional<std::string> name;
    } cases[] = {
        {"Name:\tsshd\nUid:\t0\t1000\t0\t0\nKthread:\t0\n", 0, 0, "sshd"},
        {"Name:\tkworker/0:1\nUid:\t0\t0\t0\t0\nKthread:\t1\n", 0, 1, "kworker/0:1"},
        {"Name:\tbash\nUid:\t1000\t1000\t1000\t1000\n", 1000, std::nullopt, "bash"}, // an older kernel
        // The name's own escaped line break cannot start a line; a later Name line is not the name.
        {"Name:\ta\\nUid:\t0\nUid:\t1000\t0\nName:\tother\n", 1000, std::nullopt, "a\\nUid:\t0"},
        {"Name:\t\tx\nUid:\t-1\t0\n", std::nullopt, std::nullopt, "\tx"},
        {"Uid:\t99999999999999999999\n", std::nullopt, std::nullopt, std::nullopt},
        {"Name:\nUid:", std::nullopt, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        const StatusFigures f = ParseStatus(c.text);
        EXPECT_EQ(f.realUid, c.uid);
        EXPECT_EQ(f.kthread, c.kthread);
        // Both sides become optional strings, so a missing name and an empty one stay different
        // results.
        EXPECT_EQ(f.name ? std::optional<std::string>(std::string(*f.name)) : std::nullopt, c.name);
    }

    // Escapes have to be read from left to right. In the third pair two backslashes stand before
    // the "n": the first two characters make one backslash and the "n" stays a letter. Replacing
    // the line-break escapes first would pair the second backslash with the "n" and give a line
    // break instead.
    const struct {
        const char* escaped;
        const char* name;
    } names[] = {
        {"plain", "plain"},
        {"a\\nb", "a\nb"},    // a line break
        {"a\\\\nb", "a\\nb"}, // a backslash, then "n"
        {"end\\", "end\\"},   // a lone backslash at the end stays
        {"\\t\\x", "\\t\\x"}, // escapes the kernel does not write stay as they are
        {"", ""},
    };
    for (const auto& n : names)
        EXPECT_EQ(UnescapeStatusName(n.escaped), n.name) << n.escaped;
}

// State Z or X alone does not settle it, as /proc shows the leader thread's state for the whole
// process. With a count of 1 the process has ended; with a count of 2 only the leader has, and the
// process must still be treated as running.
TEST(ProcText, AProcessHasEndedOnlyWhenEveryThreadHas) {
    const struct {
        const char* status;
        // An empty State line gives no state, and then neither question is answered with yes.
        std::optional<char> state;
        bool everyThreadEnded;
        bool leaderEnded; // with the count of stat
    } cases[] = {
        {"Name:\tsleep\nState:\tS (sleeping)\nThreads:\t1\n", 'S', false, false},
        {"Name:\tsleep\nState:\tZ (zombie)\nThreads:\t1\n", 'Z', true, false},
        // The leader thread ended (pthread_exit) while another runs: the process goes on.
        {"Name:\tworker\nState:\tZ (zombie)\nThreads:\t2\n", 'Z', false, true},
        {"Name:\tworker\nState:\tX (dead)\nThreads:\t1\n", 'X', true, false},
        {"Name:\tworker\nState:\tZ (zombie)\n", 'Z', true, false},
        {"Name:\tworker\nState:\t\nThreads:\t3\n", std::nullopt, false, false},
        // The name is the process's own writing: its escaped line break starts no State line.
        {"Name:\tx\\nState:\tZ\nState:\tR (running)\nThreads:\t1\n", 'R', false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.status)));
        const StatusFigures f = ParseStatus(c.status);
        EXPECT_EQ(f.state, c.state);
        EXPECT_EQ(EveryThreadEnded(f), c.everyThreadEnded);
        // A missing count goes in as 0. For the zombie without a Threads line this gives no to
        // "only the leader ended", while EveryThreadEnded above says yes, so the two do not both
        // claim the same process.
        EXPECT_EQ(LeaderThreadEnded(f.state, f.threads.value_or(0)), c.leaderEnded);
    }
}

TEST(ProcText, StatGivesNameParentAndThreads) {
    // Counting from 1, the state is field 3, the parent 4, the session 6, the flags 9 and the
    // thread count 20. Here those are S, 1000, 4242, 4194560 and 3.
    const auto plain =
        ParseStat("4242 (sleep) S 1000 4242 4242 0 -1 4194560 90 0 0 0 0 0 0 0 20 0 3 0 123 456\n");
    // Stops the test on a refusal, since the lines below dereference the optional.
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->comm, "sleep");
    EXPECT_EQ(plain->ppid, 1000u);
    EXPECT_EQ(plain->flags, 4194560u);
    // The same mask gives zero here and nonzero for kthreadd below, so it is this bit, not the
    // name, that tells a kernel thread from an ordinary process.
    EXPECT_EQ(plain->flags & kKernelThreadFlag, 0u);
    EXPECT_EQ(plain->threads, 3u);
    EXPECT_EQ(plain->state, 'S');
    EXPECT_EQ(plain->session, 4242u);
    const auto kernel = ParseStat("2 (kthreadd) S 0 0 0 0 -1 2129984 0 0 0 0 0 0 0 0 20 0 1 0 10 0 0\n");
    ASSERT_TRUE(kernel.has_value());
    EXPECT_NE(kernel->flags & kKernelThreadFlag, 0u);
    // Session 0 is a figure that was read, unlike the missing session further down.
    EXPECT_EQ(kernel->session, 0u);
    // A name with blanks and parentheses ends at the last ")".
    const auto odd = ParseStat("7 (a) (b) c) R 2 7 7 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0\n");
    ASSERT_TRUE(odd.has_value());
    // Ending the name at the first ")" would give "a" and leave "(b)" where the state is expected,
    // shifting each later field.
    EXPECT_EQ(odd->comm, "a) (b) c");
    EXPECT_EQ(odd->state, 'R');
    EXPECT_EQ(odd->ppid, 2u);
    EXPECT_EQ(odd->threads, 1u);
    EXPECT_EQ(odd->session, 7u);
    // A session that does not read as a number is none, and the rest still reads.
    const auto noSession = ParseStat("7 (x) S 1 7 -7 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0\n");
    ASSERT_TRUE(noSession.has_value());
    EXPECT_EQ(noSession->session, std::nullopt);
    // Parent, flags and thread count are required: if one is absent, negative, too large or not a
    // number, the whole line is refused. The session is treated more mildly, as the case above
    // shows. The text ")(" has both parentheses but in the wrong order.
    for (const char* bad :
         {"", "7 (x", "7 x) S 1", ")(", "7 (x) S 1 7 7 0 -1 0 0 0 0 0 0 0 0 0 20 0", // field 20 missing
          "7 (x) S 99999999999 7 7 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0",                 // parent too large
          "7 (x) S 1 7 7 0 -1 0x10 0 0 0 0 0 0 0 0 20 0 1 0",                        // flags not a number
          "7 (x) S 1 7 7 0 -1 0 0 0 0 0 0 0 0 0 20 0 -1 0"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ParseStat(bad).has_value());
    }
}

// User time, system time and start are given together or not at all. In the first case fields 14,
// 15 and 22 are 731, 42 and 8640000; one unreadable figure among the three drops the other two as
// well.
TEST(ProcText, StatGivesProcessorTimesAndStartWhereAllThreeAreThere) {
    const struct {
        const char* text;
        std::optional<StatTimes> times;
    } cases[] = {
        // user 14, system 15, start 22, as a busy process after a day writes them.
        {"9 (busy) R 1 9 9 0 -1 4194304 0 0 0 0 731 42 0 0 20 0 1 0 8640000 1 2\n",
         StatTimes{731, 42, 8640000}},
        {"9 (b) c) R 1 9 9 0 -1 0 0 0 0 0 18446744073709551615 0 0 0 20 0 1 0 5",
         StatTimes{UINT64_MAX, 0, 5}},
        {"9 (x) S 1 9 9 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0", std::nullopt},                      // no start
        {"9 (x) S 1 9 9 0 -1 0 0 0 0 0 18446744073709551616 0 0 0 20 0 1 0 5", std::nullopt}, // past 64 bits
        {"9 (x) S 1 9 9 0 -1 0 0 0 0 0 7 -1 0 0 20 0 1 0 5", std::nullopt},                   // not a number
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto stat = ParseStat(c.text);
        // Unreadable times must not cost the whole entry: name, state, parent and threads are
        // still wanted from a line that stops before field 22.
        ASSERT_TRUE(stat.has_value()) << "the fields the snapshot needs are all there";
        // Once both sides agree on whether times exist, checking c.times alone is enough to
        // dereference both.
        ASSERT_EQ(stat->times.has_value(), c.times.has_value());
        if (c.times) {
            EXPECT_EQ(stat->times->user, c.times->user);
            EXPECT_EQ(stat->times->system, c.times->system);
            EXPECT_EQ(stat->times->start, c.times->start);
        }
    }
}

TEST(ProcText, NumberFields) {
    const std::string status = "Name:\tbash\nTgid:\t6729\nPid:\t6730\nThreads:\t3\nNSpid:\t1 2\n";
    EXPECT_EQ(NumberField(status, "Tgid"), 6729u);
    EXPECT_EQ(NumberField(status, "Pid"), 6730u);
    EXPECT_EQ(NumberField(status, "Threads"), 3u);
    // Nothing is picked from a list of numbers here, unlike the Uid line of ParseStatus, where the
    // first one is meant.
    EXPECT_EQ(NumberField(status, "NSpid"), std::nullopt); // more than one number
    EXPECT_EQ(NumberField(status, "PPid"), std::nullopt);
}

// Idle and iowait are the fourth and fifth figures after the "cpu" label, so the usual case gives
// 3699176 + 23060 = 3722236. An absent iowait counts as 0, but one that is present and unreadable
// refuses the line.
TEST(ProcText, StatIdleIsIdlePlusIowaitOfTheSummedLine) {
    struct Case {
        const char* name;
        const char* text;
        std::optional<std::uint64_t> ticks;
    };
    // The limit is tested from both sides: 18446744073709551614 + 1 is exactly UINT64_MAX and
    // fits, while one more would wrap to 0 and is refused.
    const Case cases[] = {
        {"usual", "cpu  4705 356 584 3699176 23060 0 277 0 0 0\ncpu0 1393 280 290 3407 2171 0 64 0 0 0\n",
         3699176u + 23060u},
        {"the summed line after others", "intr 1 2 3\ncpu0 1 2 3 4 5\ncpu  10 20 30 40 50\n", 90u},
        {"no iowait (old kernel)", "cpu  4705 356 584 3699176\n", 3699176u},
        {"carriage return", "cpu  1 2 3 400 5\r\n", 405u},
        {"no final line end", "cpu  1 2 3 400 5", 405u},
        {"tabs", "cpu\t1\t2\t3\t400\t5\n", 405u},
        {"largest sum", "cpu  0 0 0 18446744073709551614 1\n", UINT64_MAX},
        {"sum passes 64 bits", "cpu  0 0 0 18446744073709551615 1\n", std::nullopt},
        {"field passes 64 bits", "cpu  0 0 0 18446744073709551616 1\n", std::nullopt},
        {"no idle field", "cpu  4705 356 584\n", std::nullopt},
        {"idle not a number", "cpu  4705 356 584 -3 5\n", std::nullopt},
        {"iowait not a number", "cpu  4705 356 584 3 x5\n", std::nullopt},
        {"only per-processor lines", "cpu0 1 2 3 4 5\ncpu1 1 2 3 4 5\n", std::nullopt},
        {"cpu alone", "cpu\n", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProcStatIdleTicks(c.text), c.ticks) << c.name;
}

TEST(ProcText, TicksIn100nsUnits) {
    // A second has 10000000 units of 100 ns, so one tick at 100 ticks a second is 100000 of them.
    EXPECT_EQ(TicksIn100ns(1, 100), 100000u);
    EXPECT_EQ(TicksIn100ns(3699176, 100), 369917600000u);
    // The order of the arithmetic shows here: dividing first gives 10000000 / 300 = 33333, and
    // times 3 only 99999.
    EXPECT_EQ(TicksIn100ns(3, 300), 100000u);
    EXPECT_EQ(TicksIn100ns(1, 3), 3333333u); // cut, not rounded
    EXPECT_EQ(TicksIn100ns(0, 100), 0u);
    // The largest tick count whose result fits at this rate. Ticks times 10000000 would already
    // pass 64 bits, so a plain 64-bit multiplication before the division would fail here; the next
    // line is one tick further.
    EXPECT_EQ(TicksIn100ns(UINT64_MAX / 100000, 100), UINT64_MAX / 100000 * 100000);
    EXPECT_EQ(TicksIn100ns(UINT64_MAX / 100000 + 1, 100), std::nullopt);
    // A rate of zero gives no value instead of a division by zero.
    EXPECT_EQ(TicksIn100ns(5, 0), std::nullopt);
}

// Each range adds last - first + 1: "0-3,6,8-9" is 4 + 1 + 2 = 7. The count itself must fit 32
// bits, so "0-4294967295" is refused although both its ends fit. One bad part refuses the whole
// list.
TEST(ProcText, CpuListCounts) {
    const struct {
        const char* text;
        std::optional<std::uint32_t> count;
    } cases[] = {
        {"0\n", 1},
        {"0-1\n", 2},
        {"0-3,6,8-9\n", 7},
        {"0-3,6,8-9", 7}, // without the line end
        {"5", 1},
        {"0-4294967294", 4294967295u},
        {"", std::nullopt},
        {"\n", std::nullopt},
        {"3-1", std::nullopt}, // backwards
        {"0-", std::nullopt},
        {"-3", std::nullopt},
        {"0,,2", std::nullopt},
        {"0,", std::nullopt},
        {"0-1 ", std::nullopt},
        {"a-b", std::nullopt},
        {"0-4294967295", std::nullopt},              // past 32 bits
        {"0-4294967294,5", std::nullopt},            // the sum past 32 bits
        {"0-99999999999999999999999", std::nullopt}, // past 64 bits
    };
    for (const auto& c : cases)
        EXPECT_EQ(CpuListCount(c.text), c.count) << '"' << c.text << '"';
}

TEST(ProcText, KernelReleases) {
    struct Case {
        const char* release;
        std::uint32_t major, minor, patch;
    };
    const Case cases[] = {
        {"6.1.0-18-amd64", 6, 1, 0},
        {"6.18.44-fc-v1782", 6, 18, 44},
        {"5.15.0", 5, 15, 0},
        {"5.15", 5, 15, 0},
        {"3.10rc1", 3, 10, 0},
        {"4", 4, 0, 0},
        {"4.19.0.7", 4, 19, 0},
        {"", 0, 0, 0},
        {"abc", 0, 0, 0},
        {"6..1", 6, 0, 0},
        {".6.1", 0, 0, 0},
        {"6.1.99999999999999999999", 6, 1, 0},
        {"6.4294967296.1", 6, 0, 0},
        {"4294967295.0.1", 4294967295u, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.release);
        const KernelVersion v = ParseKernelRelease(c.release);
        EXPECT_EQ(v.major, c.major);
        EXPECT_EQ(v.minor, c.minor);
        EXPECT_EQ(v.patch, c.patch);
    }
}

TEST(ProcText, OsReleaseNames) {
    struct Case {
        const char* text;
        std::optional<std::string> name;
    };
    // In the control-character case the C++ escape puts a real tab before "here", which is dropped
    // along with the other two control characters. Bytes that are not valid UTF-8 are kept as they
    // are.
    const Case cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
         "Debian GNU/Linux 12 (bookworm)"},
        {"PRETTY_NAME='Fedora Linux 40 (Workstation Edition)'\n", "Fedora Linux 40 (Workstation Edition)"},
        {"PRETTY_NAME=Alpine\n", "Alpine"},
        {"PRETTY_NAME=\"Say \\\"hi\\\" \\\\ \\$HOME\"\n", "Say \"hi\" \\ $HOME"},
        {"PRETTY_NAME=\"keeps \\n as written\"\n", "keeps \\n as written"},
        {"PRETTY_NAME=\"Arch Linux\" # the rolling one\n", "Arch Linux"},
        {"  PRETTY_NAME=\"Indented\"  \r\n", "Indented"},
        {"PRETTY_NAME=\"\"\nNAME=Gentoo\n", "Gentoo"}, // empty pretty name: the plain name
        {"NAME=\"Void\"\n", "Void"},
        {"# PRETTY_NAME=\"commented\"\nNAME=real\n", "real"},
        {"PRETTY_NAME=\"first\"\nPRETTY_NAME=\"second\"\n", "second"}, // the last one holds, as in a shell
        {"PRETTY_NAME=\"tab\there\x01\x7f\"\n", "tabhere"},            // control characters dropped
        {"PRETTY_NAME=\"unclosed\n", "unclosed"},
        {"PRETTY_NAME=\"\xff\xfe odd bytes\"\n", "\xff\xfe odd bytes"},
        {"PRETTY_NAME\nNAME\n", std::nullopt},
        {"PRETTY_NAME=\"   \"\n", std::nullopt},
        {"", std::nullopt},
        {"PRETTY_NAMEX=\"no\"\n", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        EXPECT_EQ(OsReleaseName(c.text), c.name);
    }
}

// The first "model name" line wins, the reverse of the rule for repeated keys in os-release,
// because each processor repeats the block. The key must match whole, so "model" does not count,
// and an empty value gives no name.
TEST(ProcText, CpuModelNames) {
    struct Case {
        const char* text;
        std::optional<std::string> name;
    };
    const Case cases[] = {
        {"processor\t: 0\nvendor_id\t: AuthenticAMD\nmodel name\t: AMD EPYC\nflags\t: fpu\n\nprocessor\t: "
         "1\nmodel "
         "name\t: Other\n",
         "AMD EPYC"},
        {"model name\t: Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz   \n",
         "Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz"},
        {"model name\t:\n", std::nullopt},
        {"processor\t: 0\nBogoMIPS\t: 50.00\nCPU implementer\t: 0x41\n", std::nullopt}, // many ARM machines
        {"model\t\t: 85\n", std::nullopt},
        {"model name:no blank", "no blank"},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        EXPECT_EQ(CpuModelName(c.text), c.name);
    }
}

// The number does not follow from the digits in the name: i686 gives 586 like i586, and aarch64
// gives 12. An unknown or empty machine name gives 0.
TEST(ProcText, ProcessorTypes) {
    struct Case {
        const char* machine;
        std::uint32_t type;
    };
    for (const Case c : {Case{"x86_64", 8664}, Case{"i386", 386}, Case{"i486", 486}, Case{"i586", 586},
                         Case{"i686", 586}, Case{"aarch64", 12}, Case{"riscv64", 0}, Case{"", 0}}) {
        SCOPED_TRACE(c.machine);
        EXPECT_EQ(ProcessorTypeForMachine(c.machine), c.type);
    }
}

} // namespace
} // namespace quenvary::platform::host
