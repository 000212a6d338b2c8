// tovra.exe under wine64: the table every build runs (outcome_table.h) by
// Windows' rules (CR LF line ends, also into a file; '\' between folders),
// then Windows' own cases (wildcards expanded as cmd's dir lists names;
// devices; Unicode names through the wide-character calls). One wine
// prefix and one wine server serve the whole run; each child's output
// goes to files, since the services wine starts would hold a pipe open. No
// Unix shell is ever asked to run anything: every path, spaces and all,
// goes to exec as one word.
#include "messages.h"
#include "outcome_table.h"
#include "support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>

namespace {

using namespace test;

// A wine program by its first name, else its second, on PATH or where
// Debian keeps it off PATH. wine64 comes first: the wine on PATH is a
// script that warns on standard error where the 32-bit wine is missing.
bytes find_wine_program(const bytes& name, const bytes& other)
{
    const bytes found = find_program(name, "/usr/lib/wine");
    return found.empty() ? find_program(other, "/usr/lib/wine") : found;
}

const bytes wine = find_wine_program("wine64", "wine");
const bytes wineserver = find_wine_program("wineserver", "wineserver64");

bytes missing_reason()
{
    if (*TOVRA_EXE == '\0')
        return "tovra.exe was not built (Debian: apt-get install g++-mingw-w64-x86-64)";
    if (wine.empty() || wineserver.empty())
        return "wine64 is not installed (Debian: apt-get install wine wine64)";
    return "";
}

std::vector<char*> argv_of(std::vector<bytes>& words)
{
    std::vector<char*> argv;
    for (bytes& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    return argv;
}

// Runs a program with its arguments, in folder where one is given, with
// nothing on its standard handles; its exit status, or -1. The wine server
// creates the files, with its own umask: the one the cases expect,
// whatever the caller's.
int run_quietly(std::vector<bytes> words, const bytes& folder = "")
{
    const std::vector<char*> argv = argv_of(words);
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        umask(022);
        if (!folder.empty() && chdir(folder.c_str()) != 0)
            _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void quietly(const std::vector<bytes>& words)
{
    ASSERT_EQ(run_quietly(words), 0) << words.front() << " " << (words.size() > 1 ? words[1] : "");
}

void in_sub(const scratch_dir& dir) { mkdir((dir / "sub").c_str(), 0755); bugged(dir, "sub/save.dat"); }

// A bugged save that attrib marks (+h hidden, +s system), as a player's
// system marks files: DOS lists neither, and neither is a wildcard's match.
void bugged_and_marked(const scratch_dir& dir, const bytes& name, const char* mark)
{
    bugged(dir, name);
    ASSERT_EQ(run_quietly({wine, "attrib", mark, name}, dir.path()), 0);
    // Wine keeps the mark in an extended attribute, which not every file
    // system takes; unmarked, the case would test nothing.
    char kept[64];
    ASSERT_GT(getxattr((dir / name).c_str(), "user.DOSATTRIB", kept, sizeof kept), 0)
        << "wine could not mark " << name << " (no user extended attributes where the test folders are?)";
}

// Drive T: has the case's folder as its root, and wine then makes T:\ the
// working folder, so a name such as /? can match a file there, and a
// switch taken for a name would create one there.
const bytes drive_t = WINE_PREFIX "/dosdevices/t:";
void root_of_drive_t(const scratch_dir& dir)
{
    unlink(drive_t.c_str());
    ASSERT_EQ(symlink(dir.path().c_str(), drive_t.c_str()), 0);
}

// COM1 (and AUX, its other name) on a terminal of its own: a serial line
// that takes whatever is written and gives bytes only when someone types.
const bytes com1 = WINE_PREFIX "/dosdevices/com1";
int com1_line = -1;
void com1_is_a_terminal(const scratch_dir&)
{
    com1_line = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(com1_line, 0);
    ASSERT_EQ(grantpt(com1_line), 0);
    ASSERT_EQ(unlockpt(com1_line), 0);
    unlink(com1.c_str());
    ASSERT_EQ(symlink(ptsname(com1_line), com1.c_str()), 0);
}

// A path of the build as Windows programs under wine name it.
bytes windows_path(const bytes& unix_path)
{
    bytes path = "Z:" + unix_path;
    for (char& c : path) {
        if (c == '/')
            c = '\\';
    }
    return path;
}

// A case of the table as tovra.exe is given it: '\' between folders, in
// what is typed and in what is shown (check adds the CR LF line ends).
tool_case windows_case(tool_case c)
{
    for (bytes& word : c.args)
        word = with_backslashes(word);
    c.out = with_backslashes(c.out);
    return c;
}

// The table, then what Windows adds: wildcards, help words and switches
// that name files, streams, devices, Unicode names.
std::vector<tool_case> make_cases()
{
    std::vector<tool_case> cases;
    for (const tool_case& each : outcome_table(telling_values()))
        cases.push_back(windows_case(each));
    cases.insert(cases.end(), {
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
        // Help words are wildcards too, and must not name the file they match.
        {"HelpDashQuestionMark", [](auto& d) { bugged(d, "-x"); }, {"-?"}, usage, 1},
        {"HelpSlashQuestionMark", [](auto& d) { bugged(d, "x"); root_of_drive_t(d); }, {"/?"}, usage, 1},
        {"HelpSlashH", [](auto& d) { bugged(d, "h"); root_of_drive_t(d); }, {"/H"}, usage, 1},
        {"HelpSlashHelp", [](auto& d) { bugged(d, "help"); root_of_drive_t(d); }, {"/hElP"}, usage, 1},
        {"HelpDashDashHelp", [](auto& d) { bugged(d, "--help"); }, {"--help"}, usage, 1},
        {"HelpAmongTwoWords", [](auto& d) { bugged(d, "-x"); }, {"-?", "s"}, usage, 1},
        {"WildcardFromTheRoot", [](auto& d) { bugged(d, "x"); root_of_drive_t(d); }, {"\\?"}, fixed, 0, "x"},
        {"DashNameWithFolder", [](auto& d) { bugged(d, "-x"); }, {".\\-?"}, fixed, 0, "-x"},
        // A colon past the drive letter's names a stream, not a file.
        {"StreamOfASave", [](auto& d) { bugged(d, "SAVE.DAT"); }, {"SAVE.DAT:stream"}, couldnt_open("SAVE.DAT:stream"), 1},
        {"ColonInANewName", [](auto&) {}, {"new:x.dat"}, couldnt_open("new:x.dat"), 1},
        {"DriveLetterStillCreates", root_of_drive_t, {"T:\\new.dat"}, mismatch("0x2266", -1, 2), 3, "", "new.dat"},
        {"LongPrefixStillCreates", root_of_drive_t, {"\\\\?\\T:\\new.dat"}, mismatch("0x2266", -1, 2), 3, "", "new.dat"},
        // Wildcards as cmd's dir lists names: folders, hidden and system
        // files never match; what matched is a save, whatever its name; no
        // match opens nothing.
        {"WildcardSkipsAHiddenFile", [](auto& d) { bugged(d, "SAVE1.DAT"); bugged_and_marked(d, "SAVE2.DAT", "+h"); }, {"SAVE?.DAT"},
         fixed, 0, "SAVE1.DAT"},
        {"WildcardSkipsASystemFile", [](auto& d) { bugged(d, "SAVE1.DAT"); bugged_and_marked(d, "SAVE2.DAT", "+s"); }, {"SAVE?.DAT"},
         fixed, 0, "SAVE1.DAT"},
        {"WildcardNeverOpensAHiddenFile", [](auto& d) { bugged_and_marked(d, "ONLY.DAT", "+h"); }, {"ONLY*.DAT"},
         couldnt_open("ONLY*.DAT"), 1},
        {"WildcardSkipsFolders", [](auto& d) { in_sub(d); bugged(d, "s1"); }, {"s*"}, fixed, 0, "s1"},
        {"WildcardMatchesANameLikeAnOption", [](auto& d) { bugged(d, "-backup.dat"); }, {"*.dat"}, fixed, 0, "-backup.dat"},
        {"WildcardWithoutMatchCreatesNothing", [](auto&) {}, {"NOPE*.DAT"}, couldnt_open("NOPE*.DAT"), 1},
        {"WildcardInASubfolder", in_sub, {"sub\\*.dat"}, fixed, 0, "sub/save.dat"},
        // A dot as cmd's dir reads it: NAME.* is NAME with or without an
        // extension, *. the names without one, *.* every name.
        {"StarDotStarMatchesANameWithoutExtension", [](auto& d) { bugged(d, "SAVE1"); }, {"*.*"}, fixed, 0, "SAVE1"},
        {"StarDotStarMatchesEveryName", [](auto& d) { bugged(d, "SAVE1"); bugged(d, "SAVE2.DAT"); }, {"*.*"}, usage, 1},
        {"NameDotStarMatchesTheBareName", [](auto& d) { bugged(d, "SAVE1"); bugged(d, "SAVE10"); }, {"SAVE1.*"}, fixed, 0,
         "SAVE1"},
        {"NameDotStarMatchesAnExtension", [](auto& d) { bugged(d, "SAVE1.DAT"); bugged(d, "SAVE10"); }, {"SAVE1.*"}, fixed, 0,
         "SAVE1.DAT"},
        {"StarDotMatchesANameWithoutExtension", [](auto& d) { bugged(d, "SAVE1"); bugged(d, "SAVE2.DAT"); }, {"*."}, fixed, 0,
         "SAVE1"},
        {"StarDotTakesNoNameWithAnExtension", [](auto& d) { bugged(d, "SAVE2.DAT"); bugged(d, "A.B.C"); }, {"*."},
         couldnt_open("*."), 1},
        {"StarBeforeADotTakesEarlierDots", [](auto& d) { bugged(d, "SAVE.1.DAT"); }, {"*.DAT"}, fixed, 0, "SAVE.1.DAT"},
        // A switch is no save: at T:\ a name /V would create \V in the folder.
        {"SwitchV", [](auto& d) { bugged(d, "V"); root_of_drive_t(d); }, {"/V"}, usage, 1},
        {"SwitchQ", root_of_drive_t, {"/q"}, usage, 1},
        {"SwitchX1", root_of_drive_t, {"/X1"}, usage, 1},
        // A device is no save: it is never read or waited on, and nothing is created.
        {"DeviceNul", [](auto&) {}, {"NUL"}, seek_failed, 2},
        {"DeviceNulWithExtension", [](auto&) {}, {"nul.dat"}, seek_failed, 2},
        {"DeviceNulWithBlank", [](auto&) {}, {"NUL "}, seek_failed, 2},
        {"DeviceCom1", com1_is_a_terminal, {"COM1"}, seek_failed, 2},
        {"DeviceAux", com1_is_a_terminal, {"AUX"}, seek_failed, 2},
        {"DeviceConRefused", [](auto&) {}, {"CON"}, couldnt_open("CON"), 1},
        {"DeviceLpt1Refused", [](auto&) {}, {"LPT1"}, couldnt_open("LPT1"), 1},
    });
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
        // Wine takes its character set from the locale: without one set,
        // it would write the console in ASCII.
        setenv("LC_ALL", "C.UTF-8", 1);
        // wine 10 says on stderr that it has no runtime folder where the
        // caller has none (a container, sudo -i, cron): one of its own.
        mkdir(WINE_PREFIX "-runtime", 0700);
        setenv("XDG_RUNTIME_DIR", WINE_PREFIX "-runtime", 1);
        // The first start of a prefix takes seconds: once per run, then
        // one server kept up for every case.
        struct stat st;
        if (stat(WINE_PREFIX "/system.reg", &st) != 0) {
            quietly({wine, "wineboot", "-i"});
            quietly({wineserver, "-w"});
        }
        // 2: a server of this prefix is up already, and serves as well.
        const int kept_up = run_quietly({wineserver, "-p"});
        ASSERT_TRUE(kept_up == 0 || kept_up == 2) << "wineserver -p: " << kept_up;
    }

    static void TearDownTestSuite()
    {
        if (missing_reason().empty())
            run_quietly({wineserver, "-k"});
    }

    void SetUp() override
    {
        const bytes reason = missing_reason();
        if (!reason.empty())
            cannot_run(reason);
    }
};

class Wine : public WineSession, public testing::WithParamInterface<tool_case> {
protected:
    void TearDown() override
    {
        unlink(drive_t.c_str());
        if (com1_line >= 0) {
            unlink(com1.c_str());
            close(com1_line);
            com1_line = -1;
        }
    }
};

TEST_P(Wine, Case)
{
    check(GetParam(), {wine, TOVRA_EXE}, true);
}

INSTANTIATE_TEST_SUITE_P(TovraExe, Wine, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<tool_case>& each) { return each.param.name; });

// On a console the message goes out through WriteConsoleW: run the tool on
// a terminal (a pseudo-terminal of the test's own, which wine takes as its
// console) and read what reached it, less the control sequences wine adds.
using WineConsole = WineSession;

bytes without_control_sequences(const bytes& typescript)
{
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
    return shown;
}

// What a run of tovra.exe in the folder showed on a terminal, and its
// status (-1 where it did not end within 30 s). The services wine starts
// may keep the terminal open: the run is over when tovra.exe's wine ends.
bytes shown_on_a_terminal(const scratch_dir& dir, const bytes& arg, int& exit_status)
{
    exit_status = -1;
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return "";
    }
    const winsize size{24, 80, 0, 0};
    ioctl(terminal, TIOCSWINSZ, &size);
    const bytes line = ptsname(terminal);
    std::vector<bytes> words = {wine, TOVRA_EXE, arg};
    const std::vector<char*> argv = argv_of(words);
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        const int tty = open(line.c_str(), O_RDWR);
        if (tty < 0 || ioctl(tty, TIOCSCTTY, 0) != 0 || chdir(dir.path().c_str()) != 0)
            _exit(126);
        dup2(tty, 0);
        dup2(tty, 1);
        dup2(tty, 2);
        close(tty);
        close(terminal);
        umask(022);
        execv(argv[0], argv.data());
        _exit(127);
    }
    bytes typescript;
    // Once every other end of the terminal is closed, poll says so at once
    // and read gives nothing: the wait goes on by the clock, never by how
    // often poll returned.
    bool hung_up = false;
    auto take = [&](int wait_ms) {
        pollfd ready{terminal, POLLIN, 0};
        char chunk[4096];
        while (!hung_up && poll(&ready, 1, wait_ms) > 0) {
            const ssize_t got = read(terminal, chunk, sizeof chunk);
            hung_up = got <= 0;
            if (got > 0)
                typescript.append(chunk, static_cast<std::size_t>(got));
            wait_ms = 0;
        }
    };
    int status = 0;
    bool ended = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (pid > 0 && !ended && std::chrono::steady_clock::now() < deadline) {
        if (hung_up)
            usleep(20000);
        else
            take(50);
        ended = waitpid(pid, &status, WNOHANG) == pid;
    }
    if (pid > 0 && !ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    take(100); // what was still on its way
    close(terminal);
    if (ended && WIFEXITED(status))
        exit_status = WEXITSTATUS(status);
    return without_control_sequences(typescript);
}

