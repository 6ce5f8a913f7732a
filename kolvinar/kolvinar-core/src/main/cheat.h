// GameShark-style codes applied to RDRAM at vertical interrupts.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "api/kv64p_types.h"

struct r4300_core;

struct cheat_code
{
    uint32_t address;
    uint32_t value;
    uint32_t old_value;
};

struct cheat
{
    std::string name;
    int enabled;
    int was_enabled;
    std::vector<cheat_code> cheat_codes;
};

struct cheat_ctx
{
    void *mutex;
    std::list<cheat> active_cheats;
};

enum
{
    CHEAT_CODE_MAGIC_VALUE = 0xDEAD0000
};

extern cheat_ctx g_cheat_ctx;

void cheat_init(cheat_ctx *ctx);
void cheat_uninit(cheat_ctx *ctx);
int cheat_add_new(cheat_ctx *ctx, const char *name, const kv64p_cheat_code *code_list,
                  int num_codes);
int cheat_set_enabled(cheat_ctx *ctx, const char *name, int enabled);
void cheat_delete_all(cheat_ctx *ctx);
void cheat_apply_cheats(cheat_ctx *ctx, r4300_core *r4300, int entry);
int cheat_add_hacks(cheat_ctx *ctx, const char *rom_cheats);

// Executes one code on the machine's RDRAM; codes outside the installed RDRAM do nothing
// (comparisons fail).
int execute_cheat(r4300_core *r4300, uint32_t address, uint32_t value, uint32_t *old_value);
