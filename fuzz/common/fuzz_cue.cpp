// Parses arbitrary bytes as a cue sheet next to a small image file and reads the track found.
#include <cdrom/cdfs.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static std::string dir = "/tmp/fuzz_cue_" + std::to_string(getpid());
    static bool made = false;
    if (!made)
    {
        std::string cmd = "mkdir -p " + dir;
        if (system(cmd.c_str()) != 0)
            return 0;
        FILE *img = fopen((dir + "/disc.bin").c_str(), "wb");
        if (!img)
            return 0;
        for (int i = 0; i < 20 * 2352; i++)
            fputc(i & 0xFF, img);
        fclose(img);
        made = true;
    }
    std::string cue = dir + "/sheet.cue";
    FILE *f = fopen(cue.c_str(), "wb");
    if (!f)
        return 0;
    if (size)
        fwrite(data, 1, size, f);
    fclose(f);
    for (unsigned track : {0u, 1u, 2u})
    {
        cdfs_track_t *t = cdfs_open_cue_track(cue.c_str(), track);
        if (!t)
            continue;
        cdfs_file_t file;
        if (cdfs_open_file(&file, t))
        {
            uint8_t buf[5000];
            if (cdfs_read_file(&file, buf, sizeof(buf)) > (int64_t)sizeof(buf))
                abort();
        }
        cdfs_close_track(t);
    }
    return 0;
}
