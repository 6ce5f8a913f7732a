/*
 * Finds IPS, BPS and UPS patches for a content and applies them to its buffer in memory.
 * patch_content_apply picks the permitted kinds and tries the base paths, then the numbered ones;
 * each file goes through try_patch to patch_apply_file, which calls the decoder for its kind. A
 * decoder reads the old content and builds its result in a separate target buffer, so the caller's
 * buffer is replaced only after success. That is what lets a failed patch be followed by another
 * kind, and lets numbered patches build on each other's results.
 */
#include "2_catalogues/content_aids/patch.h"

#include "1_base/configuration/config_paths.h"
#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include <file/file_path.h>
#include <log/log.h>
#include <streams/file_stream.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <zlib.h>

namespace
{
// Feeds zlib in pieces of at most 1 GiB because its length parameter is a uInt, which can be
// narrower than the 64-bit `len`. Empty data gives 0.
uint32_t crc32_of(const uint8_t *data, uint64_t len)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    while (len > 0)
    {
        uInt chunk = len > 0x40000000u ? 0x40000000u : static_cast<uInt>(len);
        crc = crc32(crc, data, chunk);
        data += chunk;
        len -= chunk;
    }
    return static_cast<uint32_t>(crc);
}

// Builds the value byte by byte, so it depends neither on the host's byte order nor on the
// alignment of `p`.
uint32_t read_le32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The largest patched content held in memory; a patch that declares more is refused.
constexpr uint64_t PATCH_TARGET_MAX = uint64_t(1) << 30;

// Makes sure *target holds `size` bytes; a new zeroed buffer replaces it when it is too small.
patch_error ensure_target(uint8_t **target, uint64_t *capacity, uint64_t size)
{
    // Tested before any allocation, since the size can come straight from a patch's own header.
    if (size > PATCH_TARGET_MAX)
        return PATCH_TARGET_TOO_LARGE;
    // A reused buffer keeps its larger capacity, and only the first `size` bytes are cleared.
    if (*target && *capacity >= size)
    {
        std::memset(*target, 0, static_cast<size_t>(size));
        return PATCH_SUCCESS;
    }
    // At least one byte is requested, so an empty target still gets a real pointer and null can
    // only mean that memory ran out.
    uint8_t *buf = static_cast<uint8_t *>(std::calloc(1, static_cast<size_t>(size ? size : 1)));
    if (!buf)
        return PATCH_TARGET_ALLOC_FAILED;
    // The old buffer is freed only once the new one exists, so a failed allocation leaves
    // `*target` and `*capacity` as they were.
    std::free(*target);
    *target = buf;
    *capacity = size;
    return PATCH_SUCCESS;
}

// Whether a BPS or UPS patch matches the checksum in its last four bytes.
bool patch_checksum_matches(const uint8_t *patch, uint64_t patch_size)
{
    // Needs at least four bytes, or the subtraction wraps; both callers have checked a larger
    // minimum size by then.
    return crc32_of(patch, patch_size - 4) == read_le32(patch + patch_size - 4);
}

// Copies the content bytes in [from, to) into a zeroed target; the bytes past the content's
// end stay 0, without writing them one by one.
void copy_content(uint8_t *out, const uint8_t *source, uint64_t source_size, uint64_t from,
                  uint64_t to)
{
    if (to > source_size)
        to = source_size;
    // A range that begins past the content's end is empty after the clamp, and nothing is copied.
    if (from < to)
        std::memcpy(out + from, source + from, static_cast<size_t>(to - from));
}

// The variable-length numbers of BPS and UPS. False when the number runs past `end` or does
// not fit in 64 bits.
bool read_varint(const uint8_t *patch, uint64_t end, uint64_t *offset, uint64_t *out)
{
    // Each byte carries seven bits, lowest group first, and a set top bit marks the last byte.
    // `*offset` moves past the bytes read even on failure, but never beyond `end`, and callers
    // rely on that when they subtract it.
    uint64_t data = 0, shift = 1;
    for (int i = 0; i < 10; i++)
    {
        if (*offset >= end)
            return false;
        uint8_t x = patch[(*offset)++];
        data += static_cast<uint64_t>(x & 0x7F) * shift;
        if (x & 0x80)
        {
            *out = data;
            return true;
        }
        shift <<= 7;
        // Adding the shift makes two-byte numbers start where one-byte numbers stop: FF is 127 and
        // 00 80 is 128, so no value has two encodings.
        data += shift;
    }
    return false;
}
} // namespace