TEST_F(WineConsole, ShowsAUnicodeNameWhole)
{
    const scratch_dir dir;
    const bytes path = "nowhere\\Łódź セーブ.dat";
    int status;
    const bytes shown = shown_on_a_terminal(dir, path, status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(shown.find(couldnt_open(path)), bytes::npos) << shown;
}

// The console's own input is a device too: named as the save, it is never
// read, so the run does not wait for a key.
TEST_F(WineConsole, ConsoleInputIsNoSave)
{
    const scratch_dir dir;
    int status;
    const bytes shown = shown_on_a_terminal(dir, "CONIN$", status);
    EXPECT_EQ(status, 2);
    EXPECT_NE(shown.find(seek_failed), bytes::npos) << shown;
    EXPECT_EQ(difference({}, take_snapshot(dir.path())), "");
}

// The console's names as the zip's README.txt gives them: on a console,
// CONOUT$ is a device as CONIN$ is; CON is never opened, and without a
// console neither is CONIN$ or CONOUT$.
TEST_F(WineConsole, ConsoleNames)
{
    struct name_case {
        const char* name;
        bool on_a_terminal;
        bytes out;
        int status;
    };
    for (const name_case& each : {name_case{"CONOUT$", true, seek_failed, 2}, name_case{"CON", true, couldnt_open("CON"), 1},
                                  name_case{"CONIN$", false, couldnt_open("CONIN$"), 1},
                                  name_case{"CONOUT$", false, couldnt_open("CONOUT$"), 1}}) {
        const scratch_dir dir;
        int status = -1;
        bytes shown;
        if (each.on_a_terminal) {
            shown = shown_on_a_terminal(dir, each.name, status);
        } else {
            run_options options;
            options.cwd = dir.path();
            const run_result run = run_tool({each.name}, options, {wine, TOVRA_EXE});
            shown = run.out;
            status = run.status;
        }
        const bytes where = each.name + bytes(each.on_a_terminal ? " on a terminal" : " without a console");
        EXPECT_EQ(status, each.status) << where;
        EXPECT_NE(shown.find(each.on_a_terminal ? each.out : crlf(each.out)), bytes::npos) << where << ": " << shown;
        EXPECT_EQ(difference({}, take_snapshot(dir.path())), "") << where;
    }
}

// Through spawn.exe, which starts tovra.exe with CreateProcessW and turns
// \uXXXX into that UTF-16 unit: a name no UTF-8 command line can carry.
std::vector<tool_case> spawned_cases()
{
    return {
        {"EscapedLetterFixed", [](auto& d) { bugged(d, "Ł.dat"); }, {"\\u0141.dat"}, fixed, 0, "Ł.dat"},
        {"UnpairedSurrogateCreatesNothing", [](auto&) {}, {"lone\\uD800.dat"}, couldnt_open("lone\xEF\xBF\xBD.dat"), 1},
        {"UnpairedSurrogateOpensNoLookAlike", [](auto& d) { bugged(d, "lone\xEF\xBF\xBD.dat"); }, {"lone\\uDC00.dat"},
         couldnt_open("lone\xEF\xBF\xBD.dat"), 1},
    };
}

class WineSpawned : public WineSession, public testing::WithParamInterface<tool_case> {};

TEST_P(WineSpawned, Case)
{
    check(GetParam(), {wine, SPAWN_EXE, windows_path(TOVRA_EXE)}, true);
}

INSTANTIATE_TEST_SUITE_P(TovraExe, WineSpawned, testing::ValuesIn(spawned_cases()),
                         [](const testing::TestParamInfo<tool_case>& each) { return each.param.name; });

// Drive Q:'s device is an image file of the case's folder, volume.img, a
// bugged save's bytes at the volume's 0x2266 and 0x2267: \\.\Q: opens it
// as Windows opens a volume, and the folder's snapshot shows any byte
// written to it.
const bytes drive_q_device = WINE_PREFIX "/dosdevices/q::";
void volume_q(const scratch_dir& dir)
{
    write_file(dir / "volume.img", save_bytes(65536, 2, 0));
    unlink(drive_q_device.c_str());
    ASSERT_EQ(symlink((dir / "volume.img").c_str(), drive_q_device.c_str()), 0);
}

// The exact file a name reaches. A wildcard's match is opened by the name
// listed, never by what Windows' rules for names make of it; the pattern
// is read against long names only, never 8.3 short names; a name in the
// device namespace is no save; a switch may be in any script; a name
// Windows would change is never created, yet still reaches the save that
// Windows reaches through it.
std::vector<tool_case> exact_name_cases()
{
    auto at_t = [](auto setup) {
        return [setup](const scratch_dir& d) {
            setup(d);
            root_of_drive_t(d);
        };
    };
    return {
        {"MatchWithATrailingDot", [](auto& d) { bugged(d, "SAVE1.DAT."); }, {"SAVE1*"}, fixed, 0, "SAVE1.DAT."},
        {"MatchWithATrailingSpace", [](auto& d) { bugged(d, "SAVE1.DAT "); }, {"SAVE1*"}, fixed, 0, "SAVE1.DAT "},
        {"MatchBesideAHiddenLookAlike", [](auto& d) { bugged_and_marked(d, "SAVE1.DAT", "+h"); bugged(d, "SAVE1.DAT."); },
         {"SAVE1*"}, fixed, 0, "SAVE1.DAT."},
        {"MatchNamedLikeADevice", [](auto& d) { bugged(d, "NUL.DAT"); }, {"N*"}, fixed, 0, "NUL.DAT"},
        {"MatchInASubfolder", [](auto& d) { mkdir((d / "sub").c_str(), 0755); bugged(d, "sub/SAVE1.DAT."); }, {"sub\\S*"},
         fixed, 0, "sub/SAVE1.DAT."},
        {"MatchOnADrive", at_t([](auto& d) { bugged(d, "SAVE1.DAT."); }), {"T:S*"}, fixed, 0, "SAVE1.DAT."},
        {"MatchUnderLongPrefix", at_t([](auto& d) { bugged(d, "SAVE1.DAT."); }), {"\\\\?\\T:\\S*"}, fixed, 0, "SAVE1.DAT."},
        // *.DAT would find SAVE1.DAT5 by its short name SAVE~QNO.DAT, and
        // SAVE*.DAT the backup SAVE1.DAT~ by its short name.
        {"NoMatchByAShortName", [](auto& d) { bugged(d, "SAVE1.DAT5"); }, {"*.DAT"}, couldnt_open("*.DAT"), 1},
        {"BackupNoMatchByItsShortName", [](auto& d) { bugged(d, "SAVE1.DAT"); bugged(d, "SAVE1.DAT~"); }, {"SAVE*.DAT"},
         fixed, 0, "SAVE1.DAT"},
        {"QuestionMarkIsOneCharacter", [](auto& d) { bugged(d, "SAVE.DAT"); bugged(d, "SAVE1.DAT"); }, {"SAVE?.DAT"}, fixed, 0,
         "SAVE1.DAT"},
        {"QuestionMarkTakesALetterPastUtf16", [](auto& d) { bugged(d, "😀.dat"); }, {"?.dat"}, fixed, 0, "😀.dat"},
        {"TwoQuestionMarksAreTwoCharacters", [](auto& d) { bugged(d, "😀.dat"); }, {"??.dat"}, couldnt_open("??.dat"), 1},
        {"MatchIgnoresCaseBeyondAscii", [](auto& d) { bugged(d, "ŁÓDŹ.DAT"); }, {"łó*.dat"}, fixed, 0, "ŁÓDŹ.DAT"},
        {"StarTriesEachRun", [](auto& d) { bugged(d, "SAVE11.DAT"); }, {"S*1.DAT"}, fixed, 0, "SAVE11.DAT"},
        // A volume's handle is FILE_TYPE_DISK, and a file's path through
        // \\.\ reaches the file: both are no save, never read or written.
        {"VolumeIsNoSave", volume_q, {"\\\\.\\Q:"}, seek_failed, 2},
        {"VolumeUnderLongPrefixIsNoSave", volume_q, {"\\\\?\\Q:"}, seek_failed, 2},
        {"VolumeWithForwardSlashesIsNoSave", volume_q, {"//./q:"}, seek_failed, 2},
        {"SaveThroughTheDeviceNamespace", at_t([](auto& d) { bugged(d, "SAVE1.DAT"); }), {"\\\\.\\T:\\SAVE1.DAT"}, seek_failed, 2},
        {"DeviceNamespaceCreatesNothing", root_of_drive_t, {"\\\\.\\T:\\new.dat"}, couldnt_open("\\\\.\\T:\\new.dat"), 1},
        {"DeviceNamespaceIsNotExpanded", at_t([](auto& d) { bugged(d, "SAVE1.DAT"); }), {"\\\\.\\T:\\S*"},
         couldnt_open("\\\\.\\T:\\S*"), 1},
        {"NoSuchDevice", [](auto&) {}, {"\\\\.\\NOSUCH"}, couldnt_open("\\\\.\\NOSUCH"), 1},
        // At T:\ a switch taken for a name would create \é in the folder.
        {"SwitchOfALatinLetter", at_t([](auto& d) { bugged(d, "é"); }), {"/é"}, usage, 1},
        {"SwitchOfAnUpperCaseLetter", root_of_drive_t, {"/Ł"}, usage, 1},
        {"SwitchOfSharpS", root_of_drive_t, {"/ß"}, usage, 1},
        {"SwitchOfAnArabicDigit", root_of_drive_t, {"/٣"}, usage, 1},
        {"TrailingDotCreatesNothing", [](auto&) {}, {"new1.dat."}, couldnt_open("new1.dat."), 1},
        {"TrailingSpaceCreatesNothing", [](auto&) {}, {"new2.dat "}, couldnt_open("new2.dat "), 1},
        {"TrailingDotsCreateNothing", [](auto&) {}, {"new3..."}, couldnt_open("new3..."), 1},
        {"FolderWithATrailingDotCreatesNothing", [](auto& d) { mkdir((d / "sub").c_str(), 0755); }, {"sub.\\new.dat"},
         couldnt_open("sub.\\new.dat"), 1},
        {"TrailingDotReachesTheSave", [](auto& d) { bugged(d, "SAVE1.DAT"); }, {"SAVE1.DAT."}, fixed, 0, "SAVE1.DAT"},
        {"TrailingSpaceReachesTheSave", [](auto& d) { bugged(d, "SAVE1.DAT"); }, {"SAVE1.DAT "}, fixed, 0, "SAVE1.DAT"},
        {"LongPrefixCreatesTheNameAsTyped", root_of_drive_t, {"\\\\?\\T:\\new1.dat."}, mismatch("0x2266", -1, 2), 3, "",
         "new1.dat."},
        // \??\ is the system's name for \\?\: a prefix, never a pattern, and
        // the name it gives is searched and opened in the same place.
        {"SystemPrefixReachesTheSave", at_t([](auto& d) { bugged(d, "SAVE1.DAT"); }), {"\\??\\T:\\SAVE1.DAT"}, fixed, 0,
         "SAVE1.DAT"},
        {"SystemPrefixWithAPattern", at_t([](auto& d) { bugged(d, "SAVE1.DAT."); }), {"\\??\\T:\\S*"}, fixed, 0,
         "SAVE1.DAT."},
        {"SystemPrefixCreatesTheNameAsTyped", root_of_drive_t, {"\\??\\T:\\new1.dat."}, mismatch("0x2266", -1, 2), 3, "",
         "new1.dat."},
        {"SystemPrefixNoSuchFolder", at_t([](auto& d) { bugged(d, "SAVE1.DAT"); }), {"\\??\\T:\\nosuch\\SAVE1.DAT"},
         couldnt_open("\\??\\T:\\nosuch\\SAVE1.DAT"), 1},
        {"SystemPrefixVolumeIsNoSave", volume_q, {"\\??\\Q:"}, seek_failed, 2},
    };
}

class WineExactName : public WineSession, public testing::WithParamInterface<tool_case> {
protected:
    void TearDown() override
    {
        unlink(drive_t.c_str());
        unlink(drive_q_device.c_str());
    }
};

TEST_P(WineExactName, Case)
{
    check(GetParam(), {wine, TOVRA_EXE}, true);
}

INSTANTIATE_TEST_SUITE_P(TovraExe, WineExactName, testing::ValuesIn(exact_name_cases()),
                         [](const testing::TestParamInfo<tool_case>& each) { return each.param.name; });

// While a running game holds SAVE1.DAT (spawn.exe --hold), it cannot be
// opened: "Couldn't open", by the name it was opened by, and nothing
// created in its place.
std::vector<tool_case> held_save_cases()
{
    return {
        {"ByItsName", [](auto& d) { bugged(d, "SAVE1.DAT"); }, {"SAVE1.DAT"}, couldnt_open("SAVE1.DAT"), 1},
        {"MatchShownByItsExactName", [](auto& d) { bugged(d, "SAVE1.DAT"); root_of_drive_t(d); }, {"T:S*"},
         couldnt_open("\\\\?\\T:\\SAVE1.DAT"), 1},
    };
}

class WineHeldSave : public WineSession, public testing::WithParamInterface<tool_case> {
protected:
    void TearDown() override { unlink(drive_t.c_str()); }
};

TEST_P(WineHeldSave, Case)
{
    check(GetParam(), {wine, SPAWN_EXE, "--hold=SAVE1.DAT", windows_path(TOVRA_EXE)}, true);
}

INSTANTIATE_TEST_SUITE_P(TovraExe, WineHeldSave, testing::ValuesIn(held_save_cases()),
                         [](const testing::TestParamInfo<tool_case>& each) { return each.param.name; });

// The batch file that the zip's README.txt shows (the README's is the
// same), run by cmd as printed: what it says of each save is what
// tovra.exe did, a healthy save left alone as fine, and a name is only
// ever a name.
using WineReadme = WineSession;

// Its indented lines under "A batch file (fix.bat)", less the indent.
bytes batch_file_of_the_readme()
{
    const bytes readme = read_file(WINDOWS_README);
    const std::size_t head = readme.find("A batch file (fix.bat)");
    const std::size_t found = head == bytes::npos ? bytes::npos : readme.find(":\n\n", head);
    bytes batch;
    for (std::size_t at = found == bytes::npos ? readme.size() : found + 3; readme.compare(at, 4, "    ") == 0;) {
        const std::size_t end = readme.find('\n', at);
        batch += readme.substr(at + 4, end - at - 4) + "\n";
        at = end + 1;
    }
    return batch;
}

TEST(WindowsReadme, BatchFileIsTheZips)
{
    const bytes batch = batch_file_of_the_readme();
    ASSERT_NE(batch, "") << "no batch file in " WINDOWS_README;
    EXPECT_NE(read_file(README_MD).find("```bat\n" + batch + "```\n"), bytes::npos) << "the README's batch file is not\n"
                                                                                      << batch;
}

// The lines of a text, sorted.
std::vector<bytes> sorted_lines(const bytes& text)
{
    std::vector<bytes> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end == bytes::npos ? bytes::npos : end + 1 - at));
        at = end == bytes::npos ? text.size() : end + 1;
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST_F(WineReadme, BatchFileRepairsEachSaveOnce)
{
    const bytes batch = batch_file_of_the_readme();
    ASSERT_NE(batch, "") << "no batch file in " WINDOWS_README;
    const scratch_dir dir;
    write_file(dir / "tovra.exe", read_file(TOVRA_EXE), 0755);
    write_file(dir / "fix.bat", crlf(batch));
    // Names that cmd would read again (%, !, ^), run (&, parentheses) or
    // take for a short name's match (SAVE1.DAT~ and SAVE1.DAT5, which
    // tovra SAVE*.DAT never takes).
    const std::vector<bytes> repaired = {"SAVE1.DAT", "SAVE 50%.DAT", "SAVE & 2.DAT", "SAVE & mkdir PWNED & .DAT",
                                         "SAVE!x!^ (1).DAT"};
    for (const bytes& name : repaired)
        bugged(dir, name);
    write_file(dir / "SAVE2.DAT", save_bytes(9000, 2, 4));
    write_file(dir / "SAVE3.DAT", save_bytes(100, 2, 0));
    for (const char* name : {"SAVE1.DAT~", "SAVE1.DAT5", "SAVE4.DAT."})
        bugged(dir, name);
    snapshot expected = take_snapshot(dir.path());
    for (const bytes& name : repaired)
        expected[name].content = save_bytes(9000, 2, 4);
    run_options options;
    options.cwd = dir.path();
    const run_result run = run_tool({"/c", "fix.bat"}, options, {wine, "cmd"});
    EXPECT_FALSE(run.timed_out);
    // Each save's lines, tovra.exe's message and then the batch file's, in
    // the order the folder lists them.
    bytes said = crlf(not_active + "already fine: SAVE2.DAT\n" + mismatch("0x2266", -1, 2) + "left alone: SAVE3.DAT\n");
    for (const bytes& name : repaired)
        said += crlf(fixed + "repaired: " + name + "\n");
    EXPECT_EQ(sorted_lines(run.out), sorted_lines(said)) << run.out << run.err;
    EXPECT_EQ(difference(expected, take_snapshot(dir.path())), "");

    // Where tovra.exe is missing, nothing is said to be repaired.
    unlink((dir / "tovra.exe").c_str());
    bugged(dir, "SAVE1.DAT");
    const run_result missing = run_tool({"/c", "fix.bat"}, options, {wine, "cmd"});
    EXPECT_NE(missing.out.find("left alone: SAVE1.DAT\r\n"), bytes::npos) << missing.out;
    EXPECT_EQ(missing.out.find("repaired"), bytes::npos) << missing.out;
    EXPECT_EQ(missing.out.find("already fine"), bytes::npos) << missing.out;
}

