#include <gtest/gtest.h>

#include <vector>

#include "device/controllers/game_controller.h"
#include "device/gb/gb_cart.h"
#include "machine_fixture.h"

namespace
{

struct Image
{
    std::vector<uint8_t> rom;
    std::vector<uint8_t> ram;
    file_storage rom_fs{};
    file_storage ram_fs{};
    int rumble_state = -1;
    time_t now = 0;
};

void init_rom(void* opaque, void** storage, const storage_backend_interface** istorage)
{
    Image* img = static_cast<Image*>(opaque);
    img->rom_fs = {img->rom.data(), img->rom.size(), nullptr};
    *storage = &img->rom_fs;
    *istorage = &g_ifile_storage_ro;
}

void init_ram(void* opaque, size_t size, void** storage, const storage_backend_interface** istorage)
{
    Image* img = static_cast<Image*>(opaque);
    img->ram.assign(size, 0);
    img->ram_fs = {img->ram.data(), img->ram.size(), nullptr};
    *storage = &img->ram_fs;
    *istorage = &g_ifile_storage;
}

void release(void*)
{
}

void rumble_exec(void* opaque, rumble_action action)
{
    static_cast<Image*>(opaque)->rumble_state = action == RUMBLE_START ? 1 : 0;
}
const rumble_backend_interface irumble = {rumble_exec};

time_t clock_now(void* opaque)
{
    return static_cast<Image*>(opaque)->now;
}
const clock_backend_interface iclock = {clock_now};

// A ROM whose every 16 KiB bank holds its bank number in its first two bytes.
Image make(size_t size, uint8_t type, uint8_t ram_size)
{
    Image img;
    img.rom.assign(size, 0);
    for (size_t bank = 0; bank * 0x4000 < size; ++bank)
    {
        img.rom[bank * 0x4000] = static_cast<uint8_t>(bank);
        img.rom[bank * 0x4000 + 1] = static_cast<uint8_t>(bank >> 8);
    }
    if (size > 0x149)
    {
        img.rom[0x147] = type;
        img.rom[0x149] = ram_size;
    }
    return img;
}

void build(gb_cart* cart, Image* img)
{
    init_gb_cart(cart, img, init_rom, release, img, init_ram, release, img, &iclock, img, &irumble);
    poweron_gb_cart(cart);
}

void poke(gb_cart* cart, uint16_t address, uint8_t value)
{
    uint8_t chunk[32] = {};
    chunk[31] = value;
    write_gb_cart(cart, address, chunk, 32);
}

unsigned bank_at(gb_cart* cart, uint16_t address)
{
    uint8_t chunk[32] = {};
    read_gb_cart(cart, address, chunk, 32);
    return chunk[0] | (chunk[1] << 8);
}

} // namespace

TEST(GameBoyCartridge, SetUpRefusalsAndRamSizes)
{
    SetDebugCallback(LogCapture::callback, nullptr);
    gb_cart cart;
    Image small = make(0x7FFF, 0x00, 0);
    build(&cart, &small);
    EXPECT_EQ(cart.read_gb_cart, nullptr);
    Image exact = make(0x8000, 0x00, 0);
    build(&cart, &exact);
    EXPECT_NE(cart.read_gb_cart, nullptr);
    Image unknown = make(0x8000, 0x04, 0);
    build(&cart, &unknown);
    EXPECT_EQ(cart.read_gb_cart, nullptr);
    Image mbc2 = make(0x8000, 0x06, 0);
    build(&cart, &mbc2);
    EXPECT_EQ(mbc2.ram.size(), 512u);
    Image mbc1 = make(0x8000, 0x03, 0);
    build(&cart, &mbc1);
    EXPECT_EQ(cart.iram_storage, nullptr);
    poke(&cart, 0x0000, 0x0A);
    uint8_t chunk[32] = {};
    read_gb_cart(&cart, 0xA000, chunk, 32);
    EXPECT_EQ(chunk[5], 0xFF) << "absent RAM reads 0xFF";
    SetDebugCallback(nullptr, nullptr);
}

