/*
 * Answers the machine's accesses to a cartridge along two paths: joybus commands for the EEPROM
 * and the clock, and parallel-bus reads, writes and DMA for the ROM and the domain-2 save memory.
 * process_cart_command picks a device by the first command byte, and the lengths are checked
 * before a reply is filled. Domain-2 traffic goes to SRAM or FlashRAM according to use_flashram,
 * which the first valid access settles if init_cart left it open. Save memory is reached through
 * storage back ends. init_cart supplies the pointers and poweron_cart the starting state, so both
 * must run before the first access.
 */
#include "device/cart/cart.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "api/callbacks.h"
#include "device/memory/memory.h"
#include "device/pif/pif.h"
#include "device/r4300/r4300_core.h"
#include "device/rcp/pi/pi_controller.h"

// ---- real-time clock ----

uint8_t byte2bcd(int n)
{
    // Keeps the last two decimal digits, so 124 becomes 24 and then 0x24. A C++ remainder keeps
    // the sign of n, so -5 stays -5 here and is lifted to 95, giving 0x95.
    n %= 100;
    if (n < 0)
    {
        n += 100;
    }
    return static_cast<uint8_t>(((n / 10) << 4) | (n % 10));
}

void poweron_af_rtc(af_rtc *rtc)
{
    rtc->control = 0x0200;
    rtc->now = 0;
    rtc->last_update_rtc = 0;
}

// Moves now by the time that has passed in the source instead of overwriting it. After power-on
// both times are 0, so a source at 1000 first sets now to 1000; a later update at 1005 adds 5.
static void update_rtc(af_rtc *rtc)
{
    // A null iclock falls back to the host's time, and the clock pointer is then not used.
    time_t t = rtc->iclock != nullptr ? rtc->iclock->get_time(rtc->clock) : std::time(nullptr);
    rtc->now += t - rtc->last_update_rtc;
    rtc->last_update_rtc = t;
}

// data must have room for eight bytes, the most a block writes. status is a separate byte, which
// process_rtc_command places right after them.
void af_rtc_read_block(af_rtc *rtc, uint8_t block, uint8_t *data, uint8_t *status)
{
    switch (block)
    {
        case 0:
            data[0] = static_cast<uint8_t>(rtc->control);
            data[1] = static_cast<uint8_t>(rtc->control >> 8);
            *status = 0;
            break;
        case 1:
            DebugMessage(KV64MSG_ERROR, "AF-RTC reading block 1 is not implemented !");
            break;
        case 2:
        {
            update_rtc(rtc);
            struct tm tm_buf;
            time_t now = rtc->now;
            const struct tm *t = localtime_r(&now, &tm_buf);
            // localtime_r returns null for a time it cannot express. The zeroed record keeps the
            // reply defined; its month is sent as 1 because of the + 1 below.
            if (t == nullptr)
            {
                std::memset(&tm_buf, 0, sizeof(tm_buf));
                t = &tm_buf;
            }
            data[0] = byte2bcd(t->tm_sec);
            data[1] = byte2bcd(t->tm_min);
            // Hours are in 24-hour form with the top bit set: 13 becomes 0x13 and is sent as 0x93.
            // BCD hours stay at or below 0x23, so the sum cannot overflow the byte.
            data[2] = static_cast<uint8_t>(0x80 + byte2bcd(t->tm_hour));
            data[3] = byte2bcd(t->tm_mday);
            data[4] = byte2bcd(t->tm_wday);
            // tm_mon counts from 0, while the month sent counts from 1.
            data[5] = byte2bcd(t->tm_mon + 1);
            // tm_year counts from 1900. For 2024 it is 124, so this byte is 0x24 and the next one,
            // the centuries since 1900, is 0x01.
            data[6] = byte2bcd(t->tm_year);
            data[7] = byte2bcd(t->tm_year / 100);
            *status = 0;
            break;
        }
        default:
            DebugMessage(KV64MSG_ERROR, "AF-RTC read invalid block: %u", block);
            break;
    }
}