// What Explorer's Properties and the loader read from tovra.exe.
using WineResources = WineSession;

TEST_F(WineResources, VersionAndManifestReadBack)
{
    const run_result run = run_tool({windows_path(TOVRA_EXE)}, {}, {wine, READ_RESOURCES_EXE});
    ASSERT_EQ(run.status, 0) << run.out;
    for (const bytes& expected :
         {bytes("fixed=" TOVRA_VERSION ".0\r\n"), bytes("ProductName=TOVRA\r\n"), bytes("ProductVersion=" TOVRA_VERSION "\r\n"),
          bytes("FileVersion=" TOVRA_VERSION "\r\n"), bytes("MIT License"), bytes("level=\"asInvoker\""),
          bytes("{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"), bytes("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"),
          bytes("WindowsSettings\">true</longPathAware>")})
    {
        EXPECT_NE(run.out.find(expected), bytes::npos) << expected << " not in\n" << run.out;
    }
}

// A console window needs a display: one Xvfb for the suite, up before its
// wine server, so that every wine process of the suite draws on it.
class WineDesktop : public WineSession {
protected:
    static inline pid_t xvfb = -1;

    static void SetUpTestSuite()
    {
        const bytes xvfb_program = find_program("Xvfb");
        if (missing_reason().empty() && !xvfb_program.empty())
            start_xvfb(xvfb_program);
        WineSession::SetUpTestSuite();
    }

