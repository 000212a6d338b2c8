// The real tool on a real disk that loses its write-back: an ext4 image on
// a loop device whose backing file sits on a small tmpfs. With the save's
// block punched out of the backing file and the tmpfs full, the kernel
// finds no room to write the repaired block back: the write itself
// succeeds into the page cache, and only the commit can tell. Needs root
// and loop devices; where either is missing, skipped with the reason, or
// failed in CI.
#include "messages.h"
#include "support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace test;

constexpr int block_size = 4096;
constexpr std::size_t welcome_offset = 0x2267;

std::string error_text()
{
    return std::strerror(errno);
}

class Disk : public testing::Test {
protected:
    void SetUp() override
    {
        if (!running_as_root())
            return cannot_run("needs root, to mount a tmpfs and an ext4 image on a loop device");
        const std::string losetup = find_program("losetup");
        const std::string mkfs = find_program("mkfs.ext4");
        if (losetup.empty() || mkfs.empty())
            return cannot_run("needs losetup and mkfs.ext4 (Debian: util-linux, e2fsprogs)");

        ASSERT_EQ(mkdir(backing_.c_str(), 0755), 0) << error_text();
        ASSERT_EQ(mkdir(disk_.c_str(), 0755), 0) << error_text();
        if (mount("tovra-test", backing_.c_str(), "tmpfs", 0, "size=4m") != 0)
            return cannot_run("cannot mount a tmpfs here: " + error_text());
        backing_mounted_ = true;

        // No journal: the journal's own writes would need room on the full
        // tmpfs as well, and this is about the save's data block alone.
        const int image = open(image_.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(image, 0) << error_text();
        ASSERT_EQ(ftruncate(image, 2 << 20), 0) << error_text();
        close(image);
        const run_result made = run_tool({}, {}, {mkfs, "-q", "-F", "-b", std::to_string(block_size),
                                                  "-O", "^has_journal", "-E", "nodiscard", image_});
        ASSERT_EQ(made.status, 0) << made.out << made.err;

        const run_result attached = run_tool({}, {}, {losetup, "-f", "--show", image_});
        if (attached.status != 0)
            return cannot_run("no loop device to be had: " + attached.err);
        device_ = attached.out.substr(0, attached.out.find('\n'));
        losetup_ = losetup;
        ASSERT_NO_FATAL_FAILURE(mount_disk());

        write_file(save_, before_);
        const int fd = open(save_.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0) << error_text();
        EXPECT_EQ(fsync(fd), 0) << error_text(); // the old bytes are on the disk
        int block = static_cast<int>(welcome_offset / block_size);
        ASSERT_EQ(ioctl(fd, FIBMAP, &block), 0) << error_text();
        close(fd);
        ASSERT_GT(block, 0) << "the save's block has no place on the disk";
        welcome_block_ = static_cast<off_t>(block) * block_size;
    }

    void TearDown() override
    {
        unmount_disk();
        if (!device_.empty())
            run_tool({}, {}, {losetup_, "-d", device_});
        if (backing_mounted_ && umount(backing_.c_str()) != 0)
            umount2(backing_.c_str(), MNT_DETACH);
    }

    void mount_disk()
    {
        ASSERT_EQ(mount(device_.c_str(), disk_.c_str(), "ext4", 0, nullptr), 0) << error_text();
        disk_mounted_ = true;
    }

    void unmount_disk()
    {
        if (disk_mounted_ && umount(disk_.c_str()) != 0)
            umount2(disk_.c_str(), MNT_DETACH);
        disk_mounted_ = false;
    }

    // What the disk itself holds, not what the page cache remembers.
    bytes save_after_remount()
    {
        unmount_disk();
        mount_disk();
        return disk_mounted_ ? read_file(save_) : "";
    }

    // The kernel can no longer write the save's block back: its place in
    // the backing file is a hole, and the tmpfs has no room to fill it.
    void lose_the_block()
    {
        const int image = open(image_.c_str(), O_RDWR);
        ASSERT_GE(image, 0) << error_text();
        ASSERT_EQ(fallocate(image, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, welcome_block_, block_size), 0)
            << error_text();
        close(image);
        const int fill = open((backing_ + "/fill").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fill, 0) << error_text();
        const std::vector<char> chunk(64 << 10, 'f');
        while (write(fill, chunk.data(), chunk.size()) > 0) {
        }
        EXPECT_EQ(errno, ENOSPC);
        close(fill);
    }

    const scratch_dir root_;
    const std::string backing_ = root_ / "backing";
    const std::string image_ = backing_ + "/ext4.img";
    const std::string disk_ = root_ / "disk";
    const std::string save_ = disk_ + "/s.dat";
    const bytes before_ = bugged_save();
    std::string losetup_;
    std::string device_;
    bool backing_mounted_ = false;
    bool disk_mounted_ = false;
    off_t welcome_block_ = 0;
};

TEST_F(Disk, RepairReachesTheDisk)
{
    const run_result run = run_tool({"s.dat"}, {disk_});
    EXPECT_EQ(run.out, fixed);
    EXPECT_EQ(run.status, 0);
    bytes repaired = before_;
    repaired[welcome_offset] = 4;
    EXPECT_EQ(save_after_remount(), repaired);
}

TEST_F(Disk, LostWriteBackIsNoRepair)
{
    ASSERT_NO_FATAL_FAILURE(lose_the_block());
    const run_result run = run_tool({"s.dat"}, {disk_});
    EXPECT_EQ(run.out, couldnt_write("s.dat"));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 6);
    const bytes after = save_after_remount();
    ASSERT_EQ(after.size(), before_.size());
    EXPECT_EQ(static_cast<int>(after[welcome_offset]), 0) << "the repair that was reported failed is on the disk";
}

} // namespace
