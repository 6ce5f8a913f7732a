/*
 * Emulates the 64DD drive as a state machine driven by register accesses. A seek in
 * dd_asic_command picks the zone, track offset and direction, and must come before dd_bm_control
 * starts a transfer, which relies on them. dd_update_bm then advances one step per call, moving a
 * sector between the disk image and ds_buf, while the DMA handlers carry ds_buf to and from DRAM.
 * Progress shows up as bits in DD_ASIC_CMD_STATUS together with an interrupt, which the guest
 * acknowledges through control writes, PI address writes or a status read.
 */
#include "device/dd/dd_controller.h"

#include <cstring>

#include "api/callbacks.h"
#include "device/cart/cart.h"
#include "device/r4300/r4300_core.h"
#include "device/rcp/pi/pi_controller.h"

enum
{
    DD_STATUS_DATA_RQ = 0x40000000,
    DD_STATUS_C2_XFER = 0x10000000,
    DD_STATUS_BM_ERR = 0x08000000,
    DD_STATUS_BM_INT = 0x04000000,
    DD_STATUS_MECHA_INT = 0x02000000,
    DD_STATUS_DISK_PRES = 0x01000000,
    DD_STATUS_RST_STATE = 0x00400000,
    DD_STATUS_DISK_CHNG = 0x00010000,

    DD_BM_STATUS_RUNNING = 0x80000000u,
    DD_BM_STATUS_MICRO = 0x02000000,
    DD_BM_STATUS_BLOCK = 0x01000000,

    // Bits written to the buffer manager register do not sit where the status bits read back do:
    // 0x01000000 means MECHA_RST when written but BLOCK when read. dd_bm_control therefore
    // translates them one by one instead of storing the written value.
    DD_BM_CTL_START = 0x80000000u,
    DD_BM_CTL_MNGRMODE = 0x40000000,
    DD_BM_CTL_RESET = 0x10000000,
    DD_BM_CTL_BLK_TRANS = 0x02000000,
    DD_BM_CTL_MECHA_RST = 0x01000000,

    SECTORS_PER_BLOCK = 85,
    BLOCKS_PER_TRACK = 2,
};

// Bytes per sector. In the 16-entry tables, entries 0-7 are the zones of head 0 and 8-15 those of
// head 1, so the index is head * 8 + zone.
static const unsigned int zone_sec_size[16] = {232, 216, 208, 192, 176, 160, 144, 128,
                                               216, 208, 192, 176, 160, 144, 128, 112};
static const unsigned int ZoneTracks[16] = {158, 158, 149, 149, 149, 149, 149, 114,
                                            158, 158, 149, 149, 149, 149, 149, 114};
// Running sum of ZoneTracks for one head, for example 158 + 158 = 316 for zone 2. It has to stay
// ascending for the zone search in dd_asic_command.
static const unsigned int first_track[8] = {0, 158, 316, 465, 614, 763, 912, 1061};
// Byte position of each zone in the disk image. An entry is the previous one plus tracks * 170
// sectors * sector size: 158 * 170 * 232 = 6231520 for zone 1.
static const unsigned int start_offset[16] = {
    0,        6231520,  12033280, 17301920, 22165280, 26623360, 30676160, 34323680,
    36804320, 42606080, 48192960, 53056320, 57514400, 61567200, 65214720, 68456960};

static void dd_irq(dd_controller *dd, int set)
{
    r4300_check_interrupt(dd->r4300, CP0_CAUSE_IP3, set);
}

// Advances the drive clock by the time elapsed since the last update. Power-on zeroes both fields,
// so the first update adds the full host time and later ones add only the difference.
static void update_dd_rtc(dd_controller *dd)
{
    time_t t =
        dd->rtc.iclock != nullptr ? dd->rtc.iclock->get_time(dd->rtc.clock) : std::time(nullptr);
    dd->rtc.now += t - dd->rtc.last_update_rtc;
    dd->rtc.last_update_rtc = t;
}

static uint8_t *disk_data(dd_controller *dd)
{
    return dd->idisk != nullptr ? dd->idisk->data(dd->disk) : nullptr;
}