    static void TearDownTestSuite()
    {
        WineSession::TearDownTestSuite();
        if (xvfb > 0) {
            kill(xvfb, SIGTERM);
            waitpid(xvfb, nullptr, 0);
            xvfb = -1;
        }
        unsetenv("DISPLAY");
    }

    static void start_xvfb(const bytes& program)
    {
        int display[2];
        if (pipe(display) != 0)
            return;
        xvfb = fork();
        if (xvfb == 0) {
            close(display[0]);
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            const std::string fd = std::to_string(display[1]);
            execl(program.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "800x600x24",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(display[1]);
        bytes number;
        char c;
        while (xvfb > 0 && read(display[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(display[0]);
        if (!number.empty())
            setenv("DISPLAY", (":" + number).c_str(), 1);
    }

    void SetUp() override
    {
        WineSession::SetUp();
        if (IsSkipped() || HasFailure() || std::getenv("DISPLAY") != nullptr)
            return;
        cannot_run("Xvfb is not installed (Debian: apt-get install xvfb)");
    }
};

// Wine gives a program run from a Unix terminal a console of its own, but
// with its window hidden: the terminal's user must not be asked for a key.
TEST_F(WineDesktop, NoPromptInAUnixTerminal)
{
    const scratch_dir dir;
    bugged(dir, "SAVE1.DAT");
    int status;
    const bytes shown = shown_on_a_terminal(dir, "SAVE1.DAT", status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(shown.find(fixed), bytes::npos) << shown;
    EXPECT_EQ(shown.find("Press any key"), bytes::npos) << shown;
}

// The launchers, beside console_launcher.exe: one a console program, one
// (window_launcher.exe) a window program, as Explorer is.
bytes launcher(const char* name)
{
    const bytes console = CONSOLE_LAUNCHER_EXE;
    return console.substr(0, console.rfind('/') + 1) + name;
}

struct console_case {
    bytes name;
    const char* launcher;  // console_launcher.exe or window_launcher.exe
    bytes command_line;    // run in the case's folder, which holds tovra.exe, SAVE1.DAT and run.bat
    bytes option;          // the launcher's: --redirect=out.txt, --hidden, --minimized, --orphan
    bytes report;          // what the launcher says, or how it begins
    bool whole_report;
    bytes batch = {};      // run.bat, lines without their CR LF; it leaves its last status in done.txt
    bool repairs = true;   // SAVE1.DAT is repaired (else untouched: the launcher watches nothing)
};

void PrintTo(const console_case& c, std::ostream* os)
{
    *os << c.name;
}

const bytes prompt_report = "prompt=yes\nheld=yes\nstatus=0\nscreen=\n'Welcome Back' bug fixed!\n\n"
                            "Press any key to close this window.\n";
const bytes hint_report = "prompt=yes\nheld=yes\nstatus=1\nscreen=\nUsage: TOVRA <save_file>\n"
                          "Drop one save file onto tovra.exe to repair it.\n\nPress any key to close this window.\n";
const bytes no_prompt_report = "prompt=no\nheld=no\nstatus=0\n";

const char* const console_program = "console_launcher.exe";
const char* const window_program = "window_launcher.exe";

class WineConsoleWindow : public WineDesktop, public testing::WithParamInterface<console_case> {};

// Started as Explorer starts it, by a window program, in a console of its
// own, shown, tovra.exe waits for a key under its message; so too where
// its starter is gone. Started by a console program (start /wait in a
// batch file, which waits on it), from cmd, with output redirected, or in
// a window hidden or minimized, it never waits.
TEST_P(WineConsoleWindow, Case)
{
    const console_case& c = GetParam();
    const scratch_dir dir;
    bugged(dir, "SAVE1.DAT");
    write_file(dir / "tovra.exe", read_file(TOVRA_EXE), 0755);
    if (!c.batch.empty())
        write_file(dir / "run.bat", crlf("@echo off\n" + c.batch + "\n>done.txt echo done %errorlevel%\n"));
    std::vector<bytes> args = {c.repairs ? "SAVE1.DAT" : "-", c.command_line};
    if (!c.option.empty())
        args.push_back(c.option);
    run_options options;
    options.cwd = dir.path();
    const run_result run = run_tool(args, options, {wine, launcher(c.launcher)});
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 0) << run.err;
    if (c.whole_report) {
        EXPECT_EQ(run.out, c.report);
    } else {
        EXPECT_EQ(run.out.substr(0, c.report.size()), c.report) << run.out;
    }
    EXPECT_EQ(read_file(dir / "SAVE1.DAT"), save_bytes(9000, 2, c.repairs ? 4 : 0));
    if (c.option == "--redirect=out.txt") {
        EXPECT_EQ(read_file(dir / "out.txt"), crlf(fixed));
    }
    if (!c.batch.empty()) {
        EXPECT_EQ(read_file(dir / "done.txt"), "done 0\r\n") << "the batch file went on, with tovra.exe's status";
    }
}

INSTANTIATE_TEST_SUITE_P(
    TovraExe, WineConsoleWindow,
    testing::Values(
        console_case{"DroppedOnPromptsAndWaits", window_program, "tovra.exe SAVE1.DAT", "", prompt_report, true},
        console_case{"DoubleClickedSaysWhatToDo", window_program, "tovra.exe", "", hint_report, true, {}, false},
        console_case{"SeveralDroppedSaysWhatToDo", window_program, "tovra.exe SAVE1.DAT SAVE1.DAT", "", hint_report, true, {},
                     false},
        console_case{"StarterGonePromptsAndWaits", console_program, "tovra.exe SAVE1.DAT", "--orphan", prompt_report, true},
        console_case{"StartedByAConsoleProgramNoPrompt", console_program, "tovra.exe SAVE1.DAT", "", no_prompt_report,
                     false},
        console_case{"StartWaitInABatchFileNoPrompt", window_program, "cmd.exe /c run.bat", "", no_prompt_report, false,
                     "start /wait tovra.exe SAVE1.DAT"},
        console_case{"StartMinWaitInABatchFileNoPrompt", window_program, "cmd.exe /c run.bat", "", no_prompt_report, false,
                     "start /min /wait tovra.exe SAVE1.DAT"},
        console_case{"MinimizedNoPrompt", window_program, "tovra.exe SAVE1.DAT", "--minimized", no_prompt_report, false},
        console_case{"FromCmdNoPrompt", window_program, "cmd.exe /c tovra.exe SAVE1.DAT", "", no_prompt_report, false},
        console_case{"RedirectedNoPrompt", window_program, "tovra.exe SAVE1.DAT", "--redirect=out.txt", no_prompt_report,
                     false},
        console_case{"HiddenWindowNoPrompt", window_program, "tovra.exe SAVE1.DAT", "--hidden", no_prompt_report, false}),
    [](const testing::TestParamInfo<console_case>& each) { return each.param.name; });

} // namespace
