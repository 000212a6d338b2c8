// tovra.exe under wine64: the end-to-end table by Windows' rules (CR LF
// line ends, also into a file; wildcards expanded by the start-up; Unicode
// names through the wide-character calls). One wine prefix and one wine
// server serve the whole run; each child's output goes to files, since the
// services wine starts would hold a pipe open.
#include "messages.h"
#include "support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <sys/wait.h>

#include <cctype>
#include <cstdlib>

namespace {

using namespace test;

bytes first_existing(const std::vector<bytes>& candidates)
{
    for (const bytes& path : candidates) {
        if (access(path.c_str(), X_OK) == 0)
            return path;
    }
    return "";
}

const bytes wine = first_existing({"/usr/lib/wine/wine64", "/usr/bin/wine64", "/usr/bin/wine"});
const bytes wineserver = first_existing({"/usr/lib/wine/wineserver", "/usr/lib/wine/wineserver64", "/usr/bin/wineserver"});

bytes missing_reason()
{
    if (*TOVRA_EXE == '\0')
        return "tovra.exe was not built (Debian: apt-get install g++-mingw-w64-x86-64)";
    if (wine.empty() || wineserver.empty())
        return "wine64 is not installed (Debian: apt-get install wine wine64)";
    return "";
}

void quietly(const bytes& command)
{
    ASSERT_EQ(std::system((command + " >/dev/null 2>&1 </dev/null").c_str()), 0) << command;
}

void bugged(const scratch_dir& dir, const bytes& name) { write_file(dir / name, save_bytes(9000, 2, 0)); }
void in_sub(const scratch_dir& dir) { mkdir((dir / "sub").c_str(), 0755); bugged(dir, "sub/save.dat"); }

std::vector<tool_case> make_cases()
{
    std::vector<tool_case> cases = {
        {"Fixes", [](auto& d) { bugged(d, "SAVE1.DAT"); }, {"SAVE1.DAT"}, fixed, 0, "SAVE1.DAT"},
        {"NotActive", [](auto& d) { write_file(d / "s", save_bytes(9000, 2, 4)); }, {"s"}, not_active, 4},
        {"FixesTheLastByte", [](auto& d) { write_file(d / "s", save_bytes(0x2268, 2, 0)); }, {"s"}, fixed, 0, "s"},
        {"NoArgument", [](auto& d) { bugged(d, "s"); }, {}, usage, 1},
        {"TwoArguments", [](auto& d) { bugged(d, "s"); }, {"s", "s"}, usage, 1},
        {"MissingFileIsCreatedEmpty", [](auto&) {}, {"new.dat"}, mismatch("0x2266", -1, 2), 3, "", "new.dat"},
        {"HundredBytes", [](auto& d) { write_file(d / "s", save_bytes(100, 2, 0)); }, {"s"}, mismatch("0x2266", -1, 2), 3},
        {"EndsAtLayoutByte", [](auto& d) { write_file(d / "s", save_bytes(0x2267, 2, 0)); }, {"s"}, mismatch("0x2267", -1, 4), 5},
        {"MissingFolder", [](auto&) {}, {"no\\such\\s"}, couldnt_open("no\\such\\s"), 1},
        {"Folder", in_sub, {"sub"}, couldnt_open("sub"), 1},
        {"EmptyPath", [](auto&) {}, {""}, couldnt_open(""), 1},
        {"PercentInName", [](auto& d) { bugged(d, "%s%n%x%d%%.dat"); }, {"%s%n%x%d%%.dat"}, fixed, 0, "%s%n%x%d%%.dat"},
        {"LongPathShownWhole", [](auto&) {}, {"no\\" + bytes(4100, 'n')}, couldnt_open("no\\" + bytes(4100, 'n')), 1},
        {"NameWithSpace", [](auto& d) { bugged(d, "my save.dat"); }, {"my save.dat"}, fixed, 0, "my save.dat"},
        {"WildcardOneMatch", [](auto& d) { bugged(d, "ONE1.DAT"); }, {"O*.DAT"}, fixed, 0, "ONE1.DAT"},
        {"WildcardTwoMatches", [](auto& d) { bugged(d, "TWO1.DAT"); bugged(d, "TWO2.DAT"); }, {"TWO?.DAT"}, usage, 1},
        {"ForwardSlashIntoSubfolder", in_sub, {"sub/save.dat"}, fixed, 0, "sub/save.dat"},
        {"BackslashIntoSubfolder", in_sub, {"sub\\save.dat"}, fixed, 0, "sub/save.dat"},
        {"UnicodeNameFixed", [](auto& d) { bugged(d, "Łódź.dat"); }, {"Łódź.dat"}, fixed, 0, "Łódź.dat"},
        {"UnicodeNameCreated", [](auto&) {}, {"セーブ.dat"}, mismatch("0x2266", -1, 2), 3, "", "セーブ.dat"},
        {"UnicodeNameShown", [](auto&) {}, {"nowhere\\Łódź セーブ.dat"}, couldnt_open("nowhere\\Łódź セーブ.dat"), 1},
    };
    // The decision table at both offsets, with the bytes a text mode would mangle.
    for (int value : {0, 1, 3, 4, 5, 10, 13, 26, 255}) {
        cases.push_back({"Layout" + std::to_string(value), [value](auto& d) { write_file(d / "s", save_bytes(9000, value, 0)); }, {"s"},
                         mismatch("0x2266", value, 2), 3});
        tool_case defect{"Defect" + std::to_string(value), [value](auto& d) { write_file(d / "s", save_bytes(9000, 2, value)); }, {"s"},
                         mismatch("0x2267", value, 4), 5};
        if (value == 4) {
            defect.out = not_active;
            defect.status = 4;
        } else if (value == 0) {
            defect.out = fixed;
            defect.status = 0;
            defect.repaired = "s";
        }
        cases.push_back(defect);
    }
    return cases;
}

const std::vector<tool_case> cases = make_cases();

// One wine server for each suite of this file.
class WineSession : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!missing_reason().empty())
            return;
        setenv("WINEPREFIX", WINE_PREFIX, 1);
        setenv("WINEDEBUG", "-all", 1);
        // The first start of a prefix takes seconds: once per run, then
        // one server kept up for every case.
        struct stat st;
        if (stat(WINE_PREFIX "/system.reg", &st) != 0) {
            quietly(wine + " wineboot -i");
            quietly(wineserver + " -w");
        }
        quietly(wineserver + " -p");
    }

    static void TearDownTestSuite()
    {
        if (missing_reason().empty())
            std::system((wineserver + " -k >/dev/null 2>&1").c_str());
    }

    void SetUp() override
    {
        const bytes reason = missing_reason();
        if (reason.empty())
            return;
        if (std::getenv("CI") != nullptr)
            FAIL() << reason;
        GTEST_SKIP() << reason;
    }
};

