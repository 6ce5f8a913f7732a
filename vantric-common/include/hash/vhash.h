/* SHA-256 of a memory buffer as 64 lower-case hexadecimal digits. */
#ifndef QV_HASH_VHASH_H
#define QV_HASH_VHASH_H

#include <stdint.h>

#ifdef __cplusplus
extern "C"
{
#endif

    struct sha256_ctx
    {
        uint8_t in[64];
        uint32_t inlen;
        uint32_t w[64];
        uint32_t h[8];
        uint64_t len;
    };

    void sha256_block(struct sha256_ctx *ctx);
    /* out must hold 65 characters. */
    void sha256_hash(char *out, const uint8_t *data, uint32_t size);

#ifdef __cplusplus
}
#endif

#endif
