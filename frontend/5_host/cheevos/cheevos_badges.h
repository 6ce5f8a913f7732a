// The badge cache: the pictures of a game's achievements kept in a folder of their own, each
// stored only when it is a picture, the folder kept within a total size.
#ifndef QUORVANE_CHEEVOS_BADGES_H
#define QUORVANE_CHEEVOS_BADGES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The largest side of a badge picture, and the most the cache folder's badges take together.
#define CHEEVOS_BADGE_MAX_SIDE 1024u
#define CHEEVOS_BADGE_CACHE_MAX (32ull << 20)

// True for a PNG or JPEG within CHEEVOS_ANSWER_MAX_BADGE bytes and CHEEVOS_BADGE_MAX_SIDE pixels a
// side that decodes whole; anything else a server answers (a web page, a cut file) is not a badge.
bool cheevos_badge_image_ok(const void *data, size_t len);

// Writes one badge (a file name of the folder) in place, first removing the badges changed longest
// ago, except those named in `keep` (the running game's), while the folder would hold more than
// `cache_max` bytes. False (and nothing written) when it cannot be stored within that size or the
// write fails.
bool cheevos_badge_cache_store(const std::string &dir, const std::string &file, const void *data,
                               size_t len, const std::vector<std::string> &keep,
                               uint64_t cache_max = CHEEVOS_BADGE_CACHE_MAX);

#endif
