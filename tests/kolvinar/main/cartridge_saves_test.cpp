// The save memory and paks of ROMs the catalogue does not list: the table of retail cartridges
// and what a homebrew header declares.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../device/machine_fixture.h"
#include "device/cart/cart.h"
#include "main/cartridge_saves.h"
#include "main/rom.h"

namespace
{

std::array<uint8_t, 64> header(const char *id, char region, uint8_t revision)
{
    std::array<uint8_t, 64> h{};
    h[0] = 0x80;
    h[1] = 0x37;
    h[2] = 0x12;
    h[3] = 0x40;
    std::memcpy(h.data() + 0x3B, id, 3);
    h[0x3E] = static_cast<uint8_t>(region);
    h[0x3F] = revision;
    return h;
}

std::vector<std::string> split(const std::string &line)
{
    std::vector<std::string> cells;
    std::stringstream in(line);
    std::string cell;
    while (std::getline(in, cell, ','))
    {
        cells.push_back(cell);
    }
    if (!line.empty() && line.back() == ',')
    {
        cells.emplace_back();
    }
    return cells;
}

} // namespace

// Every row of the source table is what the compiled table answers for a header of that game,
// region and revision (a row for one region or revision tried with that region and revision).
TEST(CartridgeSaves, TheCompiledTableIsItsSource)
{
    std::ifstream csv(std::string(QV_SOURCE_DIR) +
                      "/kolvinar/kolvinar-core/data/cartridge-saves.csv");
    ASSERT_TRUE(csv.good());
    std::string line;
    size_t rows = 0;
    bool header_seen = false;
    while (std::getline(csv, line))
    {
        if (line.empty() || line[0] == '#')
        {
            continue;
        }
        if (!header_seen)
        {
            header_seen = true;
            continue;
        }
        std::vector<std::string> c = split(line);
        ASSERT_EQ(c.size(), 9u) << line;
        char region = 'E';
        uint8_t revision = 0;
        if (!c[1].empty() && c[1][0] != ';')
        {
            region = c[1][0];
        }
        size_t rev = c[1].find(";rev");
        if (rev != std::string::npos)
        {
            revision = static_cast<uint8_t>(std::stoi(c[1].substr(rev + 4)));
        }
        auto h = header(c[0].c_str(), region, revision);
        cartridge_saves s;
        ASSERT_TRUE(cartridge_saves_lookup(h.data(), &s)) << line;
        const int eeprom = std::stoi(c[2]), sram = std::stoi(c[3]), flash = std::stoi(c[4]);
        const int want = eeprom == 512    ? EEPROM_4KB
                         : eeprom == 2048 ? EEPROM_16KB
                         : sram != 0      ? SRAM
                         : flash != 0     ? FLASH_RAM
                         : c[5] == "1"    ? CONTROLLER_PACK
                                          : NONE;
        EXPECT_EQ(s.savetype, want) << line;
        EXPECT_EQ(s.sram_bytes, uint32_t(sram)) << line;
        EXPECT_EQ(s.mempak, std::stoi(c[5])) << line;
        EXPECT_EQ(s.rumble, std::stoi(c[6])) << line;
        EXPECT_EQ(s.transferpak, std::stoi(c[7])) << line;
        EXPECT_EQ(s.rtc, std::stoi(c[8])) << line;
        ++rows;
    }
    EXPECT_GT(rows, 400u);
}

