// TOVRA.COM in a real DOS: the table every build runs (outcome_table.h)
// and DOS's own cases, each inside DOSBox, in two launches.
// A generated batch file runs each case in a folder of its own, on a host
// folder mounted as C:, the same kind of folder mounted as a CD-ROM (D:),
// a FAT12 floppy image (A:) or a FAT16 hard-disk image (E:), both made
// with dosfstools and mtools; the second launch runs the cases whose host
// writes fail, on a folder (F:) and a floppy image (B:), with DOSBox under
// a file size limit. The batch sends
// the output to a file and records the ERRORLEVEL as that many lines; the
// host then checks each output byte (CR LF line ends), each status and
// each folder's bytes afterwards, reading the images back with mtools and
// checking them with fsck.fat. A third launch runs the README's batch
// example.
#include "messages.h"
#include "outcome_table.h"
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
const bytes not_enough_memory = "\r\nNot enough memory\r\n";
bytes couldnt_open(const bytes& path) { return crlf(test::couldnt_open(path)); }
bytes couldnt_write(const bytes& path) { return crlf(test::couldnt_write(path)); }
bytes mismatch(const char* offset, int found, int expected) { return crlf(test::mismatch(offset, found, expected)); }

struct dos_run {
    bytes tail; // the command line after TOVRA
    bytes out;
    int status;
};

// The failing drives, a host folder and a floppy image, are the second
// launch's, where every host write past 8 KB fails.
enum class drive { folder, cdrom, floppy, hard_disk, failing, failing_floppy };

const char* letter_of(drive on)
{
    static const char* const letters[] = {"C:", "D:", "A:", "E:", "F:", "B:"};
    return letters[static_cast<int>(on)];
}

const char* drive_name(drive on)
{
    static const char* const names[] = {"Folder", "Cdrom", "Floppy", "HardDisk", "Failing", "FailingFloppy"};
    return names[static_cast<int>(on)];
}

bool in_failing_launch(drive on)
{
    return on == drive::failing || on == drive::failing_floppy;
}

// Each case runs in a folder of its own at the drive's root.
bytes folder_of(std::size_t index)
{
    return "C" + std::to_string(100 + index).substr(1);
}

struct dos_case {
    bytes name;
    // Relative path (DOS \ separators) -> bytes. A path that begins with
    // a \ lies at the drive's root, outside the case's folder: a name of
    // its own there, for a case about the root.
    std::map<bytes, bytes> files;
    std::vector<dos_run> runs;    // in order, in the case's folder (see from_root)
    std::vector<bytes> repaired = {};
    std::vector<bytes> created = {};
    drive on = drive::folder;
    std::map<bytes, bytes> attributes = {}; // on an image: file -> mattrib flags
    int loadfix_kb = 0; // run with LOADFIX taking that much memory first
    bool from_root = false; // the runs typed at the drive's root, not in the case's folder
};

const bytes bugged = test::bugged_save();

// A save at each image's root, one letter long: /? expanded as a wildcard
// would name it as /S.
const bytes root_save = "S";

// A response file of exactly size bytes that names S.DAT.
bytes list_of_size(std::size_t size)
{
    return bytes(size - 7, ' ') + "S.DAT\r\n";
}

