/*
 * Runs the tool as a child process in a throwaway folder and compares what it did with what a case
 * expects. check drives this: the case fills a scratch folder, a snapshot is taken, run_tool forks
 * and waits, and a second snapshot must equal the first once the expected repair or creation is
 * entered in it. Helpers that cannot do their work throw through fail, while a wrong outcome is
 * reported as a googletest failure. Other helpers decide whether a test may be skipped and find
 * the programs it needs.
 */
#include "support.h"

#include "messages.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <stdexcept>

// The emulator and its options in front of a cross build's tool; none
// for a native one.
#ifndef TOVRA_EMULATOR
#define TOVRA_EMULATOR
#endif

namespace test {
namespace {

// The text comes from errno as it stands here, so a caller must not let another call change it
// after the failure.
[[noreturn]] void fail(const std::string& what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

bytes read_all(int fd)
{
    bytes all;
    char chunk[4096];
    ssize_t got;
    while ((got = read(fd, chunk, sizeof chunk)) > 0)
        all.append(chunk, static_cast<std::size_t>(got));
    return all;
}

// Output goes to a file and not a pipe: run_tool reads it only after the child has ended, and a
// full pipe would block the child until then. The name is removed at once, so the storage goes
// with the last descriptor.
int anonymous_file()
{
    char name[] = "/tmp/tovra-out-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0)
        fail("mkstemp");
    unlink(name);
    return fd;
}

bytes rewind_and_read(int fd)
{
    // The child wrote through a duplicate of this descriptor, which shares its offset. That offset
    // is now at the end of the output, and a read from there would find nothing.
    lseek(fd, 0, SEEK_SET);
    bytes all = read_all(fd);
    close(fd);
    return all;
}

// rel is the path below root and becomes the key, as in "SUB" and then "SUB/S.DAT". It is empty
// for root itself, which gets no entry of its own.
void walk(const std::string& root, const std::string& rel, snapshot& into)
{
    const std::string dir = rel.empty() ? root : root + "/" + rel;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr)
        fail("opendir " + dir);
    // readdir ends with nullptr both at the end and on an error; an error
    // must not pass for an empty folder, or every check on it passes too.
    for (errno = 0; const dirent* e = readdir(d); errno = 0) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string child_rel = rel.empty() ? name : rel + "/" + name;
        const std::string child = root + "/" + child_rel;
        struct stat st;
        // lstat describes a link itself, so a link to a folder is recorded with its target and not
        // walked into.
        if (lstat(child.c_str(), &st) != 0)
            fail("lstat " + child);
        entry item{'?', static_cast<mode_t>(st.st_mode & 07777), {}};
        if (S_ISREG(st.st_mode)) {
            item.kind = 'f';
            // Above 16 MiB the size stands in for the content, so only a change of size shows for
            // such a file.
            if (st.st_size > (1 << 24))
                item.content = "size " + std::to_string(st.st_size); // sparse giants
            else
                item.content = read_file(child);
        } else if (S_ISDIR(st.st_mode)) {
            item.kind = 'd';
        } else if (S_ISLNK(st.st_mode)) {
            item.kind = 'l';
            char target[4096];
            const ssize_t n = readlink(child.c_str(), target, sizeof target);
            item.content.assign(target, n > 0 ? static_cast<std::size_t>(n) : 0);
        } else if (S_ISFIFO(st.st_mode)) {
            item.kind = 'p';
        }
        into[child_rel] = item;
        if (item.kind == 'd')
            walk(root, child_rel, into);
    }
    if (errno != 0) {
        // closedir may change errno, which fail is about to read.
        const int error = errno;
        closedir(d);
        errno = error;
        fail("readdir " + dir);
    }
    closedir(d);
}

std::string describe(const entry& e)
{
    return std::string("kind ") + e.kind + ", mode 0" + [&] {
        char octal[8];
        std::snprintf(octal, sizeof octal, "%o", static_cast<unsigned>(e.mode));
        return std::string(octal);
    }() + ", " + std::to_string(e.content.size()) + " bytes";
}

} // namespace

scratch_dir::scratch_dir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tovra-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        fail("mkdtemp");
    path_ = pattern;
    // mkdtemp gives mode 0700; a tool run as uid 65534 must be able to enter the folder too.
    chmod(path_.c_str(), 0755);
}

scratch_dir::~scratch_dir()
{
    // Folders a test made read-only must be writable again to be emptied.
    std::error_code ignored;
    // Each folder is made writable before the increment descends into it. Links are left out
    // because chmod would change their target. Errors are dropped, as a destructor must not throw.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            chmod(it->path().c_str(), 0755);
    }
    std::filesystem::remove_all(path_, ignored);
}

bytes save_bytes(std::size_t size, int sanity, int welcome)
{
    bytes content(size, '\0');
    // 31 is odd, so any 256 bytes in a row all differ, and a byte moved to a neighbouring offset
    // shows up. The two special bytes are set only where the size reaches them: 0x2267 bytes hold
    // sanity but not welcome.
    for (std::size_t i = 0; i < size; ++i)
        content[i] = static_cast<char>((i * 31 + 7) & 0xFF);
    if (size > 0x2266)
        content[0x2266] = static_cast<char>(sanity);
    if (size > 0x2267)
        content[0x2267] = static_cast<char>(welcome);
    return content;
}