void af_rtc_write_block(af_rtc *rtc, uint8_t block, const uint8_t *data, uint8_t *status)
{
    switch (block)
    {
        case 0:
            // The control word travels low byte first, the same order in which af_rtc_read_block
            // returns it.
            rtc->control = static_cast<uint16_t>(data[0] | (data[1] << 8));
            *status = 0;
            break;
        case 1:
            if ((rtc->control & 1) == 0)
            {
                DebugMessage(KV64MSG_ERROR, "AF-RTC writing block 1 is not implemented !");
            }
            break;
        case 2:
            if ((rtc->control & 2) == 0)
            {
                DebugMessage(KV64MSG_ERROR, "AF-RTC writing block 2 is not implemented !");
            }
            break;
        default:
            DebugMessage(KV64MSG_ERROR, "AF-RTC write invalid block: %u", block);
            break;
    }
}

// ---- EEPROM ----

static void eeprom_read_block(eeprom *e, uint8_t block, uint8_t *data)
{
    // Blocks are eight bytes long. On a 512-byte chip block 63 ends at 504 + 8 = 512 and is
    // accepted, while block 64 is refused and data keeps what it held.
    size_t offset = size_t(block) * 8;
    // The bound is the back end's size and not the type reported on the joybus, so whoever calls
    // init_cart has to keep the two in step.
    size_t size = e->istorage->size(e->storage);
    if (offset + 8 > size)
    {
        DebugMessage(KV64MSG_WARNING, "Invalid access to eeprom address=%04x",
                     static_cast<unsigned>(offset));
        return;
    }
    std::memcpy(data, e->istorage->data(e->storage) + offset, 8);
}

static void eeprom_write_block(eeprom *e, uint8_t block, const uint8_t *data, uint8_t *status)
{
    size_t offset = size_t(block) * 8;
    size_t size = e->istorage->size(e->storage);
    // Tested before anything is copied, so a refused block leaves the chip as it was and triggers
    // no save.
    if (offset + 8 > size)
    {
        DebugMessage(KV64MSG_WARNING, "Invalid access to eeprom address=%04x",
                     static_cast<unsigned>(offset));
        return;
    }
    std::memcpy(e->istorage->data(e->storage) + offset, data, 8);
    // A back end may leave save null; the change then stays in the buffer that data returns.
    if (e->istorage->save != nullptr)
    {
        e->istorage->save(e->storage);
    }
    *status = 0;
}

void format_eeprom(uint8_t *mem, size_t size)
{
    // Erased cells read as ones, so a blank chip is all 0xFF. This works on the caller's buffer
    // and does not call a back end's save.
    std::memset(mem, 0xFF, size);
}

void format_sram(uint8_t *mem)
{
    // mem must hold SRAM_SIZE bytes. That is one 32 KiB bank, so storage with several banks is not
    // covered by a single call.
    std::memset(mem, 0xFF, SRAM_SIZE);
}

void format_flashram(uint8_t *mem)
{
    std::memset(mem, 0xFF, FLASHRAM_SIZE);
}

// ---- joybus channel 4 ----

static bool check_format(const uint8_t *tx, uint8_t *rx, uint8_t cmd, uint8_t want_tx,
                         uint8_t want_rx)
{
    // The low six bits of rx are the reply length the machine asked for and the top two are error
    // flags, so the flags are masked out of the comparison. A mismatch raises 0x40 and the caller
    // leaves the reply buffer alone; 0x80 is the flag for no answer at all.
    if (*tx != want_tx || (*rx & 0x3F) != want_rx)
    {
        DebugMessage(KV64MSG_WARNING, "Unexpected command format %02x %02x %02x ", *tx, *rx, cmd);
        *rx |= 0x40;
        return false;
    }
    return true;
}

static void process_rtc_command(cart *c, const uint8_t *tx, const uint8_t *tx_buf, uint8_t *rx,
                                uint8_t *rx_buf);