const char *patch_error_text(patch_error err)
{
    // There is no default case, so compilers that warn about unhandled enumerators can point out a
    // new error without a text.
    switch (err)
    {
        case PATCH_SUCCESS:
            return "the patch was applied";
        case PATCH_PATCH_TOO_SMALL:
            return "the patch file is too short to hold a patch";
        case PATCH_PATCH_INVALID_HEADER:
            return "the patch file does not start with the header of its kind";
        case PATCH_PATCH_INVALID:
            return "the patch is malformed (a record runs past its end, past the content or out of "
                   "order)";
        case PATCH_SOURCE_TOO_SMALL:
            return "the content is smaller than the patch's source";
        case PATCH_TARGET_ALLOC_FAILED:
            return "there is not enough memory for the patched content";
        case PATCH_SOURCE_INVALID:
            return "the content is not the patch's source (its size or checksum differs)";
        case PATCH_TARGET_INVALID:
            return "the patched content does not match the patch's target checksum";
        case PATCH_SOURCE_CHECKSUM_INVALID:
            return "the content's checksum is not the patch's source checksum (a patch for another "
                   "version)";
        case PATCH_TARGET_CHECKSUM_INVALID:
            return "the patched content does not match the patch's target checksum";
        case PATCH_PATCH_CHECKSUM_INVALID:
            return "the patch file's own checksum does not match (it is damaged)";
        case PATCH_TARGET_TOO_LARGE:
            return "the patched content would be larger than the 1 GiB content may have";
    }
    return "unknown error";
}

// ---------------------------------------------------------------------------------------------
// IPS
// ---------------------------------------------------------------------------------------------

// First pass: validates the records and works out the target size.
static patch_error ips_scan(const uint8_t *patch, uint64_t patch_size, uint64_t source_size,
                            uint64_t *target_size)
{
    // Starts after the five-byte header with the source's size, so records can only enlarge the
    // target unless an explicit size follows the end marker.
    uint64_t off = 5, size = source_size;
    while (off + 3 <= patch_size)
    {
        uint32_t address = (patch[off] << 16) | (patch[off + 1] << 8) | patch[off + 2];
        // The marker value is also a possible record address, so it ends the patch only when
        // nothing or exactly three bytes follow. Anywhere else it is read as an ordinary record.
        if (address == 0x454F46)
        {
            if (off + 3 == patch_size)
            {
                *target_size = size;
                return PATCH_SUCCESS;
            }
            // The three extra bytes replace the computed size and may make the target shorter than
            // the source.
            if (off + 6 == patch_size)
            {
                *target_size = (patch[off + 3] << 16) | (patch[off + 4] << 8) | patch[off + 5];
                return PATCH_SUCCESS;
            }
        }
        off += 3;
        if (off + 2 > patch_size)
            return PATCH_PATCH_INVALID;
        uint32_t length = (patch[off] << 8) | patch[off + 1];
        off += 2;
        // A zero length announces a run: a two-byte count and one fill byte. For example, 00 00 10
        // 00 00 00 04 AA writes AA at offsets 0x10 to 0x13.
        if (length)
        {
            if (off + length > patch_size)
                return PATCH_PATCH_INVALID;
            off += length;
        }
        else
        {
            if (off + 3 > patch_size)
                return PATCH_PATCH_INVALID;
            length = (patch[off] << 8) | patch[off + 1];
            // A run must cover at least one byte.
            if (length == 0)
                return PATCH_PATCH_INVALID;
            off += 3;
        }
        if (address + static_cast<uint64_t>(length) > size)
            size = address + static_cast<uint64_t>(length);
    }
    // Reached when the bytes run out before an end marker, so a truncated patch is refused before
    // any output exists.
    return PATCH_PATCH_INVALID;
}