bytes bugged_save()
{
    return save_bytes(9000, 2, 0);
}

void bugged(const scratch_dir& dir, const bytes& name)
{
    write_file(dir / name, bugged_save());
}

void folder_setup::operator()(const scratch_dir& dir) const
{
    for (const auto& [path, content] : files_) {
        // Makes each parent in turn: "NO/SUCH/S.DAT" gives "NO", then "NO/SUCH". mkdir's result is
        // not checked, since a folder may be there from an earlier path; one that is truly missing
        // makes write_file throw.
        for (std::size_t slash = path.find('/'); slash != bytes::npos; slash = path.find('/', slash + 1))
            mkdir((dir / path.substr(0, slash)).c_str(), 0755);
        write_file(dir / path, content);
    }
    if (make_)
        make_(dir);
}

void write_file(const std::string& path, const bytes& content, mode_t mode)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        fail("create " + path);
    if (write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size()))
        fail("write " + path);
    close(fd);
    // The mode is set last and by chmod, so the umask does not reduce it and a file that was there
    // already gets it too.
    chmod(path.c_str(), mode);
}

bytes read_file(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        fail("open " + path);
    bytes all = read_all(fd);
    close(fd);
    return all;
}

snapshot take_snapshot(const std::string& dir)
{
    snapshot result;
    walk(dir, "", result);
    return result;
}

// Returns an empty string when the snapshots are equal, otherwise the first difference. The first
// loop finds what is missing or changed, the second what is there but not expected.
std::string difference(const snapshot& expected, const snapshot& actual)
{
    for (const auto& [name, want] : expected) {
        const auto found = actual.find(name);
        if (found == actual.end())
            return "missing: " + name;
        const entry& got = found->second;
        if (got == want)
            continue;
        if (got.kind == want.kind && got.mode == want.mode && got.content.size() == want.content.size()) {
            std::size_t at = 0;
            // Needs no bound: the entries differ while kind, mode and size agree, so some byte of
            // the content must differ.
            while (got.content[at] == want.content[at])
                ++at;
            return name + ": byte " + std::to_string(at) + " is " + std::to_string(static_cast<unsigned char>(got.content[at]))
                + ", expected " + std::to_string(static_cast<unsigned char>(want.content[at]));
        }
        return name + ": " + describe(got) + "; expected " + describe(want);
    }
    for (const auto& [name, got] : actual) {
        if (expected.count(name) == 0)
            return "unexpected: " + name + " (" + describe(got) + ")";
    }
    return "";
}

bool running_as_root()
{
    return geteuid() == 0;
}

bool everything_must_run()
{
    const char* const ci = std::getenv("CI");
    // The comparison is exact, so "False" or a single space counts as set, and everything must
    // run.
    return ci != nullptr && std::strcmp(ci, "") != 0 && std::strcmp(ci, "0") != 0 && std::strcmp(ci, "false") != 0;
}

// Both macros return from this function only, so the calling test must itself return straight
// after the call.
void cannot_run(const std::string& reason)
{
    if (everything_must_run())
        GTEST_FAIL() << "CI is set, so nothing may be skipped: " << reason;
    GTEST_SKIP() << reason;
}

std::string find_program(const std::string& name, const std::string& more)
{
    const char* path = std::getenv("PATH");
    const std::string dirs = (path != nullptr ? std::string(path) : std::string()) + ":/usr/sbin:/sbin:" + more;
    for (std::size_t start = 0; start <= dirs.size();) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        const std::string program = dirs.substr(start, end - start) + "/" + name;
        // An empty element of the list, as in "a::b", is passed over and not taken as the current
        // folder.
        if (end > start && access(program.c_str(), X_OK) == 0)
            return program;
        start = end + 1;
    }
    return "";
}

std::string tool_path(bool unprivileged)
{
    if (!unprivileged || !running_as_root())
        return TOVRA_TOOL;
    // The build folder may sit where uid 65534 cannot reach: run a copy.
    static const scratch_dir copy_dir;
    // Copied once per process. copy_dir is declared first because the copy is made in it, and it
    // lives until the process ends, so later runs can use the same path.
    static const std::string copy = [] {
        const std::string path = copy_dir / "tovra";
        write_file(path, read_file(TOVRA_TOOL), 0755);
        return path;
    }();
    return copy;
}

