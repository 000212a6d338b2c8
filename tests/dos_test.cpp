// TOVRA.COM in a real DOS: every case runs inside one DOSBox launch. A
// generated batch file runs each case in a folder of its own, on a host
// folder mounted as C:, the same kind of folder mounted as a CD-ROM (D:)
// or a FAT floppy image made with dosfstools and mtools (A:). It sends the
// output to a file and records the ERRORLEVEL as that many lines; the host
// then checks each output byte (CR LF line ends), each status and each
// folder's bytes afterwards, reading the image back with mtools.
#include "messages.h"
#include "support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>

namespace {

using test::bytes;
using test::crlf;
using test::save_bytes;

const bytes usage = crlf(test::usage);
const bytes fixed = crlf(test::fixed);
const bytes not_active = crlf(test::not_active);
const bytes seek_failed = crlf(test::seek_failed);
bytes couldnt_open(const bytes& path) { return crlf(test::couldnt_open(path)); }
bytes mismatch(const char* offset, int found, int expected) { return crlf(test::mismatch(offset, found, expected)); }

struct dos_run {
    bytes tail; // the command line after TOVRA
    bytes out;
    int status;
};

enum class drive { folder, cdrom, floppy };

struct dos_case {
    bytes name;
    std::map<bytes, bytes> files; // relative path (DOS \ separators) -> bytes
    std::vector<dos_run> runs;    // in order, in the case's folder
    std::vector<bytes> repaired = {};
    std::vector<bytes> created = {};
    drive on = drive::folder;
    std::map<bytes, bytes> attributes = {}; // on the floppy: file -> mattrib flags
};

const bytes bugged = save_bytes(9000, 2, 0);

// A response file of exactly size bytes that names S.DAT.
bytes list_of_size(std::size_t size)
{
    return bytes(size - 7, ' ') + "S.DAT\r\n";
}

std::vector<dos_case> make_cases()
{
    std::vector<dos_case> cases = {
        {"FixThenSecondRun", {{"SAVE1.DAT", bugged}}, {{"SAVE1.DAT", fixed, 0}, {"SAVE1.DAT", not_active, 4}}, {"SAVE1.DAT"}},
        {"MissingFileCreated", {}, {{"NEW.DAT", mismatch("0x2266", -1, 2), 3}}, {}, {"NEW.DAT"}},
        {"HundredBytes", {{"S.DAT", save_bytes(100, 2, 0)}}, {{"S.DAT", mismatch("0x2266", -1, 2), 3}}},
        {"EndsAtLayoutByte", {{"S.DAT", save_bytes(0x2267, 2, 0)}}, {{"S.DAT", mismatch("0x2267", -1, 4), 5}}},
        {"FixesTheLastByte", {{"S.DAT", save_bytes(0x2268, 2, 0)}}, {{"S.DAT", fixed, 0}}, {"S.DAT"}},
        {"NoArgument", {{"S.DAT", bugged}}, {{"", usage, 1}}},
        {"TwoArguments", {{"S.DAT", bugged}}, {{"S.DAT S.DAT", usage, 1}}},
        {"QuotedPath", {{"S.DAT", bugged}}, {{"\"S.DAT\"", fixed, 0}}, {"S.DAT"}},
        {"QuotesInsideAWord", {{"SUB\\S.DAT", bugged}}, {{"S\"UB\\S\".DAT", fixed, 0}}, {"SUB\\S.DAT"}},
        {"EmptyQuotedPath", {}, {{"\"\"", couldnt_open(""), 1}}},
        {"Subfolder", {{"SUB\\S.DAT", bugged}}, {{"SUB\\S.DAT", fixed, 0}}, {"SUB\\S.DAT"}},
        {"SubfolderForwardSlash", {{"SUB\\S.DAT", bugged}}, {{"SUB/S.DAT", fixed, 0}}, {"SUB\\S.DAT"}},
        {"MissingFolder", {}, {{"NODIR\\S.DAT", couldnt_open("NODIR\\S.DAT"), 1}}},
        {"Folder", {{"SUB\\S.DAT", bugged}}, {{"SUB", couldnt_open("SUB"), 1}}},
        {"WildcardOneMatch", {{"ONE1.DAT", bugged}}, {{"*.DAT", fixed, 0}}, {"ONE1.DAT"}},
        {"WildcardTwoMatches", {{"TWO1.DAT", bugged}, {"TWO2.DAT", bugged}}, {{"TWO?.DAT", usage, 1}}},
        {"WildcardInSubfolder", {{"SUB\\ONE1.DAT", bugged}}, {{"SUB\\O*.*", fixed, 0}}, {"SUB\\ONE1.DAT"}},
        {"WildcardNoMatch", {}, {{"NONE*.DAT", couldnt_open("NONE*.DAT"), 1}}},
        // Character devices cannot be positioned; CON would wait for the
        // keyboard, NUL gives bytes that no file holds.
        {"Devices", {}, {{"CON", seek_failed, 2}, {"NUL", seek_failed, 2}, {"AUX", seek_failed, 2}, {"PRN", seek_failed, 2}}},

        // Response files: the words of @LIST, as if typed, and nothing
        // opened for writing or created when the list cannot be used.
        {"ListOfOneName", {{"S.DAT", bugged}, {"LIST", "S.DAT\r\n"}}, {{"@LIST", fixed, 0}}, {"S.DAT"}},
        {"ListWithQuotesWildcardAndCtrlZ", {{"S1.DAT", bugged}, {"LIST", " \t\"S\"?.DAT\r\n\x1A"}}, {{"@LIST", fixed, 0}}, {"S1.DAT"}},
        {"ListAtMostALine", {{"S.DAT", bugged}, {"FULL", list_of_size(126)}, {"OVER", list_of_size(127)}},
         {{"@OVER", usage, 1}, {"@FULL", fixed, 0}}, {"S.DAT"}},
        {"ListMoreThanOneName", {{"S.DAT", bugged}, {"TWO", "S.DAT\r\nS.DAT\r\n"}, {"ONE", "S.DAT"}},
         {{"@TWO", usage, 1}, {"@ONE S.DAT", usage, 1}}},
        {"ListThatCannotBeUsed", {{"S.DAT", bugged}, {"EMPTY", ""}, {"OUTER", "@INNER"}, {"INNER", "S.DAT"}, {"L1", "S.DAT"}, {"SUB\\S.DAT", bugged}},
         {{"@NOLIST", usage, 1}, {"@", usage, 1}, {"@EMPTY", usage, 1}, {"@OUTER", usage, 1}, {"@L?", usage, 1}, {"@SUB", usage, 1}}},
        {"QuotedAtIsAName", {{"@S.DAT", bugged}}, {{"\"@S.DAT\"", fixed, 0}}, {"@S.DAT"}},

        // DOS gives every file on a CD-ROM the read-only attribute (DOSBox
        // would open it for writing and then refuse the write).
        {"CdromFilesAreReadOnly", {{"S.DAT", bugged}, {"FINE.DAT", save_bytes(9000, 2, 4)}},
         {{"S.DAT", couldnt_open("S.DAT"), 1}, {"FINE.DAT", couldnt_open("FINE.DAT"), 1}}, {}, {}, drive::cdrom},

        // On FAT, where hidden, system and read-only files are real.
        {"HelpWords", {{"S.DAT", bugged}, {"-X", bugged}},
         {{"/?", usage, 1}, {"/h", usage, 1}, {"/H", usage, 1}, {"/HELP", usage, 1}, {"/Help", usage, 1}, {"-?", usage, 1}, {"-X", usage, 1}},
         {}, {}, drive::floppy},
        {"WildcardMatchesNothingVisible", {{"H.DAT", bugged}, {"Y.DAT", bugged}, {"R.DAT", bugged}, {"SUB\\S.DAT", bugged}},
         {{"*.DAT", couldnt_open("*.DAT"), 1}, {"*.*", couldnt_open("*.*"), 1}, {"SU*\\S.DAT", couldnt_open("SU*\\S.DAT"), 1}},
         {}, {}, drive::floppy, {{"H.DAT", "+h"}, {"Y.DAT", "+s"}, {"R.DAT", "+h +s +r"}}},
        {"WildcardSkipsHidden", {{"V.DAT", bugged}, {"H.DAT", bugged}}, {{"*.DAT", fixed, 0}}, {"V.DAT"}, {}, drive::floppy, {{"H.DAT", "+h"}}},
        {"HiddenByName", {{"S.DAT", bugged}}, {{"S.DAT", fixed, 0}}, {"S.DAT"}, {}, drive::floppy, {{"S.DAT", "+h"}}},
        {"ReadOnly", {{"S.DAT", bugged}}, {{"S.DAT", couldnt_open("S.DAT"), 1}}, {}, {}, drive::floppy, {{"S.DAT", "+r"}}},
        {"CreatedOnFat", {}, {{"NEW.DAT", mismatch("0x2266", -1, 2), 3}}, {}, {"NEW.DAT"}, drive::floppy},
    };
    for (int value : {0, 10, 13, 26, 255})
        cases.push_back({"Layout" + std::to_string(value), {{"S.DAT", save_bytes(9000, value, 0)}},
                         {{"S.DAT", mismatch("0x2266", value, 2), 3}}});
    for (int value : {1, 10, 13, 26, 255})
        cases.push_back({"Defect" + std::to_string(value), {{"S.DAT", save_bytes(9000, 2, value)}},
                         {{"S.DAT", mismatch("0x2267", value, 4), 5}}});
    cases.push_back({"NotActive", {{"S.DAT", save_bytes(9000, 2, 4)}}, {{"S.DAT", not_active, 4}}});
    return cases;
}

const std::vector<dos_case> cases = make_cases();

// A save at the floppy's root, one letter long: /? expanded as a wildcard
// would name it as /S.
const bytes root_save = "S";

bytes host_path(bytes dos_path)
{
    for (char& c : dos_path)
        c = c == '\\' ? '/' : c;
    return dos_path;
}

bytes folder_of(std::size_t index)
{
    return "C" + std::to_string(100 + index).substr(1);
}

bytes run_name(std::size_t index, std::size_t run)
{
    return folder_of(index) + static_cast<char>('A' + run);
}

bool shell(const bytes& command, bytes& log)
{
    const test::scratch_dir out;
    // DOSBox and mtools create files with their own umask: the one the
    // cases expect, whatever the caller's.
    const int status = std::system(("umask 022; PATH=\"$PATH:/usr/sbin:/sbin\" MTOOLS_SKIP_CHECK=1 " + command + " >" + (out / "log") + " 2>&1").c_str());
    log += "$ " + command + "\n" + test::read_file(out / "log");
    return status == 0;
}

bytes in_quotes(const bytes& path)
{
    return "'" + path + "'";
}

const char* const needed[] = {"dosbox", "mkfs.fat", "mcopy", "mattrib"};

// The drives, the one DOSBox launch and what it left, made once.
struct launch {
    test::scratch_dir c, cdrom, floppy_files, floppy_after, work;
    bytes image = work / "FLOPPY.IMG";
    std::vector<test::snapshot> before;
    test::snapshot floppy_before;
    bool ran = false;
    bytes log;

