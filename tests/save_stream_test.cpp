// The POSIX save stream on its own, on real files.
#include "save_stream.h"
#include "support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using test::bytes;
using test::read_file;
using test::scratch_dir;
using test::write_file;

TEST(SaveStream, BytesPassUnchanged)
{
    // Line feed, carriage return, the DOS end-of-file mark and 255 (not -1),
    // read in one run, so the read does not stop at 26.
    const scratch_dir dir;
    bytes content = test::save_bytes(100, 0, 0);
    // The count of 5 is needed because the literal holds a zero byte, which would otherwise end it
    // early. Offsets 40 to 44 are replaced and the length stays 100.
    content.replace(40, 5, "\x0a\x0d\x1a\xff\x00", 5);
    write_file(dir / "s", content);

    tovra::save_stream stream;
    ASSERT_EQ(tovra::open(stream, (dir / "s").c_str()), 0);
    ASSERT_EQ(tovra::seek(stream, 40), 0);
    for (int want : {10, 13, 26, 255, 0})
        EXPECT_EQ(tovra::read_byte(stream), want);
    EXPECT_EQ(tovra::close(stream), 0);
    EXPECT_EQ(read_file(dir / "s"), content);
}

TEST(SaveStream, WritesInPlaceWithoutTranslation)
{
    const scratch_dir dir;
    // At 0x2268 bytes the written offset is the last one, so a byte too many would make the file
    // longer.
    const bytes before = test::save_bytes(0x2268, 2, 0);
    write_file(dir / "s", before);

    tovra::save_stream stream;
    ASSERT_EQ(tovra::open(stream, (dir / "s").c_str()), 0);
    ASSERT_EQ(tovra::seek(stream, 0x2267), 0);
    EXPECT_EQ(tovra::write_byte(stream, 0x10a), 10); // low eight bits, no CR added
    // The write moved the position to the end of the file; without this seek the read would give
    // -1.
    ASSERT_EQ(tovra::seek(stream, 0x2267), 0);
    EXPECT_EQ(tovra::read_byte(stream), 10);
    EXPECT_EQ(tovra::close(stream), 0);

    bytes after = before;
    after[0x2267] = '\n';
    EXPECT_EQ(read_file(dir / "s"), after); // same length: nothing appended
}

TEST(SaveStream, SeekPastTheEndChangesNothing)
{
    const scratch_dir dir;
    const bytes content = test::save_bytes(100, 0, 0);
    write_file(dir / "s", content);

    tovra::save_stream stream;
    ASSERT_EQ(tovra::open(stream, (dir / "s").c_str()), 0);
    // The seek itself succeeds beyond the 100 bytes; only the read after it shows that the file is
    // too short.
    EXPECT_EQ(tovra::seek(stream, 0x2266), 0);
    EXPECT_EQ(tovra::read_byte(stream), -1);
    // The largest 32-bit offset, which would be -1 if it were taken as a signed 32-bit number.
    EXPECT_EQ(tovra::seek(stream, 0xFFFFFFFFu), 0);
    EXPECT_EQ(tovra::read_byte(stream), -1);
    // A read past the end must not spoil the stream: offset 99 still gives its byte (4 by the
    // pattern of save_bytes), and the next read is past the end again.
    EXPECT_EQ(tovra::seek(stream, 99), 0);
    EXPECT_EQ(tovra::read_byte(stream), static_cast<unsigned char>(content[99]));
    EXPECT_EQ(tovra::read_byte(stream), -1);
    EXPECT_EQ(tovra::close(stream), 0);
    EXPECT_EQ(read_file(dir / "s"), content);
}

TEST(SaveStream, MissingFileIsCreatedEmpty)
{
    const scratch_dir dir;
    tovra::save_stream stream;
    ASSERT_EQ(tovra::open(stream, (dir / "new").c_str()), 0);
    // Seeking past the end must not lengthen the new file, which is still empty at the end of the
    // test.
    EXPECT_EQ(tovra::seek(stream, 0x2266), 0);
    EXPECT_EQ(tovra::read_byte(stream), -1);
    EXPECT_EQ(tovra::close(stream), 0);
    EXPECT_EQ(read_file(dir / "new"), "");
}

TEST(SaveStream, OpenFailsWithoutCreating)
{
    const scratch_dir dir;
    ASSERT_EQ(mkdir((dir / "folder").c_str(), 0755), 0);
    // If open created a file through this link, "gone" would appear in the second snapshot. Both
    // entries are made before the first snapshot, so they do not count as differences.
    ASSERT_EQ(symlink("gone", (dir / "dangling").c_str()), 0);
    const test::snapshot before = test::take_snapshot(dir.path());
    // A missing name holding * or ? is a pattern that matched nothing.
    for (const bytes& path : {bytes(""), dir / "folder", dir / "dangling", dir / "no/such", dir / "SAVE*.DAT", dir / "S?"}) {
        SCOPED_TRACE(path);
        tovra::save_stream stream;
        EXPECT_EQ(tovra::open(stream, path.c_str()), -1);
    }
    EXPECT_EQ(test::difference(before, test::take_snapshot(dir.path())), "");
}

} // namespace