static size_t disk_size(dd_controller *dd)
{
    return dd->idisk != nullptr ? dd->idisk->size(dd->disk) : 0;
}

void init_dd(dd_controller *dd, void *clock, const clock_backend_interface *iclock, uint32_t *rom,
             size_t rom_size, void *disk, const storage_backend_interface *idisk, r4300_core *r4300)
{
    dd->rtc.clock = clock;
    dd->rtc.iclock = iclock;
    dd->rom = rom;
    dd->rom_size = rom_size;
    dd->disk = disk;
    dd->idisk = idisk;
    dd->r4300 = r4300;
}

// Resets the drive state but leaves the pointers from init_dd alone, so init_dd must have run
// first. The dirty flag is dropped without saving; sectors that should be kept need dd_flush_disk
// beforehand.
void poweron_dd(dd_controller *dd)
{
    std::memset(dd->regs, 0, sizeof(dd->regs));
    std::memset(dd->c2s_buf, 0, sizeof(dd->c2s_buf));
    std::memset(dd->ds_buf, 0, sizeof(dd->ds_buf));
    std::memset(dd->ms_ram, 0, sizeof(dd->ms_ram));
    dd->bm_write = 0;
    dd->bm_reset_held = 0;
    dd->bm_block = 0;
    dd->bm_zone = 0;
    dd->bm_track_offset = 0;
    dd->rtc.now = 0;
    dd->rtc.last_update_rtc = 0;
    dd->disk_dirty = 0;
    // Both values contain DD_STATUS_RST_STATE, which stays set until command 0x09 clears it; the
    // first adds DD_STATUS_DISK_PRES.
    dd->regs[DD_ASIC_CMD_STATUS] = dd->idisk != nullptr ? 0x01400000 : 0x00400000;
    dd->regs[DD_ASIC_ID_REG] = 0x00030000;
}

void dd_flush_disk(dd_controller *dd)
{
    // The save function is optional. Without one, the flag is still cleared and the changes live
    // only in the storage's memory.
    if (dd->disk_dirty && dd->idisk != nullptr && dd->idisk->save != nullptr)
    {
        dd->idisk->save(dd->disk);
    }
    dd->disk_dirty = 0;
}

// Turns an MMIO address into a register index, so 0x05000508 gives 2, DD_ASIC_CMD_STATUS. The
// window spans 32 words but only DD_ASIC_REGS_COUNT of them have storage, so callers must still
// check the index against that count.
static bool dd_reg_index(uint32_t address, uint32_t *reg)
{
    if (address < 0x05000500 || address >= 0x05000580)
    {
        DebugMessage(KV64MSG_ERROR, "Unknown access in DD registers MMIO space %08x", address);
        return false;
    }
    *reg = (address / 4) & 0x3F;
    return true;
}

void read_dd_regs(void *opaque, uint32_t address, uint32_t *value)
{
    dd_controller *dd = static_cast<dd_controller *>(opaque);
    uint32_t reg = 0;
    if (!dd_reg_index(address, &reg))
    {
        *value = 0;
        return;
    }
    if (reg >= DD_ASIC_REGS_COUNT)
    {
        *value = 0;
        return;
    }
    if (reg == DD_ASIC_CMD_STATUS)
    {
        // Disk presence is worked out from idisk on each read, so this bit follows the current
        // disk pointer.
        if (dd->idisk != nullptr)
        {
            dd->regs[reg] |= DD_STATUS_DISK_PRES;
        }
        else
        {
            dd->regs[reg] &= ~uint32_t(DD_STATUS_DISK_PRES);
        }
    }
    *value = dd->regs[reg];
    DebugMessage(KV64MSG_VERBOSE, "DD REG: %08X -> %08x", address, *value);
    // The value was copied out above, so the reader still sees the interrupt bit that is cleared
    // here. Sector numbers above 85 belong to the C2 and closing steps, which the status read
    // itself drives: starting at 86, three reads reach 89 and a fourth ends the block.
    if (reg == DD_ASIC_CMD_STATUS && (dd->regs[reg] & DD_STATUS_BM_INT) &&
        dd->regs[DD_ASIC_CUR_SECTOR] > 85)
    {
        dd->regs[reg] &= ~uint32_t(DD_STATUS_BM_INT);
        dd_irq(dd, 0);
        dd_update_bm(dd);
    }
}