class Wine : public WineSession, public testing::WithParamInterface<tool_case> {};

TEST_P(Wine, Case)
{
    check(GetParam(), {wine, TOVRA_EXE}, true);
}

INSTANTIATE_TEST_SUITE_P(TovraExe, Wine, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<tool_case>& each) { return each.param.name; });

// On a console the message goes out through WriteConsoleW: run the tool on
// a terminal (script's pty, which wine takes as its console) and read what
// reached it, less the terminal control sequences wine adds.
using WineConsole = WineSession;

TEST_F(WineConsole, ShowsAUnicodeNameWhole)
{
    const scratch_dir dir;
    const bytes path = "nowhere\\Łódź セーブ.dat";
    const bytes command = "cd " + dir.path() + " && script -qec \"" + wine + " " + TOVRA_EXE + " '" + path + "'\" "
        + (dir / "typescript") + " </dev/null >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const bytes typescript = read_file(dir / "typescript");
    bytes shown;
    for (std::size_t i = 0; i < typescript.size(); ++i) {
        if (typescript[i] == '\x1b' && i + 1 < typescript.size() && typescript[i + 1] == '[') {
            i += 2;
            while (i < typescript.size() && !std::isalpha(static_cast<unsigned char>(typescript[i])))
                ++i;
        } else if (typescript[i] != '\r') {
            shown += typescript[i];
        }
    }
    EXPECT_NE(shown.find(couldnt_open(path)), bytes::npos) << shown;
}

} // namespace
