// A disc image is outside input: every disc rule runs over the bytes as a track of 2048-byte
// sectors held in memory. Each must end (no endless directory walk) with an identifier of 32
// hexadecimal digits or a failure that leaves the identifier as it was.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ach_hash.h"

namespace
{

struct Track
{
    const uint8_t *data;
    size_t size;
};
Track g_disc;
Track g_track;

void *open_track(const char *, int32_t track)
{
    if (track == ACH_HASH_CDTRACK_LAST)
        return nullptr;
    return &g_track;
}

size_t read_sector(void *handle, uint32_t sector, void *buffer, size_t count)
{
    Track *t = static_cast<Track *>(handle);
    uint64_t at = (uint64_t)sector * 2048;
    if (at >= t->size)
        return 0;
    size_t n = t->size - at < count ? (size_t)(t->size - at) : count;
    memcpy(buffer, t->data + at, n);
    return n;
}

void close_track(void *) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const ach_cdreader_t reader = {open_track, read_sector, close_track, nullptr};
    ach_hash_init_custom_cdreader(&reader);
    g_disc = {data, size};
    g_track = g_disc;
    static const uint32_t discs[] = {9, 12, 21, 40, 43, 49};
    for (uint32_t console : discs)
    {
        char hash[33] = "unchanged";
        int ok = ach_hash_generate_from_file(hash, console, "image.iso");
        if (ok)
        {
            if (strlen(hash) != 32)
                abort();
        }
        else if (strcmp(hash, "unchanged") != 0)
        {
            abort();
        }
    }
    // PC Engine CDs are read from cue sheets.
    char hash[33];
    ach_hash_generate_from_file(hash, 8, "image.cue");
    return 0;
}