static uint8_t bcd(int n)
{
    return byte2bcd(n);
}

static void dd_asic_command(dd_controller *dd, uint32_t value)
{
    uint32_t cmd = (value >> 16) & 0xFF;
    update_dd_rtc(dd);
    struct tm tm_buf;
    time_t now = dd->rtc.now;
    // Conversion can fail and return null; the zeroed fallback keeps the clock commands below from
    // dereferencing it.
    const struct tm *t = localtime_r(&now, &tm_buf);
    if (t == nullptr)
    {
        std::memset(&tm_buf, 0, sizeof(tm_buf));
        t = &tm_buf;
    }
    uint32_t &status = dd->regs[DD_ASIC_CMD_STATUS];
    switch (cmd)
    {
        case 0x00:
            break;
        case 0x01:
        case 0x02:
        {
            uint32_t d = dd->regs[DD_ASIC_DATA];
            unsigned int track = (d >> 16) & 0x0FFF;
            unsigned int head = (d >> 28) & 1;
            unsigned int zone = 0;
            // The last zone whose first track is not above the requested one wins. Since
            // first_track[0] is 0, a zone is always found and the subtraction below cannot wrap.
            for (unsigned int z = 0; z < 8; ++z)
            {
                if (first_track[z] <= track)
                {
                    zone = z;
                }
            }
            unsigned int zi = head * 8 + zone;
            unsigned int t_in_zone = track - first_track[zone];
            // A track beyond the zone's end is pulled back to its last track, which keeps the
            // offset inside the zone.
            if (t_in_zone >= ZoneTracks[zi])
            {
                DebugMessage(KV64MSG_WARNING, "DD seek past the last track: %u", track);
                t_in_zone = ZoneTracks[zi] - 1;
            }
            dd->bm_zone = zi;
            // With 0x10A00000 in the data register, head is 1 and track 160, giving zone index 9
            // and track 2 within it: 42606080 + 2 * 208 * 85 * 2 = 42676800.
            dd->bm_track_offset = start_offset[zi] + t_in_zone * zone_sec_size[zi] *
                                                         SECTORS_PER_BLOCK * BLOCKS_PER_TRACK;
            // Head and track land in the low 13 bits, which dd_update_bm tests later. This is the
            // requested track, even where the offset was clamped.
            dd->regs[DD_ASIC_CUR_TK] = (d >> 16) | 0x60000000;
            // Bit 17 is the second bit of the command number, so command 0x01 selects reading and
            // 0x02 writing.
            dd->bm_write = (value >> 17) & 1;
            break;
        }
        case 0x08:
            status &= ~uint32_t(DD_STATUS_DISK_CHNG);
            break;
        case 0x09:
            status &= ~uint32_t(DD_STATUS_RST_STATE | DD_STATUS_DISK_CHNG);
            break;
        case 0x0B:
            DebugMessage(KV64MSG_VERBOSE, "Setting disk type %u",
                         (dd->regs[DD_ASIC_DATA] >> 16) & 0x0F);
            break;
        case 0x12:
            // tm_mon counts from 0, hence the added 1. The clock commands pack two values into the
            // upper half of the data register and leave the lower half zero.
            dd->regs[DD_ASIC_DATA] =
                (uint32_t(bcd(t->tm_year)) << 24) | (uint32_t(bcd(t->tm_mon + 1)) << 16);
            break;
        case 0x13:
            dd->regs[DD_ASIC_DATA] =
                (uint32_t(bcd(t->tm_mday)) << 24) | (uint32_t(bcd(t->tm_hour)) << 16);
            break;
        case 0x14:
            dd->regs[DD_ASIC_DATA] =
                (uint32_t(bcd(t->tm_min)) << 24) | (uint32_t(bcd(t->tm_sec)) << 16);
            break;
        case 0x1B:
            dd->regs[DD_ASIC_DATA] = 0;
            break;
        default:
            DebugMessage(KV64MSG_WARNING, "DD ASIC CMD not yet implemented (%08x)", value);
            break;
    }
    // Every command, unknown ones included, completes at once and signals it here. The bit stays
    // set until a control write carries DD_BM_CTL_MECHA_RST.
    status |= DD_STATUS_MECHA_INT;
    dd_irq(dd, 1);
}

