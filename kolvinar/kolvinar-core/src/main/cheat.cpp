/*
 * Keeps a list of named cheats and runs their codes against RDRAM. Codes come in as arrays through
 * cheat_add_new, or as text that cheat_add_hacks parses and passes on to it. cheat_apply_cheats
 * walks the list, picks the codes that run at the given entry and leaves the memory access to
 * execute_cheat. A code's old_value links these steps: a write fills it while it holds
 * CHEAT_CODE_MAGIC_VALUE, and disabling a cheat writes it back.
 */
#include "main/cheat.h"

#include <cstdio>
#include <cstring>

#include "device/r4300/r4300_core.h"
#include "device/rdram/rdram.h"
#include "main/host.h"
#include "main/main.h"

cheat_ctx g_cheat_ctx;

void cheat_init(cheat_ctx *ctx)
{
    ctx->mutex = nullptr;
    ctx->active_cheats.clear();
}

void cheat_uninit(cheat_ctx *ctx)
{
    ctx->mutex = nullptr;
}

// Saved old values go with the codes, so to have memory put back, disable the cheats first and let
// cheat_apply_cheats run with entry 1.
void cheat_delete_all(cheat_ctx *ctx)
{
    ctx->active_cheats.clear();
}

// Adding a name that is already listed replaces its codes and keeps its place in the list. The
// cheat is enabled at once, and its codes take effect at the next cheat_apply_cheats.
int cheat_add_new(cheat_ctx *ctx, const char *name, const kv64p_cheat_code *code_list,
                  int num_codes)
{
    cheat *c = nullptr;
    for (cheat &existing : ctx->active_cheats)
    {
        if (existing.name == name)
        {
            c = &existing;
            break;
        }
    }
    if (c != nullptr)
    {
        c->cheat_codes.clear();
        c->enabled = 0;
        c->was_enabled = 0;
    }
    else
    {
        ctx->active_cheats.push_back(cheat{name, 0, 0, {}});
        c = &ctx->active_cheats.back();
    }
    c->enabled = 1;
    for (int i = 0; i < num_codes;)
    {
        const kv64p_cheat_code &code = code_list[i];
        // A repeat code is unrolled here together with the code after it, so execution needs no
        // loop. 50000402 with value 1, followed by 80001000 with value 5, becomes four writes: 5,
        // 6, 7 and 8 at 80001000, 80001002, 80001004 and 80001006. A count of 0 adds nothing. With
        // no code after it, the repeat code is stored as it is and execute_cheat ignores it.
        if ((code.address & 0xFFFF0000) == 0x50000000 && i + 1 < num_codes)
        {
            uint32_t count = (code.address >> 8) & 0xFF;
            uint32_t addr_step = code.address & 0xFF;
            uint32_t value_step = static_cast<uint32_t>(code.value);
            uint32_t first_addr = code_list[i + 1].address;
            uint32_t first_value = static_cast<uint32_t>(code_list[i + 1].value);
            for (uint32_t k = 0; k < count; ++k)
            {
                c->cheat_codes.push_back({first_addr + k * addr_step, first_value + k * value_step,
                                          CHEAT_CODE_MAGIC_VALUE});
            }
            i += 2;
        }
        else
        {
            c->cheat_codes.push_back(
                {code.address, static_cast<uint32_t>(code.value), CHEAT_CODE_MAGIC_VALUE});
            i += 1;
        }
    }
    return 1;
}

// Changes the flag alone; memory is written or put back later by cheat_apply_cheats. Returns 0
// when no cheat has the name.
int cheat_set_enabled(cheat_ctx *ctx, const char *name, int enabled)
{
    for (cheat &c : ctx->active_cheats)
    {
        if (c.name == name)
        {
            c.enabled = enabled;
            return 1;
        }
    }
    return 0;
}