void process_cart_command(void *jbd, const uint8_t *tx, const uint8_t *tx_buf, uint8_t *rx,
                          uint8_t *rx_buf)
{
    cart *c = static_cast<cart *>(jbd);
    uint8_t cmd = tx_buf[0];
    switch (cmd)
    {
        case JCMD_STATUS:
        case JCMD_RESET:
            // Status and reset get the same reply: the EEPROM type, low byte first, then a zero.
            // Type 0x8000 is sent as 00 80 00.
            if (check_format(tx, rx, cmd, 1, 3))
            {
                rx_buf[0] = static_cast<uint8_t>(c->eeprom.type);
                rx_buf[1] = static_cast<uint8_t>(c->eeprom.type >> 8);
                rx_buf[2] = 0;
            }
            break;
        case JCMD_EEPROM_READ:
            // Two bytes are sent, the command and the block number, and the eight bytes of the
            // block come back.
            if (check_format(tx, rx, cmd, 2, 8))
            {
                eeprom_read_block(&c->eeprom, tx_buf[1], rx_buf);
            }
            break;
        case JCMD_EEPROM_WRITE:
            // Ten bytes are sent: the command, the block number and eight of data. The single
            // reply byte is the status of the write.
            if (check_format(tx, rx, cmd, 10, 1))
            {
                eeprom_write_block(&c->eeprom, tx_buf[1], tx_buf + 2, rx_buf);
            }
            break;
        case JCMD_AF_RTC_STATUS:
        case JCMD_AF_RTC_READ:
        case JCMD_AF_RTC_WRITE:
            if (!c->has_rtc)
            {
                // A cartridge without a clock does not answer its commands.
                *rx |= 0x80;
                break;
            }
            process_rtc_command(c, tx, tx_buf, rx, rx_buf);
            break;
        default:
            DebugMessage(KV64MSG_WARNING, "cart: Unknown command %02x %02x %02x", *tx, *rx, cmd);
            break;
    }
}

static void process_rtc_command(cart *c, const uint8_t *tx, const uint8_t *tx_buf, uint8_t *rx,
                                uint8_t *rx_buf)
{
    uint8_t cmd = tx_buf[0];
    switch (cmd)
    {
        case JCMD_AF_RTC_STATUS:
            if (check_format(tx, rx, cmd, 1, 3))
            {
                // These bytes are JDT_AF_RTC, 0x1000, low byte first, followed by a zero status.
                rx_buf[0] = 0x00;
                rx_buf[1] = 0x10;
                rx_buf[2] = 0x00;
            }
            break;
        case JCMD_AF_RTC_READ:
            // The nine reply bytes are eight of data and then the status, which is why status
            // points at rx_buf + 8.
            if (check_format(tx, rx, cmd, 2, 9))
            {
                af_rtc_read_block(&c->af_rtc, tx_buf[1], rx_buf, rx_buf + 8);
            }
            break;
        case JCMD_AF_RTC_WRITE:
            if (check_format(tx, rx, cmd, 10, 1))
            {
                af_rtc_write_block(&c->af_rtc, tx_buf[1], tx_buf + 2, rx_buf);
            }
            break;
        default:
            break;
    }
}

// The null first slot is the power-on hook, which the controller's table fills; the cartridge is
// powered on by poweron_cart instead.
const joybus_device_interface g_ijoybus_device_cart = {nullptr, process_cart_command, nullptr};

// ---- ROM ----

static r4300_core *rom_r4300(cart_rom *r)
{
    return r->r4300;
}

void read_cart_rom(void *opaque, uint32_t address, uint32_t *value)
{
    cart_rom *r = static_cast<cart_rom *>(opaque);
    // The PI reads the word through its address counter, which is left on the next word (the boot
    // code's last read, of the entry point, leaves it at 0x1000000C).
    r->pi->regs[PI_CART_ADDR_REG] = (address & ~3u) + 4;
    // While a write is under way the bus still carries the written word, so a read returns that
    // word and not the ROM's.
    if (r->pi->regs[PI_STATUS_REG] & PI_STATUS_IO_BUSY)
    {
        *value = r->last_write;
        return;
    }
    // The low 26 bits select the byte and the two lowest are dropped, so 0x10000042 reads offset
    // 0x40. A word that does not fit whole inside the ROM reads as 0.
    uint32_t offset = address & 0x03FFFFFC;
    if (offset + 4 <= r->rom_size)
    {
        std::memcpy(value, r->rom + offset, 4);
    }
    else
    {
        *value = 0;
    }
}

void write_cart_rom(void *opaque, uint32_t address, uint32_t value, uint32_t mask)
{
    (void)address;
    cart_rom *r = static_cast<cart_rom *>(opaque);
    // The ROM itself never changes. The masked value is kept for read_cart_rom even when the
    // request below is not accepted.
    r->last_write = value & mask;
    // Only an accepted request marks the bus busy and schedules the PI interrupt.
    if (validate_pi_request(r->pi))
    {
        r->pi->regs[PI_STATUS_REG] |= PI_STATUS_IO_BUSY;
        cp0_update_count(rom_r4300(r));
        add_interrupt_event(&rom_r4300(r)->cp0, PI_INT, 0x1000);
    }
}