static void dd_bm_control(dd_controller *dd, uint32_t v)
{
    uint32_t &status = dd->regs[DD_ASIC_CMD_STATUS];
    uint32_t &bm = dd->regs[DD_ASIC_BM_STATUS_CTL];
    // The start sector counts 90 steps per block, so 0x5A is the beginning of the second block.
    // Other values are only logged, and the transfer position stays as it was.
    uint32_t start = (v >> 16) & 0xFF;
    if (start == 0x00)
    {
        dd->bm_block = 0;
        dd->regs[DD_ASIC_CUR_SECTOR] = 0;
    }
    else if (start == 0x5A)
    {
        dd->bm_block = 1;
        dd->regs[DD_ASIC_CUR_SECTOR] = 0;
    }
    else
    {
        DebugMessage(KV64MSG_ERROR, "Start sector not aligned");
    }
    if (v & DD_BM_CTL_MECHA_RST)
    {
        status &= ~uint32_t(DD_STATUS_MECHA_INT);
    }
    if (v & DD_BM_CTL_BLK_TRANS)
    {
        bm |= DD_BM_STATUS_BLOCK;
    }
    // Reset acts on release: a write with the bit set only arms it, and the next write without the
    // bit clears the state. The start bit is handled afterwards, so a single write can release the
    // reset and start from block 0, sector 0.
    if (v & DD_BM_CTL_RESET)
    {
        dd->bm_reset_held = 1;
    }
    else if (dd->bm_reset_held)
    {
        bm = 0;
        status &=
            ~uint32_t(DD_STATUS_DATA_RQ | DD_STATUS_C2_XFER | DD_STATUS_BM_ERR | DD_STATUS_BM_INT);
        dd->regs[DD_ASIC_CUR_SECTOR] = 0;
        dd->bm_reset_held = 0;
        dd->bm_block = 0;
    }
    // Both interrupt sources share one CPU line, so it may drop here only when neither is still
    // pending.
    if ((status & (DD_STATUS_BM_INT | DD_STATUS_MECHA_INT)) == 0)
    {
        dd_irq(dd, 0);
    }
    if (v & DD_BM_CTL_START)
    {
        if (dd->bm_write && (v & DD_BM_CTL_MNGRMODE))
        {
            DebugMessage(KV64MSG_WARNING, "Attempt to write disk with BM mode 1");
        }
        if (!dd->bm_write && !(v & DD_BM_CTL_MNGRMODE))
        {
            DebugMessage(KV64MSG_WARNING, "Attempt to read disk with BM mode 0");
        }
        bm |= DD_BM_STATUS_RUNNING;
        dd_update_bm(dd);
    }
}

