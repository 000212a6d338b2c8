// The real tool, run as a child process on real files: for every case its
// standard output byte for byte, an empty standard error, its exit status,
// standard input left unread, and the folder's bytes afterwards.
#include "messages.h"
#include "outcome_table.h"
#include "support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>

namespace {

using namespace test;

// A relative path of over 4,000 characters (within PATH_MAX): nested
// folders with long names, and a save file at the bottom.
const bytes long_save = [] {
    bytes rel;
    for (char level = 'a'; level < 'a' + 16; ++level)
        rel += bytes(250, level) + "/";
    return rel + "save.dat";
}();

void bugged_deep_down(const scratch_dir& dir)
{
    for (std::size_t slash = long_save.find('/'); slash != bytes::npos; slash = long_save.find('/', slash + 1))
        mkdir((dir / long_save.substr(0, slash)).c_str(), 0755);
    bugged(dir, long_save);
}

const bytes long_name(4100, 'n');
const bytes odd_name = "%s%n%x%%%d\xff\x01 save.dat";

// Standard output a pipe whose reader is gone, as in tovra s.dat | true.
const run_options nobody_reads{"", RLIM_INFINITY, false, 022, true};

// The table every build runs, then the cases of Linux's own: help words,
// links, odd names, FIFOs and the faults that limits and rights give.
const std::vector<tool_case> cases = [] {
    std::vector<tool_case> all = outcome_table({});
    all.insert(all.end(), {
        {"DashHelp", [](auto& d) { bugged(d, "--help"); }, {"--help"}, usage, 1},
        {"DashH", [](auto&) {}, {"-h"}, usage, 1},
        {"DashVersion", [](auto&) {}, {"--version"}, usage, 1},
        {"LoneDash", [](auto&) {}, {"-"}, usage, 1},
        {"DashQuestionMark", [](auto& d) { bugged(d, "-x"); }, {"-?"}, usage, 1},
        {"SaveNamedLikeAnOption", [](auto& d) { bugged(d, "-x"); }, {"-x"}, usage, 1},
        {"SaveNamedLikeAnOptionWithItsFolder", [](auto& d) { bugged(d, "-x"); }, {"./-x"}, fixed, 0, "-x"},
        {"SlashQuestionMark", [](auto&) {}, {"/?"}, usage, 1},
        {"SlashHelpAnyCase", [](auto&) {}, {"/hELp"}, usage, 1},
        {"SlashH", [](auto&) {}, {"/H"}, usage, 1},
        {"HelpWordAfterASave", [](auto& d) { bugged(d, "s"); }, {"s", "--help"}, usage, 1},
        {"NameThatOnlyStartsLikeHelp", [](auto&) {}, {"help"}, mismatch("0x2266", -1, 2), 3, "", "help"},
        {"CreatedFileHonoursUmask", [](auto&) {}, {"new.dat"}, mismatch("0x2266", -1, 2), 3, "", "new.dat", {"", RLIM_INFINITY, false, 027}},
        // A pattern the shell matched to nothing reaches the tool as typed
        // (for save in SAVE*.DAT): nothing is created for it, while a file
        // or folder that really bears such a name is still a save's.
        {"UnmatchedStarCreatesNothing", [](auto&) {}, {"SAVE*.DAT"}, couldnt_open("SAVE*.DAT"), 1},
        {"UnmatchedQuestionMarkCreatesNothing", [](auto& d) { mkdir((d / "sub").c_str(), 0755); }, {"sub/SAVE?.DAT"}, couldnt_open("sub/SAVE?.DAT"), 1},
        {"SaveNamedLikeAPattern", [](auto& d) { bugged(d, "SAVE*.DAT"); }, {"SAVE*.DAT"}, fixed, 0, "SAVE*.DAT"},
        {"FolderNamedLikeAPatternCreatesNothing", [](auto& d) { mkdir((d / "a?").c_str(), 0755); bugged(d, "a?/s"); }, {"a?/new"}, couldnt_open("a?/new"), 1},
        {"SaveInAFolderNamedLikeAPattern", [](auto& d) { mkdir((d / "a?").c_str(), 0755); bugged(d, "a?/s"); }, {"a?/s"}, fixed, 0, "a?/s"},
        {"DanglingLink", [](auto& d) { ASSERT_EQ(symlink("gone.dat", (d / "link").c_str()), 0); }, {"link"}, couldnt_open("link"), 1},
        {"LinkToSave", [](auto& d) { bugged(d, "real"); ASSERT_EQ(symlink("real", (d / "link").c_str()), 0); }, {"link"}, fixed, 0, "real"},
        {"PercentAndRawBytesInName", [](auto& d) { bugged(d, odd_name); }, {odd_name}, fixed, 0, odd_name},
        {"PercentAndRawBytesShown", [](auto&) {}, {"no/" + odd_name}, couldnt_open("no/" + odd_name), 1},
        {"LongPathShownWhole", [](auto&) {}, {"no/" + long_name}, couldnt_open("no/" + long_name), 1},
        {"Fifo", [](auto& d) { mkfifo((d / "pipe").c_str(), 0644); }, {"pipe"}, seek_failed, 2},
        {"WriteFails", [](auto& d) { bugged(d, "s"); }, {"s"}, couldnt_write("s"), 6, "", "", {"", 0x2000, false, 022}},
        {"FileSizeLimitOnlyReads", [](auto& d) { write_file(d / "s", save_bytes(9000, 2, 4)); }, {"s"}, not_active, 4, "", "", {"", 0x2000, false, 022}},
        {"LongPathShownWholeWhenTheWriteFails", bugged_deep_down, {long_save}, couldnt_write(long_save), 6, "", "", {"", 0x2000, false, 022}},
        {"ReadOnlyFile", [](auto& d) { write_file(d / "s", save_bytes(9000, 2, 0), 0444); }, {"s"}, couldnt_open("s"), 1, "", "", {"", RLIM_INFINITY, true, 022}},
        {"ReadOnlyFolder", [](auto& d) { mkdir((d / "ro").c_str(), 0555); }, {"ro/new"}, couldnt_open("ro/new"), 1, "", "", {"", RLIM_INFINITY, true, 022}},
        {"FixesWhenNobodyReadsTheMessage", [](auto& d) { bugged(d, "s"); }, {"s"}, "", 0, "s", "", nobody_reads},
        {"NotActiveWhenNobodyReadsTheMessage", [](auto& d) { write_file(d / "s", save_bytes(9000, 2, 4)); }, {"s"}, "", 4, "", "", nobody_reads},
    });
    return all;
}();

class EndToEnd : public testing::TestWithParam<tool_case> {};

TEST_P(EndToEnd, Case)
{
    check(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Tool, EndToEnd, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<tool_case>& each) { return each.param.name; });

TEST(EndToEndPaths, AbsolutePath)
{
    // The setup's folder is known only at run time, so the path is built here.
    const scratch_dir dir;
    bugged(dir, "s");
    const run_result run = run_tool({dir / "s"}, {});
    EXPECT_EQ(run.out, fixed);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_file(dir / "s"), [] { bytes b = save_bytes(9000, 2, 0); b[0x2267] = 4; return b; }());
}