patch_error patch_apply_ips(const uint8_t *patch, uint64_t patch_size, const uint8_t *source,
                            uint64_t source_size, uint8_t **target, uint64_t *target_size)
{
    // Eight bytes is the smallest patch accepted: the header and an end marker, which leaves the
    // content unchanged.
    if (patch_size <= 7 || std::memcmp(patch, "PATCH", 5) != 0)
        return PATCH_PATCH_INVALID;
    uint64_t size = 0;
    patch_error err = ips_scan(patch, patch_size, source_size, &size);
    if (err != PATCH_SUCCESS)
        return err;
    err = ensure_target(target, target_size, size);
    if (err != PATCH_SUCCESS)
        return err;
    uint8_t *out = *target;
    // The smaller size bounds the copy, because the target may be shorter than the source. If it
    // is longer, the rest stays zero from ensure_target.
    std::memcpy(out, source, static_cast<size_t>(source_size < size ? source_size : size));

    uint64_t off = 5;
    // This pass has no bounds checks on the patch because ips_scan has already walked the same
    // records. The end test and the steps must stay the same in both, or this loop could read past
    // the patch.
    for (;;)
    {
        uint32_t address = (patch[off] << 16) | (patch[off + 1] << 8) | patch[off + 2];
        if (address == 0x454F46 && (off + 3 == patch_size || off + 6 == patch_size))
            break;
        off += 3;
        uint32_t length = (patch[off] << 8) | patch[off + 1];
        off += 2;
        if (length)
        {
            // Writes beyond `size` are dropped, which matters when the patch declares a target
            // shorter than its records reach.
            for (uint32_t i = 0; i < length; i++)
                if (address + static_cast<uint64_t>(i) < size)
                    out[address + i] = patch[off + i];
            off += length;
        }
        else
        {
            length = (patch[off] << 8) | patch[off + 1];
            uint8_t value = patch[off + 2];
            for (uint32_t i = 0; i < length; i++)
                if (address + static_cast<uint64_t>(i) < size)
                    out[address + i] = value;
            off += 3;
        }
    }
    *target_size = size;
    return PATCH_SUCCESS;
}

// ---------------------------------------------------------------------------------------------
// BPS
// ---------------------------------------------------------------------------------------------