static unsigned int cart_rom_dma_read(void *opaque, uint8_t *, uint32_t dram_addr,
                                      uint32_t cart_addr, uint32_t length)
{
    (void)opaque;
    // The handlers are named from RDRAM's side: dma_read takes bytes out of RDRAM towards the
    // cartridge, and dma_write brings cartridge bytes into RDRAM. ROM drops the bytes but returns
    // the same 0x1000 as the domain-2 handlers.
    DebugMessage(KV64MSG_WARNING, "DMA Writing to CART_ROM: 0x%X -> 0x%X (0x%X)", dram_addr,
                 cart_addr & 0x03FFFFFF, length);
    return 0x1000;
}

static unsigned int cart_rom_dma_write(void *opaque, uint8_t *dram, uint32_t dram_addr,
                                       uint32_t cart_addr, uint32_t length)
{
    cart_rom *r = static_cast<cart_rom *>(opaque);
    uint32_t offset = cart_addr & 0x03FFFFFF;
    uint32_t i = 0;
    // Both sides keep each word's bytes in host order: word-aligned words within the ROM copy
    // whole (the boot code's 1 MiB copy took a byte loop of a million turns).
    if (((dram_addr | offset) & 3) == 0 && offset < r->rom_size)
    {
        const uint64_t in_rom = r->rom_size - uint64_t(offset);
        // Limits the copy to what is left of the ROM and rounds down to whole words. With length
        // 10 and enough ROM left, i becomes 8 and the loop below copies the last two bytes.
        i = uint32_t(std::min<uint64_t>(length, in_rom)) & ~3u;
        std::memcpy(dram + dram_addr, r->rom + offset, i);
    }
    for (; i < length; ++i)
    {
        // The sum is 64-bit so that a long transfer cannot wrap round to the start of the ROM;
        // bytes past its end are stored as 0.
        uint64_t src = uint64_t(offset) + i;
        // The XOR turns a big-endian byte address into the byte's place within a host-order word:
        // byte 0 sits at 3, byte 1 at 2. The SRAM and FlashRAM loops index the same way.
        dram[(dram_addr + i) ^ 3] = src < r->rom_size ? r->rom[src ^ 3] : 0;
    }
    // The CPU sees RDRAM through both the cached and the uncached segment. Code held for either
    // view must be dropped, or the CPU could go on running what this copy has overwritten.
    invalidate_r4300_cached_code(rom_r4300(r), 0x80000000 + dram_addr, length);
    invalidate_r4300_cached_code(rom_r4300(r), 0xA0000000 + dram_addr, length);
    // One count for every eight bytes, so 1 MiB gives 131072, plus a random part.
    return length / 8 + add_random_interrupt_time(rom_r4300(r));
}

const pi_dma_handler g_cart_rom_dma_handler = {cart_rom_dma_read, cart_rom_dma_write};
// Domain 3 shares the ROM's handlers. They use only the low 26 bits of the address, so addresses
// that agree in those bits reach the same ROM byte.
const pi_dma_handler g_cart_dom3_dma_handler = {cart_rom_dma_read, cart_rom_dma_write};

// ---- SRAM ----

static uint8_t *sram_data(sram *s)
{
    return s->istorage->data(s->storage);
}

static size_t sram_size(sram *s)
{
    return s->istorage->size(s->storage);
}

static void sram_save(sram *s)
{
    if (s->istorage->save != nullptr)
    {
        s->istorage->save(s->storage);
    }
}

// The byte of the SRAM at a domain-2 address, or SIZE_MAX outside the chips. A cartridge of
// several 32 KiB banks selects the bank by address bits 18-19; a single chip ignores them.
static size_t sram_offset(sram *s, uint32_t address)
{
    // With three banks, 0x08040010 selects bank 1 and gives 0x8000 + 0x10 = 0x8010, while bank 3
    // is refused. Storage smaller than 32 KiB counts as no bank, so every address is then outside.
    const size_t banks = sram_size(s) / SRAM_SIZE;
    const size_t bank = banks > 1 ? (address >> 18) & 3 : 0;
    const size_t in_bank = address & 0xFFFF;
    if (bank >= banks || in_bank >= SRAM_SIZE)
    {
        return SIZE_MAX;
    }
    return bank * SRAM_SIZE + in_bank;
}

