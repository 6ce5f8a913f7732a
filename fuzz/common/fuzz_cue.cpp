// Parses arbitrary bytes as a cue sheet next to a small image file and reads the track found.
#include <cdrom/cdfs.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
// A private folder of its own for the cue sheet and its image, removed when the process ends.
std::string g_dir;

void remove_dir()
{
    std::remove((g_dir + "/sheet.cue").c_str());
    std::remove((g_dir + "/disc.bin").c_str());
    rmdir(g_dir.c_str());
}

bool make_dir()
{
    const char *tmp = std::getenv("TMPDIR");
    std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_cue_XXXXXX";
    if (!mkdtemp(name.data()))
        return false;
    g_dir = name;
    std::atexit(remove_dir);
    FILE *img = fopen((g_dir + "/disc.bin").c_str(), "wb");
    if (!img)
        return false;
    for (int i = 0; i < 20 * 2352; i++)
        fputc(i & 0xFF, img);
    return fclose(img) == 0;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool made = make_dir();
    if (!made)
        return 0;
    const std::string &dir = g_dir;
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