TEST(EndToEndRuns, SecondRunFindsTheRepair)
{
    const scratch_dir dir;
    bugged(dir, "s");
    bytes repaired = save_bytes(9000, 2, 0);
    repaired[0x2267] = 4;
    const run_options in_dir{dir.path()};
    EXPECT_EQ(run_tool({"s"}, in_dir).out, fixed);
    EXPECT_EQ(read_file(dir / "s"), repaired);
    const run_result second = run_tool({"s"}, in_dir);
    EXPECT_EQ(second.out, not_active);
    EXPECT_EQ(second.status, 4);
    EXPECT_EQ(read_file(dir / "s"), repaired);
}

// Every value at each offset against the table's decision, each in a real run.
TEST(EndToEndValues, EveryLayoutByte)
{
    for (int value = 0; value < 256; ++value) {
        SCOPED_TRACE(value);
        check(byte_case("", value, 0));
    }
}

TEST(EndToEndValues, EveryDefectByte)
{
    for (int value = 0; value < 256; ++value) {
        SCOPED_TRACE(value);
        check(byte_case("", 2, value));
    }
}

TEST(EndToEndFiles, SparseGiantCostsNothingMore)
{
    // 8 GiB apparent size, a few KiB on disk: only the two bytes are touched.
    const scratch_dir dir;
    bugged(dir, "big");
    ASSERT_EQ(truncate((dir / "big").c_str(), 8LL << 30), 0);
    const run_result run = run_tool({"big"}, {dir.path()});
    EXPECT_EQ(run.out, fixed);
    struct stat st;
    ASSERT_EQ(stat((dir / "big").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 8LL << 30);
    bytes head = save_bytes(9000, 2, 0);
    head[0x2267] = 4;
    bytes got(9000, '\0');
    std::ifstream(dir / "big", std::ios::binary).read(got.data(), 9000);
    EXPECT_EQ(got, head);
}

// Every check above compares folder snapshots: one that missed entries
// would let those checks pass while checking nothing.
TEST(Snapshots, SeeEveryEntry)
{
    const scratch_dir dir;
    write_file(dir / "save.dat", "abc", 0600);
    mkdir((dir / "sub").c_str(), 0700);
    write_file(dir / "sub/inner", "");
    ASSERT_EQ(symlink("save.dat", (dir / "link").c_str()), 0);
    mkfifo((dir / "pipe").c_str(), 0640);
    const snapshot taken = take_snapshot(dir.path());
    const snapshot expected = {
        {"save.dat", {'f', 0600, "abc"}}, {"sub", {'d', 0700, ""}}, {"sub/inner", {'f', 0644, ""}},
        {"link", {'l', 0777, "save.dat"}}, {"pipe", {'p', 0640, ""}},
    };
    EXPECT_EQ(difference(expected, taken), "");
}

} // namespace
