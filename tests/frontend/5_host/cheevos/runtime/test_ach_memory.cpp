// The achievement address space over a core's memory: console tables, the memory-map and the
// plain-area paths, merging, null filler and the disallowed-settings rules.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "ach_runtime.h"

namespace
{

// Builds the achievement address space from made-up core memory, either as plain areas served by a
// callback or as memory-map descriptors, then looks addresses up and compares the pointers with
// the buffers behind them. Region count, total size and log messages show how rows were merged or
// replaced by filler. Messages pass through a global hook into this list, and only while a
// LogCapture exists, so a test has to create one before the call it wants to observe. The
// remaining tests cover the console tables themselves and the rules that refuse certain core
// settings.
std::vector<std::string> g_log;

void capture_log(const char *fmt, ...)
{
    char line[256];
    va_list ap;
    va_start(ap, fmt);
    // Cuts a message after 255 characters, so an expected text must be shorter than that to be
    // found.
    vsnprintf(line, sizeof(line), fmt, ap);
    va_end(ap);
    g_log.push_back(line);
}

// Hooks the log for the lifetime of the object. The constructor empties the shared list and the
// destructor sets the hook to null without restoring an earlier one, so two captures must not
// overlap.
struct LogCapture
{
    LogCapture()
    {
        g_log.clear();
        cheevos_log = capture_log;
    }
    ~LogCapture()
    {
        cheevos_log = nullptr;
    }
    // Looks for a complete line, so the sizes, addresses and offsets in a message are part of the
    // check.
    bool has(const std::string &s) const
    {
        for (auto &l : g_log)
            if (l == s)
                return true;
        return false;
    }
};

// A core's plain memory areas by id; an absent id answers "no such memory".
struct CoreAreas
{
    struct Area
    {
        unsigned id;
        uint8_t *data;
        size_t size;
    };
    // Read again on each lookup, so a test can resize or remove an area and initialise the regions
    // anew.
    std::vector<Area> areas;
    // Has the signature of the runtime's memory callback; ud must point to a CoreAreas. The
    // outputs are written only when 1 is returned. Id 2 serves as system RAM and id 0 as save RAM
    // in these tests.
    static int get(unsigned id, uint8_t **data, size_t *size, void *ud)
    {
        for (auto &a : static_cast<CoreAreas *>(ud)->areas)
            if (a.id == id)
            {
                *data = a.data;
                *size = a.size;
                return 1;
            }
        return 0;
    }
};

TEST(AchMemory, EveryConsoleTableIsContiguousFromZero)
{
    int tables = 0;
    for (uint32_t id = 0; id < 100; id++)
    {
        // Ids without a table give null and are passed over; the total at the end notices if one
        // goes missing.
        const ach_console_regions_t *t = ach_console_regions(id);
        if (!t)
            continue;
        tables++;
        ASSERT_GT(t->count, 0u) << id;
        // Held in 64 bits because the last address plus one would wrap to zero for a row ending at
        // 0xFFFFFFFF.
        uint64_t next = 0;
        for (uint32_t i = 0; i < t->count; i++)
        {
            // The first row must start at 0 and each later one right after its predecessor, so
            // there are neither gaps nor overlaps.
            EXPECT_EQ(t->rows[i].first_address, next) << "console " << id << " row " << i;
            EXPECT_LE(t->rows[i].first_address, t->rows[i].last_address);
            // An unused row has an empty description and a used row must have one; the check works
            // in both directions.
            EXPECT_EQ(t->rows[i].type == ACH_MEMTYPE_UNUSED, t->rows[i].description[0] == 0);
            next = (uint64_t)t->rows[i].last_address + 1;
        }
    }
    // Without this count a lost table would merely be skipped above. It has to be changed when a
    // table is added or removed in this id range.
    EXPECT_EQ(tables, 39);
}

TEST(AchMemory, ConsoleTableLookups)
{
    struct Case
    {
        uint32_t id;
        uint32_t rows;
        uint32_t row;
        uint32_t first, last, real;
        uint8_t type;
        const char *desc;
    };
    // Columns are console, number of rows, index of the row checked, its first, last and real
    // address, type and description. The real address can differ from the table's: row 10 of
    // console 4 starts at 0xE000 but refers to 0xC000.
    const Case cases[] = {
        {1, 2, 1, 0x010000, 0x01FFFF, 0x000000, ACH_MEMTYPE_SAVE_RAM, "Cartridge RAM"},
        {2, 3, 2, 0x400000, 0x7FFFFF, 0x80000000u, ACH_MEMTYPE_SYSTEM_RAM, "System RAM"},
        {4, 16, 10, 0x00E000, 0x00FDFF, 0x00C000, ACH_MEMTYPE_VIRTUAL_RAM, "Echo RAM"},
        {6, 17, 16, 0x010000, 0x015FFF, 0x010000, ACH_MEMTYPE_SYSTEM_RAM,
         "System RAM (banks 2-7, GBC only)"},
        {21, 2, 1, 0x100000, 0x1FFFFFF, 0x100000, ACH_MEMTYPE_SYSTEM_RAM, "System RAM"},
        {65, 10, 9, 0x014E04, 0x017FFF, 0x014E04, ACH_MEMTYPE_SYSTEM_RAM, "System RAM"},
    };
    for (const Case &c : cases)
    {
        const ach_console_regions_t *t = ach_console_regions(c.id);
        // Fatal, as is the row count check, because the lines below dereference the table and
        // index into it.
        ASSERT_NE(t, nullptr) << c.id;
        ASSERT_EQ(t->count, c.rows) << c.id;
        const ach_console_region_t &r = t->rows[c.row];
        EXPECT_EQ(r.first_address, c.first) << c.id;
        EXPECT_EQ(r.last_address, c.last) << c.id;
        EXPECT_EQ(r.real_address, c.real) << c.id;
        EXPECT_EQ(r.type, c.type) << c.id;
        EXPECT_STREQ(r.description, c.desc) << c.id;
    }
    // Numbers between known consoles and far beyond them must give null and not an empty table.
    for (uint32_t id : {0u, 16u, 19u, 67u, 1000u})
        EXPECT_EQ(ach_console_regions(id), nullptr) << id;
}

// N64 system RAM exposed as one plain area: the three table rows merge into one region when the
// core has 8 MiB; with 4 MiB the rest of the address space is filler without memory.
TEST(AchMemory, N64RdramThroughThePlainArea)
{
    std::vector<uint8_t> rdram(8u << 20);
    rdram[0x123456] = 0x5A;
    // One area with id 2 covering the whole 8 MiB.
    CoreAreas core{{{2, rdram.data(), rdram.size()}}};
    ach_memory_regions_t m;
    // No descriptors are passed, so the memory has to come from the callback.
    ASSERT_TRUE(ach_memory_regions_init(&m, nullptr, 0, 2, CoreAreas::get, &core));
    EXPECT_EQ(m.count, 1u);
    EXPECT_EQ(m.total_size, 8u << 20);
    EXPECT_EQ(*ach_memory_find(&m, 0x123456), 0x5A);
    // The last valid address; the next one, 0x800000, must already be outside.
    EXPECT_EQ(ach_memory_find(&m, 0x7FFFFF), rdram.data() + 0x7FFFFF);
    EXPECT_EQ(ach_memory_find(&m, 0x800000), nullptr);

    LogCapture log;
    // Only the reported size shrinks; the buffer keeps its 8 MiB, so a pointer beyond the 4 MiB
    // limit would show up as a non-null result and not as a crash.
    core.areas[0].size = 4u << 20;
    ASSERT_TRUE(ach_memory_regions_init(&m, nullptr, 0, 2, CoreAreas::get, &core));
    // One region with memory and one filler. The total stays at 8 MiB because filler still
    // occupies its addresses.
    EXPECT_EQ(m.count, 2u);
    EXPECT_EQ(m.total_size, 8u << 20);
    EXPECT_EQ(ach_memory_find(&m, 0x3FFFFF), rdram.data() + 0x3FFFFF);
    EXPECT_EQ(ach_memory_find(&m, 0x400000), nullptr);
    EXPECT_TRUE(log.has("Could not map region starting at $400000"));
    uint64_t avail = 0;
    // Also reports how many bytes can be read on from the address: 0x400000 - 0x3FFFFE = 2, ending
    // where the filler begins.
    EXPECT_EQ(ach_memory_find_avail(&m, 0x3FFFFE, &avail), rdram.data() + 0x3FFFFE);
    EXPECT_EQ(avail, 2u);
}

TEST(AchMemory, SaveRamRowMapsTheCoresSaveRamOrBecomesFiller)
{
    std::vector<uint8_t> ram(0x10000), save(0x10000);
    CoreAreas core{{{2, ram.data(), ram.size()}, {0, save.data(), save.size()}}};
    ach_memory_regions_t m;
    {
        LogCapture log;
        ASSERT_TRUE(ach_memory_regions_init(&m, nullptr, 0, 1, CoreAreas::get, &core));
        EXPECT_TRUE(log.has("Registered 0x10000 bytes of SYSTEM RAM at $000000 (offset 0x000000)"));
        EXPECT_TRUE(log.has("Registered 0x10000 bytes of SRAM at $010000 (offset 0x000000)"));
    }
    // The save RAM row begins at 0x10000, so 0x10005 is byte 5 of the save buffer.
    EXPECT_EQ(ach_memory_find(&m, 0x10005), save.data() + 5);

    // Removes the save RAM, which was listed last; the system RAM stays.
    core.areas.pop_back();
    // The earlier capture ended with its block. Had it lived on, its destructor and this
    // constructor would compete for the same hook and list.
    LogCapture log;
    ASSERT_TRUE(ach_memory_regions_init(&m, nullptr, 0, 1, CoreAreas::get, &core));
    EXPECT_EQ(m.count, 2u);
    // The filler keeps the full 0x10000 bytes of the row, so the address space has the same length
    // with or without save RAM.
    EXPECT_EQ(m.total_size, 0x20000u);
    EXPECT_EQ(ach_memory_find(&m, 0xFFFF), ram.data() + 0xFFFF);
    EXPECT_EQ(ach_memory_find(&m, 0x10005), nullptr);
    EXPECT_TRUE(log.has("Could not map region starting at $010000"));
    EXPECT_TRUE(log.has("Registered 0x10000 bytes of SRAM at $010000 (null filler)"));
}

TEST(AchMemory, ConsoleWithoutTableRegistersSystemThenSaveRam)
{
    std::vector<uint8_t> ram(0x800), save(0x100);
    // Save RAM is listed first on purpose: the expected order, system RAM and then save RAM, must
    // come from the runtime and not from the list.
    CoreAreas core{{{0, save.data(), save.size()}, {2, ram.data(), ram.size()}}};
    ach_memory_regions_t m;
    ASSERT_TRUE(ach_memory_regions_init(&m, nullptr, 0, 9999, CoreAreas::get, &core));
    ASSERT_EQ(m.count, 2u);
    EXPECT_EQ(ach_memory_find(&m, 0x7FF), ram.data() + 0x7FF);
    // Without a table the areas simply follow each other: 0x800 bytes of RAM, then 0x100 of save
    // RAM, ending at 0x900.
    EXPECT_EQ(ach_memory_find(&m, 0x800), save.data());
    EXPECT_EQ(ach_memory_find(&m, 0x900), nullptr);

    CoreAreas none;
    // Initialising fails when not a single region has memory, whether or not the console has a
    // table.
    EXPECT_FALSE(ach_memory_regions_init(&m, nullptr, 0, 9999, CoreAreas::get, &none));
    EXPECT_FALSE(ach_memory_regions_init(&m, nullptr, 0, 1, CoreAreas::get, &none));
    EXPECT_EQ(m.total_size, 0x20000u); // the table's rows still hold their addresses
}

// Console 1's system RAM row (real $FF0000, 64 KiB) covered by two descriptors in part: the
// pieces keep their descriptor numbers and the uncovered rest is filler.
TEST(AchMemory, MemoryMapCoversARowInPieces)
{
    // Together 0xC000 of the row's 0x10000 bytes, which leaves 0x4000 uncovered.
    std::vector<uint8_t> a(0x8000), b(0x4000);
    ach_memory_descriptor_t d[3] = {};
    // Descriptors are listed against their address order. The log counts them from 1, so this one
    // at $FF8000 appears as descriptor 2's successor in the row but is reported as descriptor 1.
    d[0].ptr = b.data();
    d[0].start = 0xFF8000;
    d[0].len = 0x4000;
    d[1].ptr = a.data();
    d[1].start = 0xFF0000;
    d[1].len = 0x8000;
    // Covers the first 0x1000 bytes of the save RAM row, whose real address is 0. It has a length
    // but no memory, so lookups there give null.
    d[2].ptr = nullptr;
    d[2].start = 0x000000;
    d[2].len = 0x1000; // save RAM without a pointer
    LogCapture log;
    ach_memory_regions_t m;
    ASSERT_TRUE(ach_memory_regions_init(&m, d, 3, 1, nullptr, nullptr));
    EXPECT_TRUE(log.has(
        "Registered 0x8000 bytes of SYSTEM RAM at $000000 (descriptor 2, offset 0x000000)"));
    EXPECT_TRUE(log.has(
        "Registered 0x4000 bytes of SYSTEM RAM at $008000 (descriptor 1, offset 0x000000)"));
    EXPECT_TRUE(log.has("Could not map region starting at $00C000"));
    EXPECT_TRUE(log.has(
        "Registered 0x1000 bytes of SRAM at $010000 (descriptor 3, offset 0x000000 [no pointer])"));
    EXPECT_EQ(ach_memory_find(&m, 0x7FFF), a.data() + 0x7FFF);
    // The second piece starts at 0x8000 in the row, so 0x8001 is byte 1 of b.
    EXPECT_EQ(ach_memory_find(&m, 0x8001), b.data() + 1);
    EXPECT_EQ(ach_memory_find(&m, 0xC000), nullptr);
    EXPECT_EQ(ach_memory_find(&m, 0x10000), nullptr);
    // The filler of the system row, the pointerless piece and the save row's own filler: the
    // three pieces without memory merge into one region.
    EXPECT_EQ(m.count, 3u);
    // Both rows keep their full 0x10000 bytes however little of them is backed by memory.
    EXPECT_EQ(m.total_size, 0x20000u);
}

TEST(AchMemory, SelectAndDisconnectBitsLocateTheOffset)
{
    // One 128 KiB block answering at $7E0000 under select mask $FE0000, with bit 23 disconnected
    // (so the offset is computed from the address without it).
    std::vector<uint8_t> wram(0x20000);
    // Zeroed first, so disconnect is 0 for the first part of the test.
    ach_memory_descriptor_t d = {};
    d.ptr = wram.data();
    d.start = 0x7E0000;
    // An address belongs to the block when it equals start in all bits set in the mask. $7E0000 to
    // $7FFFFF do; $FE0000 differs in bit 23.
    d.select = 0xFE0000;
    d.len = 0x20000;
    ach_memory_regions_t m;
    ASSERT_TRUE(ach_memory_regions_init(&m, &d, 1, 3, nullptr, nullptr));
    EXPECT_EQ(ach_memory_find(&m, 0x1FFFF), wram.data() + 0x1FFFF);
    EXPECT_EQ(ach_memory_find(&m, 0x20000), nullptr); // cartridge RAM at $FE0000: not selected

    d.start = 0x7E0000;
    // Bit 23 is no longer compared, so $FE0000 & $7E0000 gives $7E0000 and the address is
    // accepted.
    d.select = 0x7E0000;
    d.disconnect = 0x800000;
    d.len = 0x20000;
    ASSERT_TRUE(ach_memory_regions_init(&m, &d, 1, 3, nullptr, nullptr));
    // $FE0000 agrees on the select bits and loses bit 23: offset 0 of the same block.
    EXPECT_EQ(ach_memory_find(&m, 0x20000), wram.data());
}

TEST(AchMemory, RegistrationMergesAndStopsAtThirtyTwoRegions)
{
    std::vector<uint8_t> buf(200);
    // Must start zeroed, because registering appends to whatever count and total the structure
    // holds.
    ach_memory_regions_t m = {};
    ach_memory_register_region(&m, 0, buf.data(), 10, "a");
    ach_memory_register_region(&m, 0, buf.data() + 10, 10, "b");   // contiguous: merged
    ach_memory_register_region(&m, 0, buf.data() + 0, 0, "empty"); // ignored
    EXPECT_EQ(m.count, 1u);
    EXPECT_EQ(m.size[0], 20u);
    LogCapture log;
    // One-byte regions two bytes apart, the first at 22 and so not adjacent to the merged block
    // ending at 20; none of them can merge. The highest offset used is 22 + 78 = 100, inside the
    // buffer.
    for (int i = 0; i < 40; i++)
        ach_memory_register_region(&m, 0, buf.data() + 22 + 2 * i, 1, "gap");
    // The merged block and 31 of the 40 single bytes fit; the other nine are refused and add
    // nothing to the total.
    EXPECT_EQ(m.count, 32u);
    EXPECT_EQ(m.total_size, 20u + 31u);
    EXPECT_TRUE(log.has("Too many memory memory regions to register"));
    // Achievement addresses stay gapless although the memory is not: 20 is the first single byte,
    // 50 the thirty-first, at buffer offset 22 + 2 * 30.
    EXPECT_EQ(ach_memory_find(&m, 20), buf.data() + 22);
    EXPECT_EQ(ach_memory_find(&m, 50), buf.data() + 22 + 60);
    EXPECT_EQ(ach_memory_find(&m, 51), nullptr);
}

TEST(AchMemory, DisallowedSettingRules)
{
    // A trailing star matches keys by prefix, a leading comma starts a list of refused values, and
    // an exclamation mark turns the list into the only values allowed. The null pair ends the
    // table.
    const ach_disallowed_setting_t rules[] = {{"abc_*", ",PAL,Other"},
                                              {"cheats", "enabled"},
                                              {"region", "!,NTSC-U,NTSC-J"},
                                              {nullptr, nullptr}};
    struct Case
    {
        const char *key;
        const char *value;
        int allowed;
    };
    // The last column is 1 for allowed and 0 for refused. Values are compared without regard to
    // case but as a whole, so neither pa nor palx matches PAL. Keys are case-sensitive: Cheats
    // does not fall under the rule for cheats. An empty region is refused because it is not in the
    // allowed list.
    const Case cases[] = {
        {"abc_x", "pal", 0},       {"abc_x", "OTHER", 0},    {"abc_x", "pa", 1},
        {"abc_x", "palx", 1},      {"ab", "pal", 1},         {"cheats", "Enabled", 0},
        {"cheats", "disabled", 1}, {"Cheats", "enabled", 1}, {"region", "ntsc-j", 1},
        {"region", "NTSC-U", 1},   {"region", "PAL", 0},     {"region", "", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ach_setting_matches(rules, c.key, c.value), c.allowed) << c.key << "=" << c.value;
    // An empty rule value matches only an empty setting, not every setting.
    EXPECT_TRUE(ach_setting_value_matches("", ""));
    EXPECT_FALSE(ach_setting_value_matches("", "x"));
    EXPECT_EQ(ach_lookup_disallowed_settings(nullptr), nullptr);
    EXPECT_EQ(ach_lookup_disallowed_settings(""), nullptr);
}

// The built-in rules per core: region, cheat, lock-on and patched-set options; the core is
// found by its exact library name only.
TEST(AchMemory, DisallowedSettingsTable)
{
    struct Case
    {
        const char *core;
        const char *key;
        const char *value;
        int allowed;
    };
    // Each option appears with refused or accepted values, and a key that its core's rules do not
    // mention is accepted whatever its value.
    const Case cases[] = {
        {"Dravo", "dravo_region", "PAL", 0},
        {"Dravo", "dravo_region", "dendy", 0},
        {"Dravo", "dravo_region", "NTSC", 1},
        {"Dravo Plus", "dravoplus_game_genie", "enabled", 0},
        {"Dravo Plus", "dravoplus_game_genie", "disabled", 1},
        {"Morvik 16", "morvik_lock_on", "expansion", 0},
        {"Morvik 16", "morvik_lock_on", "Disabled", 1},
        {"Morvik 16", "morvik_region", "Europe", 0},
        {"Quillan", "quillan_cheat_infinite_lives", "on", 0},
        {"Quillan", "quillan_cheat_infinite_lives", "off", 1},
        {"Quillan", "quillan_region", "NTSC-J", 1},
        {"Velbrin Arcade", "velbrin_patched_sets", "enabled", 0},
        {"Velbrin Arcade", "velbrin_cheats", "disabled", 1},
        {"Lorrin", "lorrin_expansion_cart", "none", 1},
        {"Lorrin", "lorrin_expansion_cart", "memory", 0},
        {"Ysolde", "ysolde_video_standard", "pal", 0},
        {"Ysolde", "ysolde_region", "PAL", 1}, // not a key of its rules
    };
    for (const Case &c : cases)
    {
        const ach_disallowed_setting_t *rules = ach_lookup_disallowed_settings(c.core);
        // Fatal, because a null list means that the core has no rules and there would be nothing
        // to test.
        ASSERT_NE(rules, nullptr) << c.core;
        EXPECT_EQ(ach_setting_matches(rules, c.key, c.value), c.allowed)
            << c.core << ": " << c.key << "=" << c.value;
    }
    // The name is compared whole and with its case.
    EXPECT_EQ(ach_lookup_disallowed_settings("dravo"), nullptr);
    // One trailing blank is enough for the name not to be found.
    EXPECT_EQ(ach_lookup_disallowed_settings("Dravo "), nullptr);
    EXPECT_EQ(ach_lookup_disallowed_settings("Morvik"), nullptr);
    // One name is the beginning of the other, so a prefix comparison could hand out the wrong
    // list.
    EXPECT_NE(ach_lookup_disallowed_settings("Dravo"),
              ach_lookup_disallowed_settings("Dravo Plus"));
    EXPECT_EQ(ach_lookup_disallowed_settings("Kolvinar-Next"), nullptr);
}

} // namespace