// The row for a region or a revision holds only for it; other releases take the game's row.
TEST(CartridgeSaves, TheClosestRowOfAGameWins)
{
    struct Case
    {
        const char *id;
        char region;
        uint8_t revision;
        int save;
        uint32_t sram;
        bool found;
    } cases[] = {
        {"N3H", 'E', 0, CONTROLLER_PACK, 0, true}, {"N3H", 'J', 0, SRAM, 32768, true},
        {"NK4", 'J', 1, SRAM, 32768, true},        {"NK4", 'J', 2, EEPROM_16KB, 0, true},
        {"NK4", 'E', 0, EEPROM_16KB, 0, true},     {"CDZ", 'J', 0, SRAM, 98304, true},
        {"ZZZ", 'E', 0, NONE, 0, false},
    };
    for (const Case &c : cases)
    {
        auto h = header(c.id, c.region, c.revision);
        cartridge_saves s{};
        ASSERT_EQ(cartridge_saves_lookup(h.data(), &s), c.found) << c.id << c.region;
        if (c.found)
        {
            EXPECT_EQ(s.savetype, c.save) << c.id << c.region << int(c.revision);
            EXPECT_EQ(s.sram_bytes, c.sram) << c.id << c.region << int(c.revision);
        }
    }
}

// A header with "ED" at 0x3C declares its save type in byte 0x3F's upper nibble and its clock in
// bit 0; a nibble past the known types declares nothing.
TEST(CartridgeSaves, AHomebrewHeaderGetsWhatItDeclares)
{
    const struct
    {
        uint8_t nibble;
        int save;
        uint32_t sram;
    } kinds[] = {
        {0, NONE, 0},     {1, EEPROM_4KB, 0}, {2, EEPROM_16KB, 0}, {3, SRAM, 32768},
        {4, SRAM, 98304}, {5, FLASH_RAM, 0},  {6, SRAM, 131072},
    };
    for (const auto &k : kinds)
    {
        for (uint8_t rtc : {0, 1})
        {
            auto h = header("NED", 'E', static_cast<uint8_t>(k.nibble << 4 | rtc));
            cartridge_saves s{};
            ASSERT_TRUE(cartridge_saves_lookup(h.data(), &s)) << int(k.nibble);
            EXPECT_EQ(s.savetype, k.save) << int(k.nibble);
            EXPECT_EQ(s.sram_bytes, k.sram) << int(k.nibble);
            EXPECT_EQ(s.rtc, rtc) << int(k.nibble);
        }
    }
    auto h = header("NED", 'E', 0x70);
    cartridge_saves s{};
    EXPECT_FALSE(cartridge_saves_lookup(h.data(), &s));
}

// The ROM loader takes the table only for what the catalogue does not list.
TEST(CartridgeSaves, TheRomLoaderTakesTheTableForUnlistedRoms)
{
    TestMachine m;
    std::vector<uint8_t> rom(8192, 0);
    auto h = header("NK4", 'E', 0);
    std::memcpy(rom.data(), h.data(), h.size());
    ASSERT_EQ(open_rom(rom.data(), static_cast<unsigned int>(rom.size())), KV64ERR_SUCCESS);
    EXPECT_EQ(ROM_SETTINGS.savetype, EEPROM_16KB);
    EXPECT_EQ(ROM_SETTINGS.mempak, 0);
    EXPECT_EQ(ROM_SETTINGS.rumble, 1);
    EXPECT_EQ(ROM_PARAMS.has_rtc, 0);

    h = header("CDZ", 'J', 0);
    std::memcpy(rom.data(), h.data(), h.size());
    ASSERT_EQ(open_rom(rom.data(), static_cast<unsigned int>(rom.size())), KV64ERR_SUCCESS);
    EXPECT_EQ(ROM_SETTINGS.savetype, SRAM);
    EXPECT_EQ(ROM_PARAMS.sram_bytes, 98304u);

    // A ROM with neither keeps the defaults: the 32 KiB SRAM the bus finds, and the clock.
    h = header("ZZZ", 'E', 0);
    std::memcpy(rom.data(), h.data(), h.size());
    ASSERT_EQ(open_rom(rom.data(), static_cast<unsigned int>(rom.size())), KV64ERR_SUCCESS);
    EXPECT_EQ(ROM_SETTINGS.savetype, NONE);
    EXPECT_EQ(ROM_SETTINGS.mempak, 1);
    EXPECT_EQ(ROM_PARAMS.sram_bytes, 32768u);
    EXPECT_EQ(ROM_PARAMS.has_rtc, 1);
}
