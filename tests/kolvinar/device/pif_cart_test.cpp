/*
 * Checks how joybus commands in PIF RAM are split into channels and answered, how the cartridge's
 * save memories react, and how controllers report their pak and stick. The PIF tests write raw
 * bytes to PIF RAM, then call setup_channels_format before update_pif_ram, which works on the
 * channels the first call found. The SRAM and FlashRAM tests go through the bus instead: PI
 * addresses first, then the length, whose write starts the DMA. The EEPROM, clock and controller
 * tests call the device functions directly with local buffers.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <utility>

#include "custom/input/input_plugin.h"
#include "machine_fixture.h"

namespace
{

// Clears PIF RAM first, so bytes after the list read 0. The list must fit in PIF_RAM_SIZE. PIF RAM
// is in plain byte order, with no index swap as in RDRAM.
void fill_pif(TestMachine &m, std::initializer_list<uint8_t> bytes)
{
    std::memset(m.dev->pif.ram, 0, PIF_RAM_SIZE);
    size_t i = 0;
    for (uint8_t b : bytes)
    {
        m.dev->pif.ram[i++] = b;
    }
}

} // namespace

TEST(Pif, ChannelLayoutParsing)
{
    TestMachine m;
    // The two 0xFF bytes are padding and use up no channel. Channel 0 then has its send length at
    // byte 2, receive length at 3, command at 4 and reply from 5.
    fill_pif(m, {0xFF, 0xFF, 0x01, 0x04, 0x01});
    setup_channels_format(&m.dev->pif);
    EXPECT_EQ(m.dev->pif.channels[0].tx, m.dev->pif.ram + 2);
    EXPECT_EQ(m.dev->pif.channels[0].rx_buf, m.dev->pif.ram + 5);

    // Each 0x00 where a send length is expected skips one channel, so four of them bring the
    // command at byte 4 to channel 4.
    fill_pif(m, {0x00, 0x00, 0x00, 0x00, 0x01, 0x03, 0x00});
    setup_channels_format(&m.dev->pif);
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(m.dev->pif.channels[k].tx, nullptr) << k;
    }
    EXPECT_EQ(m.dev->pif.channels[4].tx, m.dev->pif.ram + 4);

    // The cartridge answers its status on channel 4 in place; an empty port sets 0x80.
    fill_pif(
        m, {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x03, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00});
    m.dev->pif.ram[8] = 0xFE;
    // Channel 0 takes bytes 0 to 5, three zeros skip channels 1 to 3, and channel 4 starts at byte
    // 9 with its reply at 12 to 14. 0xFE ends the list. The error flag for the empty port lands in
    // its receive length, byte 1.
    fill_pif(m, {0x01, 0x03, 0x00, 0xAA, 0xAA, 0xAA, 0x00, 0x00, 0x00, 0x01, 0x03, 0x00, 0x11, 0x11,
                 0x11, 0xFE});
    setup_channels_format(&m.dev->pif);
    update_pif_ram(&m.dev->pif);
    EXPECT_EQ(m.dev->pif.ram[1] & 0x80, 0x80);
    EXPECT_EQ(m.dev->pif.ram[12], 0x00);
    EXPECT_EQ(m.dev->pif.ram[13], 0x80); // 4 Kbit EEPROM
    EXPECT_EQ(m.dev->pif.ram[14], 0x00);
}

TEST(Pif, CommandsThatDoNotFitStopTheWalk)
{
    TestMachine m;
    // A command at byte 63, and one whose send length runs past PIF RAM.
    for (size_t at : {size_t(63), size_t(50)})
    {
        LogCapture::lines().clear();
        std::memset(m.dev->pif.ram, 0xFF, PIF_RAM_SIZE);
        // At 50, 63 bytes to send from byte 52 would run to byte 115 of 64. At 63 there is no room
        // even for the receive length, hence the bound check on the next byte.
        m.dev->pif.ram[at] = 0x3F;
        if (at + 1 < PIF_RAM_SIZE)
        {
            m.dev->pif.ram[at + 1] = 0x3F;
        }
        for (pif_channel &c : m.dev->pif.channels)
        {
            // Starting from disabled channels keeps a channel left by the previous pass from being
            // taken for a result of this one.
            disable_pif_channel(&c);
        }
        setup_channels_format(&m.dev->pif);
        EXPECT_TRUE(LogCapture::contains("Truncated PIF command")) << at;
        EXPECT_EQ(m.dev->pif.channels[0].tx, nullptr) << at;
        update_pif_ram(&m.dev->pif); // nothing set up, nothing written
    }
    uint8_t buf[2] = {0x3F, 0x3F};
    pif_channel c{};
    // Bytes 60 and 61 still hold 0xFF, lengths far beyond the two bytes left. A result of 0 means
    // no command was set up.
    EXPECT_EQ(setup_pif_channel(&m.dev->pif, &c, m.dev->pif.ram + 60), 0u);
    EXPECT_EQ(setup_pif_channel(&m.dev->pif, &c, buf), 0u) << "buffers outside PIF RAM are refused";
}

TEST(Pif, BootWordAndCicFamilies)
{
    struct Case
    {
        uint32_t crc;
        uint32_t word;
    };
    // The last CRC belongs to no listed family and gets the same word as 0x90BB6CB5.
    for (const Case &c :
         {Case{0x6170A4A1, 0x00043F3F}, Case{0x90BB6CB5, 0x00003F3F}, Case{0x0B050EE0, 0x0000783F},
          Case{0x98BC2C86, 0x0000913F}, Case{0xACC8580A, 0x0000853F}, Case{0x12345678, 0x00003F3F}})
    {
        cic_info cic = identify_cic(c.crc);
        EXPECT_EQ(pif_boot_word(&cic), c.word) << std::hex << c.crc;
    }
    TestMachine m;
    // The reset type shows in the boot word as 0x00020000 on top of 0x00003F3F.
    reset_pif(&m.dev->pif, 1);
    EXPECT_EQ(m.read(0x1FC007E4), 0x00023F3Fu);
    m.read(0x1FC00000);
    EXPECT_TRUE(LogCapture::contains("Invalid PIF address: 1FC00000"));
}

TEST(Cartridge, FlashRamStatusEraseAndProgram)
{
    TestMachine m(0x100000, FLASH_RAM);
    m.write(0x08010000, 0xE1000000);
    EXPECT_EQ(m.read(0x08000000), 0x11118001u);

    // Program page 3 from an RDRAM page buffer that changes after the DMA.
    for (uint32_t i = 0; i < 128; ++i)
    {
        m.rdram_bytes_ptr()[(0x4000 + i) ^ 3] = 0x11;
    }
    m.write(0x08010000, 0xB4000000);
    m.write(0x04600000, 0x4000);
    m.write(0x04600004, 0x08000000);
    // The length register holds the byte count less one, so 127 moves one 128-byte page.
    m.write(0x04600008, 127);
    // Only the first byte changes after the DMA, and flash must receive the new value: the page is
    // taken from RDRAM when 0xD2 executes, not when the DMA runs.
    m.rdram_bytes_ptr()[0x4000 ^ 3] = 0x22;
    m.write(0x08010000, 0xA5000003);
    m.write(0x08010000, 0xD2000000);
    EXPECT_EQ(m.flash[(3 * 128) ^ 3], 0x22);
    EXPECT_EQ(m.flash[(3 * 128 + 1) ^ 3], 0x11);
    EXPECT_EQ(m.flash[(4 * 128) ^ 3], 0xFF);

    // A page far past the chip is refused, nothing outside the array is touched.
    m.write(0x08010000, 0x4B00FFFF);
    // Page 0xFFFF would start at byte 0xFFFF * 128 = 0x7FFF80, while the array ends at 0x20000.
    m.write(0x08010000, 0x78000000);
    m.write(0x08010000, 0xD2000000);
    EXPECT_TRUE(LogCapture::contains("outside the chip"));
}

TEST(Cartridge, SramDmaStaysInsideTheArray)
{
    TestMachine m(0x100000, SRAM);
    for (uint32_t i = 0; i < 0x200; ++i)
    {
        m.rdram_bytes_ptr()[(0x8000 + i) ^ 3] = 0x5A;
    }
    m.write(0x04600000, 0x8000);
    m.write(0x04600004, 0x08007F00); // the last 256 bytes of SRAM, then past it
    // 0x200 bytes from offset 0x7F00 would end at 0x8100; only the first 0x100 fit in the
    // 0x8000-byte array.
    m.write(0x04600008, 0x1FF);
    EXPECT_EQ(m.sram[0x7FFF ^ 3], 0x5A);
    EXPECT_EQ(m.read(0x08007FFC), 0x5A5A5A5Au);
    EXPECT_EQ(m.read(0x0800FFFC), 0u) << "reads past the array";
}

// A ROM the catalogue does not know (save type NONE) gets its domain-2 memory from the game's
// first access: a DMA makes it SRAM, a command word at the chip's register makes it FlashRAM, and
// the choice stays for the rest of the run.
TEST(Cartridge, UnknownRomTakesSramOrFlashFromTheFirstAccess)
{
    {
        SCOPED_TRACE("SRAM");
        TestMachine m(0x100000, NONE);
        m.rdram_bytes_ptr()[0x8000 ^ 3] = 0x42;
        m.write(0x04600000, 0x8000);
        m.write(0x04600004, 0x08000000);
        m.write(0x04600008, 7);
        EXPECT_EQ(m.sram[0 ^ 3], 0x42);
        // -1 records that SRAM was chosen, 1 that FlashRAM was.
        EXPECT_EQ(m.dev->cart.use_flashram, -1);
        // Later word accesses at the flash registers' addresses are SRAM's.
        m.write(0x08000000, 0x01020304);
        EXPECT_EQ(m.read(0x08000000), 0x01020304u);
        EXPECT_EQ(m.flash[0], 0xFF);
    }
    {
        SCOPED_TRACE("FlashRAM");
        TestMachine m(0x100000, NONE);
        m.write(0x08010000, 0xE1000000);
        EXPECT_EQ(m.dev->cart.use_flashram, 1);
        EXPECT_EQ(m.read(0x08000000), 0x11118001u);
        // Erase then program page 0 from RDRAM: the flash array changes, SRAM stays as it was.
        m.rdram_bytes_ptr()[0x4000 ^ 3] = 0x24;
        // The first three writes erase page 0; the rest load the page by DMA and program it. The
        // same 0xD2 word ends both, so the mode set before it decides what it does.
        const std::pair<uint32_t, uint32_t> steps[] = {
            {0x08010000, 0x4B000000}, {0x08010000, 0x78000000}, {0x08010000, 0xD2000000},
            {0x08010000, 0xB4000000}, {0x04600000, 0x4000},     {0x04600004, 0x08000000},
            {0x04600008, 127},        {0x08010000, 0xA5000000}, {0x08010000, 0xD2000000}};
        for (const auto &[address, value] : steps)
        {
            m.write(address, value);
        }
        EXPECT_EQ(m.flash[0 ^ 3], 0x24);
        EXPECT_EQ(m.sram[0 ^ 3], 0xFF);
    }
}

TEST(Cartridge, EepromAndClockCommands)
{
    TestMachine m;
    uint8_t tx = 1, rx = 3;
    uint8_t tx_buf[10] = {JCMD_STATUS};
    uint8_t rx_buf[9] = {};
    process_cart_command(&m.dev->cart, &tx, tx_buf, &rx, rx_buf);
    EXPECT_EQ(rx_buf[1], 0x80);

    tx = 10, rx = 1;
    uint8_t write_block[10] = {JCMD_EEPROM_WRITE, 255, 1, 2, 3, 4, 5, 6, 7, 8};
    process_cart_command(&m.dev->cart, &tx, write_block, &rx, rx_buf);
    // Block 255 starts at byte 2040, so its eighth byte is 2047, the last of the 0x800-byte array.
    EXPECT_EQ(m.eeprom[255 * 8 + 7], 8);

    // Wrong lengths set 0x40 and change nothing.
    tx = 2, rx = 7;
    uint8_t read_block[2] = {JCMD_EEPROM_READ, 0};
    process_cart_command(&m.dev->cart, &tx, read_block, &rx, rx_buf);
    // An EEPROM read answers 8 bytes; asking for 7 is refused with the flag in the receive length
    // itself, which is why the lengths are passed by pointer.
    EXPECT_EQ(rx & 0x40, 0x40);

    tx = 1, rx = 3;
    uint8_t rtc_status[1] = {JCMD_AF_RTC_STATUS};
    process_cart_command(&m.dev->cart, &tx, rtc_status, &rx, rx_buf);
    EXPECT_EQ(rx_buf[1], 0x10);
    EXPECT_EQ(byte2bcd(59), 0x59);
    // Only the last two decimal digits are kept: 2099 gives 99, then 0x99.
    EXPECT_EQ(byte2bcd(2099), 0x99);
}

TEST(Controllers, StatusPakSwapAndChecksum)
{
    TestMachine m;
    game_controller c{};
    init_game_controller(&c, &g_standard_controller_flavor, nullptr, nullptr, nullptr, nullptr);
    poweron_game_controller(&c);
    EXPECT_EQ(c.status, 0x02);
    mempak pak{};
    change_pak(&c, &pak, &g_imempak);
    EXPECT_EQ(c.status, 0x01);
    change_pak(&c, &pak, &g_imempak);
    // A pak put into an empty port gives 0x01, but one replacing another gives 0x03, so the swap
    // can be seen.
    EXPECT_EQ(c.status, 0x03);
    change_pak(&c, nullptr, nullptr);
    EXPECT_EQ(c.status, 0x02);

    uint8_t zeros[32] = {};
    EXPECT_EQ(pak_data_crc(zeros, 32), 0x00);
    uint8_t ones[32];
    std::memset(ones, 0xFF, 32);
    EXPECT_NE(pak_data_crc(ones, 32), 0x00);

    uint8_t image[MEMPAK_SIZE];
    format_mempak(image);
    EXPECT_EQ(image[0], 0x81);
    EXPECT_EQ(image[0x21], 0xFF);
    // The index page's checksum: 123 free pages with entry 3 sum to 369 = 0x171, whose low byte is
    // 0x71.
    EXPECT_EQ(image[0x101], 0x71);
    EXPECT_EQ(image[0x7FFF], 0x03);
}

TEST(Controllers, StickAxesClampInsteadOfWrapping)
{
    struct Case
    {
        int x, y, deadzone, sensitivity;
        int8_t ax, ay;
    };
    // Full deflection gives 80 at 100 percent and 120 at 150, with y turned over. The diagonal
    // cases with a dead zone pass the int8_t range and must stop at its ends: a plain cast would
    // turn 130 into -126.
    for (const Case &c :
         {Case{32767, 0, 0, 100, 80, 0}, Case{0, -32768, 0, 100, 0, 80},
          Case{100, 100, 4915, 100, 0, 0}, Case{32767, 0, 0, 150, 120, 0},
          Case{32767, 32767, 9830, 150, 127, -128}, Case{-32768, 32767, 9830, 150, -128, -128}})
    {
        int8_t ax = 0, ay = 0;
        compute_stick_axes(c.x, c.y, c.deadzone, c.sensitivity, &ax, &ay);
        EXPECT_EQ(ax, c.ax) << c.x << "," << c.y;
        EXPECT_EQ(ay, c.ay) << c.x << "," << c.y;
    }
}