    const test::scratch_dir& host_of(drive on) const
    {
        return on == drive::folder ? c : on == drive::cdrom ? cdrom : floppy_after;
    }

    launch()
    {
        test::write_file(c / "TOVRA.COM", test::read_file(TOVRA_COM));
        mkdir((c / "OUT").c_str(), 0755);
        test::write_file(floppy_files / root_save, bugged);
        bytes batch = "@ECHO OFF\r\n";
        bytes attributes;
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const dos_case& each = cases[i];
            const test::scratch_dir& host = each.on == drive::floppy ? floppy_files : host_of(each.on);
            const bytes folder = folder_of(i);
            mkdir((host / folder).c_str(), 0755);
            for (const auto& [name, content] : each.files) {
                const std::size_t slash = name.rfind('\\');
                if (slash != bytes::npos)
                    mkdir((host / folder + "/" + host_path(name.substr(0, slash))).c_str(), 0755);
                test::write_file(host / folder + "/" + host_path(name), content);
            }
            for (const auto& [name, flags] : each.attributes)
                attributes += " && mattrib -i " + in_quotes(image) + " " + flags + " " + in_quotes("::/" + folder + "/" + host_path(name));
            batch += bytes(each.on == drive::folder ? "C:" : each.on == drive::cdrom ? "D:" : "A:") + "\r\nCD \\" + folder + "\r\n";
            for (std::size_t r = 0; r < each.runs.size(); ++r) {
                const bytes out = "C:\\OUT\\" + run_name(i, r);
                batch += "C:\\TOVRA.COM " + each.runs[r].tail + " > " + out + ".OUT\r\n";
                for (int level = 1; level <= 9; ++level)
                    batch += "IF ERRORLEVEL " + std::to_string(level) + " ECHO " + std::to_string(level) + " >> " + out + ".RC\r\n";
            }
            before.push_back(test::take_snapshot(host / folder));
        }
        test::write_file(c / "RUN.BAT", batch + "C:\r\n");
        floppy_before = test::take_snapshot(floppy_files.path());