// Dropping the top byte removes the code type and leaves an RDRAM offset. The xor is needed
// because RDRAM is kept as 32-bit words in little-endian host order: byte 0x100 is found at 0x103,
// halfword 0x102 at 0x100. A halfword offset must be even, which the 16-bit callers ensure. Null
// means the access would pass the end of RDRAM.
static uint8_t *cheat_byte(uint32_t address, uint32_t size)
{
    rdram *r = &g_dev.rdram;
    uint32_t a = address & 0xFFFFFF;
    if (r->dram == nullptr || size_t(a) + size > r->dram_size)
    {
        return nullptr;
    }
    return rdram_bytes(r) + (size == 1 ? (a ^ 3) : (a ^ 2));
}

static bool read_8(uint32_t address, uint32_t *value)
{
    uint8_t *p = cheat_byte(address, 1);
    if (p == nullptr)
    {
        return false;
    }
    *value = *p;
    return true;
}

static bool read_16(uint32_t address, uint32_t *value)
{
    uint8_t *p = cheat_byte(address & ~1u, 2);
    if (p == nullptr)
    {
        return false;
    }
    uint16_t v;
    std::memcpy(&v, p, 2);
    *value = v;
    return true;
}

static int write_8(r4300_core *r4300, uint32_t address, uint32_t value, uint32_t *old_value)
{
    uint8_t *p = cheat_byte(address, 1);
    if (p == nullptr)
    {
        return 1;
    }
    // The old value is taken only while the slot holds the marker. The same code is written again
    // and again, and a later pass would otherwise save the cheat's own value as the original.
    if (old_value != nullptr && *old_value == CHEAT_CODE_MAGIC_VALUE)
    {
        *old_value = *p;
    }
    *p = static_cast<uint8_t>(value);
    invalidate_r4300_cached_code(r4300, address, 1);
    return 1;
}

static int write_16(r4300_core *r4300, uint32_t address, uint32_t value, uint32_t *old_value)
{
    uint8_t *p = cheat_byte(address & ~1u, 2);
    if (p == nullptr)
    {
        return 1;
    }
    uint16_t v;
    std::memcpy(&v, p, 2);
    if (old_value != nullptr && *old_value == CHEAT_CODE_MAGIC_VALUE)
    {
        *old_value = v;
    }
    v = static_cast<uint16_t>(value);
    std::memcpy(p, &v, 2);
    // Bit 24 tells a 16-bit write from an 8-bit one and is not part of the address, so 81001234 is
    // invalidated as 80001234.
    invalidate_r4300_cached_code(r4300, address & ~0x1000000u, 2);
    return 1;
}

// The top byte selects the operation. Writes and unknown types return 1, while comparisons return
// whether they hold, and 0 when the address is outside RDRAM. Note that DB compares 8 bits like
// D2, and DA 16 bits like D3.
int execute_cheat(r4300_core *r4300, uint32_t address, uint32_t value, uint32_t *old_value)
{
    uint32_t current = 0;
    switch (address & 0xFF000000)
    {
        case 0x80000000:
        case 0x88000000:
        case 0xA0000000:
        case 0xA8000000:
        case 0xF0000000:
            return write_8(r4300, address, value, old_value);
        case 0x81000000:
        case 0x89000000:
        case 0xA1000000:
        case 0xA9000000:
        case 0xF1000000:
            return write_16(r4300, address, value, old_value);
        case 0xD0000000:
        case 0xD8000000:
            return read_8(address, &current) && current == (value & 0xFF);
        case 0xD1000000:
        case 0xD9000000:
            return read_16(address, &current) && current == (value & 0xFFFF);
        case 0xD2000000:
        case 0xDB000000:
            return read_8(address, &current) && current != (value & 0xFF);
        case 0xD3000000:
        case 0xDA000000:
            return read_16(address, &current) && current != (value & 0xFFFF);
        // The two halfwords form the word 0x00400000 at offset 0x318. No old value is saved, so
        // disabling the cheat does not undo it.
        case 0xEE000000:
            execute_cheat(r4300, 0xF1000318, 0x0040, nullptr);
            execute_cheat(r4300, 0xF100031A, 0x0000, nullptr);
            return 1;
        default:
            return 1;
    }
}