patch_error patch_apply_bps(const uint8_t *patch, uint64_t patch_size, const uint8_t *source,
                            uint64_t source_size, uint8_t **target, uint64_t *target_size)
{
    // 19 is the smallest possible total: 4 header bytes, three one-byte numbers and a 12-byte
    // footer. It also keeps the subtraction below from wrapping.
    if (patch_size < 19)
        return PATCH_PATCH_TOO_SMALL;
    if (std::memcmp(patch, "BPS1", 4) != 0)
        return PATCH_PATCH_INVALID_HEADER;
    const uint64_t actions_end = patch_size - 12;
    uint64_t off = 4, src_declared, dst_size, meta;
    if (!read_varint(patch, actions_end, &off, &src_declared) ||
        !read_varint(patch, actions_end, &off, &dst_size) ||
        !read_varint(patch, actions_end, &off, &meta))
        return PATCH_PATCH_INVALID;
    // Compared by subtraction because `off + meta` could wrap for a huge `meta`; `off` can't be
    // past actions_end here.
    if (meta > actions_end - off)
        return PATCH_PATCH_INVALID;
    off += meta;
    if (source_size < src_declared)
        return PATCH_SOURCE_TOO_SMALL;
    // ensure_target works on a local capacity, so `*target_size` changes only once there is a
    // buffer to match. If a later check fails, that buffer stays in `*target` for the caller to
    // free.
    uint64_t capacity = *target_size;
    patch_error room = ensure_target(target, &capacity, dst_size);
    if (room != PATCH_SUCCESS)
        return room;
    *target_size = capacity;
    uint8_t *out = *target;

    // The two copy cursors are separate from the output position and persist between records, as
    // each offset is relative to where the last copy of its kind ended.
    uint64_t out_off = 0;
    int64_t src_rel = 0, dst_rel = 0;
    while (off < actions_end)
    {
        uint64_t data;
        if (!read_varint(patch, actions_end, &off, &data))
            return PATCH_PATCH_INVALID;
        // The low two bits select the action and the rest is the length minus one: the byte 8D
        // decodes to 13, which is command 1 with length 4.
        uint64_t command = data & 3, length = (data >> 2) + 1;
        // Keeps `out_off` within dst_size after each record, so the copies below need to check
        // only the side they read from.
        if (length > dst_size - out_off || out_off > dst_size)
            return PATCH_PATCH_INVALID;
        switch (command)
        {
            // Copies from the same position in the source as in the output, so it needs no offset
            // of its own.
            case 0: // source read
                if (out_off + length > source_size)
                    return PATCH_PATCH_INVALID;
                std::memcpy(out + out_off, source + out_off, static_cast<size_t>(length));
                break;
            case 1: // target read
                if (length > actions_end - off)
                    return PATCH_PATCH_INVALID;
                std::memcpy(out + out_off, patch + off, static_cast<size_t>(length));
                off += length;
                break;
            case 2:
            case 3:
            {
                uint64_t d;
                if (!read_varint(patch, actions_end, &off, &d))
                    return PATCH_PATCH_INVALID;
                // Bit 0 is the sign and the rest the distance: 4 means forward by 2, 5 means back
                // by 2.
                int64_t delta = static_cast<int64_t>(d >> 1);
                if (d & 1)
                    delta = -delta;
                if (command == 2)
                {
                    src_rel += delta;
                    // The negative test has to come first, since the casts after it would turn a
                    // negative cursor into a huge offset.
                    if (src_rel < 0 || static_cast<uint64_t>(src_rel) > source_size ||
                        length > source_size - static_cast<uint64_t>(src_rel))
                        return PATCH_PATCH_INVALID;
                    std::memcpy(out + out_off, source + src_rel, static_cast<size_t>(length));
                    src_rel += static_cast<int64_t>(length);
                }
                else
                {
                    dst_rel += delta;
                    // The copy must start in output already written. It may still run into its own
                    // result: with out_off 1, dst_rel 0 and length 4, the first byte is repeated
                    // four times, which needs the ascending order below.
                    if (dst_rel < 0 || static_cast<uint64_t>(dst_rel) >= out_off)
                        return PATCH_PATCH_INVALID;
                    // May overlap the bytes being written: copy one by one.
                    for (uint64_t i = 0; i < length; i++)
                        out[out_off + i] = out[dst_rel + static_cast<int64_t>(i)];
                    dst_rel += static_cast<int64_t>(length);
                }
                break;
            }
        }
        out_off += length;
    }

    // The footer holds the checksums of source, target and patch, in that order. The first
    // mismatch decides the error, so a damaged patch may be reported as a target mismatch.
    const uint8_t *footer = patch + actions_end;
    if (crc32_of(source, source_size) != read_le32(footer))
        return PATCH_SOURCE_CHECKSUM_INVALID;
    if (crc32_of(out, out_off) != read_le32(footer + 4))
        return PATCH_TARGET_CHECKSUM_INVALID;
    if (!patch_checksum_matches(patch, patch_size))
        return PATCH_PATCH_CHECKSUM_INVALID;
    *target_size = dst_size;
    return PATCH_SUCCESS;
}

// ---------------------------------------------------------------------------------------------
// UPS
// ---------------------------------------------------------------------------------------------

