/*
 * Writes files through the vzipstream functions and checks both the bytes on disk and what comes
 * back when they are read. The helpers build paths, fill buffers and move raw bytes with plain
 * file calls, so a test can look at or alter a compressed file without going through the stream
 * under test. The damage tests share one pattern: write a good file, copy its bytes, change a
 * header field or a data byte, put the file back and read it. The bytes they touch follow one
 * layout: 8 marker bytes, a 4-byte chunk size, an 8-byte total, then chunks that each start with a
 * 4-byte length.
 */
#include "support/allocation_probe.h"

#include <streams/chunked_stream.h>
#include <streams/file_stream.h>
#include <streams/interface_stream.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Falls back to /tmp when the variable is unset. Nothing makes the name unique, so each test uses
// file names of its own.
std::string at(const char *name)
{
    const char *h = getenv("QV_TEST_HOME");
    return std::string(h ? h : "/tmp") + "/" + name;
}

std::vector<uint8_t> pattern(size_t n)
{
    std::vector<uint8_t> v(n);
    // The added i >> 9 changes the run every 512 bytes: bytes 0 and 256 are both 0, but byte 512
    // is 1, so data shifted by one such block does not compare equal.
    for (size_t i = 0; i < n; i++)
        v[i] = (uint8_t)(i * 7 + (i >> 9));
    return v;
}

std::vector<uint8_t> file_bytes(const std::string &path)
{
    // The reader allocates the buffer and the caller owns it, hence the free after the copy.
    // EXPECT is used because ASSERT cannot return from a function that gives back a value.
    void *buf = nullptr;
    int64_t len = 0;
    EXPECT_TRUE(filestream_read_file(path.c_str(), &buf, &len));
    std::vector<uint8_t> v((uint8_t *)buf, (uint8_t *)buf + len);
    free(buf);
    return v;
}

void put(const std::string &path, const std::vector<uint8_t> &v)
{
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(filestream_write_file(path.c_str(), v.data(), (int64_t)v.size()));
}
} // namespace

TEST(ChunkedStream, WritesChunksAndReadsThemBackInPieces)
{
    std::string path = at("big.vz");
    auto data = pattern(300000);
    ASSERT_TRUE(vzipstream_write_file(path.c_str(), data.data(), (int64_t)data.size()));

    auto raw = file_bytes(path);
    // The fixed header is 20 bytes, so this must hold before offsets 8 to 19 are touched.
    ASSERT_GE(raw.size(), 20u);
    EXPECT_EQ(0, memcmp(raw.data(), "#VZIPv\x01#", 8));
    uint64_t total = 0;
    memcpy(&total, &raw[12], 8);
    EXPECT_EQ(total, 300000u);
    // Three chunks: walk their lengths to the end of the file.
    size_t pos = 20, chunks = 0;
    while (pos + 4 <= raw.size())
    {
        uint32_t len;
        memcpy(&len, &raw[pos], 4);
        pos += 4 + len;
        chunks++;
    }
    // Landing exactly on the end shows that the lengths add up. One to three stray bytes would
    // also stop the loop, but would leave pos short of the size.
    EXPECT_EQ(pos, raw.size());
    EXPECT_EQ(chunks, 3u);

    vzipstream_t *s = vzipstream_open(path.c_str(), VZIPSTREAM_MODE_READ);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(vzipstream_get_size(s), 300000);
    std::vector<uint8_t> back;
    uint8_t piece[1000];
    int64_t n;
    while ((n = vzipstream_read(s, piece, sizeof(piece))) > 0)
        back.insert(back.end(), piece, piece + n);
    // The loop stops on 0 and on a negative result alike; this tells a clean end from an error.
    EXPECT_EQ(n, 0);
    EXPECT_EQ(back, data);
    EXPECT_EQ(vzipstream_getc(s), -1);

    // Rewind after 200000 bytes re-reads the first chunk; after 100 only resets positions.
    vzipstream_rewind(s);
    EXPECT_EQ(vzipstream_tell(s), 0);
    ASSERT_EQ(vzipstream_read(s, piece, 100), 100);
    EXPECT_EQ(0, memcmp(piece, data.data(), 100));
    vzipstream_rewind(s);
    ASSERT_EQ(vzipstream_read(s, piece, 10), 10);
    EXPECT_EQ(0, memcmp(piece, data.data(), 10));
    EXPECT_EQ(vzipstream_close(s), 0);
}