// Response files and names checked before anything is opened or made,
// each case on every drive a player may have saves on.
void add_name_cases(std::vector<dos_case>& cases)
{
    for (drive on : {drive::folder, drive::floppy, drive::hard_disk}) {
        const bytes in = drive_name(on);
        // A list that is a device is not read: CON would wait on the
        // keyboard, also with standard input redirected.
        cases.push_back({"ListThatIsADevice" + in, {{"SUB\\S.DAT", bugged}, {"IN.TXT", "SUB\\S.DAT\r\n"}},
                         {{"@CON", usage, 1}, {"@CON.LST", usage, 1}, {"@SUB\\CON", usage, 1}, {"@CON < IN.TXT", usage, 1}, {"@NUL", usage, 1}},
                         {}, {}, on});
        // A name through a save, or one that ends in \, names no file:
        // DOSBox's FAT driver would walk through the save, and open a save
        // for SAVE2.DAT\ everywhere.
        cases.push_back({"FolderPartNotAFolder" + in, {{"SAVE1.DAT", bugged}, {"SAVE2.DAT", bugged}, {"SUB\\S.DAT", bugged}},
                         {{"SAVE1.DAT\\X.DAT", couldnt_open("SAVE1.DAT\\X.DAT"), 1},
                          {"SAVE1.DAT\\NONAME\\DEEPER.TXT", couldnt_open("SAVE1.DAT\\NONAME\\DEEPER.TXT"), 1},
                          {"SAVE2.DAT\\", couldnt_open("SAVE2.DAT\\"), 1}, {"SAVE2.DAT/", couldnt_open("SAVE2.DAT/"), 1},
                          {"SUB\\S.DAT\\", couldnt_open("SUB\\S.DAT\\"), 1}, {"SUB\\S.DAT", fixed, 0}},
                         {"SUB\\S.DAT"}, {}, on});
        // The root is a folder, also where .. leads there from a folder
        // at the root (the FAT driver fails 4300h on it).
        cases.push_back({"FolderPartIsTheRoot" + in, {{"\\SAVE4.DAT", bugged}},
                         {{"..\\SAVE4.DAT", fixed, 0}, {"\\SAVE4.DAT", not_active, 4}, {"..\\NEW4.DAT", mismatch("0x2266", -1, 2), 3}},
                         {"\\SAVE4.DAT"}, {"\\NEW4.DAT"}, on});
        // A name that climbs above the root is never created (DOS refuses
        // it, DOSBox makes it at the root), typed at the root and in a
        // folder; through .. an existing save is still reached, and a name
        // that stays below the root still created.
        const bytes folder = folder_of(cases.size());
        cases.push_back({"NeverCreatedAboveTheRoot" + in, {{"S.DAT", bugged}},
                         {{"..\\S.DAT", couldnt_open("..\\S.DAT"), 1},
                          {"\\..\\NEW.DAT", couldnt_open("\\..\\NEW.DAT"), 1},
                          {folder + "\\..\\..\\NEW.DAT", couldnt_open(folder + "\\..\\..\\NEW.DAT"), 1},
                          {"...\\NEW.DAT", couldnt_open("...\\NEW.DAT"), 1},
                          // DOSBox drops the blanks from a name: these are
                          // ..\B1.DAT, \..\B2.DAT and the like to it.
                          {"\". .\\B1.DAT\"", couldnt_open(". .\\B1.DAT"), 1},
                          {"\"\\. .\\B2.DAT\"", couldnt_open("\\. .\\B2.DAT"), 1},
                          {"\"SUB\\..\\. .\\B3.DAT\"", couldnt_open("SUB\\..\\. .\\B3.DAT"), 1},
                          {"\". . .\\B4.DAT\"", couldnt_open(". . .\\B4.DAT"), 1},
                          {bytes("\"") + letter_of(on) + " ..\\B5.DAT\"", couldnt_open(letter_of(on) + bytes(" ..\\B5.DAT")), 1},
                          {"..\\" + folder + "\\S.DAT", fixed, 0},
                          {folder + "\\..\\" + folder + "\\NEW1.DAT", mismatch("0x2266", -1, 2), 3}},
                         {"S.DAT"}, {"NEW1.DAT"}, on, {}, 0, true});
        const bytes other = folder_of(cases.size());
        cases.push_back({"NeverCreatedAboveTheRootFromAFolder" + in, {},
                         {{"..\\..\\NEW.DAT", couldnt_open("..\\..\\NEW.DAT"), 1},
                          {letter_of(on) + bytes("..\\..\\NEW.DAT"), couldnt_open(letter_of(on) + bytes("..\\..\\NEW.DAT")), 1},
                          {"..\\..\\" + other + "\\NEW.DAT", couldnt_open("..\\..\\" + other + "\\NEW.DAT"), 1},
                          {"\". .\\. .\\B6.DAT\"", couldnt_open(". .\\. .\\B6.DAT"), 1},
                          {"..\\" + other + "\\NEW1.DAT", mismatch("0x2266", -1, 2), 3}},
                         {}, {"NEW1.DAT"}, on});
    }
}

// Words as typed on a DOS command line: a blank between them, and in
// quotes a word that is empty or holds a blank.
bytes command_tail(const std::vector<bytes>& words)
{
    bytes tail;
    for (const bytes& word : words) {
        if (!tail.empty())
            tail += ' ';
        tail += word.empty() || word.find(' ') != bytes::npos ? "\"" + word + "\"" : word;
    }
    return tail;
}

