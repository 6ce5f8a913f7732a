/* The achievement address space: each console's regions laid end to end from address 0 and
 * mapped onto the memory the core exposes, through its memory map when it has one, else through
 * its plain memory areas. Also the built-in rules naming core options under which achievements
 * are not allowed. */
#include "ach_runtime.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

// Builds a flat achievement address space out of the core's memory and looks addresses up in it.
// ach_memory_regions_init picks one of three builders, depending on whether the console has a
// region table and the core gave descriptors, and each one adds its pieces in address order
// through ach_memory_register_region. Spans with no memory behind them become null regions, so the
// addresses after them stay right. ach_memory_find_avail later walks the same list by subtracting
// sizes. The second half is separate: it finds the rules for a core by library name and checks
// option values against them.
#define ACH_COUNT(a) ((uint32_t)(sizeof(a) / sizeof((a)[0])))

void (*cheevos_log)(const char *fmt, ...) = nullptr;

#include "ach_console_tables.inc"

const ach_console_regions_t *ach_console_regions(uint32_t console_id)
{
    for (uint32_t i = 0; i < ACH_COUNT(ach_console_tables); i++)
        if (ach_console_tables[i].console_id == console_id)
            return &ach_console_tables[i].table;
    return nullptr;
}

static const char *ach_memtype_name(uint8_t type)
{
    switch (type)
    {
        case ACH_MEMTYPE_SAVE_RAM:
            return "SRAM";
        case ACH_MEMTYPE_VIDEO_RAM:
            return "VRAM";
        case ACH_MEMTYPE_UNUSED:
            return "UNUSED";
        default:
            return "SYSTEM RAM";
    }
}

// Appends a span at the current end of the address space. The position is implied by the sizes
// before it, so spans must be registered in address order and gaps must be registered as null
// data.
void ach_memory_register_region(ach_memory_regions_t *regions, uint8_t type, uint8_t *data,
                                uint64_t size, const char *description)
{
    if (size == 0)
        return;
    // Once the list is full every later span is dropped, even one that could have been merged, so
    // the addresses already laid down do not shift.
    if (regions->count == ACH_MAX_MEMORY_REGIONS)
    {
        if (cheevos_log)
            cheevos_log("Too many memory memory regions to register");
        return;
    }
    uint32_t last = regions->count;
    bool merged = false;
    if (last > 0)
    {
        uint8_t *prev = regions->data[last - 1];
        // A span that continues the previous one in host memory, or a null span after a null span,
        // only lengthens the previous entry. This saves entries and lets ach_memory_find_avail
        // report longer runs.
        if ((prev && data && prev + regions->size[last - 1] == data) || (!prev && !data))
        {
            regions->size[last - 1] += size;
            merged = true;
        }
    }
    if (!merged)
    {
        regions->data[last] = data;
        regions->size[last] = size;
        regions->count++;
    }
    // total_size is still the start address of this span here, which is why it is logged before
    // the size is added.
    if (cheevos_log)
        cheevos_log("Registered 0x%04X bytes of %s at $%06X (%s)", (unsigned)size,
                    ach_memtype_name(type), (unsigned)regions->total_size, description);
    regions->total_size += size;
}

/* The descriptor that holds a real address, with the offset of the address inside it. */
static int ach_find_descriptor(const ach_memory_descriptor_t *desc, unsigned count,
                               uint64_t address, uint64_t *offset)
{
    // The first descriptor that fits wins, so the order of the descriptors matters where they
    // overlap.
    for (unsigned i = 0; i < count; i++)
    {
        const ach_memory_descriptor_t *d = &desc[i];
        // Without a select mask the descriptor is a plain range from start. Comparing the
        // difference with len avoids an overflow in start + len.
        if (d->select == 0)
        {
            if (address >= d->start && address - d->start < d->len)
            {
                *offset = address - d->start;
                return (int)i;
            }
        }
        else if (((d->start ^ address) & d->select) == 0)
        {
            // Address lines that are not connected are cleared, which folds mirrors together. With
            // start 0, select 0xE000, disconnect 0x1800 and len 0x800, address 0x1234 is reduced
            // to 0x0234 and gives offset 0x234.
            uint64_t reduced = address & ~d->disconnect;
            if (reduced >= d->start && reduced - d->start < d->len)
            {
                *offset = reduced - d->start;
                return (int)i;
            }
        }
    }
    return -1;
}