void write_dd_regs(void *opaque, uint32_t address, uint32_t value, uint32_t mask)
{
    dd_controller *dd = static_cast<dd_controller *>(opaque);
    uint32_t reg = 0;
    if (!dd_reg_index(address, &reg) || reg >= DD_ASIC_REGS_COUNT)
    {
        return;
    }
    value &= mask;
    DebugMessage(KV64MSG_VERBOSE, "DD REG: %08X <- %08x", address, value);
    switch (reg)
    {
        case DD_ASIC_CMD_STATUS:
            dd_asic_command(dd, value);
            break;
        case DD_ASIC_BM_STATUS_CTL:
            dd_bm_control(dd, value);
            break;
        case DD_ASIC_HARD_RESET:
            if (value != 0xAAAA0000)
            {
                DebugMessage(KV64MSG_WARNING, "Unexpected hard reset value %08x", value);
            }
            // The status bit is set even when the written value is not the expected one.
            dd->regs[DD_ASIC_CMD_STATUS] |= DD_STATUS_RST_STATE;
            break;
        case DD_ASIC_HOST_SECBYTE:
            // The register holds the sector size minus one, for example 231 in zone 0. Masking to
            // 8 bits caps the size at 256, exactly DD_DS_BUFFER_SIZE. A mismatch is only logged,
            // and reads go on using the register's size.
            dd->regs[reg] = (value >> 16) & 0xFF;
            if (dd->regs[reg] + 1 != zone_sec_size[dd->bm_zone])
            {
                DebugMessage(KV64MSG_WARNING, "Sector size %u set different than expected %u",
                             dd->regs[reg] + 1, zone_sec_size[dd->bm_zone]);
            }
            break;
        case DD_ASIC_SEC_BYTE:
            dd->regs[reg] = value >> 24;
            if (dd->regs[reg] != 89)
            {
                DebugMessage(KV64MSG_WARNING, "Sectors per block %u set different than expected %u",
                             dd->regs[reg] + 1, 90);
            }
            break;
        default:
            dd->regs[reg] = value;
            break;
    }
}

// Copies between a buffer (word-native order) and the disk image, staying inside both.
static void disk_sector_write(dd_controller *dd, size_t offset, unsigned int size)
{
    uint8_t *image = disk_data(dd);
    // A sector that does not fit entirely is refused, so the image never receives part of one.
    if (image == nullptr || size > DD_DS_BUFFER_SIZE || offset + size > disk_size(dd))
    {
        DebugMessage(KV64MSG_ERROR, "DD Write outside the disk image: %zx", offset);
        return;
    }
    for (unsigned int i = 0; i < size; ++i)
    {
        // The image is in plain byte order while the buffer holds native 32-bit words, so i ^ 3
        // reverses the bytes of each word: image byte 0 comes from buffer byte 3, byte 1 from byte
        // 2.
        image[offset + i] = dd->ds_buf[i ^ 3];
    }
    dd->disk_dirty = 1;
}

static void disk_sector_read(dd_controller *dd, size_t offset, unsigned int size)
{
    uint8_t *image = disk_data(dd);
    if (size > DD_DS_BUFFER_SIZE)
    {
        size = DD_DS_BUFFER_SIZE;
    }
    for (unsigned int i = 0; i < size; ++i)
    {
        // Bytes beyond the image, or all of them when there is no disk, read as zero, so no data
        // from an earlier sector stays in the range being filled.
        dd->ds_buf[i ^ 3] =
            (image != nullptr && offset + i < disk_size(dd)) ? image[offset + i] : 0;
    }
}

