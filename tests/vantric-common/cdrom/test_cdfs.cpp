// CD tracks read by sector from ISO images made by xorriso, from raw 2352-byte copies of them,
// and through cue sheets.
#include <cdrom/cdfs.h>
#include <streams/file_stream.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The tests write fixed file names into this folder, so a later test overwrites the files of an
// earlier one.
std::string home()
{
    const char *h = getenv("QV_TEST_HOME");
    return h ? h : "/tmp";
}

std::vector<uint8_t> slurp(const std::string &path)
{
    void *buf = nullptr;
    int64_t len = 0;
    // EXPECT is used because ASSERT macros need a function returning void. A failed read therefore
    // continues with len at zero or below, which is clamped so that the result is an empty vector.
    EXPECT_TRUE(filestream_read_file(path.c_str(), &buf, &len));
    std::vector<uint8_t> v((uint8_t *)buf, (uint8_t *)buf + (len > 0 ? len : 0));
    free(buf);
    return v;
}

// An ISO image with one file of known contents, made by xorriso.
std::string make_iso()
{
    std::string dir = home() + "/isotree";
    std::string iso = home() + "/disc.iso";
    std::string cmd = "mkdir -p " + dir + " && head -c 10000 /dev/zero | tr '\\0' 'Q' > " + dir +
                      "/data.bin && xorriso -as mkisofs -quiet -V TESTDISC -o " + iso + " " + dir +
                      " >/dev/null 2>&1";
    EXPECT_EQ(0, system(cmd.c_str()));
    return iso;
}

// Wraps 2048-byte sectors into raw 2352-byte sectors (sync, header, data, zero EDC/ECC).
std::vector<uint8_t> raw_mode1(const std::vector<uint8_t> &iso, size_t lead_sectors = 0)
{
    // Lead sectors are filled with 0x11 and carry no sync pattern, standing in for audio before
    // the data track.
    std::vector<uint8_t> out(lead_sectors * 2352, 0x11);
    // Integer division drops a partial sector at the end, so callers pass an image whose size is a
    // multiple of 2048.
    for (size_t s = 0; s < iso.size() / 2048; s++)
    {
        // Zero-filled, so byte 11, which closes the sync pattern, and the 288 bytes after the data
        // (2352 - 16 - 2048) need no writing.
        uint8_t sector[2352] = {};
        sector[0] = 0;
        memset(sector + 1, 0xFF, 10);
        sector[15] = 1;
        memcpy(sector + 16, &iso[s * 2048], 2048);
        out.insert(out.end(), sector, sector + 2352);
    }
    return out;
}

std::vector<uint8_t> read_all(cdfs_track_t *t)
{
    cdfs_file_t f;
    EXPECT_TRUE(cdfs_open_file(&f, t));
    // f.size counts user data alone, without raw headers, which is why a raw track can be compared
    // directly with the ISO bytes.
    std::vector<uint8_t> out(f.size);
    EXPECT_EQ(cdfs_read_file(&f, out.data(), out.size()), (int64_t)out.size());
    return out;
}
} // namespace

TEST(Cdfs, ReadsIsoAndRawImagesBySector)
{
    std::string iso_path = make_iso();
    auto iso = slurp(iso_path);
    ASSERT_EQ(iso.size() % 2048, 0u);
    // ISO 9660 puts the first volume descriptor at sector 16, with the identifier one byte in.
    // Checking it first separates a bad xorriso image from a reader error.
    ASSERT_EQ(0, memcmp(&iso[16 * 2048 + 1], "CD001", 5));

    cdfs_track_t *t = cdfs_open_data_track(iso_path.c_str());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->sector_size, 2048u);
    EXPECT_EQ(t->header_size, 0u);
    EXPECT_EQ(read_all(t), iso);

    // 3000 bytes: sector 0 and 952 bytes of sector 1; then 1096 bytes from the sector buffer.
    cdfs_file_t f;
    ASSERT_TRUE(cdfs_open_file(&f, t));
    std::vector<uint8_t> a(3000), b(1096);
    // Seeks by hand: the sector number and the byte position must be set together and agree, as
    // pos = current_sector * 2048.
    f.current_sector = 16;
    f.pos = 16 * 2048;
    ASSERT_EQ(cdfs_read_file(&f, a.data(), a.size()), 3000);
    EXPECT_EQ(0, memcmp(a.data(), &iso[16 * 2048], 3000));
    ASSERT_EQ(cdfs_read_file(&f, b.data(), b.size()), 1096);
    EXPECT_EQ(0, memcmp(b.data(), &iso[16 * 2048 + 3000], 1096));
    cdfs_close_track(t);

    std::string raw_path = home() + "/disc.bin";
    auto raw = raw_mode1(iso);
    ASSERT_TRUE(filestream_write_file(raw_path.c_str(), raw.data(), (int64_t)raw.size()));
    // Same contents with a 2352-byte stride and a 16-byte header before the data; the reader has
    // to skip both header and trailer to give back the plain ISO bytes.
    t = cdfs_open_track(raw_path.c_str(), 1);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->sector_size, 2352u);
    EXPECT_EQ(t->header_size, 16u);
    EXPECT_EQ(read_all(t), iso);
    cdfs_close_track(t);
    // A bare image has a single track, so asking for number 2 fails.
    EXPECT_EQ(cdfs_open_track(raw_path.c_str(), 2), nullptr);

    std::string odd = home() + "/odd.iso";
    // Five bytes cannot hold even one sector.
    ASSERT_TRUE(filestream_write_file(odd.c_str(), "12345", 5));
    EXPECT_EQ(cdfs_open_raw_track(odd.c_str()), nullptr);
    EXPECT_EQ(cdfs_open_raw_track((home() + "/disc.img").c_str()), nullptr);
}

