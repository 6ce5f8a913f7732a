#pragma once

#include <stdint.h>

struct r4300_core;

/* One pre-decoded instruction (also the pure interpreter's program-counter record). */
struct precomp_instr
{
    void (*ops)(void);
    union
    {
        struct
        {
            int64_t *rs;
            int64_t *rt;
            int16_t immediate;
            /* The branch of a polling loop: its own handler (the record's runs the turn check). */
            void (*poll_branch)(void);
        } i;
        struct
        {
            uint32_t inst_index;
        } j;
        struct
        {
            int64_t *rs;
            int64_t *rt;
            int64_t *rd;
            uint8_t sa;
            uint8_t nrd;
        } r;
        struct
        {
            uint8_t base;
            uint8_t ft;
            int16_t offset;
        } lf;
        struct
        {
            uint8_t ft;
            uint8_t fs;
            uint8_t fd;
        } cf;
    } f;
    uint32_t addr;
    uint32_t local_addr;
};

/* The pre-decoded code of one 4 KiB page. */
struct precomp_block
{
    struct precomp_instr *block;
    uint32_t start;
    uint32_t end;
    uint64_t xxhash;
};

enum
{
    CACHED_INTERP_PAGES = 0x100000
};

struct cached_interp
{
    char invalid_code[CACHED_INTERP_PAGES];
    /* Null where no page record was made (free_blocks leaves it all null again). */
    struct precomp_block *blocks[CACHED_INTERP_PAGES];
    /* Bit n: blocks[n] may hold a record (only those are walked when they are freed). */
    uint64_t block_pages[CACHED_INTERP_PAGES / 64];
    struct precomp_block *actual;

    void (*fin_block)(void);
    void (*not_compiled)(void);
    void (*not_compiled2)(void);
    void (*init_block)(struct r4300_core *r4300, uint32_t address);
    void (*free_block)(struct precomp_block *block);
    void (*recompile_block)(struct r4300_core *r4300, const uint32_t *iw,
                            struct precomp_block *block, uint32_t address);
};

int get_block_length(const struct precomp_block *block);
size_t get_block_memsize(const struct precomp_block *block);