// A case of the table as DOS is given it, in its folder on drive C: '\'
// between folders, one command line, CR LF line ends.
dos_case dos_case_of(const test::tool_case& c)
{
    std::vector<bytes> words;
    for (const bytes& word : c.args)
        words.push_back(test::with_backslashes(word));
    dos_case d{c.name, {}, {{command_tail(words), crlf(test::with_backslashes(c.out)), c.status}}};
    for (const auto& [path, content] : c.setup.files())
        d.files[test::with_backslashes(path)] = content;
    if (!c.repaired.empty())
        d.repaired.push_back(test::with_backslashes(c.repaired));
    if (!c.created.empty())
        d.created.push_back(test::with_backslashes(c.created));
    return d;
}

// The table, then what DOS adds: quoting, wildcards, devices, response
// files, drives of every kind, attributes, names DOS would change, failing
// writes and too little memory.
std::vector<dos_case> make_cases()
{
    std::vector<dos_case> cases;
    for (const test::tool_case& each : test::outcome_table(test::telling_values()))
        cases.push_back(dos_case_of(each));
    cases.insert(cases.end(), {
        {"FixThenSecondRun", {{"SAVE1.DAT", bugged}}, {{"SAVE1.DAT", fixed, 0}, {"SAVE1.DAT", not_active, 4}}, {"SAVE1.DAT"}},
        {"QuotedPath", {{"S.DAT", bugged}}, {{"\"S.DAT\"", fixed, 0}}, {"S.DAT"}},
        {"QuotesInsideAWord", {{"SUB\\S.DAT", bugged}}, {{"S\"UB\\S\".DAT", fixed, 0}}, {"SUB\\S.DAT"}},
        {"Subfolder", {{"SUB\\S.DAT", bugged}}, {{"SUB\\S.DAT", fixed, 0}}, {"SUB\\S.DAT"}},
        {"SubfolderForwardSlash", {{"SUB\\S.DAT", bugged}}, {{"SUB/S.DAT", fixed, 0}}, {"SUB\\S.DAT"}},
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
        {"CreatedUpperCase", {}, {{"new.dat", mismatch("0x2266", -1, 2), 3}}, {}, {"NEW.DAT"}, drive::floppy},
        {"LongNameReachesTheShortOne", {{"LONGFILE.DAT", bugged}}, {{"LONGFILENAME.DAT", fixed, 0}}, {"LONGFILE.DAT"}, {}, drive::floppy},

        // A switch is never a file: DOS would put \V at the root. Nor is
        // one that holds a wildcard: expanded, it would name \HX and \S.
        {"Switches", {{"S.DAT", bugged}, {"LIST", "/V\r\n"}, {"\\HX", bugged}},
         {{"/V", usage, 1}, {"/Q", usage, 1}, {"/f", usage, 1}, {"/X1", usage, 1}, {"@LIST", usage, 1},
          {"/H?", usage, 1}, {"/" + root_save + "*", usage, 1}, {"/*", usage, 1}},
         {}, {}, drive::floppy},
        // A name that a wildcard gave is a save's name, also one that a
        // typed word would make a help word.
        {"WildcardGivesAName", {{"-X.DAT", bugged}, {"L", "*.DAT"}},
         {{"-X.DAT", usage, 1}, {"*.DAT", fixed, 0}, {"@L", not_active, 4}}, {"-X.DAT"}, {}, drive::floppy},

        // A response file's text ends at its first Ctrl-Z, and a line end
        // ends a word, quoted or not.
        {"ListEndsAtCtrlZ", {{"S.DAT", bugged}, {"LIST", "S.DAT\r\n\x1AJUNK"}}, {{"@LIST", fixed, 0}}, {"S.DAT"}},
        {"ListPaddedToARecord", {{"S.DAT", bugged}, {"LIST", "S.DAT\r\n" + bytes(121, '\x1A')}}, {{"@LIST", fixed, 0}}, {"S.DAT"}},
        {"ListUnclosedQuote", {{"S.DAT", bugged}, {"LIST", "\"S.DAT\r\n"}}, {{"@LIST", fixed, 0}}, {"S.DAT"}},

        // A host write that fails (as on a full disk) and that DOSBox does
        // not report: the byte that does not read back is no repair.
        {"HostWriteFails", {{"S.DAT", bugged}}, {{"S.DAT", couldnt_write("S.DAT"), 6}, {"S.DAT", couldnt_write("S.DAT"), 6}},
         {}, {}, drive::failing},
        {"HostWriteFailsUnderFat", {{"S.DAT", bugged}}, {{"S.DAT", couldnt_write("S.DAT"), 6}, {"S.DAT", couldnt_write("S.DAT"), 6}},
         {}, {}, drive::failing_floppy},

        // DOSBox leaves 632 KB free. Room for the image but not for its
        // data and stack: nothing is touched. Room for all in a block that
        // ends well below 64 KB: the repair. Either way DOS's memory is as
        // it was (MEM, before and after).
        {"TooLittleMemory", {{"S.DAT", bugged}}, {{"S.DAT", not_enough_memory, 1}, {"NEW.DAT", not_enough_memory, 1}},
         {}, {}, drive::folder, {}, 629},
        {"JustEnoughMemory", {{"S.DAT", bugged}}, {{"S.DAT", fixed, 0}}, {"S.DAT"}, {}, drive::folder, {}, 624},
    });
    // A folder, a drive or a name that DOS would shorten or change is never
    // created: on FAT, DOSBox would add an entry beside the folder or one
    // of junk. Every drive the player may have saves on.
    for (drive on : {drive::folder, drive::floppy, drive::hard_disk}) {
        const bytes letter = letter_of(on);
        dos_case names = {bytes("NamesNeverCreated") + drive_name(on), {{"SAVES\\S.DAT", bugged}}, {}, {}, {}, on};
        for (const bytes& name : std::vector<bytes>{"SAVES", "SAVES\\", "SAVES.", "\"SAVES \"", "..", ".", "\\", "/", letter, letter + "\\",
                                  "LONGFILENAME.DAT", "\"My Save 1.dat\"", "NEW.DATA", "NEW.", ".DAT", "A+B.DAT", "A[1].DAT",
                                  "A;B", "A=B", "A,B", "A.B.C"}) {
            bytes typed = name;
            typed.erase(std::remove(typed.begin(), typed.end(), '"'), typed.end());
            names.runs.push_back({name, couldnt_open(typed), 1});
        }
        if (on != drive::folder) // the volume label, at the image's root
            names.runs.push_back({"\\TOVRA", couldnt_open("\\TOVRA"), 1});
        cases.push_back(names);
    }
    // DOS keeps 126 bytes of a command line (the blank after TOVRA among
    // them) and cuts the rest without a word: a line that fills them may
    // have lost a name or the end of one, so it names no save; one a byte
    // shorter is whole.
    for (drive on : {drive::folder, drive::floppy}) {
        cases.push_back({bytes("CutCommandLine") + drive_name(on), {{"SAVE1.DAT", bugged}, {"HEALTHY.DAT", save_bytes(9000, 2, 4)}},
                         {{bytes(115, ' ') + "NEWFILE.DATXYZ", usage, 1},
                          {"SAVE1.DAT" + bytes(120, ' ') + "HEALTHY.DAT", usage, 1},
                          {bytes(116, ' ') + "SAVE1.DAT", usage, 1},
                          {bytes(115, ' ') + "SAVE1.DAT", fixed, 0}},
                         {"SAVE1.DAT"}, {}, on});
    }
    add_name_cases(cases);
    return cases;
}