TEST(Cdfs, CueSheetFindsTheDataTrackAfterAudio)
{
    auto iso = slurp(make_iso());
    // Two seconds of audio (150 frames) before the data track.
    auto raw = raw_mode1(iso, 150);
    std::string bin = home() + "/game track.bin";
    ASSERT_TRUE(filestream_write_file(bin.c_str(), raw.data(), (int64_t)raw.size()));
    std::string cue = home() + "/game.cue";
    // Mixes CRLF line ends, lower-case keywords, a quoted name with a space and a pregap index,
    // all of which the parser must accept. The name has no folder, so it is resolved next to the
    // sheet.
    std::string sheet = "FILE \"game track.bin\" BINARY\r\n"
                        "  TRACK 01 AUDIO\r\n"
                        "    INDEX 01 00:00:00\r\n"
                        "  track 02 mode1/2352\r\n"
                        "    INDEX 00 00:01:74\r\n"
                        "    INDEX 01 00:02:00\r\n";
    ASSERT_TRUE(filestream_write_file(cue.c_str(), sheet.data(), (int64_t)sheet.size()));
    cdfs_track_t *t = cdfs_open_data_track(cue.c_str());
    ASSERT_NE(t, nullptr);
    // INDEX 01 marks the start, not INDEX 00. At 75 frames per second 00:02:00 is sector 150,
    // while 00:01:74 would be 149.
    EXPECT_EQ(t->first_sector_offset, 2352u * 150);
    EXPECT_EQ(t->header_size, 16u);
    cdfs_file_t f;
    ASSERT_TRUE(cdfs_open_file(&f, t));
    std::vector<uint8_t> pvd(2048);
    // Sectors count from the start of the track, so 16 here is sector 166 of the bin file.
    f.current_sector = 16;
    f.pos = 16 * 2048;
    ASSERT_EQ(cdfs_read_file(&f, pvd.data(), 2048), 2048);
    EXPECT_EQ(0, memcmp(pvd.data(), &iso[16 * 2048], 2048));
    cdfs_close_track(t);

    EXPECT_EQ(cdfs_open_cue_track(cue.c_str(), 1), nullptr); // track 1 is audio
    // An unquoted file name and bare line feeds are valid too; the open fails because the sheet
    // has no data track, not because of its syntax.
    std::string no_data = "FILE x.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n";
    ASSERT_TRUE(filestream_write_file(cue.c_str(), no_data.data(), (int64_t)no_data.size()));
    EXPECT_EQ(cdfs_open_data_track(cue.c_str()), nullptr);
}

TEST(Cdfs, CueTrackMustStartInsideItsImage)
{
    // Ten raw sectors; a data track after an audio track, starting at sector 9, holds the
    // image's last sector; one starting at sector 10 or a minute in lies past its end.
    std::vector<uint8_t> image(10 * 2352, 0x22);
    std::string bin = home() + "/short.bin";
    ASSERT_TRUE(filestream_write_file(bin.c_str(), image.data(), (int64_t)image.size()));
    std::string cue = home() + "/short.cue";
    struct Case
    {
        const char *index;
        bool opens;
    } cases[] = {{"00:00:09", true}, {"00:00:10", false}, {"01:00:00", false}};
    for (const Case &c : cases)
    {
        std::string sheet =
            "FILE short.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 MODE1/2352\n"
            "INDEX 01 " +
            std::string(c.index) + "\n";
        ASSERT_TRUE(filestream_write_file(cue.c_str(), sheet.data(), (int64_t)sheet.size()));
        cdfs_track_t *t = cdfs_open_cue_track(cue.c_str(), 2);
        EXPECT_EQ(t != nullptr, c.opens) << c.index;
        if (t)
        {
            EXPECT_EQ(t->first_sector_offset, 9u * 2352);
        }
        // Also reached with null in the two refused cases, so closing must accept null.
        cdfs_close_track(t);
    }
}
