// The repair procedure over the real POSIX save stream and real files, with
// the system calls that no real file makes fail on demand: each call is
// wrapped at link time (-Wl,--wrap), and a wrapper fails the chosen one.
// Standard output is caught by the write wrapper. fdatasync and fsync are
// both wrapped as the one commit, whichever the platform layer uses.
#include "repair.h"
#include "support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <string>

namespace {

enum class call { open, lseek, read, write, close, commit };

struct fault_plan {
    call target = call::open;
    int nth = 0;           // fail this call of the target (1 = the first); 0 = none
    int error = EIO;       // errno of the failure
    ssize_t result = -1;   // what the failed read or write gives (0: nothing moved)
};

struct call_log {
    fault_plan plan;
    int counts[6] = {};
    int save_fd = -1;      // the save file's descriptor, once open
    int closes = 0;        // closes of save_fd
    int after_close = 0;   // calls on save_fd after it was closed
    int printed_open = 0;  // writes to standard output while save_fd was open
    bool capturing = false;
    std::string out;       // what reached standard output
};

call_log log_;

// True where this call of the target is the one to fail.
bool fails(call which)
{
    const int count = ++log_.counts[static_cast<int>(which)];
    if (log_.plan.nth == 0 || log_.plan.target != which || count != log_.plan.nth)
        return false;
    errno = log_.plan.error;
    return true;
}

// Counts a call on the save descriptor; true where it is one to watch.
bool on_save(int fd)
{
    if (!log_.capturing || fd != log_.save_fd)
        return false;
    if (log_.closes > 0)
        ++log_.after_close;
    return true;
}

} // namespace

extern "C" {
int __real_open(const char* path, int flags, ...);
off_t __real_lseek(int fd, off_t offset, int whence);
ssize_t __real_read(int fd, void* buffer, size_t count);
ssize_t __real_write(int fd, const void* buffer, size_t count);
int __real_close(int fd);
int __real_fdatasync(int fd);
int __real_fsync(int fd);
}

