/*
 * Drives the emulated Game Boy cartridges, the transfer pak and the camera cartridge through their
 * own read and write entry points, against cartridges built in memory. A test makes an image,
 * builds a cart on it, then works the mapper by writes to cartridge addresses and judges it by
 * what reads return. The image is also the opaque pointer behind the storage, clock and rumble
 * callbacks, so a test can set the time or see the motor. It has to outlive the use of its cart.
 */
#include <gtest/gtest.h>

#include <vector>

#include "device/controllers/game_controller.h"
#include "device/gb/gb_cart.h"
#include "machine_fixture.h"

namespace
{

// The two storages hold raw pointers into the vectors beside them, and the cart is given the
// address of the storages. They are therefore filled in by the init callbacks, once the image is
// in its final place; a copy made later would still point into the first one.
struct Image
{
    std::vector<uint8_t> rom;
    std::vector<uint8_t> ram;
    file_storage rom_fs{};
    file_storage ram_fs{};
    // -1 until the callback first runs, which tells "never called" from stopped (0) and running
    // (1).
    int rumble_state = -1;
    time_t now = 0;
};

void init_rom(void *opaque, void **storage, const storage_backend_interface **istorage)
{
    Image *img = static_cast<Image *>(opaque);
    img->rom_fs = {img->rom.data(), img->rom.size(), nullptr};
    *storage = &img->rom_fs;
    *istorage = &g_ifile_storage_ro;
}

void init_ram(void *opaque, size_t size, void **storage, const storage_backend_interface **istorage)
{
    Image *img = static_cast<Image *>(opaque);
    // The size comes from the cart, so afterwards ram.size() shows how much RAM the cart worked
    // out from the header.
    img->ram.assign(size, 0);
    img->ram_fs = {img->ram.data(), img->ram.size(), nullptr};
    *storage = &img->ram_fs;
    *istorage = &g_ifile_storage;
}

// Nothing to free: the image's vectors own the memory.
void release(void *) {}

void rumble_exec(void *opaque, rumble_action action)
{
    static_cast<Image *>(opaque)->rumble_state = action == RUMBLE_START ? 1 : 0;
}
const rumble_backend_interface irumble = {rumble_exec};

time_t clock_now(void *opaque)
{
    return static_cast<Image *>(opaque)->now;
}
const clock_backend_interface iclock = {clock_now};

// A ROM whose every 16 KiB bank holds its bank number in its first two bytes.
Image make(size_t size, uint8_t type, uint8_t ram_size)
{
    Image img;
    img.rom.assign(size, 0);
    // Low byte first: bank 0x102 starts with 02 01. The second byte has to fit too, so a size one
    // above a multiple of 0x4000 must not be passed.
    for (size_t bank = 0; bank * 0x4000 < size; ++bank)
    {
        img.rom[bank * 0x4000] = static_cast<uint8_t>(bank);
        img.rom[bank * 0x4000 + 1] = static_cast<uint8_t>(bank >> 8);
    }
    // The header's cartridge type and RAM size code. Both lie in bank 0, clear of its bank number.
    if (size > 0x149)
    {
        img.rom[0x147] = type;
        img.rom[0x149] = ram_size;
    }
    return img;
}

void build(gb_cart *cart, Image *img)
{
    init_gb_cart(cart, img, init_rom, release, img, init_ram, release, img, &iclock, img, &irumble);
    poweron_gb_cart(cart);
}

void poke(gb_cart *cart, uint16_t address, uint8_t value)
{
    uint8_t chunk[32] = {};
    // The value sits in the last byte of the block and the rest are 0. A poke into RAM thus lands
    // at address + 31.
    chunk[31] = value;
    write_gb_cart(cart, address, chunk, 32);
}

// Gives the bank number only when the address is the start of a bank, such as 0x4000 for the
// switchable window.
unsigned bank_at(gb_cart *cart, uint16_t address)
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
    // The cart was just built successfully, so a null handler here also shows that a refused
    // set-up does not keep the earlier one.
    Image unknown = make(0x8000, 0x04, 0);
    build(&cart, &unknown);
    EXPECT_EQ(cart.read_gb_cart, nullptr);
    Image mbc2 = make(0x8000, 0x06, 0);
    build(&cart, &mbc2);
    EXPECT_EQ(mbc2.ram.size(), 512u);
    Image mbc1 = make(0x8000, 0x03, 0);
    build(&cart, &mbc1);
    EXPECT_EQ(cart.iram_storage, nullptr);
    // Enables the RAM first, so that the 0xFF below comes from its absence and not from its being
    // disabled.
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
    // These are the upper bank bits: (1 << 5) | 5 = 0x25.
    poke(&cart, 0x4000, 0x01);
    poke(&cart, 0x2000, 0x05);
    EXPECT_EQ(bank_at(&cart, 0x4000), 0x25u);

    Image mbc5 = make(0x800000, 0x1C, 0);
    build(&cart, &mbc5);
    poke(&cart, 0x2000, 0x00);
    EXPECT_EQ(bank_at(&cart, 0x4000), 0u);
    // The ninth bank bit: 0x100 | 0x02 = 0x102, which needs the 512 banks of this image.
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
    // bank_at starts from zeroes and could not tell an untouched block from bank 0.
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
    // Only the low four bits are kept: 0xAB reads back as 0x0B.
    poke(&cart, 0xA000, 0xAB);
    uint8_t chunk[32] = {};
    read_gb_cart(&cart, 0xA000, chunk, 32);
    EXPECT_EQ(chunk[31], 0x0B);