// Entry 0 runs just the F-type codes of enabled cheats; other entries run the remaining types. Old
// values are written back at entry 1.
void cheat_apply_cheats(cheat_ctx *ctx, r4300_core *r4300, int entry)
{
    bool button = machine_host_get().gameshark_active() != 0;
    for (cheat &c : ctx->active_cheats)
    {
        if (c.enabled)
        {
            c.was_enabled = 1;
            if (entry == 0)
            {
                for (cheat_code &code : c.cheat_codes)
                {
                    if ((code.address & 0xF0000000) == 0xF0000000)
                    {
                        execute_cheat(r4300, code.address, code.value, &code.old_value);
                    }
                }
                continue;
            }
            // A failed comparison skips the next code that is not a comparison, and comparisons in
            // a row must all hold. With D0 false, D1 true and then two 80 writes, the first write
            // is skipped and the second runs.
            bool failed = false;
            for (cheat_code &code : c.cheat_codes)
            {
                uint32_t type = code.address >> 24;
                if ((type & 0xF0) == 0xD0)
                {
                    // Types D8 to DB also require the GameShark button, whatever the comparison
                    // gives.
                    if (type >= 0xD8 && type <= 0xDB && !button)
                    {
                        failed = true;
                    }
                    if (!execute_cheat(r4300, code.address, code.value, nullptr))
                    {
                        failed = true;
                    }
                    continue;
                }
                if (failed)
                {
                    failed = false;
                    continue;
                }
                // Writes tied to the button pass no old_value, so they are not undone when the
                // cheat is disabled.
                if (type == 0x88 || type == 0x89 || type == 0xA8 || type == 0xA9)
                {
                    if (button)
                    {
                        execute_cheat(r4300, code.address, code.value, nullptr);
                    }
                    continue;
                }
                if ((type & 0xF0) == 0xF0)
                {
                    continue;
                }
                execute_cheat(r4300, code.address, code.value, &code.old_value);
            }
        }
        else if (c.was_enabled)
        {
            c.was_enabled = 0;
            if (entry != 1)
            {
                continue;
            }
            for (cheat_code &code : c.cheat_codes)
            {
                // The marker cannot be mistaken for a saved value, since those are at most 0xFFFF.
                // Setting it again lets the next enabling save afresh.
                if (code.old_value != CHEAT_CODE_MAGIC_VALUE)
                {
                    execute_cheat(r4300, code.address, code.old_value, nullptr);
                    code.old_value = CHEAT_CODE_MAGIC_VALUE;
                }
            }
        }
    }
}

// Semicolons separate cheats and commas separate codes: "81000100 2400,81000102 0001;80000200
// 0005" gives HACK0 with two codes and HACK1 with one. Parts that do not parse are skipped, and a
// cheat left with no codes uses up no number. Numbering restarts at 0 in each call, so a second
// call replaces cheats of the same name.
int cheat_add_hacks(cheat_ctx *ctx, const char *rom_cheats)
{
    if (rom_cheats == nullptr)
    {
        return 0;
    }
    std::string text(rom_cheats);
    unsigned int number = 0;
    size_t start = 0;
    while (start <= text.size())
    {
        size_t end = text.find(';', start);
        if (end == std::string::npos)
        {
            end = text.size();
        }
        std::string piece = text.substr(start, end - start);
        start = end + 1;
        if (piece.empty())
        {
            continue;
        }
        std::vector<kv64p_cheat_code> codes;
        size_t p = 0;
        while (p <= piece.size())
        {
            size_t q = piece.find(',', p);
            if (q == std::string::npos)
            {
                q = piece.size();
            }
            std::string part = piece.substr(p, q - p);
            p = q + 1;
            unsigned int address = 0, value = 0;
            if (!part.empty() && std::sscanf(part.c_str(), "%08x %04X", &address, &value) == 2)
            {
                codes.push_back({address, static_cast<int>(value)});
            }
        }
        if (!codes.empty())
        {
            char name[32];
            std::snprintf(name, sizeof(name), "HACK%u", number++);
            cheat_add_new(ctx, name, codes.data(), static_cast<int>(codes.size()));
        }
    }
    return 0;
}
