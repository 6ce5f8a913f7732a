/*
 * Drives the interface stream through its memory, file, compressed and none kinds and pins the
 * return values of the same calls for each. Memory streams work on a caller's array, file streams
 * are compared with the file stream's own checksum, and the compressed kind runs on a table of
 * fake callbacks that log the close sequence. That table is installed for one test and taken out
 * again, because another test relies on none being there.
 */
#include <streams/interface_stream.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace
{

// Closing does not free the record, so the two steps stay separate and in this order; the stack
// record in the writable test is closed without a free.
void release(intf_stream_t *stream)
{
    EXPECT_EQ(intf_stream_close(stream), 0);
    free(stream);
}

TEST(InterfaceStream, MemoryReadsAndSeeksStayInsideTheBuffer)
{
    char data[10];
    memcpy(data, "0123456789", 10);
    intf_stream_t *s = intf_stream_open_memory(data, sizeof(data));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(intf_stream_get_size(s), 10);

    // The rows share one stream, so each starts where the previous one left it and their order
    // matters. A refused seek keeps the position: -3 from the end gives 10 - 3 = 7, the row after
    // it fails and stays at 7, then -3 from there gives 4. Whence 9 is no known origin.
    struct
    {
        int64_t offset;
        int whence;
        int64_t result;
        int64_t position;
    } seeks[] = {
        {10, FILESTREAM_SEEK_START, 0, 10},
        {11, FILESTREAM_SEEK_START, -1, 10},
        {-1, FILESTREAM_SEEK_START, -1, 10},
        {-3, FILESTREAM_SEEK_END, 0, 7},
        {1, FILESTREAM_SEEK_END, -1, 7},
        {-3, FILESTREAM_SEEK_CURRENT, 0, 4},
        {0, 9, -1, 4},
    };
    for (const auto &c : seeks)
    {
        EXPECT_EQ(intf_stream_seek(s, c.offset, c.whence), c.result) << c.offset;
        EXPECT_EQ(intf_stream_tell(s), c.position) << c.offset;
    }
    char buf[20] = {};
    EXPECT_EQ(intf_stream_read(s, buf, 20), 6);
    EXPECT_STREQ(buf, "456789");
    EXPECT_EQ(intf_stream_read(s, buf, 20), 0);
    // Opened this way the stream is read-only for formatted output.
    EXPECT_EQ(intf_stream_printf(s, "%d", 1), -1);

    // The position is at the end here, yet the checksum still covers all ten bytes.
    uint32_t crc = 0;
    EXPECT_TRUE(intf_stream_get_crc32(s, &crc));
    EXPECT_EQ(crc, 0xA684C7C6u); // CRC-32 of "0123456789"
    EXPECT_EQ(intf_stream_tell(s), 0) << "rewound after the checksum";
    release(s);
}

TEST(InterfaceStream, WritableMemoryEndFollowsWhatWasWritten)
{
    char data[8] = {};
    // The record is filled by hand because intf_stream_open_memory gives a stream that refuses
    // formatted output; writable has to be set before the open.
    intf_stream_t rec = {};
    rec.type = INTF_STREAM_MEMORY;
    rec.buf = (uint8_t *)data;
    rec.size = sizeof(data);
    rec.writable = true;
    ASSERT_TRUE(intf_stream_open(&rec, nullptr, 0));
    EXPECT_EQ(intf_stream_write(&rec, "abc", 3), 3);
    char back[5];
    EXPECT_EQ(intf_stream_seek(&rec, 0, FILESTREAM_SEEK_START), 0);
    // Reads are bounded by the buffer's 8 bytes, not by the 3 written, so all 5 arrive. Only a
    // seek from the end uses the highest write.
    EXPECT_EQ(intf_stream_read(&rec, back, sizeof(back)), 5);
    EXPECT_EQ(intf_stream_seek(&rec, 0, FILESTREAM_SEEK_END), 0);
    EXPECT_EQ(intf_stream_tell(&rec), 3) << "the end of a written stream is its highest write";
    // Starting at 3, just 8 - 3 = 5 of the 8 bytes fit.
    EXPECT_EQ(intf_stream_write(&rec, "defghijk", 8), 5) << "writes are clipped to the buffer";
    EXPECT_EQ(std::string(data, 8), "abcdefgh");
    EXPECT_EQ(intf_stream_close(&rec), 0);
}

TEST(InterfaceStream, NoneKindAndMissingBackendsFail)
{
    intf_stream_t none = {};
    none.type = INTF_STREAM_NONE;
    char c = 0;
    EXPECT_FALSE(intf_stream_open(&none, "x", FILESTREAM_ACCESS_READ));
    EXPECT_EQ(intf_stream_read(&none, &c, 1), -1);
    EXPECT_EQ(intf_stream_write(&none, &c, 1), -1);
    EXPECT_EQ(intf_stream_seek(&none, 0, FILESTREAM_SEEK_START), -1);
    EXPECT_EQ(intf_stream_tell(&none), -1);
    EXPECT_EQ(intf_stream_printf(&none, "x"), -1);
    EXPECT_EQ(intf_stream_get_size(&none), 0);
    EXPECT_EQ(intf_stream_close(&none), 0);

    // A null stream answers differently from the none kind: a read gives 0 instead of -1, and
    // closing gives -1 instead of 0.
    EXPECT_EQ(intf_stream_read(nullptr, &c, 1), 0);
    EXPECT_EQ(intf_stream_get_size(nullptr), 0);
    EXPECT_EQ(intf_stream_close(nullptr), -1);
    EXPECT_EQ(intf_stream_open_memory(nullptr, 4), nullptr);
    EXPECT_EQ(intf_stream_open_file("/nonexistent/file", FILESTREAM_ACCESS_READ), nullptr);
    // No compressed-stream module installed: compressed streams do not open.
    EXPECT_EQ(intf_stream_open_vzip("/nonexistent/file", FILESTREAM_ACCESS_READ), nullptr);
}

TEST(InterfaceStream, FileKindGoesThroughTheFileStream)
{
    std::string path =
        std::string(getenv("QV_TEST_HOME") ? getenv("QV_TEST_HOME") : "/tmp") + "/intf_file";
    intf_stream_t *w = intf_stream_open_file(path.c_str(), FILESTREAM_ACCESS_WRITE);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(intf_stream_printf(w, "%s-%d", "line", 5), 6);
    EXPECT_EQ(intf_stream_write(w, "!", 1), 1);
    release(w);

    intf_stream_t *r = intf_stream_open_file(path.c_str(), FILESTREAM_ACCESS_READ);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(intf_stream_get_size(r), 7);
    // A file seek returns the position reached, while a memory seek returns 0 on success.
    EXPECT_EQ(intf_stream_seek(r, 2, FILESTREAM_SEEK_START), 2);
    char buf[8] = {};
    EXPECT_EQ(intf_stream_read(r, buf, sizeof(buf)), 5);
    EXPECT_STREQ(buf, "ne-5!");
    uint32_t crc = 0;
    EXPECT_TRUE(intf_stream_get_crc32(r, &crc));
    EXPECT_EQ(crc, file_crc32(path.c_str()));
    release(r);
}

// A compressed-stream module stand-in that records what closing asks of it.
struct FakeVzip
{
    // The close test fills these by position, so their order must match its initializer.
    bool writing = false, pending = false, flush_ok = true, header_ok = true;
    std::string calls;
};
FakeVzip fake;

intf_stream_vzip_ops_t fake_ops()
{
    intf_stream_vzip_ops_t ops = {};
    // The callbacks are plain function pointers and cannot capture, hence the global fake; its
    // address serves as a handle that they never read.
    ops.open = [](const char *, unsigned) { return (vzipstream_t *)&fake; };
    ops.close = [](vzipstream_t *)
    {
        fake.calls += "close;";
        return 0;
    };
    ops.is_writing = [](vzipstream_t *) { return fake.writing; };
    ops.has_pending_input = [](vzipstream_t *) { return fake.pending; };
    ops.flush_chunk = [](vzipstream_t *)
    {
        fake.calls += "flush;";
        return fake.flush_ok;
    };
    ops.write_file_header = [](vzipstream_t *)
    {
        fake.calls += "header;";
        return fake.header_ok;
    };
    return ops;
}

TEST(InterfaceStream, ClosingAWrittenCompressedStreamFinishesItsFile)
{
    static const intf_stream_vzip_ops_t ops = fake_ops();
    intf_stream_set_vzip_ops(&ops);
    // Pending input is flushed before the header is written, and a stream that is not writing gets
    // neither. A failed flush skips the header, but the close still runs and the result is -1.
    struct
    {
        bool writing, pending, flush_ok, header_ok;
        const char *calls;
        int result;
    } cases[] = {
        {false, true, true, true, "close;", 0},
        {true, false, true, true, "header;close;", 0},
        {true, true, true, true, "flush;header;close;", 0},
        {true, true, false, true, "flush;close;", -1},
        {true, false, true, false, "header;close;", -1},
    };
    for (const auto &c : cases)
    {
        fake = FakeVzip{c.writing, c.pending, c.flush_ok, c.header_ok, ""};
        intf_stream_t *s = intf_stream_open_vzip("any", FILESTREAM_ACCESS_WRITE);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(intf_stream_close(s), c.result) << c.calls;
        EXPECT_EQ(fake.calls, c.calls);
        free(s);
    }
    intf_stream_set_vzip_ops(nullptr);
}

} // namespace