static void read_sram(sram *s, uint32_t address, uint32_t *value)
{
    // Aligning first keeps the four bytes inside one bank, since SRAM_SIZE is a multiple of four.
    size_t offset = sram_offset(s, address & ~3u);
    if (offset == SIZE_MAX)
    {
        *value = 0;
        return;
    }
    std::memcpy(value, sram_data(s) + offset, 4);
}

static void write_sram(sram *s, uint32_t address, uint32_t value, uint32_t mask)
{
    size_t offset = sram_offset(s, address & ~3u);
    if (offset == SIZE_MAX)
    {
        return;
    }
    uint32_t w;
    // The old word is fetched first so that masked_write can merge the new bits into it; a store
    // narrower than a word must not disturb its neighbours.
    std::memcpy(&w, sram_data(s) + offset, 4);
    masked_write(&w, value, mask);
    std::memcpy(sram_data(s) + offset, &w, 4);
    sram_save(s);
}

// SRAM DMA: bytes outside the chips' 32 KiB banks are skipped (reads give 0).
static void sram_copy(sram *s, uint8_t *dram, uint32_t dram_addr, uint32_t cart_addr,
                      uint32_t length, bool to_sram)
{
    uint8_t *mem = sram_data(s);
    for (uint32_t i = 0; i < length; ++i)
    {
        // Worked out anew for each byte, because a transfer can run off the end of a bank: eight
        // bytes from 0x7FFC put four inside and four outside.
        size_t at = sram_offset(s, cart_addr + i);
        bool inside = at != SIZE_MAX;
        // Has no meaning for an outside byte; both uses below depend on inside.
        size_t o = at ^ 3;
        if (to_sram)
        {
            if (inside)
            {
                mem[o] = dram[(dram_addr + i) ^ 3];
            }
        }
        else
        {
            dram[(dram_addr + i) ^ 3] = inside ? mem[o] : 0;
        }
    }
}

// ---- FlashRAM ----

static uint8_t *flash_data(flashram *f)
{
    return f->istorage->data(f->storage);
}

static void flash_save(flashram *f)
{
    if (f->istorage->save != nullptr)
    {
        f->istorage->save(f->storage);
    }
}

// A command carries its opcode in the top byte and, for 0x4B and 0xA5, a page number in the low 16
// bits. Erasing takes 0x4B with the page, 0x78, then 0xD2. Programming takes 0xB4, a DMA that
// notes the RDRAM source, 0xA5 with the page, then 0xD2. The chip's contents change only at 0xD2.
static void flashram_command(flashram *f, uint32_t command)
{
    size_t size = f->istorage->size(f->storage);
    switch (command >> 24)
    {
        case 0x00:
            break;
        case 0x4B:
            // Pages are 128 bytes, so page 5 starts at 640. Page 0xFFFF lies far beyond a 128 KiB
            // chip, so the range is tested when 0xD2 runs.
            f->erase_offset = (command & 0xFFFF) * 128;
            break;
        case 0x78:
            f->mode = FLASHRAM_MODE_ERASE;
            f->status[0] = 0x11118008;
            break;
        case 0xA5:
            f->erase_offset = (command & 0xFFFF) * 128;
            f->status[0] = 0x11118004;
            break;
        case 0xB4:
            f->mode = FLASHRAM_MODE_WRITE;
            break;
        case 0xD2:
            // Carries out what the mode has prepared; with nothing prepared it has no effect. The
            // mode goes idle afterwards, so a repeated 0xD2 does nothing until 0x78 or 0xB4 comes
            // again.
            switch (f->mode)
            {
                case FLASHRAM_MODE_NOPES:
                case FLASHRAM_MODE_READ:
                case FLASHRAM_MODE_STATUS:
                    break;
                case FLASHRAM_MODE_ERASE:
                    if (size_t(f->erase_offset) + 128 <= size)
                    {
                        for (unsigned i = 0; i < 128; ++i)
                        {
                            flash_data(f)[(f->erase_offset + i) ^ 3] = 0xFF;
                        }
                        flash_save(f);
                    }
                    else
                    {
                        DebugMessage(KV64MSG_WARNING, "flashram erase outside the chip: %x",
                                     f->erase_offset);
                    }
                    break;
                case FLASHRAM_MODE_WRITE:
                    // Both sides are tested: the page must lie within the chip and its 128 source
                    // bytes within RDRAM.
                    if (size_t(f->erase_offset) + 128 <= size &&
                        size_t(f->write_pointer) + 128 <= f->dram_size)
                    {
                        for (unsigned i = 0; i < 128; ++i)
                        {
                            // The bytes are fetched from RDRAM now and not at the time of the DMA,
                            // so the page programmed is whatever the source holds when 0xD2
                            // arrives.
                            flash_data(f)[(f->erase_offset + i) ^ 3] =
                                f->dram[(f->write_pointer + i) ^ 3];
                        }
                        flash_save(f);
                    }
                    else
                    {
                        DebugMessage(KV64MSG_WARNING,
                                     "flashram program outside the chip or RDRAM: %x <- %x",
                                     f->erase_offset, f->write_pointer);
                    }
                    break;
                default:
                    DebugMessage(KV64MSG_WARNING, "unknown flashram command with mode:%x", f->mode);
                    break;
            }
            f->mode = FLASHRAM_MODE_NOPES;
            break;
        case 0xE1:
            f->mode = FLASHRAM_MODE_STATUS;
            f->status[0] = 0x11118001;
            break;
        case 0xF0:
            f->mode = FLASHRAM_MODE_READ;
            f->status[0] = 0x11118004;
            break;
        default:
            DebugMessage(KV64MSG_WARNING, "unknown flashram command: %X", command);
            break;
    }
}