TEST(GameBoyCartridge, BankSwitching)
{
    gb_cart cart;
    Image mbc1 = make(0x100000, 0x01, 0);
    build(&cart, &mbc1);
    poke(&cart, 0x2000, 0x00);
    EXPECT_EQ(bank_at(&cart, 0x4000), 1u);
    poke(&cart, 0x4000, 0x01);
    poke(&cart, 0x2000, 0x05);
    EXPECT_EQ(bank_at(&cart, 0x4000), 0x25u);

    Image mbc5 = make(0x800000, 0x1C, 0);
    build(&cart, &mbc5);
    poke(&cart, 0x2000, 0x00);
    EXPECT_EQ(bank_at(&cart, 0x4000), 0u);
    poke(&cart, 0x3000, 0x01);
    poke(&cart, 0x2000, 0x02);
    EXPECT_EQ(bank_at(&cart, 0x4000), 0x102u);
    poke(&cart, 0x4000, 0x08);
    EXPECT_EQ(mbc5.rumble_state, 1);
    EXPECT_EQ(cart.ram_bank, 8u);

    // A bank past the end of the ROM reads nothing rather than past the image.
    Image tiny = make(0x8000, 0x19, 0);
    build(&cart, &tiny);
    poke(&cart, 0x2000, 0x40);
    uint8_t chunk[32];
    std::memset(chunk, 0xEE, 32);
    read_gb_cart(&cart, 0x4000, chunk, 32);
    EXPECT_EQ(chunk[0], 0xEE);
}

TEST(GameBoyCartridge, Mbc2NibblesAndMbc3Clock)
{
    gb_cart cart;
    Image mbc2 = make(0x8000, 0x06, 0);
    build(&cart, &mbc2);
    poke(&cart, 0x0000, 0x0A);
    poke(&cart, 0xA000, 0xAB);
    uint8_t chunk[32] = {};
    read_gb_cart(&cart, 0xA000, chunk, 32);
    EXPECT_EQ(chunk[31], 0x0B);

    Image mbc3 = make(0x8000, 0x10, 2);
    build(&cart, &mbc3);
    mbc3.now = 0;
    poke(&cart, 0x0000, 0x0A);
    poke(&cart, 0x4000, 0x08);
    mbc3.now = 45;
    read_gb_cart(&cart, 0xA000, chunk, 32);
    EXPECT_EQ(chunk[0], 45);
    EXPECT_EQ(chunk[31], 45);
    poke(&cart, 0x6000, 0x00);
    poke(&cart, 0x6000, 0x01); // latch
    mbc3.now = 50;
    read_gb_cart(&cart, 0xA000, chunk, 32);
    EXPECT_EQ(chunk[0], 45) << "latched";
    poke(&cart, 0x6000, 0x00);
    mbc3.now = 45 + 256 * 86400;
    poke(&cart, 0x4000, 0x0B);
    read_gb_cart(&cart, 0xA000, chunk, 32);
    EXPECT_EQ(chunk[0], 0) << "DAYS_L after 256 days";
    poke(&cart, 0x4000, 0x0C);
    read_gb_cart(&cart, 0xA000, chunk, 32);
    EXPECT_EQ(chunk[0] & 0x81, 0x01);
    mbc3.now = 45 + 512 * 86400;
    read_gb_cart(&cart, 0xA000, chunk, 32);
    EXPECT_EQ(chunk[0] & 0x81, 0x80) << "wrapped with the carry bit";
}

TEST(TransferPak, AccessModeAndWindow)
{
    Image mbc1 = make(0x10000, 0x01, 0);
    gb_cart cart;
    build(&cart, &mbc1);
    transferpak tpk{};
    init_transferpak(&tpk, &cart);
    g_itransferpak.plug(&tpk);
    uint8_t chunk[32];
    std::memset(chunk, 0x55, 32);
    g_itransferpak.read(&tpk, 0xB000, chunk, 32);
    EXPECT_EQ(chunk[0], 0x55) << "untouched before the enable write";
    uint8_t enable[32];
    std::memset(enable, 0x84, 32);
    g_itransferpak.write(&tpk, 0x8000, enable, 32);
    g_itransferpak.read(&tpk, 0xB000, chunk, 32);
    EXPECT_EQ(chunk[0], 0xC4);
    EXPECT_EQ(chunk[1], 0x80);
    g_itransferpak.read(&tpk, 0xB000, chunk, 32);
    EXPECT_EQ(chunk[0], 0x80);
    uint8_t bank[32] = {};
    bank[31] = 1;
    g_itransferpak.write(&tpk, 0xA000, bank, 32);
    g_itransferpak.read(&tpk, 0xC000, chunk, 32); // bank 1 window: GB 0x4000, ROM bank 1
    EXPECT_EQ(chunk[0], 1);
}
