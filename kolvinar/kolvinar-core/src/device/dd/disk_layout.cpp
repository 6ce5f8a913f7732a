// 64DD disk image layouts: the development-kit dump (good tracks only, in logical order) and
// the layout with every physical track in its place.
#include <cstring>

#include "device/dd/dd_controller.h"

namespace
{

const unsigned int ZoneTracks[16] = {158, 158, 149, 149, 149, 149, 149, 114,
                                     158, 158, 149, 149, 149, 149, 149, 114};
const unsigned int zone_sec_size[16] = {232, 216, 208, 192, 176, 160, 144, 128,
                                        216, 208, 192, 176, 160, 144, 128, 112};
const unsigned int start_offset[16] = {0,        6231520,  12033280, 17301920, 22165280, 26623360,
                                       30676160, 34323680, 36804320, 42606080, 48192960, 53056320,
                                       57514400, 61567200, 65214720, 68456960};

// Lists the physical zones in logical order for each disk type; RevDiskTypeZones is the inverse.
// For type 0, position 3 holds zone 9, and entry 9 of the reverse row is 3. A change to one table
// needs the matching change in the other.
const unsigned char DiskTypeZones[7][16] = {
    {0, 1, 2, 9, 8, 3, 4, 5, 6, 7, 15, 14, 13, 12, 11, 10},
    {0, 1, 2, 3, 10, 9, 8, 4, 5, 6, 7, 15, 14, 13, 12, 11},
    {0, 1, 2, 3, 4, 11, 10, 9, 8, 5, 6, 7, 15, 14, 13, 12},
    {0, 1, 2, 3, 4, 5, 12, 11, 10, 9, 8, 6, 7, 15, 14, 13},
    {0, 1, 2, 3, 4, 5, 6, 13, 12, 11, 10, 9, 8, 7, 15, 14},
    {0, 1, 2, 3, 4, 5, 6, 7, 14, 13, 12, 11, 10, 9, 8, 15},
    {0, 1, 2, 3, 4, 5, 6, 7, 15, 14, 13, 12, 11, 10, 9, 8},
};
const unsigned char RevDiskTypeZones[7][16] = {
    {0, 1, 2, 5, 6, 7, 8, 9, 4, 3, 15, 14, 13, 12, 11, 10},
    {0, 1, 2, 3, 7, 8, 9, 10, 6, 5, 4, 15, 14, 13, 12, 11},
    {0, 1, 2, 3, 4, 9, 10, 11, 8, 7, 6, 5, 15, 14, 13, 12},
    {0, 1, 2, 3, 4, 5, 11, 12, 10, 9, 8, 7, 6, 15, 14, 13},
    {0, 1, 2, 3, 4, 5, 6, 13, 12, 11, 10, 9, 8, 7, 15, 14},
    {0, 1, 2, 3, 4, 5, 6, 7, 14, 13, 12, 11, 10, 9, 8, 15},
    {0, 1, 2, 3, 4, 5, 6, 7, 15, 14, 13, 12, 11, 10, 9, 8},
};
// Tells which half of a zone's first good track holds the earlier logical block: 0 for the first
// half, 1 for the second.
const unsigned char StartBlock[7][16] = {
    {0, 0, 0, 1, 0, 1, 0, 1, 1, 1, 1, 0, 1, 0, 1, 1},
    {0, 0, 0, 1, 1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 0},
    {0, 0, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1, 1, 0, 1, 1},
    {0, 0, 0, 1, 0, 1, 1, 0, 1, 1, 0, 1, 0, 1, 0, 0},
    {0, 0, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1, 0, 1, 1, 1},
    {0, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0},
    {0, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 1},
};

enum
{
    SYSTEM_DATA_SIZE = 232,
    SECTORS_PER_TRACK = 170,
    SECTORS_PER_BLOCK = 85
};

// Walks every physical track of every zone and copies one way or the other between the two
// layouts; every copy is bounded by both images.
void convert(uint8_t *mame, size_t mame_size, uint8_t *sdk, size_t sdk_size, bool to_mame)
{
    const uint8_t *sys = to_mame ? sdk : mame;
    // Disk type and defect lists are read at the same offsets whichever image is the source. A
    // type above 6 has no table row, so nothing is copied and the destination stays zeroed.
    unsigned int type = sys[5] & 0x0F;
    if (type > 6)
    {
        return;
    }
    size_t logical_start[17];
    logical_start[0] = 0;
    for (unsigned int k = 0; k < 16; ++k)
    {
        unsigned int q = DiskTypeZones[type][k];
        // Each zone sets 12 tracks aside for defects, so only the rest appear in the logical
        // layout: zone 0 takes (158 - 12) * 170 * 232 = 5758240 bytes. Over all 16 zones this adds
        // up to SDK_FORMAT_DUMP_SIZE.
        logical_start[k + 1] =
            logical_start[k] + size_t(ZoneTracks[q] - 12) * SECTORS_PER_TRACK * zone_sec_size[q];
    }
    for (unsigned int z = 0; z < 16; ++z)
    {
        // Each zone has 12 one-byte entries holding track numbers within that zone. A single
        // cursor walks them alongside the tracks, so they must be in ascending order; an entry out
        // of order would be passed over.
        const uint8_t *defects = sys + 0x20 + 12 * z;
        unsigned int size = zone_sec_size[z];
        size_t block_bytes = size_t(SECTORS_PER_BLOCK) * size;
        size_t logical = logical_start[RevDiskTypeZones[type][z]];
        size_t logical_end = logical_start[RevDiskTypeZones[type][z] + 1];
        bool head1 = z >= 8;
        int a = head1 ? 11 : 0;
        unsigned int p = 0;
        for (unsigned int n = 0; n < ZoneTracks[z]; ++n)
        {
            // Head 1 zones run from the last track down to the first, which is why their defect
            // cursor starts at 11 and counts down.
            unsigned int t = head1 ? ZoneTracks[z] - 1 - n : n;
            size_t track = start_offset[z] + size_t(t) * SECTORS_PER_TRACK * size;
            bool defect = head1 ? (a >= 0 && t == defects[a]) : (a <= 11 && t == defects[a]);
            if (defect)
            {
                a += head1 ? -1 : 1;
                if (to_mame && track + 2 * block_bytes <= mame_size)
                {
                    std::memset(mame + track, 0, 2 * block_bytes);
                }
                // A defective track uses up no logical space and does not flip p, so the next good
                // track continues exactly where the previous one stopped.
                continue;
            }
            // If fewer than 12 defects are listed, the zone's logical space runs out before its
            // tracks do. The loop stops there so that it does not copy from or into the next
            // zone's data.
            if (logical + 2 * block_bytes > logical_end || logical + 2 * block_bytes > sdk_size ||
                track + 2 * block_bytes > mame_size)
            {
                break;
            }
            // The block order alternates with each good track. Where StartBlock is 1, the first
            // track stores its earlier logical block in the second half, the next track in the
            // first half, and so on.
            unsigned int first = StartBlock[type][z] ^ p;
            for (unsigned int b = 0; b < 2; ++b)
            {
                size_t phys = track + size_t(b == 0 ? first : 1 - first) * block_bytes;
                size_t log = logical + b * block_bytes;
                if (to_mame)
                {
                    std::memcpy(mame + phys, sdk + log, block_bytes);
                }
                else
                {
                    std::memcpy(sdk + log, mame + phys, block_bytes);
                }
            }
            logical += 2 * block_bytes;
            p ^= 1;
        }
    }
    (void)SYSTEM_DATA_SIZE;
}

} // namespace

// Clearing the whole destination first leaves the tracks that convert skips as zeros. The buffers
// must not overlap, because dest is wiped before src is read, and each must have the full size of
// its format.
void dd_convert_to_mame(uint8_t *dest, const uint8_t *src)
{
    std::memset(dest, 0, MAME_FORMAT_DUMP_SIZE);
    convert(dest, MAME_FORMAT_DUMP_SIZE, const_cast<uint8_t *>(src), SDK_FORMAT_DUMP_SIZE, true);
}

// The source comes first here, the reverse of dd_convert_to_mame. Contents of defective tracks are
// not carried over, so converting back gives zeros there.
void dd_convert_to_sdk(const uint8_t *src, uint8_t *dest)
{
    std::memset(dest, 0, SDK_FORMAT_DUMP_SIZE);
    // The cast only satisfies the shared signature: with to_mame false, convert does not write to
    // the mame side.
    convert(const_cast<uint8_t *>(src), MAME_FORMAT_DUMP_SIZE, dest, SDK_FORMAT_DUMP_SIZE, false);
}
