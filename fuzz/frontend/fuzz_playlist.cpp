// The playlist reader on arbitrary file contents (both file forms and the compressed form), then
// sorting, editing and writing what it read.
#include "2_catalogues/database/playlist.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static std::string dir;
    if (dir.empty())
    {
        const char *tmp = std::getenv("TMPDIR");
        dir =
            std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_playlist." + std::to_string(getpid());
        std::string mk = dir;
        if (mkdir(mk.c_str(), 0700) != 0 && errno != EEXIST)
            std::abort();
    }
    std::string in = dir + "/in.vpl";
    std::string out = dir + "/out.vpl";
    FILE *f = std::fopen(in.c_str(), "wb");
    if (!f)
        return 0;
    if (size)
        std::fwrite(data, 1, size, f);
    std::fclose(f);

    playlist_config_t config;
    std::memset(&config, 0, sizeof(config));
    config.capacity = 64;
    config.fuzzy_archive_match = (size & 1) != 0;
    playlist_config_set_path(&config, in.c_str());
    playlist_config_set_base_content_directory(&config, (size & 2) ? "/base/folder" : nullptr);
    playlist_t *pl = playlist_init(&config);
    if (!pl)
        return 0;
    // Every stored entry is read, also past the capacity (which bounds additions only).
    playlist_qsort(pl);
    if (playlist_size(pl) > 0)
    {
        const playlist_entry *first = playlist_get_index(pl, 0);
        if (first && first->path)
            (void)playlist_entry_exists(pl, first->path);
        playlist_delete_index(pl, 0);
    }
    playlist_config_set_path(playlist_get_config(pl), out.c_str());
    playlist_get_config(pl)->old_format = (size & 4) != 0;
    playlist_get_config(pl)->compress = (size & 8) != 0;
    const size_t kept = playlist_size(pl);
    const bool written = playlist_write_file(pl);
    playlist_free(pl);
    // What was written in the JSON form reads back whole (a playlist left empty may not be written
    // at all). The old form is no such check: a first path that begins with "{" reads back as
    // the JSON form.
    if (written && kept > 0 && !(size & 4))
    {
        playlist_config_t back;
        std::memset(&back, 0, sizeof(back));
        back.capacity = 64;
        playlist_config_set_path(&back, out.c_str());
        playlist_t *again = playlist_init(&back);
        if (!again || playlist_size(again) != kept)
            std::abort();
        playlist_free(again);
    }
    std::remove(in.c_str());
    std::remove(out.c_str());
    return 0;
}