        if (!shell("mkfs.fat -C -n TOVRA " + in_quotes(image) + " 1440 && mcopy -s -i " + in_quotes(image) + " " + in_quotes(floppy_files.path()) + "/* ::"
                       + attributes,
                   log))
            return;
        const test::scratch_dir home; // dosbox writes its own settings there
        if (!shell("HOME=" + in_quotes(home.path()) + " SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 dosbox -conf " + in_quotes(DOSBOX_CONF)
                       + " -noconsole -c " + in_quotes("mount c " + c.path()) + " -c " + in_quotes("mount d " + cdrom.path() + " -t cdrom")
                       + " -c " + in_quotes("imgmount a " + image + " -t floppy") + " -c c: -c 'call RUN.BAT' -c exit",
                   log))
            return;
        // Every file back out of the image, with the modes the staged files had.
        ran = shell("mcopy -s -n -i " + in_quotes(image) + " '::*' " + in_quotes(floppy_after.path()) + " && chmod -R u=rwX,go=rX "
                        + in_quotes(floppy_after.path()),
                    log);
    }
};

const launch* dosbox()
{
    static const launch* once = [] {
        for (const char* program : needed) {
            if (test::find_program(program).empty())
                return static_cast<launch*>(nullptr);
        }
        return new launch;
    }();
    return once;
}