patch_error patch_apply_ups(const uint8_t *patch, uint64_t patch_size, const uint8_t *source,
                            uint64_t source_size, uint8_t **target, uint64_t *target_size)
{
    // At least 18 bytes are needed: 4 for the header, two one-byte sizes and a 12-byte footer.
    if (patch_size <= 17 || std::memcmp(patch, "UPS1", 4) != 0)
        return PATCH_PATCH_INVALID;
    const uint64_t hunks_end = patch_size - 12;
    uint64_t off = 4, in_size, out_size;
    if (!read_varint(patch, hunks_end, &off, &in_size) ||
        !read_varint(patch, hunks_end, &off, &out_size))
        return PATCH_PATCH_INVALID;
    // Either size is accepted because the hunks are XOR differences, which turn the source into
    // the target and the target back into the source.
    if (source_size != in_size && source_size != out_size)
        return PATCH_SOURCE_INVALID;
    // The patch's declared size is trusted with an allocation only once the patch matches its
    // own checksum (a mismatch gives the same answer as it would after the hunks).
    if (!patch_checksum_matches(patch, patch_size))
        return PATCH_PATCH_INVALID;
    // The target takes whichever size the content doesn't have. When both sizes are equal, the
    // checksums at the end settle the direction.
    uint64_t size = source_size == in_size ? out_size : in_size;
    uint64_t capacity = *target_size;
    patch_error room = ensure_target(target, &capacity, size);
    if (room != PATCH_SUCCESS)
        return room;
    *target_size = capacity;
    uint8_t *out = *target;

    // A hunk is a skip count followed by XOR bytes up to a zero. With 82 05 00 at position 0,
    // bytes 0 and 1 are copied, byte 2 is XORed with 05, byte 3 is kept, and the position becomes
    // 4.
    uint64_t pos = 0; // the same position in source and target
    while (off < hunks_end)
    {
        uint64_t skip;
        if (!read_varint(patch, hunks_end, &off, &skip))
            return PATCH_PATCH_INVALID;
        if (skip > UINT64_MAX - pos)
            return PATCH_PATCH_INVALID;
        uint64_t copy_end = pos + skip;
        // The copy stops at `size` although `pos` may go further, as happens when the target is
        // the shorter of the two.
        copy_content(out, source, source_size, pos, copy_end < size ? copy_end : size);
        pos = copy_end;
        for (;;)
        {
            if (off >= hunks_end)
                return PATCH_PATCH_INVALID;
            uint8_t x = patch[off++];
            // Past the content's end the source counts as zero, so the XOR byte itself becomes the
            // output there.
            uint8_t s = pos < source_size ? source[pos] : 0;
            if (pos < size)
                out[pos] = static_cast<uint8_t>(x ^ s);
            // The closing zero also takes up a position, so the step comes before the break;
            // without it, later hunks would land one byte early.
            if (pos < UINT64_MAX)
                pos++;
            if (x == 0)
                break;
        }
    }
    // No hunk covers the bytes after the last difference, so they are copied here.
    if (pos < size)
        copy_content(out, source, source_size, pos, size);

    const uint8_t *footer = patch + hunks_end;
    uint32_t in_crc = read_le32(footer), out_crc = read_le32(footer + 4);
    uint32_t source_crc = crc32_of(source, source_size);
    uint32_t target_crc = crc32_of(out, size);
    // Decides the direction. Content that matches the patch's output side instead is turned back
    // into the input, so applying the same patch twice undoes it.
    if (source_crc == in_crc && source_size == in_size)
    {
        if (target_crc != out_crc)
            return PATCH_TARGET_INVALID;
    }
    else
    {
        if (source_crc != out_crc || source_size != out_size)
            return PATCH_SOURCE_INVALID;
        if (target_crc != in_crc)
            return PATCH_TARGET_INVALID;
    }
    *target_size = size;
    return PATCH_SUCCESS;
}

// ---------------------------------------------------------------------------------------------
// Finding and applying the patches of a content
// ---------------------------------------------------------------------------------------------

bool patch_apply_file(uint8_t **buf, int64_t *size, const char *kind, const char *patch_path,
                      patch_func_t func, const uint8_t *patch_data, int64_t patch_size)
{
    bool notify = config_get_ptr()->bools.notification_show_patch_applied;
    log_info("Found %s file in \"%s\", attempting to patch ...\n", kind, patch_path);
    if (!buf || !*buf || !size || *size < 0 || !patch_data || patch_size < 0)
        return false;
    // Starting from null makes the decoder allocate a fresh buffer, so `*buf` stays readable as
    // the source throughout.
    uint8_t *target = nullptr;
    uint64_t target_size = 0;
    patch_error err = func(patch_data, static_cast<uint64_t>(patch_size), *buf,
                           static_cast<uint64_t>(*size), &target, &target_size);
    if (err != PATCH_SUCCESS)
    {
        // A decoder can fail after allocating, so the partial target is freed here. `*buf` and
        // `*size` are untouched.
        std::free(target);
        log_error("%s %s: %s #%u: %s.\n", msg_text_get(MSG_ID_FAILED_TO_PATCH), kind,
                  msg_text_get(MSG_ID_ERROR), static_cast<unsigned>(err), patch_error_text(err));
        return false;
    }
    // The old buffer is released with std::free, so it must come from malloc or its relatives.
    // Other pointers into it are invalid from here on, and the caller owns the new one.
    std::free(*buf);
    *buf = target;
    *size = static_cast<int64_t>(target_size);
    if (notify)
    {
        char msg[256];
        // The message text serves as the format string, so it must take exactly one string
        // argument.
        std::snprintf(msg, sizeof(msg), msg_text_get(MSG_ID_APPLYING_PATCH),
                      config_path_basename(patch_path));
        config_osd_push(msg, 1, 180, false);
    }
    return true;
}