static void flashram_dma_write(flashram *f, uint32_t dram_addr)
{
    if (f->mode == FLASHRAM_MODE_WRITE)
    {
        // No bytes move here; only the source address is noted for the later 0xD2.
        f->write_pointer = dram_addr;
    }
    else
    {
        DebugMessage(KV64MSG_ERROR, "unknown dma_write_flashram: %x", f->mode);
    }
}

static void flashram_dma_read(flashram *f, uint8_t *dram, size_t dram_size, uint32_t dram_addr,
                              uint32_t cart_addr, uint32_t length)
{
    size_t size = f->istorage->size(f->storage);
    switch (f->mode)
    {
        case FLASHRAM_MODE_READ:
        {
            // The chip is addressed in 16-bit units, so the address is doubled: 0x08000040 starts
            // at byte 0x80.
            size_t offset = size_t(cart_addr & 0xFFFF) * 2;
            for (uint32_t i = 0; i < length; ++i)
            {
                size_t o = offset + i;
                // Bytes past the end of the chip read as erased cells.
                dram[(dram_addr + i) ^ 3] = o < size ? flash_data(f)[o ^ 3] : 0xFF;
            }
            break;
        }
        case FLASHRAM_MODE_STATUS:
        {
            // Status mode ignores length and delivers two words, the state set by the last command
            // and the chip type. They are whole host-order words, so no XOR is needed, and both
            // must fit in RDRAM.
            uint32_t word = dram_addr / 4;
            if ((size_t(word) + 2) * 4 <= dram_size)
            {
                uint32_t *d = reinterpret_cast<uint32_t *>(dram);
                d[word] = f->status[0];
                d[word + 1] = f->status[1];
            }
            break;
        }
        default:
            DebugMessage(KV64MSG_WARNING, "unknown dma_read_flashram: %x", f->mode);
            break;
    }
}

// ---- domain 2 ----

void read_cart_dom2(void *opaque, uint32_t address, uint32_t *value)
{
    cart *c = static_cast<cart *>(opaque);
    if (c->use_flashram == -1)
    {
        read_sram(&c->sram, address, value);
        return;
    }
    if ((address & 0xFFFF) != 0)
    {
        DebugMessage(KV64MSG_ERROR, "unknown read in read_cart_dom2()");
        return;
    }
    // One read of the status register is enough to settle an open choice on FlashRAM; later DMAs
    // then go to that chip.
    c->use_flashram = 1;
    *value = c->flashram.status[0];
}

