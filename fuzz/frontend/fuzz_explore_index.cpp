// The explore index over an arbitrary playlist and database: the input's first byte splits the
// rest into a ".vpl" and a ".vdb" of one system, and the index is built over them and freed.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "1_base/configuration/configuration.h"
#include "2_catalogues/database/playlist.h"
#include "6_menu/lists/menu_explore.h"

namespace
{
bool write_file(const std::string &path, const uint8_t *data, size_t size)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    if (size)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static std::string dir;
    static settings_t *settings;
    if (dir.empty())
    {
        const char *tmp = std::getenv("TMPDIR");
        dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_explore." + std::to_string(getpid());
        for (const char *sub : {"", "/playlists", "/db"})
            if (mkdir((dir + sub).c_str(), 0700) != 0 && errno != EEXIST)
                std::abort();
        settings = static_cast<settings_t *>(std::calloc(1, sizeof(settings_t)));
        std::snprintf(settings->paths.playlist_directory,
                      sizeof(settings->paths.playlist_directory), "%s",
                      (dir + "/playlists").c_str());
        std::snprintf(settings->paths.content_database_path,
                      sizeof(settings->paths.content_database_path), "%s", (dir + "/db").c_str());
    }
    if (!size)
        return 0;
    size_t split = 1 + (size_t)data[0] * (size - 1) / 255;
    if (!write_file(dir + "/playlists/Sys.vpl", data + 1, split - 1) ||
        !write_file(dir + "/db/Sys.vdb", data + split, size - split))
        return 0;
    explore_state_t *x = explore_build_index(settings);
    if (!x)
        return 0;
    for (const explore_entry_t &e : x->entries)
        if (!e.entry || !e.entry->label || !*e.entry->label)
            std::abort();
    for (unsigned c = 0; c < EXPLORE_CAT_COUNT; c++)
        for (size_t i = 0; i < x->by_category[c].size(); i++)
            if (x->by_category[c][i]->index != i)
                std::abort();
    for (playlist_t *pl : x->playlists)
        playlist_free(pl);
    delete x;
    return 0;
}
