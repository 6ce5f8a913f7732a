/*
 * Drives the stream backends through their shared table of functions: a test makes a stream, sets
 * input and output, calls trans and checks its result, its status and the counts read and written.
 * The pipe backend shows the bare contract, and the two zlib backends are checked against zlib
 * itself, so that an error shared by both directions cannot cancel out. The last test runs the
 * one-call helper that allocates its own output.
 */
#include <streams/trans_stream.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>
#include <zlib.h>

TEST(TransStream, PipeCopiesWhatFitsAndReportsFullOutput)
{
    const trans_stream_backend *b = trans_stream_find_backend("pipe");
    ASSERT_EQ(b, &pipe_backend);
    EXPECT_EQ(b->inverse, b);
    void *s = b->stream_new();
    uint8_t in[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    uint8_t out[10] = {};
    uint32_t rd = 0, wn = 0;
    trans_stream_status st;

    b->set_in(s, in, 10);
    b->set_out(s, out, 4);
    // A full output with input left over gives false, but it is not a failure: the status says so
    // and 4 of the 10 bytes are done. The caller carries on by setting new pointers past what was
    // used.
    EXPECT_FALSE(b->trans(s, false, &rd, &wn, &st));
    EXPECT_EQ(st, TRANS_STATUS_OUTPUT_FULL);
    EXPECT_EQ(rd, 4u);
    EXPECT_EQ(wn, 4u);
    EXPECT_EQ(0, memcmp(out, in, 4));

    b->set_in(s, in + 4, 4);
    b->set_out(s, out + 4, 6);
    EXPECT_TRUE(b->trans(s, false, &rd, &wn, &st));
    EXPECT_EQ(st, TRANS_STATUS_DONE);
    EXPECT_EQ(rd, 4u);
    EXPECT_EQ(0, memcmp(out, in, 8));
    b->stream_free(s);
}

TEST(TransStream, DeflateRestartsAfterFinishAndInflateUndoesIt)
{
    const trans_stream_backend *d = &zlib_deflate_backend;
    ASSERT_EQ(d->inverse, &zlib_inflate_backend);
    // Options are checked by name for each backend: deflate takes a level but no window_bits, and
    // inflate takes no level.
    EXPECT_TRUE(d->define(nullptr, "level", 6));
    EXPECT_FALSE(d->define(nullptr, "window_bits", 15));
    EXPECT_FALSE(zlib_inflate_backend.define(nullptr, "level", 6));

    std::vector<uint8_t> text(5000);
    // Repeats every 8 bytes but moves up by one every 700, so it packs well without being uniform:
    // byte 0 is 'a', byte 700 is 'e' + 1.
    for (size_t i = 0; i < text.size(); i++)
        text[i] = (uint8_t)("abcdefgh"[i % 8] + i / 700);

    void *s = d->stream_new();
    // Both rounds use one stream object, so the second works only if finishing the first made it
    // ready to start again.
    for (int round = 0; round < 2; round++)
    {
        std::vector<uint8_t> out(8192);
        uint32_t rd = 0, wn = 0;
        trans_stream_status st = TRANS_STATUS_FAILED;
        d->set_in(s, text.data(), (uint32_t)text.size());
        d->set_out(s, out.data(), (uint32_t)out.size());
        ASSERT_TRUE(d->trans(s, true, &rd, &wn, &st));
        EXPECT_EQ(st, TRANS_STATUS_DONE);
        EXPECT_EQ(rd, text.size());
        // Every round is a complete, independent zlib stream.
        std::vector<uint8_t> back(text.size());
        uLongf back_len = back.size();
        // uncompress accepts only a whole stream with header and checksum, so leftovers from the
        // round before would fail here.
        ASSERT_EQ(Z_OK, uncompress(back.data(), &back_len, out.data(), wn));
        EXPECT_EQ(back, text);
    }
    d->stream_free(s);
}

TEST(TransStream, InflateReadsRawDeflateAndFailsOnCorruptData)
{
    std::vector<uint8_t> text(3000, 'x');
    for (size_t i = 0; i < text.size(); i += 7)
        text[i] = (uint8_t)i;
    z_stream z{};
    // Negative window bits make zlib write raw deflate data, with no header or trailer.
    ASSERT_EQ(Z_OK, deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY));
    std::vector<uint8_t> raw(4096);
    z.next_in = text.data();
    z.avail_in = (uInt)text.size();
    z.next_out = raw.data();
    z.avail_out = (uInt)raw.size();
    ASSERT_EQ(Z_STREAM_END, deflate(&z, Z_FINISH));
    raw.resize(z.total_out);
    deflateEnd(&z);

    const trans_stream_backend *b = &zlib_inflate_backend;
    void *s = b->stream_new();
    // Must come before any data. The option value is unsigned, so -15 travels as 4294967281 and
    // has to be taken as signed again.
    ASSERT_TRUE(b->define(s, "window_bits", (uint32_t)-15));
    // Exactly the unpacked size: the output fills up just as the data ends, and that must count as
    // done, not as output full.
    std::vector<uint8_t> out(text.size());
    uint32_t rd = 0, wn = 0;
    trans_stream_status st;
    b->set_in(s, raw.data(), (uint32_t)raw.size());
    b->set_out(s, out.data(), (uint32_t)out.size());
    ASSERT_TRUE(b->trans(s, false, &rd, &wn, &st));
    EXPECT_EQ(st, TRANS_STATUS_DONE);
    EXPECT_EQ(wn, text.size());
    EXPECT_EQ(out, text);
    b->stream_free(s);

    // The same bytes behind a zlib header that is not there: a failure, not silent garbage.
    s = b->stream_new();
    // 0x78 0x9c passes the zlib header check. The 0xff after it fails, as its low bits name the
    // reserved block type 3.
    uint8_t junk[16] = {0x78, 0x9c, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                        0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    b->set_in(s, junk, sizeof(junk));
    b->set_out(s, out.data(), (uint32_t)out.size());
    EXPECT_FALSE(b->trans(s, false, &rd, &wn, &st));
    EXPECT_EQ(st, TRANS_STATUS_FAILED);
    b->stream_free(s);
}

TEST(TransStream, FullRoundTripThroughGrowingOutput)
{
    std::vector<uint8_t> text(200000);
    uint32_t x = 1;
    for (auto &c : text)
    {
        // The top byte of each step looks like noise (the first is 65), so packing hardly shrinks
        // it and the output has to hold about 200000 bytes.
        x = x * 1103515245u + 12345u;
        c = (uint8_t)(x >> 24);
    }
    uint8_t *packed = nullptr, *unpacked = nullptr;
    uint32_t packed_len = 0, unpacked_len = 0;
    ASSERT_TRUE(trans_stream_trans_full(&zlib_deflate_backend, "level", 1, text.data(),
                                        (uint32_t)text.size(), &packed, &packed_len));
    ASSERT_TRUE(trans_stream_trans_full(&zlib_inflate_backend, nullptr, 0, packed, packed_len,
                                        &unpacked, &unpacked_len));
    ASSERT_EQ(unpacked_len, text.size());
    EXPECT_EQ(0, memcmp(unpacked, text.data(), text.size()));
    // A truncated stream is refused.
    free(unpacked);
    // Cleared so that the check below shows the failed call handed out no buffer.
    unpacked = nullptr;
    EXPECT_FALSE(trans_stream_trans_full(&zlib_inflate_backend, nullptr, 0, packed, packed_len / 2,
                                         &unpacked, &unpacked_len));
    EXPECT_EQ(unpacked, nullptr);
    free(packed);
}