const std::vector<dos_case> cases = make_cases();

// The hard disk: one partition from sector 63, as DOSBox looks for it in
// the partition table; mtools and fsck.fat see the partition alone.
constexpr std::size_t disk_sectors = 16 * 63 * 32; // 16 heads, 63 sectors, 32 cylinders
constexpr std::size_t partition_start = 63;

bytes host_path(bytes dos_path)
{
    for (char& c : dos_path)
        c = c == '\\' ? '/' : c;
    return dos_path;
}

bool at_root(const bytes& name)
{
    return name[0] == '\\';
}

// Where a case's file lies in its drive, the case's folder given as prefix.
bytes in_drive(const bytes& name, const bytes& prefix)
{
    return at_root(name) ? host_path(name.substr(1)) : prefix + host_path(name);
}

bytes run_name(std::size_t index, std::size_t run)
{
    return folder_of(index) + static_cast<char>('A' + run);
}

// Whether DOS keeps name as it is: an upper-case 8.3 name of the
// characters DOS allows. mcopy would give any other name on an image a
// long name beside a short one of its making, and DOSBox would show a host
// folder's under a changed one: the case would run on a file it does not
// name.
bool dos_keeps(const bytes& name)
{
    const std::size_t dot = name.find('.');
    const bytes base = name.substr(0, dot);
    const bytes extension = dot == bytes::npos ? "" : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || extension.size() > 3 || (dot != bytes::npos && extension.empty()))
        return false;
    const bytes allowed = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!#$%&'()-@^_`{}~";
    return (base + extension).find_first_not_of(allowed) == bytes::npos;
}

