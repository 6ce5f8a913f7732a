// The badge cache: what is stored, and the folder's total size.
#include "5_host/cheevos/cheevos_badges.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <sys/stat.h>

#include <formats/image.h>
#include <streams/file_stream.h>

#include "1_base/services/host_log.h"
#include "5_host/cheevos/cheevos_request.h"

namespace
{

// The files of a folder bigger than this are not all looked at: the folder is not one of ours.
const size_t CACHE_SCAN_MAX = 100000;

// One picture found in the cache folder. list_badges fills these records and
// cheevos_badge_cache_store spends them: size feeds the running total, name is matched against the
// badge being written and the keep list, and mtime_ns sets the order of removal.
struct cached_badge
{
    std::string name;
    uint64_t size;
    int64_t mtime_ns;
};

bool ends_with(const std::string &s, const char *tail)
{
    size_t n = std::strlen(tail);
    // The size test comes first, so the subtraction cannot wrap for a name shorter than the tail.
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// The badges in the folder (regular ".png" files), changed longest ago first.
std::vector<cached_badge> list_badges(const std::string &dir)
{
    std::vector<cached_badge> out;
    DIR *d = opendir(dir.c_str());
    if (!d)
        return out;
    for (struct dirent *e; out.size() < CACHE_SCAN_MAX && (e = readdir(d)) != nullptr;)
    {
        std::string name = e->d_name;
        struct stat st;
        // lstat looks at the entry itself, so a symbolic link named like a badge is neither
        // counted nor removed. The name is joined to dir with no separator, so dir must end in
        // one.
        if (!ends_with(name, ".png") || lstat((dir + name).c_str(), &st) != 0 ||
            !S_ISREG(st.st_mode))
            continue;
        out.push_back({name, (uint64_t)st.st_size,
                       (int64_t)st.st_mtim.tv_sec * 1000000000 + st.st_mtim.tv_nsec});
    }
    closedir(d);
    // Equal times fall back to the name, so the order does not depend on the one readdir gives.
    std::sort(out.begin(), out.end(),
              [](const cached_badge &a, const cached_badge &b)
              { return a.mtime_ns != b.mtime_ns ? a.mtime_ns < b.mtime_ns : a.name < b.name; });
    return out;
}

} // namespace

bool cheevos_badge_image_ok(const void *data, size_t len)
{
    static const uint8_t png_magic[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    const uint8_t *p = (const uint8_t *)data;
    if (!p || len < 8 || len > CHEEVOS_ANSWER_MAX_BADGE)
        return false;
    enum image_type type = std::memcmp(p, png_magic, 8) == 0              ? IMAGE_TYPE_PNG
                           : p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF ? IMAGE_TYPE_JPEG
                                                                          : IMAGE_TYPE_NONE;
    // The declared size is checked before anything is decoded, so a small file that claims huge
    // sides is turned down before its pixels take memory.
    uint64_t w = 0, h = 0;
    if (type == IMAGE_TYPE_NONE || !image_texture_get_declared_size(type, p, len, &w, &h) ||
        w == 0 || h == 0 || w > CHEEVOS_BADGE_MAX_SIDE || h > CHEEVOS_BADGE_MAX_SIDE)
        return false;
    struct texture_image image = {};
    bool ok = image_texture_load_buffer(type, p, len, &image, 24, 16, 8, 0) && image.pixels &&
              image.width == w && image.height == h;
    // free takes null, so this also covers a decode that produced no pixels.
    std::free(image.pixels);
    return ok;
}

bool cheevos_badge_cache_store(const std::string &dir, const std::string &file, const void *data,
                               size_t len, const std::vector<std::string> &keep, uint64_t cache_max)
{
    // A badge bigger than the whole cache is refused before any other is removed for it.
    if (len > cache_max)
        return false;
    std::vector<cached_badge> badges = list_badges(dir);
    uint64_t total = 0;
    // The file about to be replaced counts as nothing. With a limit of 100, stored badges of 60
    // and 30 and a new one of 20, 90 + 20 is too much; removing the 60 leaves 30 + 20, which fits.
    for (const cached_badge &b : badges)
        total += b.name == file ? 0 : b.size;
    // The oldest badges of other games go first.
    for (size_t i = 0; i < badges.size() && total + len > cache_max; i++)
    {
        const cached_badge &b = badges[i];
        if (b.name == file || std::find(keep.begin(), keep.end(), b.name) != keep.end())
            continue;
        // Only a removal that worked lowers the total, so a file that stays behind still counts
        // against the limit.
        if (filestream_delete((dir + b.name).c_str()) == 0)
            total -= b.size;
    }
    if (total + len > cache_max)
    {
        log_warn("[ACHIEVEMENTS]: The badge cache is full (%llu bytes of this game's badges and "
                 "those that could "
                 "not be removed): %s is not stored\n",
                 (unsigned long long)total, file.c_str());
        return false;
    }
    return filestream_write_file((dir + file).c_str(), data, (int64_t)len);
}