void write_cart_dom2(void *opaque, uint32_t address, uint32_t value, uint32_t mask)
{
    cart *c = static_cast<cart *>(opaque);
    if (c->use_flashram == -1)
    {
        write_sram(&c->sram, address, value, mask);
        return;
    }
    if ((address & 0xFFFF) != 0)
    {
        DebugMessage(KV64MSG_ERROR, "unknown write in write_cart_dom2()");
        return;
    }
    c->use_flashram = 1;
    flashram_command(&c->flashram, value & mask);
}

static unsigned int cart_dom2_dma_read(void *opaque, uint8_t *dram, uint32_t dram_addr,
                                       uint32_t cart_addr, uint32_t length)
{
    cart *c = static_cast<cart *>(opaque);
    // A DMA that comes before any register access settles an open choice on SRAM, because FlashRAM
    // needs a command before a DMA means anything to it.
    if (c->use_flashram == 1)
    {
        flashram_dma_write(&c->flashram, dram_addr);
    }
    else
    {
        c->use_flashram = -1;
        sram_copy(&c->sram, dram, dram_addr, cart_addr, length, true);
        // Saves once for the whole transfer, whereas write_sram saves after each word.
        sram_save(&c->sram);
    }
    return 0x1000;
}

static unsigned int cart_dom2_dma_write(void *opaque, uint8_t *dram, uint32_t dram_addr,
                                        uint32_t cart_addr, uint32_t length)
{
    cart *c = static_cast<cart *>(opaque);
    if (c->use_flashram == 1)
    {
        flashram_dma_read(&c->flashram, dram, c->flashram.dram_size, dram_addr, cart_addr, length);
    }
    else
    {
        c->use_flashram = -1;
        sram_copy(&c->sram, dram, dram_addr, cart_addr, length, false);
    }
    return 0x1000;
}

const pi_dma_handler g_cart_dom2_dma_handler = {cart_dom2_dma_read, cart_dom2_dma_write};

// ---- build ----

void init_cart(cart *cart, void *af_rtc_clock, const clock_backend_interface *iaf_rtc_clock,
               uint8_t *rom, size_t rom_size, r4300_core *r4300, pi_controller *pi,
               uint16_t eeprom_type, void *eeprom_storage,
               const storage_backend_interface *ieeprom_storage, uint32_t flashram_type,
               void *flashram_storage, const storage_backend_interface *iflashram_storage,
               const uint8_t *dram, size_t dram_size, void *sram_storage,
               const storage_backend_interface *isram_storage, int save_type)
{
    // Only pointers are stored, so the clock, the ROM, the RDRAM and the storages must outlive the
    // cart.
    cart->af_rtc.clock = af_rtc_clock;
    cart->af_rtc.iclock = iaf_rtc_clock;
    cart->cart_rom.rom = rom;
    cart->cart_rom.rom_size = rom_size;
    cart->cart_rom.r4300 = r4300;
    cart->cart_rom.pi = pi;
    cart->eeprom.type = eeprom_type;
    cart->eeprom.storage = eeprom_storage;
    cart->eeprom.istorage = ieeprom_storage;
    // The second status word names the chip and does not change, so it is set here and
    // poweron_cart leaves it alone.
    cart->flashram.status[1] = flashram_type;
    cart->flashram.storage = flashram_storage;
    cart->flashram.istorage = iflashram_storage;
    cart->flashram.dram = dram;
    cart->flashram.dram_size = dram_size;
    cart->sram.storage = sram_storage;
    cart->sram.istorage = isram_storage;
    // SRAM and FlashRAM saves fix the device at once. Other save types give 0, and the first
    // domain-2 access decides.
    cart->use_flashram = save_type == SRAM ? -1 : (save_type == FLASH_RAM ? 1 : 0);
    // Set for every cartridge; clearing it after this call makes the clock commands go unanswered.
    cart->has_rtc = 1;
}

// Resets only the working state. Save contents, the chip type and use_flashram stay, so a device
// settled by an earlier access is still in force after a power-on.
void poweron_cart(cart *cart)
{
    poweron_af_rtc(&cart->af_rtc);
    cart->cart_rom.last_write = 0;
    cart->flashram.mode = FLASHRAM_MODE_NOPES;
    cart->flashram.status[0] = 0;
    cart->flashram.erase_offset = 0;
    cart->flashram.write_pointer = 0;
}