static void ach_regions_from_map(ach_memory_regions_t *regions, const ach_console_regions_t *table,
                                 const ach_memory_descriptor_t *desc, unsigned count)
{
    char description[64];
    for (uint32_t r = 0; r < table->count; r++)
    {
        const ach_console_region_t *row = &table->rows[r];
        // Widened to 64 bits because a row covering 0 to 0xFFFFFFFF holds 0x100000000 bytes.
        uint64_t remaining = (uint64_t)row->last_address - row->first_address + 1;
        // real follows the console's own address, used to search the descriptors, while reached
        // follows the achievement address and serves the log only.
        uint64_t real = row->real_address;
        uint64_t reached = row->first_address;
        while (remaining > 0)
        {
            uint64_t offset = 0;
            int i = ach_find_descriptor(desc, count, real, &offset);
            if (i < 0)
            {
                if (row->type != ACH_MEMTYPE_UNUSED && cheevos_log)
                    cheevos_log("Could not map region starting at $%06X", (unsigned)reached);
                // The rest of the row becomes filler even if a later part of it could be mapped,
                // so the next row still starts at its proper address.
                ach_memory_register_region(regions, row->type, nullptr, remaining, "null filler");
                break;
            }
            const ach_memory_descriptor_t *d = &desc[i];
            snprintf(description, sizeof(description), "descriptor %u, offset 0x%06X%s",
                     (unsigned)i + 1, (unsigned)offset, d->ptr ? "" : " [no pointer]");
            // A descriptor without a pointer still takes up its length, as a null region.
            uint8_t *data = d->ptr ? (uint8_t *)d->ptr + d->offset + offset : nullptr;
            // Bytes from here to the end of the descriptor. If a row needs 0x10000 bytes and
            // 0x8000 are held, 0x8000 are registered and the loop searches again at real + 0x8000.
            uint64_t held = d->len - offset;
            if (held >= remaining)
            {
                ach_memory_register_region(regions, row->type, data, remaining, description);
                break;
            }
            ach_memory_register_region(regions, row->type, data, held, description);
            real += held;
            reached += held;
            remaining -= held;
        }
    }
}

// Numbers are the libretro memory ids: 0 save RAM, 2 system RAM, 3 video RAM. Every other type
// falls back to system RAM.
static unsigned ach_memory_id_of(uint8_t type)
{
    switch (type)
    {
        case ACH_MEMTYPE_SAVE_RAM:
            return 0;
        case ACH_MEMTYPE_VIDEO_RAM:
            return 3;
        default:
            return 2;
    }
}

