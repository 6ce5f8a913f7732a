#include "device/pif/pif.h"

#include <cstring>
#include <zlib.h>

#include "api/callbacks.h"
#include "device/memory/memory.h"
#include "device/r4300/r4300_core.h"
#include "plugin/plugin.h"

enum
{
    PIF_CONTROL_BYTE = 63,
    PIF_BOOT_WORD = 36
};

cic_info identify_cic(uint32_t crc)
{
    switch (crc)
    {
        case 0x6170A4A1:
            return {CIC_X101, 0x3F};
        case 0x0B050EE0:
            return {CIC_X103, 0x78};
        case 0x98BC2C86:
            return {CIC_X105, 0x91};
        case 0xACC8580A:
            return {CIC_X106, 0x85};
        case 0x90BB6CB5:
        default:
            return {CIC_X102, 0x3F};
    }
}

uint32_t pif_boot_word(const cic_info *cic)
{
    uint32_t w = (uint32_t(cic->seed) << 8) | 0x3F;
    if (cic->version == CIC_X101)
    {
        w |= 1u << 18;
    }
    if (cic->version == CIC_5167)
    {
        w |= 1u << 19;
    }
    return w;
}

static void write_be32(uint8_t *p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

static uint32_t read_be32(const uint8_t *p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

void init_pif(pif *pif, uint8_t *pif_base, void *const *jbds,
              const joybus_device_interface *const *ijbds, const uint32_t *boot_code,
              r4300_core *r4300)
{
    pif->ram = pif_base + PIF_ROM_SIZE;
    for (unsigned i = 0; i < PIF_CHANNELS_COUNT; ++i)
    {
        pif->channels[i].jbd = jbds != nullptr ? jbds[i] : nullptr;
        pif->channels[i].ijbd = ijbds != nullptr ? ijbds[i] : nullptr;
    }
    pif->cic = {CIC_X102, 0x3F};
    if (boot_code != nullptr)
    {
        uint8_t bytes[0x1000 - 0x40];
        for (size_t i = 0; i < sizeof(bytes); ++i)
        {
            bytes[i] = reinterpret_cast<const uint8_t *>(boot_code)[i ^ 3];
        }
        pif->cic = identify_cic(static_cast<uint32_t>(crc32(0, bytes, sizeof(bytes))));
    }
    pif->r4300 = r4300;
}

static void disable_all_channels(pif *pif)
{
    for (pif_channel &c : pif->channels)
    {
        disable_pif_channel(&c);
    }
}

void poweron_pif(pif *pif)
{
    std::memset(pif->ram, 0, PIF_RAM_SIZE);
    disable_all_channels(pif);
    write_be32(pif->ram + PIF_BOOT_WORD, pif_boot_word(&pif->cic));
}

void reset_pif(pif *pif, int reset_type)
{
    disable_all_channels(pif);
    uint32_t w = pif_boot_word(&pif->cic) & ~(1u << 17);
    w |= uint32_t(reset_type & 1) << 17;
    write_be32(pif->ram + PIF_BOOT_WORD, w);
    pif->ram[PIF_CONTROL_BYTE] = 0;
}

static int pif_ram_offset(uint32_t address)
{
    int o = static_cast<int>(address & 0xFFFC) - 0x7C0;
    return (o < 0 || o > 60) ? -1 : o;
}

void read_pif_ram(void *opaque, uint32_t address, uint32_t *value)
{
    pif *p = static_cast<pif *>(opaque);
    int o = pif_ram_offset(address);
    if (o < 0)
    {
        DebugMessage(KV64MSG_ERROR, "Invalid PIF address: %08X", address);
        *value = 0;
        return;
    }
    *value = read_be32(p->ram + o);
}

void write_pif_ram(void *opaque, uint32_t address, uint32_t value, uint32_t mask)
{
    pif *p = static_cast<pif *>(opaque);
    int o = pif_ram_offset(address);
    if (o < 0)
    {
        DebugMessage(KV64MSG_ERROR, "Invalid PIF address: %08X", address);
        return;
    }
    uint32_t w = read_be32(p->ram + o);
    masked_write(&w, value, mask);
    write_be32(p->ram + o, w);
    process_pif_ram(p);
}

void disable_pif_channel(pif_channel *channel)
{
    channel->tx = nullptr;
    channel->tx_buf = nullptr;
    channel->rx = nullptr;
    channel->rx_buf = nullptr;
}

size_t setup_pif_channel(pif *pif, pif_channel *channel, uint8_t *buf)
{
    uint8_t *end = pif->ram + PIF_RAM_SIZE;
    uint8_t *dummy_begin = &pif->dummy_reset_buffer[0][0];
    uint8_t *dummy_end = dummy_begin + sizeof(pif->dummy_reset_buffer);
    bool in_ram = buf >= pif->ram && buf + 2 <= end;
    bool in_dummy = buf >= dummy_begin && buf + 6 <= dummy_end;
    if (!in_ram && !in_dummy)
    {
        disable_pif_channel(channel);
        return 0;
    }
    size_t tx = buf[0] & 0x3F;
    size_t rx = buf[1] & 0x3F;
    uint8_t *limit = in_ram ? end : dummy_end;
    if (buf + 2 + tx + rx > limit)
    {
        disable_pif_channel(channel);
        return 0;
    }
    channel->tx = buf;
    channel->rx = buf + 1;
    channel->tx_buf = buf + 2;
    channel->rx_buf = buf + 2 + tx;
    return tx + rx + 2;
}

static void truncated_warning(void)
{
    DebugMessage(KV64MSG_WARNING, "Truncated PIF command ! Stopping PIF channel processing");
}

void setup_channels_format(pif *pif)
{
    uint8_t *ram = pif->ram;
    size_t i = 0;
    unsigned k = 0;
    while (i < PIF_RAM_SIZE && k < PIF_CHANNELS_COUNT)
    {
        uint8_t t = ram[i];
        switch (t)
        {
            case 0x00:
                disable_pif_channel(&pif->channels[k]);
                ++k;
                ++i;
                break;
            case 0xFD:
            {
                uint8_t *d = pif->dummy_reset_buffer[k];
                d[0] = 0x01;
                d[1] = 0x03;
                d[2] = 0xFF;
                d[3] = d[4] = d[5] = 0;
                setup_pif_channel(pif, &pif->channels[k], d);
                ++k;
                ++i;
                break;
            }
            case 0xFE:
                for (; k < PIF_CHANNELS_COUNT; ++k)
                {
                    disable_pif_channel(&pif->channels[k]);
                }
                i = PIF_RAM_SIZE;
                break;
            case 0xFF:
                ++i;
                break;
            default:
            {
                if (i >= PIF_RAM_SIZE - 1)
                {
                    truncated_warning();
                    i = PIF_RAM_SIZE;
                    break;
                }
                if (ram[i + 1] == 0xFE)
                {
                    ++i;
                    break;
                }
                if (i == PIF_RAM_SIZE - 2)
                {
                    truncated_warning();
                    i = PIF_RAM_SIZE;
                    break;
                }
                pif_channel *c = &pif->channels[k];
                size_t size = setup_pif_channel(pif, c, ram + i);
                if (size == 0)
                {
                    // The command's data would run past PIF RAM.
                    truncated_warning();
                    i = PIF_RAM_SIZE;
                    break;
                }
                if (c->ijbd != nullptr && c->ijbd->post_setup != nullptr)
                {
                    c->ijbd->post_setup(c->jbd, c->tx, c->tx_buf, c->rx, c->rx_buf);
                }
                ++k;
                i += size;
                break;
            }
        }
    }
    if (input.controllerCommand != nullptr)
    {
        input.controllerCommand(-1, nullptr);
    }
}

// The answer to the CIC challenge that some boot codes send (control bit 0x02).
static void cic_challenge(uint8_t *ram)
{
    static const uint8_t lut0[16] = {0x4, 0x7, 0xA, 0x7, 0xE, 0x5, 0xE, 0x1,
                                     0xC, 0xF, 0x8, 0xF, 0x6, 0x3, 0x6, 0x9};
    static const uint8_t lut1[16] = {0x4, 0x1, 0xA, 0x7, 0xE, 0x5, 0xE, 0x1,
                                     0xC, 0x9, 0x8, 0x5, 0x6, 0x3, 0xC, 0x9};
    uint8_t challenge[30];
    uint8_t response[30];
    for (int i = 0; i < 15; ++i)
    {
        challenge[2 * i] = (ram[48 + i] >> 4) & 0x0F;
        challenge[2 * i + 1] = ram[48 + i] & 0x0F;
    }
    uint8_t key = 0xB;
    const uint8_t *lut = lut0;
    for (int i = 0; i < 30; ++i)
    {
        response[i] = (key + 5 * challenge[i]) & 0xF;
        key = lut[response[i]];
        int sgn = (response[i] >> 3) & 0x1;
        int mag = ((sgn == 1) ? ~response[i] : response[i]) & 0x7;
        int mod = (mag % 3 == 1) ? sgn : 1 - sgn;
        if (lut == lut1 && (response[i] == 0x1 || response[i] == 0x9))
        {
            mod = 1;
        }
        if (lut == lut1 && (response[i] == 0xB || response[i] == 0xE))
        {
            mod = 0;
        }
        lut = (mod == 1) ? lut1 : lut0;
    }
    ram[46] = 0;
    ram[47] = 0;
    for (int i = 0; i < 15; ++i)
    {
        ram[48 + i] = uint8_t((response[2 * i] << 4) | response[2 * i + 1]);
    }
}

void process_pif_ram(pif *pif)
{
    uint8_t control = pif->ram[PIF_CONTROL_BYTE];
    if (control == 0)
    {
        return;
    }
    if (control & 0x01)
    {
        setup_channels_format(pif);
    }
    if (control & 0x02)
    {
        cic_challenge(pif->ram);
    }
    if (control & 0xF4)
    {
        DebugMessage(KV64MSG_ERROR, "error in process_pif_ram(): %X", control);
    }
    pif->ram[PIF_CONTROL_BYTE] &= ~uint8_t(0x01 | 0x02 | 0x08);
}

void update_pif_ram(pif *pif)
{
    for (pif_channel &c : pif->channels)
    {
        if (c.tx == nullptr)
        {
            continue;
        }
        *c.tx &= 0x3F;
        *c.rx &= 0x3F;
        if (c.ijbd != nullptr && c.ijbd->process != nullptr)
        {
            c.ijbd->process(c.jbd, c.tx, c.tx_buf, c.rx, c.rx_buf);
        }
        else
        {
            *c.rx |= 0x80;
        }
    }
    if (input.readController != nullptr)
    {
        input.readController(-1, nullptr);
    }
}

void hw2_int_handler(void *opaque)
{
    pif *p = static_cast<pif *>(opaque);
    raise_maskable_interrupt(p->r4300, CP0_CAUSE_IP4);
}