// "" where every case fits the batch's names; else what does not. A case's
// folder and its outputs are named by its number (C00 to C99) and a run's
// by a letter after it (A to Z): past those, one case's results would be
// read as another's.
bytes beyond_the_batch()
{
    if (cases.size() > 100)
        return std::to_string(cases.size()) + " cases, and the batch names 100 (C00 to C99)";
    for (const test::tool_case& each : test::outcome_table(test::telling_values())) {
        if (each.setup.made_by_a_function())
            return each.name + ": a folder made by a function, which DOSBox's drives cannot be given";
    }
    for (const dos_case& each : cases) {
        if (each.runs.size() > 26)
            return each.name + ": " + std::to_string(each.runs.size()) + " runs, and the batch names 26 (A to Z)";
        for (const auto& [path, content] : each.files) {
            for (std::size_t start = at_root(path) ? 1 : 0; start <= path.size();) {
                const std::size_t end = std::min(path.find('\\', start), path.size());
                if (!dos_keeps(path.substr(start, end - start)))
                    return each.name + ": " + path + " is not an upper-case 8.3 name, which DOS would keep as it is";
                start = end + 1;
            }
        }
    }
    return "";
}

bool shell(const bytes& command, bytes& log)
{
    const test::scratch_dir out;
    // DOSBox and mtools create files with their own umask: the one the
    // cases expect, whatever the caller's.
    const int status = std::system(("umask 022; export PATH=\"$PATH:/usr/sbin:/sbin\" MTOOLS_SKIP_CHECK=1; (" + command + ") >" + (out / "log") + " 2>&1").c_str());
    log += "$ " + command + "\n" + test::read_file(out / "log");
    return status == 0;
}

bytes in_quotes(const bytes& path)
{
    return "'" + path + "'";
}

// DOSBox, headless, running commands and then ending; its output in log.
bool run_dosbox(const bytes& limit, const std::vector<bytes>& commands, bytes& log)
{
    const test::scratch_dir home; // dosbox writes its own settings there
    bytes command = "HOME=" + in_quotes(home.path()) + " SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 dosbox -conf "
        + in_quotes(DOSBOX_CONF) + " -noconsole";
    for (const bytes& each : commands)
        command += " -c " + in_quotes(each);
    return shell(limit + command + " -c exit", log);
}

const char* const needed[] = {"dosbox", "mkfs.fat", "fsck.fat", "mcopy", "mattrib"};

// A FAT image: the files staged for it, the same read back afterwards, and
// what fsck.fat said of it.
struct image {
    test::scratch_dir files, after;
    bytes path;
    std::size_t offset = 0; // of the file system in the file
    test::snapshot before;
    bool sound = false;
    bytes fsck;

    bytes in_mtools() const { return offset == 0 ? path : path + "@@" + std::to_string(offset); }
};

bytes with_crlf_lines(const std::vector<bytes>& lines)
{
    bytes text;
    for (const bytes& line : lines)
        text += line + "\r\n";
    return text;
}

// The drives, the two DOSBox launches and what they left, made once.
struct launch {
    test::scratch_dir c, cdrom, failing, work;
    image floppy, disk, failing_floppy;
    std::vector<test::snapshot> before;
    test::snapshot c_before; // all of C:, before the launches
    bool ran = false;
    bytes log;

    // The drive's image, or null for a host folder.
    const image* image_of(drive on) const
    {
        return on == drive::floppy ? &floppy : on == drive::hard_disk ? &disk : on == drive::failing_floppy ? &failing_floppy : nullptr;
    }

    const test::scratch_dir& host_of(drive on) const
    {
        const image* disk_image = image_of(on);
        return disk_image != nullptr ? disk_image->after : on == drive::folder ? c : on == drive::cdrom ? cdrom : failing;
    }

    const test::scratch_dir& staging_of(drive on) const
    {
        const image* disk_image = image_of(on);
        return disk_image != nullptr ? disk_image->files : host_of(on);
    }

    bool dosbox(const bytes& limit, const std::vector<bytes>& commands) { return run_dosbox(limit, commands, log); }

