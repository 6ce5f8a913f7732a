// PIF: PIF RAM, the five joybus channels and the boot.
#pragma once

#include <cstddef>
#include <cstdint>

struct r4300_core;

struct joybus_device_interface
{
    void (*poweron)(void *jbd);
    void (*process)(void *jbd, const uint8_t *tx, const uint8_t *tx_buf, uint8_t *rx,
                    uint8_t *rx_buf);
    void (*post_setup)(void *jbd, uint8_t *tx, const uint8_t *tx_buf, const uint8_t *rx,
                       const uint8_t *rx_buf);
};

enum
{
    PIF_CHANNELS_COUNT = 5
};

struct pif_channel
{
    void *jbd;
    const joybus_device_interface *ijbd;
    uint8_t *tx;
    uint8_t *tx_buf;
    uint8_t *rx;
    uint8_t *rx_buf;
};

enum cic_type
{
    CIC_X101,
    CIC_X102,
    CIC_X103,
    CIC_X105,
    CIC_X106,
    CIC_5167, // 64DD IPL
};

// What the cartridge's boot code expects from the PIF.
struct cic_info
{
    cic_type version;
    uint8_t seed;
};

struct pif
{
    uint8_t *ram;
    pif_channel channels[PIF_CHANNELS_COUNT];
    cic_info cic;
    uint8_t dummy_reset_buffer[PIF_CHANNELS_COUNT][6];
    r4300_core *r4300;
};

// The boot code family from the CRC-32 of boot-code bytes 0x40-0xFFF (N64 byte order).
cic_info identify_cic(uint32_t ipl3_crc);

// boot_code: 4032 bytes of boot code held as host-order words (ROM byte 0x40 on), or null.
void init_pif(pif *pif, uint8_t *pif_base, void *const *jbds,
              const joybus_device_interface *const *ijbds, const uint32_t *boot_code,
              r4300_core *r4300);
void poweron_pif(pif *pif);
void reset_pif(pif *pif, int reset_type);

void read_pif_ram(void *opaque, uint32_t address, uint32_t *value);
void write_pif_ram(void *opaque, uint32_t address, uint32_t value, uint32_t mask);

void process_pif_ram(pif *pif);
void update_pif_ram(pif *pif);
void setup_channels_format(pif *pif);
// Sets a channel on the command at buf; returns the command's size, or 0 when the command does
// not fit into PIF RAM (the channel is then disabled).
size_t setup_pif_channel(pif *pif, pif_channel *channel, uint8_t *buf);
void disable_pif_channel(pif_channel *channel);

void hw2_int_handler(void *opaque);

// The word at PIF RAM bytes 36-39 as the boot code expects it.
uint32_t pif_boot_word(const cic_info *cic);
