// Disc identification: data tracks of cue and gdi sheets, and serials of the disc formats.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "2_catalogues/database/task_database_cue.h"
#include "support/app_process.h"

using app_process::write_file;

namespace
{

class Disc : public ::testing::Test
{
protected:
    // Starts each test with an empty folder; a failure here stops the test before it reads sheets
    // from an earlier run.
    void SetUp() override
    {
        dir = app_process::test_home() + "/disc";
        ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    }
    std::string dir;
};

TEST_F(Disc, CueDataTracks)
{
    // Sizes are whole sectors of 2352 bytes, the sector size the sheets declare, so frame n of a
    // sheet is byte n * 2352 of its file.
    write_file(dir + "/one.bin", std::string(20 * 2352, 'x'));
    write_file(dir + "/t1.bin", std::string(3 * 2352, 'a'));
    write_file(dir + "/t2 big.bin", std::string(8 * 2352, 'b'));
    write_file(dir + "/t3.bin", std::string(2 * 2352, 'c'));
    struct
    {
        const char *what;
        const char *sheet;
        bool first_only;
        int rc;
        // Null for the failing cases, in which the outputs are not checked.
        const char *track;
        // In bytes. In the first case track 2 starts at its INDEX 00, frame 10, so the data track
        // is 10 sectors long and not 12. In the pregap case INDEX 00 is frame 2 of 20, which gives
        // an offset of 2 and a size of 18 sectors.
        uint64_t offset, size;
    } cases[] = {
        {"data then audio in one file",
         "FILE \"one.bin\" BINARY\n TRACK 01 MODE1/2352\n INDEX 01 00:00:00\n TRACK 02 AUDIO\n "
         "INDEX 00 00:00:10\n"
         " INDEX 01 00:00:12\n",
         false, 0, "one.bin", 0, 10 * 2352},
        {"the largest of one file per track",
         "file t1.bin binary\n track 01 mode1/2352\n index 01 00:00:00\nFILE \"t2 big.bin\" "
         "BINARY\n Track 02 MODE1/2352\n"
         " INDEX 01 00:00:00\nFILE t3.bin BINARY\n TRACK 03 audio\n INDEX 01 00:00:00\n",
         false, 0, "t2 big.bin", 0, 8 * 2352},
        {"the first with first only",
         "FILE t1.bin BINARY\n TRACK 01 MODE1/2352\n INDEX 01 00:00:00\nFILE \"t2 big.bin\" "
         "BINARY\n TRACK 02 MODE1/2352\n"
         " INDEX 01 00:00:00\n",
         true, 0, "t1.bin", 0, 3 * 2352},
        {"pregap counts",
         "FILE one.bin BINARY\n TRACK 01 MODE2/2352\n INDEX 00 00:00:02\n INDEX 01 00:00:04\n",
         false, 0, "one.bin", 2 * 2352, 18 * 2352},
        {"no data track", "FILE one.bin BINARY\n TRACK 01 AUDIO\n INDEX 01 00:00:00\n", false, -22,
         nullptr, 0, 0},
        {"bad time stamp", "FILE one.bin BINARY\n TRACK 01 MODE1/2352\n INDEX 01 1:2\n", false, -22,
         nullptr, 0, 0},
    };
    for (auto &c : cases)
    {
        write_file(dir + "/s.cue", c.sheet);
        // Both start at 99, which no case expects, so an output left unwritten on success shows
        // up.
        uint64_t offset = 99, size = 99;
        char track[4096] = "";
        EXPECT_EQ(cue_sheet_find_data_track((dir + "/s.cue").c_str(), c.first_only, &offset, &size,
                                            track, sizeof(track)),
                  c.rc)
            << c.what;
        if (c.track)
        {
            // The file named in the sheet is returned joined to the folder of the sheet.
            EXPECT_EQ(std::string(track), dir + "/" + c.track) << c.what;
            EXPECT_EQ(offset, c.offset) << c.what;
            EXPECT_EQ(size, c.size) << c.what;
        }
    }
    char track[4096];
    uint64_t o, s;
    EXPECT_LT(cue_sheet_find_data_track((dir + "/missing.cue").c_str(), false, &o, &s, track,
                                        sizeof(track)),
              0);
}

TEST_F(Disc, GdiSkipsTheAudioTrack)
{
    write_file(dir + "/a.raw", std::string(2352, 'a'));
    write_file(dir + "/empty.bin", "");
    write_file(dir + "/d.bin", std::string(100, 'd'));
    // In each line the third column is the kind of track (0 audio, 4 data) and the fifth the file.
    // Track 1 is passed over as audio and track 2 because its file is empty, which leaves d.bin.
    write_file(dir + "/g.gdi",
               "3\n1 0 0 2352 a.raw 0\n2 10 4 2352 empty.bin 0\n3 20 4 2352 d.bin 0\n");
    char track[4096] = "";
    ASSERT_EQ(gdi_sheet_find_data_track((dir + "/g.gdi").c_str(), track, sizeof(track)), 0);
    EXPECT_EQ(std::string(track), dir + "/d.bin");
    // The only track is data, but its file does not exist, so the search ends in an error.
    write_file(dir + "/m.gdi", "2\n1 0 4 2352 missing.bin 0\n");
    EXPECT_LT(gdi_sheet_find_data_track((dir + "/m.gdi").c_str(), track, sizeof(track)), 0);
    // A sheet with nothing but audio gives -22, the same code as a cue sheet without a data track.
    write_file(dir + "/x.gdi", "1\n1 0 0 2352 a.raw 0\n");
    EXPECT_EQ(gdi_sheet_find_data_track((dir + "/x.gdi").c_str(), track, sizeof(track)), -22);
}

TEST_F(Disc, SerialsByFormat)
{
    std::string psp(40000, '\0');
    // 32776 is 16 * 2048 + 8, the place of the system name in the volume descriptor of an ISO 9660
    // image. The serial itself lies elsewhere, at 30000.
    std::memcpy(&psp[32776], "PSP GAME", 8);
    std::memcpy(&psp[30000], "ULUS-10041", 10);
    std::string gc(2048, '\0');
    std::memcpy(&gc[0], "GALE01", 6);
    // Only eight of the 17 bytes are given; the language sets the other nine to zero.
    const unsigned char gc_magic[17] = {0x00, 0x01, 0xC7, 0x04, 0x80, 0x28, 0x00, 0x60};
    std::memcpy(&gc[1024], gc_magic, 17);
    // The 8-byte start and 504 zeros put the game's code at offset 512.
    std::string wbfs =
        std::string("WBFS\0\0\0\0", 8) + std::string(504, '\0') + "RMCE01" + std::string(100, '\0');
    std::string nothing(20000, 'a');
    struct
    {
        const char *name;
        std::string bytes;
        // Null means that no serial is to be found, as in a file of plain letters without the mark
        // of a known format.
        const char *serial;
    } cases[] = {
        {"psp.iso", psp, "ULUS-10041"},
        {"gc.iso", gc, "GALE01"},
        {"wii.wbfs", wbfs, "RMCE01"},
        {"plain.iso", nothing, nullptr},
    };
    for (auto &c : cases)
    {
        write_file(dir + "/" + c.name, c.bytes);
        char serial[DISC_SERIAL_MAX] = "";
        bool found =
            file_read_disc_serial((dir + "/" + c.name).c_str(), 0, DISC_WHOLE_FILE, serial);
        EXPECT_EQ(found, c.serial != nullptr) << c.name;
        if (c.serial)
        {
            EXPECT_STREQ(serial, c.serial) << c.name;
        }
    }
    // A range that runs past the file is refused.
    char serial[DISC_SERIAL_MAX];
    uint32_t crc;
    // The file has 2048 bytes and this range would end at 6000.
    EXPECT_FALSE(file_read_disc_serial((dir + "/gc.iso").c_str(), 1000, 5000, serial));
    // Starts inside the file but ends at 2100, 52 bytes past its end, so checking the start alone
    // is not enough.
    EXPECT_FALSE(file_range_crc32((dir + "/gc.iso").c_str(), 2000, 100, &crc));
    // The six bytes are "GALE01", which gives the sum a fixed expected value.
    ASSERT_TRUE(file_range_crc32((dir + "/gc.iso").c_str(), 0, 6, &crc));
    EXPECT_EQ(crc, 0xEF0774E9u);
}

} // namespace
