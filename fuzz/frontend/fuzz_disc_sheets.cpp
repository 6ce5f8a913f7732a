// The cue and gdi sheet readers and the disc serial readers on arbitrary bytes: the input is
// written as a sheet (cue and gdi) and as a disc image, and every reader runs over it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "2_catalogues/database/task_database_cue.h"

namespace
{

void write_file(const std::string &path, const uint8_t *data, size_t size)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
    if (size)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static std::string dir;
    if (dir.empty())
    {
        const char *tmp = std::getenv("TMPDIR");
        dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_disc." + std::to_string(getpid());
        std::system(("mkdir -p '" + dir + "'").c_str());
        // Track files a sheet may name.
        write_file(dir + "/track.bin", (const uint8_t *)"\x00\xff\xff\xff", 4);
        write_file(dir + "/empty.bin", nullptr, 0);
    }
    std::string cue = dir + "/in.cue", gdi = dir + "/in.gdi", image = dir + "/in.iso";
    write_file(cue, data, size);
    write_file(gdi, data, size);
    write_file(image, data, size);

    uint64_t offset = 0, length = 0;
    char track[4096];
    cue_sheet_find_data_track(cue.c_str(), false, &offset, &length, track, sizeof(track));
    cue_sheet_find_data_track(cue.c_str(), true, &offset, &length, track, sizeof(track));
    gdi_sheet_find_data_track(gdi.c_str(), track, sizeof(track));
    char serial[DISC_SERIAL_MAX];
    uint32_t crc = 0;
    cue_sheet_read_serial(cue.c_str(), serial);
    cue_sheet_track_crc32(cue.c_str(), &crc);
    gdi_sheet_track_crc32(gdi.c_str(), &crc);
    file_read_disc_serial(image.c_str(), 0, DISC_WHOLE_FILE, serial);
    file_read_disc_serial(image.c_str(), size / 3, size / 2, serial);
    file_range_crc32(image.c_str(), size / 4, size / 2, &crc);

    intf_stream_t *s = intf_stream_open_file(cue.c_str(), 1);
    if (s)
    {
        // Each call consumes at least one token: the input's size bounds the walk.
        for (size_t i = 0; i <= size && cue_sheet_next_file(s, cue.c_str(), track, sizeof(track));
             i++)
        {
        }
        intf_stream_close(s);
        std::free(s);
    }
    s = intf_stream_open_file(gdi.c_str(), 1);
    if (s)
    {
        for (size_t i = 0; i <= size && gdi_sheet_next_file(s, gdi.c_str(), track, sizeof(track));
             i++)
        {
        }
        intf_stream_close(s);
        std::free(s);
    }
    return 0;
}