// Performs a single step of the running transfer and then raises the interrupt; nothing loops
// here, so progress depends on being called again. The sector register doubles as the state:
// writes use 0 to 86, reads 0 to 89.
void dd_update_bm(dd_controller *dd)
{
    uint32_t &bm = dd->regs[DD_ASIC_BM_STATUS_CTL];
    uint32_t &status = dd->regs[DD_ASIC_CMD_STATUS];
    uint32_t &c = dd->regs[DD_ASIC_CUR_SECTOR];
    if ((bm & DD_BM_STATUS_RUNNING) == 0)
    {
        return;
    }
    unsigned int size = zone_sec_size[dd->bm_zone & 15];
    if (dd->bm_write)
    {
        // The first write step has nothing to store yet. It only asks the guest to fill ds_buf, so
        // from then on c is one ahead of the sector being stored.
        if (c == 0)
        {
            c = 1;
            status |= DD_STATUS_DATA_RQ;
        }
        else if (c <= 85)
        {
            // In block 1 with c at 1 and 232-byte sectors, this is (85 + 1 - 1) * 232 = 19720
            // bytes past the track start.
            size_t offset =
                dd->bm_track_offset + (size_t(dd->bm_block) * SECTORS_PER_BLOCK + c - 1) * size;
            disk_sector_write(dd, offset, size);
            if (c < 85)
            {
                c = c + 1;
                status |= DD_STATUS_DATA_RQ;
            }
            else if (bm & DD_BM_STATUS_BLOCK)
            {
                bm &= ~uint32_t(DD_BM_STATUS_BLOCK);
                // Continuing in the other block restarts at 1, not 0, because the request for its
                // first sector is made right here. Clearing the block bit limits this to one extra
                // block per request.
                c = 1;
                dd->bm_block = 1 - dd->bm_block;
                status |= DD_STATUS_DATA_RQ;
            }
            else
            {
                // The transfer is complete, so the image is saved once here and not after each
                // sector. With RUNNING cleared, a later call returns at the top.
                c = 86;
                bm &= ~uint32_t(DD_BM_STATUS_RUNNING);
                dd_flush_disk(dd);
            }
        }
        else
        {
            DebugMessage(KV64MSG_ERROR, "DD Write, sector overrun");
        }
    }
    else
    {
        // Block 0 of head 0, track 6 never delivers data: the step reports MICRO, withdraws the
        // data request and leaves the sector number where it is.
        if ((dd->regs[DD_ASIC_CUR_TK] & 0x1FFF) == 6 && dd->bm_block == 0)
        {
            bm |= DD_BM_STATUS_MICRO;
            status &= ~uint32_t(DD_STATUS_DATA_RQ);
        }
        else if (c <= 84)
        {
            unsigned int n = dd->regs[DD_ASIC_HOST_SECBYTE] + 1;
            // The block start uses the zone's own sector size, while the position within the block
            // uses the size set by the guest.
            size_t offset = dd->bm_track_offset + size_t(dd->bm_block) * size * SECTORS_PER_BLOCK +
                            size_t(c) * n;
            disk_sector_read(dd, offset, n);
            c = c + 1;
            status |= DD_STATUS_DATA_RQ;
        }
        else if (c <= 88)
        {
            // Four C2 steps follow the data, at offsets 0, 64, 128 and 192. The buffer is filled
            // with zeros, and DD_STATUS_C2_XFER is raised only after the fourth.
            unsigned int offset = (c - 85) * 64;
            DebugMessage(KV64MSG_VERBOSE, "read C2: length=%08x, offset=%08x", size, offset);
            for (unsigned int i = 0; i < size && offset + i < DD_C2S_BUFFER_SIZE; ++i)
            {
                dd->c2s_buf[(offset + i) ^ 3] = 0;
            }
            c = c + 1;
            if (c == 89)
            {
                status |= DD_STATUS_C2_XFER;
            }
        }
        else if (c == 89)
        {
            // Unlike a write, a read moves to the other block with c at 0, and this step delivers
            // no data; the next call fetches the first sector.
            if (bm & DD_BM_STATUS_BLOCK)
            {
                dd->bm_block = 1 - dd->bm_block;
                c = 0;
                bm &= ~uint32_t(DD_BM_STATUS_BLOCK);
            }
            else
            {
                bm &= ~uint32_t(DD_BM_STATUS_RUNNING);
            }
        }
        else
        {
            DebugMessage(KV64MSG_ERROR, "DD Read, sector overrun");
        }
    }
    // Reached by each step taken while running, including the last one that clears RUNNING, so the
    // guest is also told about the end.
    status |= DD_STATUS_BM_INT;
    dd_irq(dd, 1);
}

void read_dd_rom(void *opaque, uint32_t address, uint32_t *value)
{
    dd_controller *dd = static_cast<dd_controller *>(opaque);
    uint32_t word = (address / 4) & 0xFFFFF;
    *value = (size_t(word) * 4 < dd->rom_size) ? dd->rom[word] : 0;
    DebugMessage(KV64MSG_VERBOSE, "DD ROM: %08X -> %08x", address, *value);
}

void write_dd_rom(void *, uint32_t address, uint32_t value, uint32_t mask)
{
    DebugMessage(KV64MSG_VERBOSE, "DD ROM: %08X <- %08x & %08x", address, value, mask);
}

