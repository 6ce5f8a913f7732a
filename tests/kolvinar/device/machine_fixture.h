// A machine built over a compact memory block, powered on, with the save memories in a local
// save-RAM block: device tests drive its registers directly.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "api/callbacks.h"
#include "backends/backends.h"
#include "device/device.h"
#include "main/main.h"

// Keeps the messages sent to the debug callback, so a test can look for one by part of its text.
// The list is static: each new TestMachine empties it, and a destroyed machine's lines stay until
// then.
struct LogCapture
{
    static std::vector<std::string> &lines()
    {
        static std::vector<std::string> l;
        return l;
    }
    static void callback(void *, int, const char *message)
    {
        lines().push_back(message);
    }
    static bool contains(const std::string &text)
    {
        for (const std::string &l : lines())
        {
            if (l.find(text) != std::string::npos)
            {
                return true;
            }
        }
        return false;
    }
};

struct TestMachine
{
    // Points at the one global device: building a second machine while the first is alive clears
    // and sets up the same device again.
    device *dev = &g_dev;
    uint8_t *block = nullptr;
    void *base = nullptr;
    // The save memories start as 0xFF. The storages below keep raw pointers into these vectors, so
    // a test may change bytes but not resize them.
    std::vector<uint8_t> eeprom = std::vector<uint8_t>(0x800, 0xFF);
    std::vector<uint8_t> sram = std::vector<uint8_t>(0x8000, 0xFF);
    std::vector<uint8_t> flash = std::vector<uint8_t>(0x20000, 0xFF);
    file_storage eep{}, sra{}, fla{};
    std::vector<size_t> pushed;    // the sizes of the blocks the audio interface pushed
    std::vector<size_t> pushed_at; // and their RDRAM addresses

    static void set_format(void *, unsigned int, unsigned int) {}
    static void push(void *aout, const void *buffer, size_t size)
    {
        TestMachine *m = static_cast<TestMachine *>(aout);
        m->pushed.push_back(size);
        m->pushed_at.push_back(static_cast<const uint8_t *>(buffer) - m->rdram_bytes_ptr());
    }

    explicit TestMachine(size_t rom_size = 0x100000, int save_type = 5)
    {
        SetDebugCallback(LogCapture::callback, nullptr);
        LogCapture::lines().clear();
        // aligned_alloc wants a size that is a multiple of the alignment, so it is rounded up to
        // 64 KiB: 0x12345 would become 0x20000.
        block =
            static_cast<uint8_t *>(std::aligned_alloc(0x10000, (MB_MAX_SIZE + 0xFFFF) & ~0xFFFFu));
        std::memset(block, 0, MB_MAX_SIZE);
        // Bit 0 tells mem_base_u32 that the block has the compact layout; the alignment leaves
        // that bit free. The destructor needs the untagged pointer.
        base = reinterpret_cast<void *>(reinterpret_cast<uintptr_t>(block) | 1);
        g_mem_base = base;
        // A ROM whose words hold the byte offset, so copies are easy to check.
        uint32_t *rom = mem_base_u32(base, 0x10000000);
        for (size_t i = 0; i < rom_size / 4; ++i)
        {
            rom[i] = static_cast<uint32_t>(i * 4);
        }
        eep = {eeprom.data(), eeprom.size(), nullptr};
        sra = {sram.data(), sram.size(), nullptr};
        fla = {flash.data(), flash.size(), nullptr};
        static const audio_out_backend_interface iaout = {set_format, push};
        // Channels 0 to 3 have no device behind them; the cartridge answers on channel 4.
        void *jbds[5] = {nullptr, nullptr, nullptr, nullptr, &dev->cart};
        const joybus_device_interface *ijbds[5] = {nullptr, nullptr, nullptr, nullptr,
                                                   &g_ijoybus_device_cart};
        std::memset(static_cast<void *>(dev), 0, sizeof(*dev));
        // The this pointer comes back as push's first argument, so the machine must stay at its
        // address while in use.
        init_device(dev, base, 0, 2, 0, 0, this, &iaout, 0x900, 0x800000, jbds, ijbds, 48681812, 60,
                    nullptr, &g_iclock_ctime_plus_delta, rom_size, 0x8000, &eep, &g_ifile_storage,
                    0x00C2001E, &fla, &g_ifile_storage, &sra, &g_ifile_storage, nullptr, nullptr, 0,
                    nullptr, nullptr, save_type);
        poweron_device(dev);
        // The processor's position, as the boot leaves it (the interpreter sets it when it runs).
        dev->r4300.new_dynarec_hot_state.pc = &dev->r4300.interp_PC;
        dev->r4300.interp_PC.addr = 0xA4000040;
        *r4300_cp0_last_addr(&dev->r4300.cp0) = 0xA4000040;
    }

    ~TestMachine()
    {
        SetDebugCallback(nullptr, nullptr);
        g_mem_base = nullptr;
        std::free(block);
    }

    uint32_t read(uint32_t address)
    {
        uint32_t v = 0;
        mem_read32(&dev->mem, address, &v);
        return v;
    }

    void write(uint32_t address, uint32_t value, uint32_t mask = 0xFFFFFFFF)
    {
        mem_write32(&dev->mem, address, value, mask);
    }

    uint8_t *rdram_bytes_ptr()
    {
        return reinterpret_cast<uint8_t *>(dev->rdram.dram);
    }

    // The N64 byte at an RDRAM address.
    uint8_t rdram_byte(uint32_t address)
    {
        // RDRAM is held as host-order 32-bit words, so on a little-endian host the bytes of each
        // word are reversed: address 0x4001 is found at index 0x4002.
        return rdram_bytes_ptr()[address ^ 3];
    }

    bool event_queued(int type)
    {
        return get_event(&dev->r4300.cp0.q, type) != nullptr;
    }

    uint32_t event_delay(int type)
    {
        const unsigned int *due = get_event(&dev->r4300.cp0.q, type);
        // Unsigned subtraction stays right when Count wraps: due 0x100 at Count 0xFFFFFF00 gives
        // 0x200. 0xFFFFFFFF stands for no queued event.
        return due != nullptr ? *due - r4300_cp0_regs(&dev->r4300.cp0)[CP0_COUNT_REG] : 0xFFFFFFFF;
    }
};