run_result run_tool(const std::vector<std::string>& args, const run_options& options,
                    const std::vector<std::string>& command)
{
    std::string tool;
    std::vector<std::string> words = command;
    if (!command.empty()) {
        tool = command.front();
    } else {
        // A cross build's tool runs under its emulator, whose full path was
        // found when configuring: nothing is looked up between fork and exec.
        tool = tool_path(options.unprivileged);
        // With no emulator the list is empty and argv[0] is plain "tovra". Otherwise it holds the
        // emulator and its options, the tool's path follows as an argument, and the emulator is
        // what gets executed.
        words = {TOVRA_EMULATOR};
        if (words.empty()) {
            words.push_back("tovra");
        } else {
            words.push_back(tool);
            tool = words.front();
        }
    }
    words.insert(words.end(), args.begin(), args.end());
    // These pointers lead into the strings of words, which must not change from here until the
    // exec.
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    static const char waiting[] = "input the tool must leave alone\n";
    int in[2];
    if (pipe(in) != 0)
        fail("pipe");
    // Written before the fork, as the short text fits in the pipe's buffer. With the write end
    // then closed, a tool that did read its input would reach an end and not hang.
    if (write(in[1], waiting, sizeof waiting - 1) != sizeof waiting - 1)
        fail("write pipe");
    close(in[1]);
    const int out = anonymous_file();
    const int err = anonymous_file();
    int unread[2] = {-1, -1};
    if (options.nobody_reads_stdout) {
        if (pipe(unread) != 0)
            fail("pipe");
        // With no read end left, whatever the tool prints fails with EPIPE or raises SIGPIPE.
        close(unread[0]);
    }
    const bool drop_root = options.unprivileged && running_as_root();

    const pid_t pid = fork();
    if (pid < 0)
        fail("fork");
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        dup2(in[0], 0);
        dup2(options.nobody_reads_stdout ? unread[1] : out, 1);
        dup2(err, 2);
        // An ignored signal stays ignored across exec, so both are reset in case the test runner
        // ignores them.
        signal(SIGPIPE, SIG_DFL);
        signal(SIGXFSZ, SIG_DFL);
        umask(options.umask);
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0)
            _exit(126);
        if (options.file_size_limit != RLIM_INFINITY) {
            const rlimit limit{options.file_size_limit, options.file_size_limit};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                _exit(126);
        }
        // setuid comes last: once the root user id is given up, the process may no longer change
        // its groups.
        if (drop_root && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            _exit(126);
        execv(tool.c_str(), argv.data());
        // _exit and not exit, which would run the parent's static destructors in the child and so
        // delete the folder with the tool's copy. Status 127 means the exec failed, 126 that a
        // step before it did.
        _exit(127);
    }

    if (options.nobody_reads_stdout)
        close(unread[1]);

    run_result result;
    int wait_status = 0;
    const timespec tick{0, 1000000};
    // Polls about every millisecond; after 30,000 rounds, at least 30 seconds, the child is killed
    // and then reaped.
    for (int waited_ms = 0;; ++waited_ms) {
        const pid_t done = waitpid(pid, &wait_status, WNOHANG);
        if (done == pid)
            break;
        if (waited_ms >= 30000) {
            result.timed_out = true;
            kill(pid, SIGKILL);
            waitpid(pid, &wait_status, 0);
            break;
        }
        nanosleep(&tick, nullptr);
    }
    // A child ended by a signal has no exit status, so result.status keeps its initial value.
    if (WIFEXITED(wait_status))
        result.status = WEXITSTATUS(wait_status);
    result.out = rewind_and_read(out);
    result.err = rewind_and_read(err);
    fcntl(in[0], F_SETFL, O_NONBLOCK);
    // The parent kept its own read end, so whatever the tool did not consume is still in the pipe;
    // one byte taken makes the texts differ.
    result.stdin_untouched = read_all(in[0]) == waiting;
    close(in[0]);
    return result;
}

// An emulator's own notices on standard error (a newer wine's, say), each
// line led by a lower-case word and a colon ("error:", "0024:fixme:"): the
// tool writes nothing there, and none of its messages begins so.
static std::string without_emulator_notices(const std::string& err)
{
    return std::regex_replace(err, std::regex("^([0-9a-f]+:)?[a-z]+:.*\n?", std::regex::multiline), "");
}

void check(const tool_case& c, const std::vector<std::string>& command, bool crlf)
{
    const scratch_dir dir;
    c.setup(dir);
    const snapshot before = take_snapshot(dir.path());
    run_options options = c.options;
    options.cwd = dir.path();

    const run_result run = run_tool(c.args, options, command);

    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.out, crlf ? test::crlf(c.out) : c.out);
    EXPECT_EQ(command.empty() ? run.err : without_emulator_notices(run.err), "") << run.err;
    EXPECT_EQ(run.status, c.status);
    EXPECT_TRUE(run.stdin_untouched);
    snapshot expected = before;
    // The named file must be in the first snapshot, or at throws, and small enough to be held
    // there by content, since the byte is changed in that copy.
    if (!c.repaired.empty())
        expected.at(c.repaired).content[0x2267] = 4;
    // A new file is expected empty, with the mode the umask leaves: 022 gives 0644.
    if (!c.created.empty())
        expected[c.created] = {'f', static_cast<mode_t>(0666 & ~options.umask), ""};
    EXPECT_EQ(difference(expected, take_snapshot(dir.path())), "");
}

} // namespace test