static void ach_regions_from_areas(ach_memory_regions_t *regions,
                                   const ach_console_regions_t *table,
                                   ach_core_memory_t core_memory, void *ud)
{
    char description[64];
    for (uint32_t r = 0; r < table->count; r++)
    {
        const ach_console_region_t *row = &table->rows[r];
        unsigned id = ach_memory_id_of(row->type);
        // Rows that share a memory id are taken from one area, whose offset 0 lies at the first
        // such row. If that row starts at 0x2000, a later one at 0x8000 reads from offset 0x6000.
        uint32_t base = row->first_address;
        for (uint32_t k = 0; k < r; k++)
            if (ach_memory_id_of(table->rows[k].type) == id)
            {
                base = table->rows[k].first_address;
                break;
            }
        uint64_t length = (uint64_t)row->last_address - row->first_address + 1;
        uint64_t offset = row->first_address - base;
        uint8_t *area = nullptr;
        size_t area_size = 0;
        uint64_t avail = 0;
        uint8_t *data = nullptr;
        // The test of offset against area_size also keeps the subtraction below from wrapping
        // around.
        if (core_memory && core_memory(id, &area, &area_size, ud) && offset < area_size)
        {
            avail = area_size - offset;
            if (area)
            {
                snprintf(description, sizeof(description), "offset 0x%06X", (unsigned)offset);
                data = area + offset;
            }
            else
            {
                snprintf(description, sizeof(description), "null filler");
            }
        }
        else
        {
            if (row->type != ACH_MEMTYPE_UNUSED && cheevos_log)
                cheevos_log("Could not map region starting at $%06X", (unsigned)row->first_address);
            snprintf(description, sizeof(description), "null filler");
        }
        // The area ends inside the row, or there is none and avail is 0. With 0x1000 of 0x2000
        // bytes available, 0x1000 are mapped and 0x1000 filled; a zero-length first part is
        // ignored by ach_memory_register_region.
        if (avail < length)
        {
            ach_memory_register_region(regions, row->type, data, avail, description);
            ach_memory_register_region(regions, row->type, nullptr, length - avail, "null filler");
        }
        else
        {
            ach_memory_register_region(regions, row->type, data, length, description);
        }
    }
}

// With no known layout, system RAM starts at address 0 and save RAM follows directly after it. The
// order of the areas table therefore fixes the addresses: with 0x20000 bytes of system RAM, save
// RAM starts at 0x20000.
static void ach_regions_without_table(ach_memory_regions_t *regions, ach_core_memory_t core_memory,
                                      void *ud)
{
    char description[32];
    snprintf(description, sizeof(description), "offset 0x%06x", 0);
    static const struct
    {
        unsigned id;
        uint8_t type;
    } areas[] = {{2, ACH_MEMTYPE_SYSTEM_RAM}, {0, ACH_MEMTYPE_SAVE_RAM}};
    for (const auto &a : areas)
    {
        uint8_t *data = nullptr;
        size_t size = 0;
        if (core_memory && core_memory(a.id, &data, &size, ud) && size > 0)
            ach_memory_register_region(regions, a.type, data, size, description);
    }
}

// Rebuilds the regions from nothing and returns 1 if at least one of them has real memory, 0 if
// there is only filler or nothing. The regions point into the core's memory and hold no copy, so
// they must be built again if that memory moves.
int ach_memory_regions_init(ach_memory_regions_t *regions,
                            const ach_memory_descriptor_t *descriptors, unsigned num_descriptors,
                            uint32_t console_id, ach_core_memory_t core_memory, void *ud)
{
    memset(regions, 0, sizeof(*regions));
    if (num_descriptors > ACH_MAX_MEMORY_DESCRIPTORS)
        num_descriptors = ACH_MAX_MEMORY_DESCRIPTORS;
    const ach_console_regions_t *table = ach_console_regions(console_id);
    // A console table is needed before descriptors are of use, since its rows say which real
    // addresses to look for.
    if (!table || table->count == 0)
        ach_regions_without_table(regions, core_memory, ud);
    else if (descriptors && num_descriptors > 0)
        ach_regions_from_map(regions, table, descriptors, num_descriptors);
    else
        ach_regions_from_areas(regions, table, core_memory, ud);
    for (uint32_t i = 0; i < regions->count; i++)
        if (regions->data[i])
            return 1;
    return 0;
}