// Setting the PI cart address to one of the two buffers acknowledges its request: 0x05000000
// clears the C2 flag, 0x05000400 the data request. Other addresses change nothing.
void dd_on_pi_cart_addr_write(dd_controller *dd, uint32_t address)
{
    if (address == 0x05000000)
    {
        dd->regs[DD_ASIC_CMD_STATUS] &=
            ~uint32_t(DD_STATUS_C2_XFER | DD_STATUS_BM_ERR | DD_STATUS_BM_INT);
        dd_irq(dd, 0);
    }
    else if (address == 0x05000400)
    {
        dd->regs[DD_ASIC_CMD_STATUS] &=
            ~uint32_t(DD_STATUS_DATA_RQ | DD_STATUS_BM_ERR | DD_STATUS_BM_INT);
        dd_irq(dd, 0);
    }
}

// Read and write are named from the DRAM side: this handler takes bytes out of DRAM into the
// sector buffer, where the next dd_update_bm step of a disk write picks them up.
static unsigned int dd_dom_dma_read(void *opaque, uint8_t *dram, uint32_t dram_addr,
                                    uint32_t cart_addr, uint32_t length)
{
    dd_controller *dd = static_cast<dd_controller *>(opaque);
    DebugMessage(KV64MSG_VERBOSE, "DD DMA read dram=%08x  cart=%08x length=%08x", dram_addr,
                 cart_addr, length);
    if (cart_addr == 0x05000400)
    {
        for (uint32_t i = 0; i < length && i < DD_DS_BUFFER_SIZE; ++i)
        {
            // Both sides hold native words, so both indexes get the same ^ 3; this keeps the byte
            // order right even when dram_addr is not word aligned.
            dd->ds_buf[i ^ 3] = dram[(dram_addr + i) ^ 3];
        }
    }
    else
    {
        DebugMessage(KV64MSG_ERROR, "Unknown DD dma read dram=%08x  cart=%08x length=%08x",
                     dram_addr, cart_addr, length);
    }
    // Based on the requested length, even if fewer bytes were copied. The division truncates, so
    // 256 gives 322.
    return (length * 63) / 50;
}

static unsigned int dd_dom_dma_write(void *opaque, uint8_t *dram, uint32_t dram_addr,
                                     uint32_t cart_addr, uint32_t length)
{
    dd_controller *dd = static_cast<dd_controller *>(opaque);
    DebugMessage(KV64MSG_VERBOSE, "DD DMA write dram=%08x  cart=%08x length=%08x", dram_addr,
                 cart_addr, length);
    const uint8_t *src = nullptr;
    size_t src_size = 0;
    size_t offset = 0;
    if (cart_addr >= 0x06000000)
    {
        src = reinterpret_cast<const uint8_t *>(dd->rom);
        src_size = dd->rom_size;
        offset = cart_addr - 0x06000000;
    }
    else if (cart_addr == 0x05000000)
    {
        src = dd->c2s_buf;
        src_size = DD_C2S_BUFFER_SIZE;
    }
    else if (cart_addr == 0x05000400)
    {
        src = dd->ds_buf;
        src_size = DD_DS_BUFFER_SIZE;
    }
    else
    {
        DebugMessage(KV64MSG_ERROR, "Unknown DD dma write dram=%08x  cart=%08x length=%08x",
                     dram_addr, cart_addr, length);
        return (length * 63) / 50;
    }
    for (uint32_t i = 0; i < length; ++i)
    {
        size_t s = offset + i;
        // A request longer than its source is padded with zeros, so DRAM is written for the full
        // length.
        dram[(dram_addr + i) ^ 3] = s < src_size ? src[s ^ 3] : 0;
    }
    // The same DRAM is visible through the cached segment at 0x80000000 and the uncached one at
    // 0xA0000000. Code translated from either view would be stale after the copy, so both ranges
    // are invalidated.
    invalidate_r4300_cached_code(dd->r4300, 0x80000000 + dram_addr, length);
    invalidate_r4300_cached_code(dd->r4300, 0xA0000000 + dram_addr, length);
    return (length * 63) / 50;
}

const pi_dma_handler g_dd_dma_handler = {dd_dom_dma_read, dd_dom_dma_write};