TEST(ChunkedStream, PlainFilesLinesAndFormattedText)
{
    std::string plain = at("plain.txt");
    put(plain, {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'});
    void *buf = nullptr;
    int64_t len = 0;
    ASSERT_TRUE(vzipstream_read_file(plain.c_str(), &buf, &len));
    EXPECT_EQ(len, 10);
    // The string compare needs a terminator after the ten bytes, so the reader adds one that it
    // does not count in len.
    EXPECT_STREQ((char *)buf, "0123456789");
    free(buf);

    // Only the version byte differs from a real marker. At 24 bytes the file is also longer than a
    // header, so it is the marker that makes it count as plain, and all 24 bytes come back
    // unchanged.
    std::vector<uint8_t> v2 = {'#', 'V', 'Z', 'I', 'P', 'v', 2, '#'};
    v2.resize(24, 'x');
    put(plain, v2);
    ASSERT_TRUE(vzipstream_read_file(plain.c_str(), &buf, &len));
    EXPECT_EQ(len, 24);
    free(buf);

    std::string text = at("text.vz");
    vzipstream_t *w = vzipstream_open(text.c_str(), VZIPSTREAM_MODE_WRITE);
    ASSERT_NE(w, nullptr);
    va_list none{};
    (void)none;
    // The stream function takes a va_list, which only a variadic function can start.
    auto printf_to = [](vzipstream_t *s, const char *fmt, ...)
    {
        va_list ap;
        va_start(ap, fmt);
        int r = vzipstream_vprintf(s, fmt, ap);
        va_end(ap);
        return r;
    };
    EXPECT_EQ(printf_to(w, "line %d\nsecond\n", 1), 14);
    EXPECT_EQ(vzipstream_read(w, buf, 1), -1);
    EXPECT_EQ(vzipstream_close(w), 0);
    vzipstream_t *r = vzipstream_open(text.c_str(), VZIPSTREAM_MODE_READ);
    ASSERT_NE(r, nullptr);
    char line[4096];
    ASSERT_NE(vzipstream_gets(r, line, sizeof(line)), nullptr);
    // The newline is dropped from the returned line.
    EXPECT_STREQ(line, "line 1");
    ASSERT_NE(vzipstream_gets(r, line, sizeof(line)), nullptr);
    EXPECT_STREQ(line, "second");
    EXPECT_EQ(vzipstream_gets(r, line, sizeof(line)), nullptr);
    vzipstream_close(r);
}

TEST(ChunkedStream, RefusesEmptyForgedAndCorruptFiles)
{
    std::string empty = at("empty.vz");
    put(empty, {});
    EXPECT_EQ(vzipstream_open(empty.c_str(), VZIPSTREAM_MODE_READ), nullptr);
    // Writing no data succeeds, yet the result is refused on opening, just like a file of zero
    // bytes.
    ASSERT_TRUE(vzipstream_write_file(empty.c_str(), "", 0));
    EXPECT_EQ(vzipstream_open(empty.c_str(), VZIPSTREAM_MODE_READ), nullptr);
    EXPECT_EQ(vzipstream_open(at("missing.vz").c_str(), VZIPSTREAM_MODE_READ), nullptr);
    EXPECT_EQ(vzipstream_open(empty.c_str(), 3), nullptr);

    std::string path = at("forged.vz");
    auto data = pattern(5000);
    ASSERT_TRUE(vzipstream_write_file(path.c_str(), data.data(), (int64_t)data.size()));
    auto good = file_bytes(path);

    // A total size near 2^64 is refused before any allocation.
    auto forged = good;
    memset(&forged[12], 0xFF, 8);
    put(path, forged);
    void *buf = nullptr;
    int64_t len = 0;
    EXPECT_FALSE(vzipstream_read_file(path.c_str(), &buf, &len));
    EXPECT_EQ(buf, nullptr);
    EXPECT_EQ(len, -1);

    // A chunk length beyond the end of the file fails the read.
    auto long_chunk = good;
    // Bytes 20 to 23 hold the first chunk's length, lowest byte first, so this claims 0x7FFFFFF0,
    // the file being far smaller.
    long_chunk[20] = 0xF0;
    long_chunk[21] = 0xFF;
    long_chunk[22] = 0xFF;
    long_chunk[23] = 0x7F;
    put(path, long_chunk);
    EXPECT_FALSE(vzipstream_read_file(path.c_str(), &buf, &len));

    // A flipped byte inside the compressed data fails the read instead of returning garbage.
    auto corrupt = good;
    // Chunk data starts at 24, so this is its seventh byte. The header stays intact, which is why
    // opening still works and the error shows up only on reading.
    corrupt[30] ^= 0x55;
    put(path, corrupt);
    vzipstream_t *s = vzipstream_open(path.c_str(), VZIPSTREAM_MODE_READ);
    ASSERT_NE(s, nullptr);
    uint8_t out[6000];
    EXPECT_EQ(vzipstream_read(s, out, sizeof(out)), -1);
    vzipstream_close(s);
}

// The read buffers follow what the file holds, not the chunk size its header claims.
TEST(ChunkedStream, ClaimedChunkSizeDoesNotSizeTheBuffers)
{
    std::string path = at("big_chunk.vz");
    auto data = pattern(5000);
    ASSERT_TRUE(vzipstream_write_file(path.c_str(), data.data(), (int64_t)data.size()));
    auto file = file_bytes(path);
    const uint32_t claimed = 16u << 20; // the largest chunk size a reader accepts
    for (int i = 0; i < 4; i++)
        file[8 + i] = (uint8_t)(claimed >> (8 * i));
    put(path, file);
    void *buf = nullptr;
    int64_t len = 0;
    bool ok = false;
    size_t largest = allocation_probe::largest_during(
        [&] { ok = vzipstream_read_file(path.c_str(), &buf, &len); });
    ASSERT_TRUE(ok);
    ASSERT_EQ(len, 5000);
    EXPECT_EQ(0, memcmp(buf, data.data(), data.size()));
    free(buf);
    if (allocation_probe::available())
    {
        // One MiB lies well above the 5000 bytes held and well below the 16 MiB claimed.
        EXPECT_LT(largest, 1u << 20);
    }
}

TEST(ChunkedStream, ServesTheInterfaceStreamsCompressedKind)
{
    std::string path = at("intf.vz");
    intf_stream_t *w = intf_stream_open_vzip(path.c_str(), FILESTREAM_ACCESS_WRITE);
    ASSERT_NE(w, nullptr);
    auto data = pattern(140000);
    EXPECT_EQ(intf_stream_write(w, data.data(), (int64_t)data.size()), (int64_t)data.size());
    EXPECT_EQ(intf_stream_close(w), 0);
    // Closing does not release the stream object itself; the caller frees it, here and after
    // reading.
    free(w);
    void *buf = nullptr;
    int64_t len = 0;
    ASSERT_TRUE(vzipstream_read_file(path.c_str(), &buf, &len));
    ASSERT_EQ(len, (int64_t)data.size());
    EXPECT_EQ(0, memcmp(buf, data.data(), data.size()));
    free(buf);
    intf_stream_t *r = intf_stream_open_vzip(path.c_str(), FILESTREAM_ACCESS_READ);
    ASSERT_NE(r, nullptr);
    // The size reported is that of the unpacked data, not of the file.
    EXPECT_EQ(intf_stream_get_size(r), (int64_t)data.size());
    intf_stream_close(r);
    free(r);
}