// Returns the host pointer for an achievement address, or null for filler and for addresses past
// the end. avail may be null; otherwise it receives the bytes left in the region, or 0 on failure,
// so that a caller can tell how far it may read in one run.
uint8_t *ach_memory_find_avail(const ach_memory_regions_t *regions, uint32_t address,
                               uint64_t *avail)
{
    if (avail)
        *avail = 0;
    uint64_t at = address;
    for (uint32_t i = 0; i < regions->count; i++)
    {
        if (at < regions->size[i])
        {
            if (!regions->data[i])
                return nullptr;
            if (avail)
                *avail = regions->size[i] - at;
            return regions->data[i] + at;
        }
        // Makes the address relative to the next region. With sizes 0x100 and 0x200, address 0x150
        // becomes 0x50 in the second region, with 0x1B0 bytes available.
        at -= regions->size[i];
    }
    return nullptr;
}

uint8_t *ach_memory_find(const ach_memory_regions_t *regions, uint32_t address)
{
    return ach_memory_find_avail(regions, address, nullptr);
}

/* ---- disallowed core settings ---- */

/* Option values of other cores under which their achievements are not allowed: PAL-type
 * region selections (the definitions are written against the timing of the other regions),
 * cheat switches, lock-on cartridge devices (another cartridge's memory is mapped over the
 * game's) and patched or hacked sets. Keys ending in "*" cover an option family; a value
 * pattern "!,a,b" forbids everything but the listed values. Names are the library names
 * exactly as each core reports them. Kolvinar-Next has none of these options. */
static const ach_disallowed_setting_t ach_rules_dravo[] = {{"dravo_region", ",PAL,Dendy"},
                                                           {nullptr, nullptr}};
static const ach_disallowed_setting_t ach_rules_dravo_plus[] = {
    {"dravoplus_region", ",PAL,Dendy"}, {"dravoplus_game_genie", "!,disabled"}, {nullptr, nullptr}};
static const ach_disallowed_setting_t ach_rules_morvik[] = {
    {"morvik_region", ",PAL,Europe"}, {"morvik_lock_on", "!,disabled"}, {nullptr, nullptr}};
static const ach_disallowed_setting_t ach_rules_morvik_cd[] = {{"morvikcd_region", ",Europe"},
                                                               {nullptr, nullptr}};
static const ach_disallowed_setting_t ach_rules_quillan[] = {
    {"quillan_region", ",PAL,Europe"}, {"quillan_cheat_*", ",enabled,on"}, {nullptr, nullptr}};
static const ach_disallowed_setting_t ach_rules_quillan_hd[] = {{"quillanhd_region", ",PAL"},
                                                                {nullptr, nullptr}};
static const ach_disallowed_setting_t ach_rules_tessaly[] = {{"tessaly_cheats", ",enabled"},
                                                             {nullptr, nullptr}};
static const ach_disallowed_setting_t ach_rules_ostrane[] = {
    {"ostrane_console_region", ",PAL,Europe"}, {nullptr, nullptr}};
static const ach_disallowed_setting_t ach_rules_velbrin[] = {
    {"velbrin_patched_sets", ",enabled"}, {"velbrin_cheats", ",enabled"}, {nullptr, nullptr}};
static const ach_disallowed_setting_t ach_rules_harrow[] = {{"harrow_region", ",PAL,auto-PAL"},
                                                            {nullptr, nullptr}};
static const ach_disallowed_setting_t ach_rules_fenwick[] = {{"fenwick_bios_region", ",E,Europe"},
                                                             {nullptr, nullptr}};
static const ach_disallowed_setting_t ach_rules_lorrin[] = {
    {"lorrin_region", ",PAL"}, {"lorrin_expansion_cart", "!,none"}, {nullptr, nullptr}};
static const ach_disallowed_setting_t ach_rules_pemble[] = {
    {"pemble_use_hack_sets", ",true,enabled"}, {nullptr, nullptr}};
static const ach_disallowed_setting_t ach_rules_ysolde[] = {
    {"ysolde_video_standard", ",PAL"}, {"ysolde_cheat_*", ",enabled"}, {nullptr, nullptr}};

