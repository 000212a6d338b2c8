// Helpers shared by the tests: scratch folders, save-file fixtures, byte
// snapshots of a folder, and running the real tool as a child process.
#ifndef TOVRA_TESTS_SUPPORT_H
#define TOVRA_TESTS_SUPPORT_H

#include <sys/resource.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <ostream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace test {

using bytes = std::string;

// A fresh folder under the system's temporary folder, mode 0755 so an
// unprivileged child can reach into it; removed with all it holds.
class scratch_dir {
public:
    scratch_dir();
    ~scratch_dir();
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// size bytes of a pattern that holds every byte value, with the layout
// byte at 0x2266 and the defect byte at 0x2267 set where the file reaches.
bytes save_bytes(std::size_t size, int sanity, int welcome);
void write_file(const std::string& path, const bytes& content, mode_t mode = 0644);
bytes read_file(const std::string& path);

// The save most cases start from: 9,000 bytes, the defect active.
bytes bugged_save();
// One written as dir/name.
void bugged(const scratch_dir& dir, const bytes& name);

// What a folder holds, by relative path: each entry's kind, permission
// bits and content (a symbolic link's target), without following links.
struct entry {
    char kind; // 'f' file, 'd' folder, 'l' link, 'p' FIFO, '?' other
    mode_t mode;
    bytes content;
    bool operator==(const entry& other) const
    {
        return kind == other.kind && mode == other.mode && content == other.content;
    }
};
using snapshot = std::map<std::string, entry>;
snapshot take_snapshot(const std::string& dir);
// "" where they agree, else the first difference, in words.
std::string difference(const snapshot& expected, const snapshot& actual);

struct run_options {
    std::string cwd;                       // the child's working folder
    rlim_t file_size_limit = RLIM_INFINITY; // RLIMIT_FSIZE, SIGXFSZ at its default
    bool unprivileged = false;             // as uid/gid 65534 when run as root
    mode_t umask = 022;
    bool nobody_reads_stdout = false;      // standard output a pipe already closed at its reading end
};

struct run_result {
    bytes out;
    bytes err;
    int status = -1;           // the exit status, or -1 if it did not exit
    bool timed_out = false;
    bool stdin_untouched = false; // what waited on standard input is still there
};

// Runs command (by default the Linux tool, as argv[0] "tovra") with the
// given arguments after it, standard input a pipe with bytes waiting in
// it, and output sent to files. The child starts with SIGPIPE and SIGXFSZ
// at their defaults, as a shell starts it, whatever this process does with
// them.
run_result run_tool(const std::vector<std::string>& args, const run_options& options,
                    const std::vector<std::string>& command = {});

// What a case's folder holds before the run: files by path ('/' between
// folders, each folder made as needed), as a platform that stages files
// itself can copy them (DOSBox's drives); or a function, for what a file's
// bytes cannot say (a link, a FIFO, a mode, a drive of wine's). A case
// writes either: {{"S.DAT", bugged_save()}} or [](auto& dir) { ... }.
class folder_setup {
public:
    folder_setup() = default;
    folder_setup(std::initializer_list<std::pair<const bytes, bytes>> files) : files_(files) {}
    template <typename F, typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, folder_setup>
                                                      && std::is_invocable_v<F&, const scratch_dir&>>>
    folder_setup(F make) : make_(std::move(make)) {}

    void operator()(const scratch_dir& dir) const;
    const std::map<bytes, bytes>& files() const { return files_; }
    bool made_by_a_function() const { return static_cast<bool>(make_); }

private:
    std::map<bytes, bytes> files_;
    std::function<void(const scratch_dir&)> make_;
};

// One run of the tool in a scratch folder of its own, and all it must do:
// the one case that every platform's suite runs, through an adapter of its
// own where it types words or stages files otherwise.
struct tool_case {
    bytes name;
    folder_setup setup;
    std::vector<bytes> args; // the words after the program's name
    bytes out;   // with '\n' line ends
    int status;
    bytes repaired = {}; // the file whose byte at 0x2267 becomes 4
    bytes created = {};  // the file the run leaves behind, empty
    run_options options = {};
};

// gtest shows a case by its name.
inline void PrintTo(const tool_case& c, std::ostream* os)
{
    *os << c.name;
}

// Runs the case and checks standard output byte for byte (with CR LF line
// ends where crlf), an empty standard error, the status, standard input
// left unread and every byte of the folder afterwards.
void check(const tool_case& c, const std::vector<std::string>& command = {}, bool crlf = false);

// The tool's path; an unprivileged run uses a copy that any user can run.
std::string tool_path(bool unprivileged);

bool running_as_root();

// Whether a test that cannot run here must fail rather than be skipped:
// where CI is set to anything but "", "0" or "false" (.ci/run sets it to
// "true" unless told otherwise). The rule of every test's skips; its copies
// for the browser tests (tests/web/browsers.mjs, tests/web/skip.cmake) and
// for installing (scripts/ci-requires-all) are checked against it by
// skip_rule_test.
bool everything_must_run();

// What a test does where it cannot run here (a program, a right or a
// device is missing): skipped with the reason, or where everything must
// run, failed. Call it from SetUp and return at once, so that the body
// does not run either way.
void cannot_run(const std::string& reason);

// A program's full path, looked up on PATH, then in /usr/sbin and /sbin
// (which a user's PATH may lack), then in the folders of more (':' between
// them, as in PATH); "" where it is not installed.
std::string find_program(const std::string& name, const std::string& more = "");

} // namespace test

#endif