    Image mbc3 = make(0x8000, 0x10, 2);
    build(&cart, &mbc3);
    mbc3.now = 0;
    poke(&cart, 0x0000, 0x0A);
    // Selects the clock's seconds in place of a RAM bank; the whole block then reads as that one
    // register.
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
    // Ends the latch, so the reads below follow the clock again.
    poke(&cart, 0x6000, 0x00);
    mbc3.now = 45 + 256 * 86400;
    poke(&cart, 0x4000, 0x0B);
    read_gb_cart(&cart, 0xA000, chunk, 32);
    EXPECT_EQ(chunk[0], 0) << "DAYS_L after 256 days";
    poke(&cart, 0x4000, 0x0C);
    read_gb_cart(&cart, 0xA000, chunk, 32);
    // Bit 0 is the day count's ninth bit and bit 7 its carry. Day 256 gives 0x01; day 512
    // overflows nine bits, leaving 0 with the carry set.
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
    // The 0x44 bits show in the first byte only: the next byte of the same read is already 0x80.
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

TEST(PocketCamera, SensorModelExposureAndModes)
{
    static uint8_t img[128 * 128];
    uint8_t regs[M64282FP_REGS_COUNT] = {};
    // Exposure 0x0300 leaves the pixel unscaled: 128 + (0 - 128) / 8 = 112 and 128 + (255 - 128) /
    // 8 = 143.
    regs[M64282FP_C_HI] = 3;
    regs[M64282FP_N_VH_G] = 0x40; // no filter
    img[0] = 0;
    img[1] = 255;
    process_m64282fp_image(img, regs);
    EXPECT_EQ(img[0], 112);
    EXPECT_EQ(img[1], 143);

    // At the highest exposure a white pixel must stop at 255 rather than wrap.
    regs[M64282FP_C_HI] = 0xFF;
    regs[M64282FP_C_LO] = 0xFF;
    img[0] = 255;
    process_m64282fp_image(img, regs);
    EXPECT_EQ(img[0], 255);

    regs[M64282FP_N_VH_G] = 0;
    regs[M64282FP_E_I_V] = 0x80; // sensor mode 1: flat picture
    std::memset(img, 200, sizeof(img));
    img[77] = 3;
    process_m64282fp_image(img, regs);
    EXPECT_EQ(img[0], 128);
    EXPECT_EQ(img[77], 128);
}

namespace
{
kv64p_error grab_gray(void *, void *buffer)
{
    // (v + 5v + 2v) >> 3 = v: a flat picture of 0x7F except one pixel per tile row.
    uint8_t *p = static_cast<uint8_t *>(buffer);
    std::memset(p, 0x7F, 128 * 128 * 3);
    return KV64ERR_SUCCESS;
}
// Only the grab entry is filled in; a capture that called another one would go through a null
// pointer.
const video_capture_backend_interface gray_capture = {"gray",  nullptr, nullptr,
                                                      nullptr, nullptr, grab_gray};
} // namespace

TEST(PocketCamera, RegistersCaptureAndDithering)
{
    Image cam = make(0x8000, 0xFC, 4);
    gb_cart cart;
    init_gb_cart(&cart, &cam, init_rom, release, &cam, init_ram, release, nullptr, nullptr, nullptr,
                 nullptr, nullptr, &gray_capture);
    poweron_gb_cart(&cart);
    ASSERT_EQ(cam.ram.size(), 0x20000u);
    poke(&cart, 0x4000, 0x10); // register mode
    uint8_t regs[32] = {};
    // Registers 0-5: output mode 1 (pass-through), exposure 0x0300, no filter (N_VH_G 0x40).
    regs[1] = 0x40;
    regs[2] = 0x03;
    for (int cell = 0; cell < 16; ++cell)
    {
        if (6 + 3 * cell + 2 < 32)
        {
            regs[6 + 3 * cell] = 0x80;
            regs[6 + 3 * cell + 1] = 0xC0;
            regs[6 + 3 * cell + 2] = 0xFF;
        }
    }
    write_gb_cart(&cart, 0xA000, regs, 32);
    uint8_t rest[32] = {};
    // Registers 32 to 53 finish the thresholds, three to a cell from register 6 on. Register 32 is
    // k = 26, and 26 % 3 = 2 makes it a third threshold, 0xFF.
    for (int i = 0; i < 32; ++i)
    {
        int r = 32 + i;
        int k = r - 6;
        rest[i] = r < 54 ? (k % 3 == 0 ? 0x80 : (k % 3 == 1 ? 0xC0 : 0xFF)) : 0;
    }
    write_gb_cart(&cart, 0xA020, rest, 32);
    uint8_t control[1] = {0x03};
    // A single byte, so the thresholds stay as written. Bit 0 starts the capture, which uses them,
    // so they have to be in place first.
    write_gb_cart(&cart, 0xA000, control, 1);
    uint8_t back[2] = {0xAA, 0xAA};
    read_gb_cart(&cart, 0xA000, back, 2);
    EXPECT_EQ(back[0], 0x02) << "capture bit cleared at once";
    // Register 1 was written as 0x40 but reads as 0.
    EXPECT_EQ(back[1], 0x00);
    // 0x7F -> exposure 128 + (127 - 128) / 8 = 128 -> colour 2 (below 0xC0): bit 1 set, bit 0
    // clear.
    EXPECT_EQ(cam.ram[0], 0x00);
    EXPECT_EQ(cam.ram[1], 0xFF);

    // Without a capture back end the result is blank.
    cart.cam.ivcap = nullptr;
    // The last capture left 0x00 in this byte, so 0xFF shows that the blank picture was really
    // written.
    write_gb_cart(&cart, 0xA000, control, 1);
    EXPECT_EQ(cam.ram[0], 0xFF);
}