namespace {

// open's third argument is there only where the file may be created.
mode_t creation_mode(int flags, va_list args)
{
    return (flags & O_CREAT) != 0 ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

int wrapped_open(int (*real)(const char*, int, ...), const char* path, int flags, mode_t mode)
{
    if (!log_.capturing)
        return real(path, flags, mode);
    if (fails(call::open))
        return -1;
    const int fd = real(path, flags, mode);
    if (fd >= 0)
        log_.save_fd = fd;
    return fd;
}

off_t wrapped_lseek(off_t (*real)(int, off_t, int), int fd, off_t offset, int whence)
{
    if (on_save(fd) && fails(call::lseek))
        return -1;
    return real(fd, offset, whence);
}

} // namespace

extern "C" {
int __wrap_open(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = creation_mode(flags, args);
    va_end(args);
    return wrapped_open(__real_open, path, flags, mode);
}

off_t __wrap_lseek(int fd, off_t offset, int whence)
{
    return wrapped_lseek(__real_lseek, fd, offset, whence);
}

#ifdef TOVRA_WRAP_LARGE_FILE_CALLS
// With 64-bit offsets on a 32-bit system, the platform layer's open and
// lseek reach the C library as these.
int __real_open64(const char* path, int flags, ...);
off_t __real_lseek64(int fd, off_t offset, int whence);

int __wrap_open64(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = creation_mode(flags, args);
    va_end(args);
    return wrapped_open(__real_open64, path, flags, mode);
}

off_t __wrap_lseek64(int fd, off_t offset, int whence)
{
    return wrapped_lseek(__real_lseek64, fd, offset, whence);
}
#endif

ssize_t __wrap_read(int fd, void* buffer, size_t count)
{
    if (on_save(fd) && fails(call::read))
        return log_.plan.result;
    return __real_read(fd, buffer, count);
}

ssize_t __wrap_write(int fd, const void* buffer, size_t count)
{
    if (log_.capturing && fd == STDOUT_FILENO) {
        if (log_.save_fd >= 0 && log_.closes == 0)
            ++log_.printed_open;
        log_.out.append(static_cast<const char*>(buffer), count);
        return static_cast<ssize_t>(count);
    }
    if (on_save(fd) && fails(call::write))
        return log_.plan.result;
    return __real_write(fd, buffer, count);
}

int __wrap_close(int fd)
{
    if (!on_save(fd))
        return __real_close(fd);
    ++log_.closes;
    const int closed = __real_close(fd); // a failing close still releases the descriptor
    return fails(call::close) ? -1 : closed;
}

int __wrap_fdatasync(int fd)
{
    if (on_save(fd) && fails(call::commit))
        return -1;
    return __real_fdatasync(fd);
}

int __wrap_fsync(int fd)
{
    if (on_save(fd) && fails(call::commit))
        return -1;
    return __real_fsync(fd);
}
}

namespace {

using test::bytes;

struct fault_case {
    const char* name;
    fault_plan plan;
    int welcome;     // the defect byte of the save file (-2: no file at all)
    bytes out;
    int status;
    bool repaired;   // the byte at 0x2267 holds 4 afterwards
    bool commits = false; // the run commits the save once (the repair path, past the write)
};

void PrintTo(const fault_case& c, std::ostream* os)
{
    *os << c.name;
}

const bytes fixed = "\n'Welcome Back' bug fixed!\n";
const bytes not_active = "\n'Welcome Back' bug not active (yet)\n";
const bytes couldnt_write = "\nCouldn't write to 'save.dat'\n";
const bytes couldnt_open = "\nCouldn't open 'save.dat'\n";

const fault_case cases[] = {
    {"NoFault", {}, 0, fixed, 0, true, true},
    {"OpenRefused", {call::open, 1, EACCES}, 0, couldnt_open, 1, false},
    {"CreateRefused", {call::open, 2, ENOSPC}, -2, couldnt_open, 1, false},
    {"FirstSeek", {call::lseek, 1}, 0, "\nSeek error (wrong file size?)\n", 2, false},
    {"FirstRead", {call::read, 1}, 0, "\nInappropriate value detected at 0x2266 ('-1' instead of '2')\n", 3, false},
    {"SecondRead", {call::read, 2}, 0, "\nInappropriate value detected at 0x2267 ('-1' instead of '4')\n", 5, false},
    {"SecondSeek", {call::lseek, 2}, 0, couldnt_write, 6, false},
    {"Write", {call::write, 1, ENOSPC}, 0, couldnt_write, 6, false},
    {"WriteMovesNothing", {call::write, 1, 0, 0}, 0, couldnt_write, 6, false},
    // The byte was written before the commit or the close failed; what
    // matters is that the run does not claim a repair it cannot vouch for.
    {"Commit", {call::commit, 1}, 0, couldnt_write, 6, true, true},
    {"CloseAfterWrite", {call::close, 1}, 0, couldnt_write, 6, true, true},
    {"CloseAfterReadsOnly", {call::close, 1}, 4, not_active, 4, false},
    {"ReadInterrupted", {call::read, 1, EINTR}, 0, fixed, 0, true, true},
    {"WriteInterrupted", {call::write, 1, EINTR}, 0, fixed, 0, true, true},
};

class Faults : public testing::TestWithParam<fault_case> {};

TEST_P(Faults, Case)
{
    const fault_case& c = GetParam();
    const test::scratch_dir dir;
    const bytes path = dir / "save.dat";
    const bytes before = test::save_bytes(9000, 2, c.welcome);
    if (c.welcome != -2)
        test::write_file(path, before);
    const test::snapshot snapshot_before = test::take_snapshot(dir.path());

    const bytes shown = "save.dat"; // the path as the message shows it
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    const char* argv[] = {"tovra", shown.c_str(), nullptr};
    log_ = {};
    log_.plan = c.plan;
    log_.capturing = true;
    const int status = tovra::repair(2, argv);
    log_.capturing = false;
    ASSERT_EQ(chdir("/"), 0);

    EXPECT_EQ(log_.out, c.out);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(log_.closes, log_.save_fd >= 0 ? 1 : 0) << "the stream is closed once after an open";
    EXPECT_EQ(log_.after_close, 0);
    EXPECT_EQ(log_.printed_open, 0) << "the message comes after the close";
    EXPECT_EQ(log_.counts[static_cast<int>(call::commit)], c.commits ? 1 : 0);
    EXPECT_GE(log_.counts[static_cast<int>(c.plan.target)], c.plan.nth) << "the fault was reached";
    test::snapshot expected = snapshot_before;
    if (c.repaired)
        expected.at("save.dat").content[0x2267] = 4;
    EXPECT_EQ(test::difference(expected, test::take_snapshot(dir.path())), "");
}

INSTANTIATE_TEST_SUITE_P(Injected, Faults, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<fault_case>& each) { return std::string(each.param.name); });

} // namespace