    launch()
    {
        floppy.path = work / "FLOPPY.IMG";
        failing_floppy.path = work / "FAILING.IMG";
        disk.path = work / "DISK.IMG";
        disk.offset = partition_start * 512;
        test::write_file(c / "TOVRA.COM", test::read_file(TOVRA_COM));
        mkdir((c / "OUT").c_str(), 0755);
        for (image* each : {&floppy, &disk, &failing_floppy})
            test::write_file(each->files / root_save, bugged);
        bytes batch = "@ECHO OFF\r\n";
        bytes failing_batch = batch;
        bytes attributes;
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const dos_case& each = cases[i];
            const test::scratch_dir& host = staging_of(each.on);
            const bytes folder = folder_of(i);
            mkdir((host / folder).c_str(), 0755);
            for (const auto& [name, content] : each.files) {
                const bytes at = in_drive(name, folder + "/");
                for (std::size_t slash = at.find('/'); slash != bytes::npos; slash = at.find('/', slash + 1))
                    mkdir((host / at.substr(0, slash)).c_str(), 0755);
                test::write_file(host / at, content);
            }
            for (const auto& [name, flags] : each.attributes)
                attributes += " && mattrib -i " + in_quotes(image_of(each.on)->in_mtools()) + " " + flags + " "
                    + in_quotes("::/" + folder + "/" + host_path(name));
            bytes& to = in_failing_launch(each.on) ? failing_batch : batch;
            to += with_crlf_lines({letter_of(each.on), "CD \\" + (each.from_root ? "" : folder)});
            const bytes memory = "C:\\OUT\\" + folder_of(i) + "M";
            if (each.loadfix_kb != 0)
                to += with_crlf_lines({"LOADFIX -" + std::to_string(each.loadfix_kb) + " > NUL", "MEM > " + memory + "1.OUT"});
            for (std::size_t r = 0; r < each.runs.size(); ++r) {
                const bytes out = "C:\\OUT\\" + run_name(i, r);
                to += "C:\\TOVRA.COM " + each.runs[r].tail + " > " + out + ".OUT\r\n";
                for (int level = 1; level <= 9; ++level)
                    to += "IF ERRORLEVEL " + std::to_string(level) + " ECHO " + std::to_string(level) + " >> " + out + ".RC\r\n";
            }
            if (each.loadfix_kb != 0)
                to += with_crlf_lines({"MEM > " + memory + "2.OUT", "LOADFIX -F > NUL"});
            before.push_back(test::take_snapshot(host / folder));
        }
        test::write_file(c / "RUN.BAT", batch + "C:\r\n");
        test::write_file(c / "FAIL.BAT", failing_batch + "C:\r\n");
        c_before = test::take_snapshot(c.path());
        for (image* each : {&floppy, &disk, &failing_floppy})
            each->before = test::take_snapshot(each->files.path());

        // The hard disk's partition table: one FAT16 partition (type 6).
        bytes table(512, '\0');
        const auto put32 = [&table](std::size_t at, std::size_t value) {
            for (std::size_t b = 0; b < 4; ++b)
                table[at + b] = static_cast<char>(value >> (8 * b));
        };
        table[446] = '\x80';
        table[450] = '\x06';
        put32(454, partition_start);
        put32(458, disk_sectors - partition_start);
        table[510] = '\x55';
        table[511] = '\xAA';
        test::write_file(disk.path, table + bytes((disk_sectors - 1) * 512, '\0'));