// What a case leaves in its folder, its files' paths under prefix.
void expect_outcome(test::snapshot& expected, const dos_case& c, const bytes& prefix)
{
    for (const bytes& name : c.repaired)
        expected.at(prefix + host_path(name)).content[0x2267] = 4;
    for (const bytes& name : c.created)
        expected[prefix + host_path(name)] = {'f', 0644, ""};
}

// Skips, or fails in CI, where the tools are missing: in SetUp, so that
// the test body does not run then.
class WithDosbox : public testing::Test {
protected:
    void SetUp() override
    {
        if (dosbox() != nullptr)
            return;
        const char* why = "dosbox, mkfs.fat, mcopy and mattrib are needed (Debian: apt-get install dosbox dosfstools mtools)";
        if (std::getenv("CI") != nullptr)
            FAIL() << why;
        GTEST_SKIP() << why;
    }
};

class Dosbox : public WithDosbox, public testing::WithParamInterface<std::size_t> {};

TEST_P(Dosbox, Case)
{
    const launch& run = *dosbox();
    ASSERT_TRUE(run.ran) << run.log;
    const std::size_t i = GetParam();
    const dos_case& c = cases[i];
    for (std::size_t r = 0; r < c.runs.size(); ++r) {
        SCOPED_TRACE("TOVRA " + c.runs[r].tail);
        const bytes out = run.c / "OUT/" + run_name(i, r);
        const bool ended = access((out + ".OUT").c_str(), F_OK) == 0;
        ASSERT_TRUE(ended) << run.log;
        EXPECT_EQ(test::read_file(out + ".OUT"), c.runs[r].out);
        const bytes levels = access((out + ".RC").c_str(), F_OK) == 0 ? test::read_file(out + ".RC") : "";
        EXPECT_EQ(static_cast<int>(std::count(levels.begin(), levels.end(), '\n')), c.runs[r].status);
    }
    test::snapshot expected = run.before[i];
    expect_outcome(expected, c, "");
    EXPECT_EQ(test::difference(expected, test::take_snapshot(run.host_of(c.on) / folder_of(i))), "");
}

INSTANTIATE_TEST_SUITE_P(Tovra, Dosbox, testing::Range<std::size_t>(0, cases.size()),
                         [](const testing::TestParamInfo<std::size_t>& each) { return cases[each.param].name; });

// The whole floppy, root included: no case touched anything outside its
// own folder (a help word once created \H, and /? once matched \S).
class DosboxFloppy : public WithDosbox {};

TEST_F(DosboxFloppy, NothingElseChanged)
{
    const launch& run = *dosbox();
    ASSERT_TRUE(run.ran) << run.log;
    test::snapshot expected = run.floppy_before;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        if (cases[i].on == drive::floppy)
            expect_outcome(expected, cases[i], folder_of(i) + "/");
    }
    EXPECT_EQ(test::difference(expected, test::take_snapshot(run.floppy_after.path())), "");
}

} // namespace
