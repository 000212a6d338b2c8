// TOVRA.COM in a real DOS: every case runs inside one DOSBox launch. A
// generated batch file runs each case in a folder of its own, sends the
// output to a file and records the ERRORLEVEL as that many lines; the host
// then checks each output byte (CR LF line ends), each status and each
// folder's bytes afterwards.
#include "messages.h"
#include "support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>

namespace {

using test::bytes;
using test::crlf;
using test::save_bytes;

const bytes usage = crlf(test::usage);
const bytes fixed = crlf(test::fixed);
const bytes not_active = crlf(test::not_active);
bytes couldnt_open(const bytes& path) { return crlf(test::couldnt_open(path)); }
bytes mismatch(const char* offset, int found, int expected) { return crlf(test::mismatch(offset, found, expected)); }

struct dos_run {
    bytes tail; // the command line after TOVRA
    bytes out;
    int status;
};

struct dos_case {
    bytes name;
    std::map<bytes, bytes> files; // relative path (DOS \ separators) -> bytes
    std::vector<dos_run> runs;    // in order, in the case's folder
    std::vector<bytes> repaired = {};
    std::vector<bytes> created = {};
};

const bytes bugged = save_bytes(9000, 2, 0);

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

bool on_path(const char* program)
{
    const char* path = std::getenv("PATH");
    bytes dirs = path ? path : "";
    for (std::size_t start = 0; start <= dirs.size();) {
        std::size_t end = dirs.find(':', start);
        if (end == bytes::npos)
            end = dirs.size();
        if (access((dirs.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

class Dosbox : public testing::TestWithParam<std::size_t> {
protected:
    static void SetUpTestSuite()
    {
        if (!on_path("dosbox"))
            return;
        drive_ = new test::scratch_dir;
        const test::scratch_dir& c = *drive_;
        test::write_file(c / "TOVRA.COM", test::read_file(TOVRA_COM));
        mkdir((c / "OUT").c_str(), 0755);
        bytes batch = "@ECHO OFF\r\n";
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const bytes folder = folder_of(i);
            mkdir((c / folder).c_str(), 0755);
            for (const auto& [name, content] : cases[i].files) {
                const std::size_t slash = name.rfind('\\');
                if (slash != bytes::npos)
                    mkdir((c / folder + "/" + host_path(name.substr(0, slash))).c_str(), 0755);
                test::write_file(c / folder + "/" + host_path(name), content);
            }
            batch += "CD \\" + folder + "\r\n";
            for (std::size_t r = 0; r < cases[i].runs.size(); ++r) {
                const bytes out = "\\OUT\\" + run_name(i, r);
                batch += "\\TOVRA.COM " + cases[i].runs[r].tail + " > " + out + ".OUT\r\n";
                for (int level = 1; level <= 9; ++level)
                    batch += "IF ERRORLEVEL " + std::to_string(level) + " ECHO " + std::to_string(level) + " >> " + out + ".RC\r\n";
            }
            before_.push_back(test::take_snapshot(c / folder));
        }
        test::write_file(c / "RUN.BAT", batch);

        const test::scratch_dir home; // dosbox writes its own settings there
        // DOSBox creates files with its own umask: the one the cases expect.
        const bytes command = "umask 022; HOME=" + home.path() + " SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 dosbox -conf "
            + DOSBOX_CONF + " -noconsole -c 'mount c " + c.path() + "' -c c: -c 'call RUN.BAT' -c exit >"
            + (home / "log") + " 2>&1";
        launch_status_ = std::system(command.c_str());
        launch_log_ = test::read_file(home / "log");
    }

    static void TearDownTestSuite()
    {
        delete drive_;
        drive_ = nullptr;
    }

    void SetUp() override
    {
        if (drive_ != nullptr)
            return;
        if (std::getenv("CI") != nullptr)
            FAIL() << "dosbox is not installed (Debian: apt-get install dosbox)";
        GTEST_SKIP() << "dosbox is not installed (Debian: apt-get install dosbox)";
    }

    static test::scratch_dir* drive_;
    static std::vector<test::snapshot> before_;
    static int launch_status_;
    static bytes launch_log_;
};

test::scratch_dir* Dosbox::drive_ = nullptr;
std::vector<test::snapshot> Dosbox::before_;
int Dosbox::launch_status_ = -1;
bytes Dosbox::launch_log_;

TEST_P(Dosbox, Case)
{
    ASSERT_EQ(launch_status_, 0) << launch_log_;
    const std::size_t i = GetParam();
    const dos_case& c = cases[i];
    const test::scratch_dir& drive = *drive_;
    for (std::size_t r = 0; r < c.runs.size(); ++r) {
        SCOPED_TRACE("TOVRA " + c.runs[r].tail);
        const bytes out = drive / "OUT/" + run_name(i, r);
        EXPECT_EQ(test::read_file(out + ".OUT"), c.runs[r].out);
        const bytes levels = access((out + ".RC").c_str(), F_OK) == 0 ? test::read_file(out + ".RC") : "";
        EXPECT_EQ(static_cast<int>(std::count(levels.begin(), levels.end(), '\n')), c.runs[r].status);
    }
    test::snapshot expected = before_[i];
    for (const bytes& name : c.repaired)
        expected.at(host_path(name)).content[0x2267] = 4;
    for (const bytes& name : c.created)
        expected[host_path(name)] = {'f', 0644, ""};
    EXPECT_EQ(test::difference(expected, test::take_snapshot(drive / folder_of(i))), "");
}

INSTANTIATE_TEST_SUITE_P(Tovra, Dosbox, testing::Range<std::size_t>(0, cases.size()),
                         [](const testing::TestParamInfo<std::size_t>& each) { return cases[each.param].name; });

} // namespace