// Absence and failure are kept apart because a patch that exists but fails still lets the numbered
// search go on, while a missing one doesn't.
enum patch_attempt
{
    PATCH_NOT_FOUND,
    PATCH_FAILED,
    PATCH_APPLIED
};

static patch_attempt try_patch(bool allowed, const char *kind, const std::string &path,
                               patch_func_t func, uint8_t **buf, int64_t *size)
{
    // A kind that isn't allowed counts as not found even if its file exists, and so does a file
    // that can't be read.
    if (!allowed || path.empty() || !path_is_valid(path.c_str()))
        return PATCH_NOT_FOUND;
    std::string data;
    if (!config_read_file(path.c_str(), &data))
        return PATCH_NOT_FOUND;
    bool ok = patch_apply_file(buf, size, kind, path.c_str(), func,
                               reinterpret_cast<const uint8_t *>(data.data()),
                               static_cast<int64_t>(data.size()));
    return ok ? PATCH_APPLIED : PATCH_FAILED;
}

// One step: the kinds in order until one applies. `found` tells whether any patch file existed.
static bool patch_step(const bool allowed[3], const std::string paths[3], uint8_t **buf,
                       int64_t *size, bool *found)
{
    // These names share their index with `funcs`, `allowed` and `paths`; a new or moved kind must
    // change in all four.
    static const char *const kinds[3] = {"IPS", "BPS", "UPS"};
    static const patch_func_t funcs[3] = {patch_apply_ips, patch_apply_bps, patch_apply_ups};
    *found = false;
    for (int k = 0; k < 3; k++)
    {
        patch_attempt a = try_patch(allowed[k], kinds[k], paths[k], funcs[k], buf, size);
        if (a != PATCH_NOT_FOUND)
            *found = true;
        // At most one kind applies per step. A failed kind falls through to the next, which still
        // sees the unpatched buffer.
        if (a == PATCH_APPLIED)
            return true;
    }
    return false;
}

bool patch_content_apply(bool ips_pref, bool bps_pref, bool ups_pref, const char *ips_path,
                         const char *bps_path, const char *ups_path, uint8_t **buf, int64_t *size)
{
    // Two or more preferences contradict each other, so nothing is patched at all.
    if (static_cast<int>(ips_pref) + static_cast<int>(bps_pref) + static_cast<int>(ups_pref) > 1)
    {
        log_warn("%s\n", msg_text_get(MSG_ID_SEVERAL_PATCHES_ARE_EXPLICITLY_DEFINED));
        return false;
    }
    // A preference rules out the other two kinds: bps_pref alone gives {false, true, false}, and
    // no preference allows all three.
    const bool allowed[3] = {!bps_pref && !ups_pref, !ips_pref && !ups_pref,
                             !ips_pref && !bps_pref};
    const std::string base[3] = {ips_path ? ips_path : "", bps_path ? bps_path : "",
                                 ups_path ? ups_path : ""};

    bool found = false;
    bool applied = patch_step(allowed, base, buf, size, &found);
    // Numbered patches are looked for only when a base patch file exists, even if that one failed
    // to apply.
    if (!found)
    {
        log_info("%s\n", msg_text_get(MSG_ID_DID_NOT_FIND_A_VALID_CONTENT_PATCH));
        return false;
    }
    // The digit is appended to the whole path, so "game.ips" is followed by "game.ips1" up to
    // "game.ips9". Each works on the result of those before it.
    for (char digit = '1'; digit <= '9'; digit++)
    {
        std::string numbered[3];
        for (int k = 0; k < 3; k++)
            numbered[k] = base[k].empty() ? std::string() : base[k] + digit;
        if (patch_step(allowed, numbered, buf, size, &found))
            applied = true;
        // The first number without a file ends the search, so with 1 and 3 present only 1 is used.
        // A patch that fails doesn't end it.
        if (!found)
            break;
    }
    // True if at least one patch applied, even when others failed.
    return applied;
}
