// SHA-256 (FIPS 180-4).
#include <hash/vhash.h>

#include <cstdio>
#include <cstring>

static const uint32_t sha256_k[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

static uint32_t ror(uint32_t x, int n)
{
    return (x >> n) | (x << (32 - n));
}

void sha256_block(struct sha256_ctx *p)
{
    for (int i = 0; i < 16; i++)
        p->w[i] = ((uint32_t)p->in[i * 4] << 24) | ((uint32_t)p->in[i * 4 + 1] << 16) |
                  ((uint32_t)p->in[i * 4 + 2] << 8) | p->in[i * 4 + 3];
    for (int i = 16; i < 64; i++)
    {
        uint32_t s0 = ror(p->w[i - 15], 7) ^ ror(p->w[i - 15], 18) ^ (p->w[i - 15] >> 3);
        uint32_t s1 = ror(p->w[i - 2], 17) ^ ror(p->w[i - 2], 19) ^ (p->w[i - 2] >> 10);
        p->w[i] = p->w[i - 16] + s0 + p->w[i - 7] + s1;
    }
    uint32_t a = p->h[0], b = p->h[1], c = p->h[2], d = p->h[3];
    uint32_t e = p->h[4], f = p->h[5], g = p->h[6], h = p->h[7];
    for (int i = 0; i < 64; i++)
    {
        uint32_t t1 = h + (ror(e, 6) ^ ror(e, 11) ^ ror(e, 25)) + ((e & f) ^ (~e & g)) +
                      sha256_k[i] + p->w[i];
        uint32_t t2 = (ror(a, 2) ^ ror(a, 13) ^ ror(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    p->h[0] += a;
    p->h[1] += b;
    p->h[2] += c;
    p->h[3] += d;
    p->h[4] += e;
    p->h[5] += f;
    p->h[6] += g;
    p->h[7] += h;
    p->inlen = 0;
}

void sha256_hash(char *out, const uint8_t *data, uint32_t size)
{
    static const uint32_t init[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                     0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    struct sha256_ctx ctx;
    memset(&ctx, 0, sizeof(ctx));
    memcpy(ctx.h, init, sizeof(init));
    while (size)
    {
        uint32_t n = 64 - ctx.inlen;
        if (n > size)
            n = size;
        memcpy(ctx.in + ctx.inlen, data, n);
        ctx.inlen += n;
        ctx.len += n;
        data += n;
        size -= n;
        if (ctx.inlen == 64)
            sha256_block(&ctx);
    }
    ctx.in[ctx.inlen++] = 0x80;
    if (ctx.inlen > 56)
    {
        memset(ctx.in + ctx.inlen, 0, 64 - ctx.inlen);
        sha256_block(&ctx);
    }
    memset(ctx.in + ctx.inlen, 0, 56 - ctx.inlen);
    uint64_t bits = ctx.len * 8;
    for (int i = 0; i < 8; i++)
        ctx.in[56 + i] = (uint8_t)(bits >> (56 - 8 * i));
    sha256_block(&ctx);
    for (int i = 0; i < 32; i++)
        snprintf(out + i * 2, 3, "%02x", (ctx.h[i / 4] >> (24 - 8 * (i % 4))) & 0xFF);
}