        bytes make = "mkfs.fat -F 16 --offset " + std::to_string(partition_start) + " -n TOVRA " + in_quotes(disk.path);
        for (const image* each : {&floppy, &failing_floppy})
            make += " && mkfs.fat -C -n TOVRA " + in_quotes(each->path) + " 1440";
        for (const image* each : {&floppy, &disk, &failing_floppy})
            make += " && mcopy -s -i " + in_quotes(each->in_mtools()) + " " + in_quotes(each->files.path()) + "/* ::";
        if (!shell(make + attributes, log))
            return;
        if (!dosbox("", {"mount c " + c.path(), "mount d " + cdrom.path() + " -t cdrom", "imgmount a " + floppy.path + " -t floppy",
                         "imgmount e " + disk.path + " -t hdd -size 512,63,16,32", "c:", "call RUN.BAT"}))
            return;
        // DOSBox's host writes fail past 8 KB, and the signal that would
        // end it is ignored: its write calls fail instead.
        if (!dosbox("trap '' XFSZ; ulimit -f 8; ", {"mount c " + c.path(), "mount f " + failing.path(),
                                                    "imgmount b " + failing_floppy.path + " -t floppy", "c:", "call FAIL.BAT"}))
            return;
        // Every file back out of the images, with the modes the staged
        // files had; and each file system checked, changing nothing. A
        // fault in an image is that image's test's to report.
        ran = true;
        for (image* each : {&floppy, &disk, &failing_floppy}) {
            const bool read_back = shell("mcopy -s -n -i " + in_quotes(each->in_mtools()) + " '::*' " + in_quotes(each->after.path())
                                             + " && chmod -R u=rwX,go=rX " + in_quotes(each->after.path()),
                                         each->fsck);
            // fsck.fat takes no offset: a copy of the file system alone.
            const bytes alone = each->offset == 0 ? each->path : work / "ALONE.IMG";
            const bytes cut = each->offset == 0
                ? ""
                : "tail -c +" + std::to_string(each->offset + 1) + " " + in_quotes(each->path) + " > " + in_quotes(alone) + " && ";
            each->sound = shell(cut + "fsck.fat -n " + in_quotes(alone), each->fsck) && read_back;
        }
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

// What a case leaves in its drive, the case's folder given as prefix; or
// in its folder alone (no prefix), where the root's files are not seen.
void expect_outcome(test::snapshot& expected, const dos_case& c, const bytes& prefix)
{
    const auto seen = [&prefix](const bytes& name) { return !prefix.empty() || !at_root(name); };
    for (const bytes& name : c.repaired) {
        if (seen(name))
            expected.at(in_drive(name, prefix)).content[0x2267] = 4;
    }
    for (const bytes& name : c.created) {
        if (seen(name))
            expected[in_drive(name, prefix)] = {'f', 0644, ""};
    }
}

// What a case's runs wrote, by name.
bytes output_of(const launch& run, const bytes& name, const char* kind)
{
    const bytes path = run.c / "OUT/" + name + kind;
    return access(path.c_str(), F_OK) == 0 ? test::read_file(path) : "";
}

// Refuses cases that the batch cannot name, and skips, or fails in CI,
// where the tools are missing: in SetUp, so that the test body does not
// run then.
class WithDosbox : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(beyond_the_batch(), "") << "the cases are not run: their outputs or files would be misnamed";
        if (dosbox() == nullptr)
            test::cannot_run("dosbox, mkfs.fat, fsck.fat, mcopy and mattrib are needed (Debian: apt-get install dosbox dosfstools mtools)");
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
        const bytes levels = output_of(run, run_name(i, r), ".RC");
        EXPECT_EQ(static_cast<int>(std::count(levels.begin(), levels.end(), '\n')), c.runs[r].status);
    }
    if (c.loadfix_kb != 0) {
        const bytes before = output_of(run, folder_of(i) + "M1", ".OUT");
        EXPECT_NE(before.find("free conventional memory"), bytes::npos) << before;
        EXPECT_EQ(output_of(run, folder_of(i) + "M2", ".OUT"), before);
    }
    test::snapshot expected = run.before[i];
    expect_outcome(expected, c, "");
    EXPECT_EQ(test::difference(expected, test::take_snapshot(run.host_of(c.on) / folder_of(i))), "");
}

INSTANTIATE_TEST_SUITE_P(Tovra, Dosbox, testing::Range<std::size_t>(0, cases.size()),
                         [](const testing::TestParamInfo<std::size_t>& each) { return cases[each.param].name; });

// Each drive whole, root included: no case touched anything outside its
// own folder (a help word once created \\H, /? once matched \\S, and ..
// typed at the root made a file there), and on an image fsck.fat finds
// nothing wrong (a folder's name once added a second entry of that name).
class DosboxDrive : public WithDosbox, public testing::WithParamInterface<drive> {};

TEST_P(DosboxDrive, NothingElseChanged)
{
    const launch& run = *dosbox();
    ASSERT_TRUE(run.ran) << run.log;
    const image* disk = run.image_of(GetParam());
    if (disk != nullptr) {
        EXPECT_TRUE(disk->sound) << disk->fsck;
    }
    test::snapshot expected = disk != nullptr ? disk->before : run.c_before;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        if (cases[i].on == GetParam())
            expect_outcome(expected, cases[i], folder_of(i) + "/");
    }
    // What the runs and MEM wrote on C:.
    test::snapshot after = test::take_snapshot(run.host_of(GetParam()).path());
    for (auto at = after.begin(); at != after.end();)
        at = disk == nullptr && at->first.rfind("OUT/", 0) == 0 ? after.erase(at) : std::next(at);
    EXPECT_EQ(test::difference(expected, after), "");
}

INSTANTIATE_TEST_SUITE_P(Tovra, DosboxDrive, testing::Values(drive::folder, drive::floppy, drive::hard_disk, drive::failing_floppy),
                         [](const testing::TestParamInfo<drive>& each) { return drive_name(each.param); });

