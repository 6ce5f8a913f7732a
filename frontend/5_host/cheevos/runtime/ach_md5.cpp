/* MD5 message digest (RFC 1321). */
#include "ach_runtime.h"

#include <cstring>

// Turns a stream of bytes into a 16-byte MD5 digest. ach_md5_init sets the starting state,
// ach_md5_append then takes the data in pieces of any size, and ach_md5_finish pads it and writes
// the digest. Full 64-byte blocks go straight through ach_md5_block, while a shorter tail waits in
// the context until later bytes complete it. All progress lives in the caller's ach_md5_t, so
// separate digests do not disturb each other.
static const uint32_t ach_md5_k[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
static const uint8_t ach_md5_r[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                      5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                      4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                      6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

static void ach_md5_block(uint32_t state[4], const uint8_t *p)
{
    uint32_t m[16];
    // The words are put together byte by byte, lowest byte first, so p needs no alignment and the
    // host's byte order does not matter.
    for (int i = 0; i < 16; i++)
        m[i] = (uint32_t)p[i * 4] | ((uint32_t)p[i * 4 + 1] << 8) | ((uint32_t)p[i * 4 + 2] << 16) |
               ((uint32_t)p[i * 4 + 3] << 24);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; i++)
    {
        uint32_t f;
        int g;
        if (i < 16)
        {
            f = (b & c) | (~b & d);
            g = i;
        }
        else if (i < 32)
        {
            f = (d & b) | (~d & c);
            g = (5 * i + 1) & 15;
        }
        else if (i < 48)
        {
            f = b ^ c ^ d;
            g = (3 * i + 5) & 15;
        }
        else
        {
            f = c ^ (b | ~d);
            g = (7 * i) & 15;
        }
        // The working words move one place along per step. The old d is kept in t because a is
        // still needed for x below.
        uint32_t t = d;
        d = c;
        c = b;
        uint32_t x = a + f + ach_md5_k[i] + m[g];
        // The rotation amounts run from 4 to 23, so neither shift count can reach 32, which would
        // be undefined.
        b = b + ((x << ach_md5_r[i]) | (x >> (32 - ach_md5_r[i])));
        a = t;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void ach_md5_init(ach_md5_t *md5)
{
    md5->state[0] = 0x67452301;
    md5->state[1] = 0xefcdab89;
    md5->state[2] = 0x98badcfe;
    md5->state[3] = 0x10325476;
    md5->length = 0;
    md5->used = 0;
}

void ach_md5_append(ach_md5_t *md5, const void *data, size_t size)
{
    const uint8_t *p = (const uint8_t *)data;
    md5->length += size;
    // Bytes left from an earlier call come first in the stream, so they must be completed and
    // hashed before the new data.
    if (md5->used)
    {
        size_t take = 64 - md5->used;
        if (take > size)
            take = size;
        memcpy(md5->block + md5->used, p, take);
        md5->used += (uint32_t)take;
        p += take;
        size -= take;
        if (md5->used < 64)
            return;
        ach_md5_block(md5->state, md5->block);
        md5->used = 0;
    }
    for (; size >= 64; p += 64, size -= 64)
        ach_md5_block(md5->state, p);
    memcpy(md5->block, p, size);
    md5->used = (uint32_t)size;
}

void ach_md5_finish(ach_md5_t *md5, uint8_t digest[16])
{
    // Taken before the padding is appended, because ach_md5_append counts padding bytes in length
    // too.
    uint64_t bits = md5->length * 8;
    uint8_t pad[72] = {0x80};
    // Pads to 56 bytes past a block boundary, leaving 8 for the length: with 10 bytes waiting it
    // adds 46, with 60 waiting it adds 60 and runs into a second block (60 + 60 + 8 = 128).
    size_t pad_len = (md5->used < 56) ? 56 - md5->used : 120 - md5->used;
    uint8_t len[8];
    for (int i = 0; i < 8; i++)
        len[i] = (uint8_t)(bits >> (8 * i));
    ach_md5_append(md5, pad, pad_len);
    ach_md5_append(md5, len, 8);
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            digest[i * 4 + j] = (uint8_t)(md5->state[i] >> (8 * j));
}

void ach_md5(const void *data, size_t size, uint8_t digest[16])
{
    ach_md5_t md5;
    ach_md5_init(&md5);
    ach_md5_append(&md5, data, size);
    ach_md5_finish(&md5, digest);
}