// The row with a null name ends the search, so new cores go above it. Each rule list likewise ends
// with a null key.
static const struct
{
    const char *library_name;
    const ach_disallowed_setting_t *rules;
} ach_disallowed_table[] = {{"Dravo", ach_rules_dravo},
                            {"Dravo Plus", ach_rules_dravo_plus},
                            {"Morvik 16", ach_rules_morvik},
                            {"Morvik CD", ach_rules_morvik_cd},
                            {"Quillan", ach_rules_quillan},
                            {"Quillan HD", ach_rules_quillan_hd},
                            {"Tessaly", ach_rules_tessaly},
                            {"Ostrane", ach_rules_ostrane},
                            {"Velbrin Arcade", ach_rules_velbrin},
                            {"Harrow", ach_rules_harrow},
                            {"Fenwick", ach_rules_fenwick},
                            {"Lorrin", ach_rules_lorrin},
                            {"Pemble", ach_rules_pemble},
                            {"Ysolde", ach_rules_ysolde},
                            {nullptr, nullptr}};

// The name must match exactly, including case. Null means that there are no rules for this core,
// which ach_setting_matches takes as everything being allowed.
const ach_disallowed_setting_t *ach_lookup_disallowed_settings(const char *library_name)
{
    if (!library_name || !*library_name)
        return nullptr;
    for (uint32_t i = 0; ach_disallowed_table[i].library_name; i++)
        if (strcmp(ach_disallowed_table[i].library_name, library_name) == 0)
            return ach_disallowed_table[i].rules;
    return nullptr;
}

// Folds ASCII letters only, so the result does not depend on the locale. Both strings must hold at
// least n characters; the callers compare lengths first.
static bool ach_equal_nocase(const char *a, const char *b, size_t n)
{
    for (size_t i = 0; i < n; i++)
    {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = (char)(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = (char)(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// Returns 1 when the value fits the pattern. A leading comma starts a list of alternatives, a
// leading "!" negates the rest, and other patterns are compared whole, ignoring case.
int ach_setting_value_matches(const char *value, const char *pattern)
{
    if (!value || !pattern)
        return 0;
    if (*pattern == ',')
    {
        size_t vlen = strlen(value);
        const char *p = pattern;
        while (*p == ',')
        {
            const char *alt = p + 1;
            const char *end = strchr(alt, ',');
            size_t len = end ? (size_t)(end - alt) : strlen(alt);
            // With ",PAL,Dendy" and the value "dendy", the first alternative fails on length (3
            // against 5) and the second one matches. Alternatives longer than 127 characters never
            // match.
            if (len <= 127 && len == vlen && ach_equal_nocase(alt, value, len))
                return 1;
            if (!end)
                break;
            p = end;
        }
        return 0;
    }
    // The rest is matched as a pattern of its own, so "!,disabled" gives 1 for "enabled" and 0 for
    // "Disabled". A null value has already returned 0 above and is not negated.
    if (*pattern == '!')
        return !ach_setting_value_matches(value, pattern + 1);
    size_t vlen = strlen(value);
    return vlen == strlen(pattern) && ach_equal_nocase(value, pattern, vlen);
}

// The result reads as "allowed": 0 as soon as one rule forbids this key and value, 1 otherwise,
// also when there are no rules or no key.
int ach_setting_matches(const ach_disallowed_setting_t *rules, const char *key, const char *value)
{
    if (!rules || !key)
        return 1;
    for (const ach_disallowed_setting_t *r = rules; r->key; r++)
    {
        size_t klen = strlen(r->key);
        // A trailing star compares only the characters before it, so "quillan_cheat_*" covers
        // "quillan_cheat_1". Keys are compared with case, unlike values.
        bool key_matches = (klen > 0 && r->key[klen - 1] == '*')
                               ? strncmp(key, r->key, klen - 1) == 0
                               : strcmp(key, r->key) == 0;
        if (key_matches && ach_setting_value_matches(value, r->value))
            return 0;
    }
    return 1;
}