// The batch example of the README and the DOS zip's TOVRA.TXT, run for
// real in DOSBox: it says "repaired" only where TOVRA said so, also where
// TOVRA.COM is missing or cannot be loaded (ERRORLEVEL then keeps the
// last program's 0).
struct batch_case {
    bytes name;
    bool with_tool;
    int welcome;    // the save's defect byte
    int loadfix_kb; // LOADFIX takes that much memory first, where not 0
    bytes out;      // what the batch file and TOVRA print
};

std::vector<bytes> lines_of(const bytes& text)
{
    std::vector<bytes> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// The README's example, the DOS part's ```bat block; and TOVRA.TXT's, the
// lines indented by four spaces after the paragraph that names FIX.BAT.
std::vector<bytes> readme_example()
{
    const std::vector<bytes> lines = lines_of(test::read_file(README_MD));
    auto at = std::find(std::find(lines.begin(), lines.end(), "## DOS and DOSBox"), lines.end(), "```bat");
    if (at == lines.end())
        return {};
    return {at + 1, std::find(at + 1, lines.end(), "```")};
}

std::vector<bytes> release_text_example()
{
    const std::vector<bytes> lines = lines_of(test::read_file(TOVRA_TXT));
    auto at = std::find_if(lines.begin(), lines.end(), [](const bytes& line) { return line.find("FIX.BAT") != bytes::npos; });
    at = std::find(at, lines.end(), "");
    std::vector<bytes> example;
    for (at = at == lines.end() ? at : at + 1; at != lines.end() && at->rfind("    ", 0) == 0; ++at)
        example.push_back(at->substr(4));
    return example;
}

class DosboxBatch : public WithDosbox {};

TEST_F(DosboxBatch, ExampleSaysRepairedOnlyWhereTovraDid)
{
    const std::vector<bytes> example = readme_example();
    ASSERT_FALSE(example.empty());
    EXPECT_EQ(release_text_example(), example);
    // Each line that prints (ECHO, and TOVRA on the save) sends it to the
    // file that the first argument names.
    bytes batch;
    for (const bytes& line : example) {
        const bool prints = line.rfind("ECHO ", 0) == 0 || line == "TOVRA SAVE1.DAT";
        batch += line + (prints ? " >> %1" : "") + "\r\n";
    }
    const std::vector<batch_case> runs = {
        {"MISSING", false, 0, 0, "TOVRA.COM is not in this folder.\r\n"},
        {"HEALTHY", true, 4, 0, not_active + "SAVE1.DAT was fine already.\r\n"},
        {"BUGGED", true, 0, 0, fixed + "SAVE1.DAT repaired.\r\n"},
        // Room to load TOVRA.COM but not for its data and stack.
        {"SHORT", true, 0, 629, not_enough_memory + "SAVE1.DAT left alone: see the message above.\r\n"},
        // No room to load it: DOS says nothing.
        {"NOROOM", true, 0, 632, "TOVRA did not run (too little memory?): SAVE1.DAT left alone.\r\n"},
    };
    const test::scratch_dir c;
    test::write_file(c / "FIX.BAT", batch);
    bytes commands;
    for (const batch_case& each : runs) {
        mkdir((c / each.name).c_str(), 0755);
        test::write_file(c / each.name + "/SAVE1.DAT", save_bytes(9000, 2, each.welcome));
        if (each.with_tool)
            test::write_file(c / each.name + "/TOVRA.COM", test::read_file(TOVRA_COM));
        commands += "CD \\" + each.name + "\r\n";
        if (each.loadfix_kb != 0)
            commands += "LOADFIX -" + std::to_string(each.loadfix_kb) + " > NUL\r\n";
        commands += "CALL C:\\FIX.BAT C:\\" + each.name + ".OUT\r\n";
        if (each.loadfix_kb != 0)
            commands += "LOADFIX -F > NUL\r\n";
    }
    test::write_file(c / "RUNS.BAT", commands + "CD \\\r\n");
    bytes log;
    ASSERT_TRUE(run_dosbox("", {"mount c " + c.path(), "c:", "call RUNS.BAT"}, log)) << log;
    for (const batch_case& each : runs) {
        SCOPED_TRACE(each.name);
        const bytes out = c / each.name + ".OUT";
        EXPECT_EQ(access(out.c_str(), F_OK) == 0 ? test::read_file(out) : "", each.out) << log;
        bytes save = save_bytes(9000, 2, each.welcome);
        if (each.name == "BUGGED")
            save[0x2267] = 4;
        EXPECT_EQ(test::read_file(c / each.name + "/SAVE1.DAT"), save);
    }
}

} // namespace
