// The core driven through its entry points the way a frontend drives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "custom/input/input_plugin.h"
#include "device/device.h"
#include "main/machine_assembly.h"
#include "main/main.h"
#include "support/damaged_roms.h"
#include "support/testroms.h"
#include "vantric.h"
#include "vantric/vantric_glue.h"

namespace fs = std::filesystem;

namespace
{

std::string cpu = "pure_interpreter";
std::string sysdir;
// The parts of the save RAM the core declared at its last load.
std::vector<vexa_save_ram_part> save_ram_parts;
std::vector<std::string> log_lines;
std::vector<enum vexa_log_level> log_levels;

void log_line(enum vexa_log_level level, const char *fmt, ...)
{
    char text[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    log_lines.push_back(text);
    log_levels.push_back(level);
}

// The level of the first line holding text, or -1.
int level_of(const std::string &text)
{
    for (size_t i = 0; i < log_lines.size(); ++i)
    {
        if (log_lines[i].find(text) != std::string::npos)
        {
            return int(log_levels[i]);
        }
    }
    return -1;
}

size_t logged(const std::string &text)
{
    size_t n = 0;
    for (const std::string &l : log_lines)
    {
        n += l.find(text) != std::string::npos ? 1 : 0;
    }
    return n;
}

bool environment(unsigned cmd, void *data)
{
    switch (cmd)
    {
        case VEXA_ENVIRONMENT_GET_VARIABLE:
        {
            vexa_variable *var = static_cast<vexa_variable *>(data);
            if (std::strcmp(var->key, "kolvinar-cpucore") == 0)
            {
                var->value = cpu.c_str();
                return true;
            }
            if (std::strcmp(var->key, "kolvinar-pak1") == 0)
            {
                var->value = "memory";
                return true;
            }
            return false;
        }
        case VEXA_ENVIRONMENT_SYSTEM_DIRECTORY:
            *static_cast<const char **>(data) = sysdir.c_str();
            return true;
        case VEXA_ENVIRONMENT_GET_LOG_INTERFACE:
            static_cast<vexa_log_callback *>(data)->log = log_line;
            return true;
        case VEXA_ENVIRONMENT_SET_SAVE_RAM_PARTS:
        {
            const vexa_save_ram_parts *list = static_cast<const vexa_save_ram_parts *>(data);
            save_ram_parts.assign(list->parts, list->parts + list->num_parts);
            return true;
        }
        default:
            return false;
    }
}

unsigned frames_seen = 0;
bool last_frame_black = false;
void video(const void *data, unsigned width, unsigned height, size_t pitch)
{
    ++frames_seen;
    last_frame_black = data != nullptr;
    for (unsigned y = 0; data != nullptr && y < height; ++y)
    {
        const uint32_t *row =
            reinterpret_cast<const uint32_t *>(static_cast<const uint8_t *>(data) + y * pitch);
        for (unsigned x = 0; x < width; ++x)
        {
            last_frame_black = last_frame_black && (row[x] & 0xFFFFFF) == 0;
        }
    }
}
size_t audio(const int16_t *, size_t frames)
{
    return frames;
}
void poll(void) {}
uint32_t pressed = 0;
int16_t state(unsigned port, unsigned device, unsigned, unsigned id)
{
    return port == 0 && device == VEXA_DEVICE_JOYPAD && id < 16 && ((pressed >> id) & 1) ? 1 : 0;
}

using testsupport::testroms_dir;

std::vector<uint8_t> read_rom(const char *name)
{
    std::ifstream f(testroms_dir() / name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

class Core : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cpu = "pure_interpreter";
        log_lines.clear();
        log_levels.clear();
        sysdir = std::getenv("QV_TEST_HOME");
        vexa_set_environment(environment);
        vexa_set_video_refresh(video);
        vexa_set_audio_sample_batch(audio);
        vexa_set_input_poll(poll);
        vexa_set_input_state(state);
        vexa_init();
    }

    void TearDown() override
    {
        vexa_unload_game();
        vexa_deinit();
    }

    bool load(const std::vector<uint8_t> &rom)
    {
        vexa_game_info game = {nullptr, rom.data(), rom.size(), nullptr};
        return vexa_load_game(&game);
    }

    static void run(int n)
    {
        for (int i = 0; i < n; ++i)
        {
            vexa_run();
        }
    }

    static std::vector<uint8_t> rdram()
    {
        const uint8_t *p =
            static_cast<const uint8_t *>(vexa_get_memory_data(VEXA_MEMORY_SYSTEM_RAM));
        return std::vector<uint8_t>(p, p + vexa_get_memory_size(VEXA_MEMORY_SYSTEM_RAM));
    }
};

} // namespace

// The disk of a 64DD load belongs to that load: a cartridge loaded after it starts without the
// old disk, and finds the disk image beside itself again.
TEST_F(Core, DiskOfASubsystemLoadEndsWithIt)
{
    std::filesystem::path dir = std::filesystem::path(std::getenv("QV_TEST_HOME")) / "dd_paths";
    std::filesystem::create_directories(dir);
    std::vector<uint8_t> rom = read_rom("CPUADD.N64");
    const std::string cart = (dir / "cart.z64").string(), disk = (dir / "disk.ndd").string();
    const std::string plain = (dir / "plain.z64").string(), beside = plain + ".ndd";
    for (const std::string &path : {cart, plain})
    {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char *>(rom.data()), rom.size());
    }
    std::ofstream(disk) << "a disk image";
    std::filesystem::remove(beside);

    vexa_game_info both[2] = {{disk.c_str(), nullptr, 0, nullptr},
                              {cart.c_str(), nullptr, 0, nullptr}};
    ASSERT_TRUE(vexa_load_game_special(1, both, 2));
    ASSERT_NE(vexa_dd_disk_path(), nullptr);
    EXPECT_EQ(std::string(vexa_dd_disk_path()), disk);
    vexa_unload_game();

    vexa_game_info game = {plain.c_str(), rom.data(), rom.size(), nullptr};
    ASSERT_TRUE(vexa_load_game(&game));
    EXPECT_EQ(vexa_dd_disk_path(), nullptr) << vexa_dd_disk_path();
    vexa_unload_game();

    std::ofstream(beside) << "a disk image beside the cartridge";
    ASSERT_TRUE(vexa_load_game(&game));
    ASSERT_NE(vexa_dd_disk_path(), nullptr);
    EXPECT_EQ(std::string(vexa_dd_disk_path()), beside);
    vexa_unload_game();

    // A 64DD load whose cartridge cannot be read leaves no disk behind either.
    std::filesystem::remove(beside);
    const std::string absent = (dir / "absent.z64").string();
    vexa_game_info no_cart[2] = {{disk.c_str(), nullptr, 0, nullptr},
                                 {absent.c_str(), nullptr, 0, nullptr}};
    EXPECT_FALSE(vexa_load_game_special(1, no_cart, 2));
    ASSERT_TRUE(vexa_load_game(&game));
    EXPECT_EQ(vexa_dd_disk_path(), nullptr) << vexa_dd_disk_path();
}

TEST_F(Core, DeinitBeforeAnyRunThenLoadAgain)
{
    ASSERT_TRUE(load(read_rom("CPUADD.N64")));
    vexa_unload_game();
    vexa_deinit(); // the machine never started: nothing to enter
    vexa_init();
    ASSERT_TRUE(load(read_rom("CPUADD.N64")));
    frames_seen = 0;
    run(3);
    EXPECT_EQ(frames_seen, 3u);
}

TEST_F(Core, SecondLoadAfterRunningWorks)
{
    ASSERT_TRUE(load(read_rom("CPUADD.N64")));
    run(5);
    vexa_unload_game();
    vexa_deinit();
    vexa_init();
    ASSERT_TRUE(load(read_rom("CPUAND.N64")));
    frames_seen = 0;
    run(3);
    EXPECT_EQ(frames_seen, 3u);
}

TEST_F(Core, RefusesBadImages)
{
    std::vector<uint8_t> junk(8192, 0x11);
    EXPECT_FALSE(load(junk));
    std::vector<uint8_t> huge(0x4000000 + 4, 0);
    huge[0] = 0x80, huge[1] = 0x37, huge[2] = 0x12, huge[3] = 0x40;
    EXPECT_FALSE(load(huge)) << "larger than the cartridge window";
    EXPECT_EQ(
        logged("the image of 67108868 bytes is larger than the 67108864 bytes of the cartridge"),
        1u);
    // A file of gigabytes says so too, and its bytes are not read (only its first ones exist here).
    vexa_game_info giant = {nullptr, huge.data(), size_t(3) << 30, nullptr};
    EXPECT_FALSE(vexa_load_game(&giant));
    EXPECT_EQ(
        logged("the image of 3221225472 bytes is larger than the 67108864 bytes of the cartridge"),
        1u);
    // An empty file and one shorter than a ROM's header and boot code say why they are refused.
    vexa_game_info empty = {nullptr, nullptr, 0, nullptr};
    EXPECT_FALSE(vexa_load_game(&empty));
    EXPECT_EQ(logged("kolvinar: failed to load ROM: the file is empty"), 1u);
    std::vector<uint8_t> tiny = {0x80, 0x37, 0x12, 0x40, 0, 0, 0, 0};
    EXPECT_FALSE(load(tiny));
    EXPECT_EQ(
        logged(
            "the image of 8 bytes is shorter than the 4096 bytes of a ROM's header and boot code"),
        1u);
    // The machine's own errors are logged as errors, its notes as information.
    EXPECT_EQ(level_of("open_rom(): the image of 8 bytes"), int(VEXA_LOG_ERROR));
    EXPECT_EQ(level_of("open_rom(): not a valid ROM image"), int(VEXA_LOG_ERROR));
    std::vector<uint8_t> rom = read_rom("CPUADD.N64");
    EXPECT_TRUE(load(rom));
}

TEST_F(Core, ByteOrdersGiveTheSameMachine)
{
    std::vector<uint8_t> z64 = read_rom("CPUADD.N64");
    std::vector<uint8_t> v64 = z64, n64 = z64;
    for (size_t i = 0; i + 1 < z64.size(); i += 2)
    {
        std::swap(v64[i], v64[i + 1]);
    }
    for (size_t i = 0; i + 3 < z64.size(); i += 4)
    {
        std::swap(n64[i], n64[i + 3]);
        std::swap(n64[i + 1], n64[i + 2]);
    }
    std::vector<uint8_t> reference;
    for (const std::vector<uint8_t> *rom : {&z64, &v64, &n64})
    {
        vexa_unload_game();
        vexa_deinit();
        vexa_init();
        ASSERT_TRUE(load(*rom));
        run(8);
        if (reference.empty())
        {
            reference = rdram();
        }
        else
        {
            EXPECT_TRUE(rdram() == reference);
        }
    }
}

TEST_F(Core, SaveStateRestoresTheMachine)
{
    std::vector<uint8_t> buffer(vexa_serialize_size());
    ASSERT_TRUE(load(read_rom("Mandelbrot32BPP320X240.N64")));
    EXPECT_FALSE(vexa_serialize(buffer.data(), buffer.size())) << "before the machine started";
    run(10);
    EXPECT_FALSE(vexa_serialize(buffer.data(), buffer.size() - 1)) << "buffer too small";
    ASSERT_TRUE(vexa_serialize(buffer.data(), buffer.size()));
    EXPECT_EQ(std::memcmp(buffer.data(), "KVS+SAVE", 8), 0);
    run(15);
    std::vector<uint8_t> after = rdram();

    ASSERT_TRUE(vexa_unserialize(buffer.data(), buffer.size()));
    EXPECT_FALSE(rdram() == after) << "the load did not take the machine back";
    run(15);
    EXPECT_TRUE(rdram() == after) << "the machine went a different way after the load";

    std::vector<uint8_t> other = buffer;
    other[12] ^= 0x01; // another ROM's MD5
    EXPECT_FALSE(vexa_unserialize(other.data(), other.size()));
    other = buffer;
    other[9] = 0x02; // version 0x00020600
    EXPECT_FALSE(vexa_unserialize(other.data(), other.size()));
    EXPECT_FALSE(vexa_unserialize(buffer.data(), 100)) << "truncated state";
}

TEST_F(Core, CheatsWriteRdramAndStayInBounds)
{
    ASSERT_TRUE(load(read_rom("CPUADD.N64")));
    // Two codes from five numbers (the fifth is dropped); one aims past RDRAM.
    vexa_cheat_set(0, true, "80700000 00A5 80FFFFFF 0001 1234");
    // The per-VI pass starts at the 61st vertical interrupt after boot, and the first frames of a
    // boot end before the game has the VI running: 150 frames cover it from a fresh machine.
    run(150);
    std::vector<uint8_t> ram = rdram();
    EXPECT_EQ(ram[0x700000 ^ 3], 0xA5);
}

// Code texts the engine cannot act on in full are named in the log; a whole, known code is not.
TEST_F(Core, CheatTextsItCannotUseAreLogged)
{
    ASSERT_TRUE(load(read_rom("CPUADD.N64")));
    struct
    {
        const char *text;
        const char *logged; // nullptr: nothing is logged
    } cases[] = {
        {"80700000 00A5+D0700001 0001", nullptr},
        {"50000A02 0001 80700010 0005", nullptr},
        {"zz-zz", "holds no code"},
        {"80700000 00A5 1234", "has no value"},
        {"807000000 00A5", "more than eight digits"},
        {"8070000 00A5", "code 08070000 00A5 is of no known type"},
        {"12345678 0001", "code 12345678 0001 is of no known type"},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.text);
        log_lines.clear();
        log_levels.clear();
        vexa_cheat_set(3, true, c.text);
        if (c.logged == nullptr)
        {
            EXPECT_EQ(logged("kolvinar: cheat 3:"), 0u);
        }
        else
        {
            EXPECT_GE(logged("kolvinar: cheat 3:"), 1u);
            EXPECT_EQ(level_of(c.logged), int(VEXA_LOG_WARN));
        }
    }
}

TEST_F(Core, MemoryAreas)
{
    EXPECT_EQ(vexa_get_memory_size(VEXA_MEMORY_SAVE_RAM), 296960u);
    EXPECT_EQ(vexa_get_memory_size(VEXA_MEMORY_SUBSYSTEM_FIRST + 1), 296960u);
    EXPECT_EQ(vexa_get_memory_size(VEXA_MEMORY_SYSTEM_RAM), 8388608u);
    EXPECT_EQ(vexa_get_memory_size(7), 0u);
    EXPECT_EQ(vexa_get_memory_data(7), nullptr);
    ASSERT_TRUE(load(read_rom("CPUADD.N64")));
    const uint8_t *save = static_cast<const uint8_t *>(vexa_get_memory_data(VEXA_MEMORY_SAVE_RAM));
    EXPECT_EQ(save[0], 0xFF) << "erased EEPROM";
    EXPECT_EQ(save[2048], 0x81) << "formatted controller pak";
}

TEST_F(Core, SaveRamBlockIsWhatTheMachineUses)
{
    ASSERT_TRUE(load(read_rom("CPUADD.N64")));
    uint8_t *save = static_cast<uint8_t *>(vexa_get_memory_data(VEXA_MEMORY_SAVE_RAM));
    // The frontend copies its save file over the block after the load.
    for (int i = 0; i < 8; ++i)
    {
        save[3 * 8 + i] = static_cast<uint8_t>(0xA0 + i);
    }
    save[2048 + 0x300] = 0x5C;
    run(2);

    uint8_t tx = 2, rx = 8, cmd[2] = {0x04, 3}, answer[8] = {};
    process_cart_command(&g_dev.cart, &tx, cmd, &rx, answer);
    EXPECT_EQ(answer[7], 0xA7) << "EEPROM read from the save-RAM block";
    tx = 10, rx = 1;
    uint8_t write[10] = {0x05, 4, 1, 2, 3, 4, 5, 6, 7, 8};
    process_cart_command(&g_dev.cart, &tx, write, &rx, answer);
    EXPECT_EQ(save[4 * 8 + 7], 8) << "EEPROM write lands in the save-RAM block";

    ASSERT_EQ(g_dev.controllers[0].ipak, &g_imempak);
    uint8_t chunk[32];
    g_dev.controllers[0].ipak->read(g_dev.controllers[0].pak, 0x300, chunk, 32);
    EXPECT_EQ(chunk[0], 0x5C);
    std::memset(chunk, 0x3C, 32);
    g_dev.controllers[0].ipak->write(g_dev.controllers[0].pak, 0x7FE0, chunk, 32);
    EXPECT_EQ(save[2048 + 0x7FFF], 0x3C);

    // SRAM by PI DMA from RDRAM.
    uint8_t *ram = static_cast<uint8_t *>(vexa_get_memory_data(VEXA_MEMORY_SYSTEM_RAM));
    ram[0x600000 ^ 3] = 0x99;
    mem_write32(&g_dev.mem, 0x04600000, 0x600000, 0xFFFFFFFF);
    mem_write32(&g_dev.mem, 0x04600004, 0x08000010, 0xFFFFFFFF);
    mem_write32(&g_dev.mem, 0x04600008, 0x1, 0xFFFFFFFF);
    EXPECT_EQ(save[133120 + (0x10 ^ 3)], 0x99);
}

namespace
{

// A test ROM whose header declares its save memory as homebrew does ("ED" at 0x3C, the type in
// byte 0x3F), with its checksums changed so that the catalogue does not know it.
std::vector<uint8_t> rom_declaring(uint8_t declared)
{
    std::vector<uint8_t> rom = read_rom("CPUADD.N64");
    rom[0x3C] = 'E';
    rom[0x3D] = 'D';
    rom[0x3F] = declared;
    for (int i = 0x10; i < 0x18; ++i)
    {
        rom[i] ^= 0x5A;
    }
    return rom;
}

// RDRAM -> SRAM (to_cart) or back by PI DMA of `length` bytes at a domain-2 address.
void pi_dma(uint32_t dram, uint32_t cart, uint32_t length, bool to_cart)
{
    mem_write32(&g_dev.mem, 0x04600010, 1, 0xFFFFFFFF); // the PI idle again, as at a DMA's end
    mem_write32(&g_dev.mem, 0x04600000, dram, 0xFFFFFFFF);
    mem_write32(&g_dev.mem, 0x04600004, cart, 0xFFFFFFFF);
    mem_write32(&g_dev.mem, to_cart ? 0x04600008 : 0x0460000C, length - 1, 0xFFFFFFFF);
}

// The bytes of the save-RAM block a game changed from the erased state: the first and one past
// the last, or {0, 0}.
std::pair<size_t, size_t> written_span(const uint8_t *save, size_t from, size_t to)
{
    size_t first = to, last = from;
    for (size_t i = from; i < to; ++i)
    {
        if (save[i] != 0xFF)
        {
            first = std::min(first, i);
            last = i + 1;
        }
    }
    return first < last ? std::make_pair(first, last) : std::make_pair(size_t(0), size_t(0));
}

constexpr size_t kSram = 133120; // the SRAM's area in the save-RAM block

} // namespace

// Each save type a header declares gives the game its save memory in the save-RAM block: the
// EEPROM answers as a 4 or a 16 Kbit one, SRAM is one 32 KiB chip (which ignores the bank bits)
// or three or four banks (reaching on from the SRAM's area into the FlashRAM's, which such a
// cartridge lacks), FlashRAM takes the domain from the first access on. The clock answers only
// on a cartridge that declares one.
TEST_F(Core, EachDeclaredSaveTypeTakesItsSizeOfTheSaveRam)
{
    struct Case
    {
        uint8_t declared;
        uint16_t eeprom_status; // JDT_EEPROM_4K or _16K in the cartridge's status answer
        size_t sram_bytes;      // how much of the SRAM's and FlashRAM's areas a DMA to each bank
                                // reaches
        bool rtc;
    } cases[] = {
        {0x10, JDT_EEPROM_4K, 0x8000, false},     {0x21, JDT_EEPROM_16K, 0x8000, true},
        {0x30, JDT_EEPROM_4K, 0x8000, false},     {0x40, JDT_EEPROM_4K, 3 * 0x8000, false},
        {0x60, JDT_EEPROM_4K, 4 * 0x8000, false}, {0x51, JDT_EEPROM_4K, 0, true},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << "declared 0x" << std::hex << int(c.declared));
        ASSERT_TRUE(load(rom_declaring(c.declared)));
        run(1);
        uint8_t *save = static_cast<uint8_t *>(vexa_get_memory_data(VEXA_MEMORY_SAVE_RAM));

        uint8_t tx = 1, rx = 3, status_cmd[1] = {0x00}, answer[9] = {};
        process_cart_command(&g_dev.cart, &tx, status_cmd, &rx, answer);
        EXPECT_EQ(answer[0] | (answer[1] << 8), c.eeprom_status);

        // A DMA of 16 bytes to the start of each of the four banks.
        uint8_t *ram = static_cast<uint8_t *>(vexa_get_memory_data(VEXA_MEMORY_SYSTEM_RAM));
        std::memset(ram + 0x600000, 0x42, 16);
        for (uint32_t bank = 0; bank < 4; ++bank)
        {
            pi_dma(0x600000, 0x08000000 + (bank << 18), 16, true);
        }
        std::pair<size_t, size_t> span = written_span(save, kSram, sizeof(saved_memory));
        EXPECT_EQ(span.second == 0 ? 0 : span.second - kSram,
                  c.sram_bytes == 0 ? 0 : c.sram_bytes - 0x8000 + 16);
        if (c.sram_bytes == 0)
        {
            EXPECT_EQ(g_dev.cart.use_flashram, 1) << "FlashRAM from the first access";
        }

        tx = 1, rx = 3;
        uint8_t rtc_cmd[1] = {0x06};
        process_cart_command(&g_dev.cart, &tx, rtc_cmd, &rx, answer);
        EXPECT_EQ((rx & 0x80) == 0, c.rtc);
        vexa_unload_game();
    }
}

// A save of one save memory alone (of its own size, as other programs keep it) belongs in that
// memory's part of the save-RAM block: the core names the parts for the game's save memory (from
// its header here, from the table of retail cartridges for "N3H"), and the game reads what the
// frontend puts there. The log says at its default level which save memory the game got, and
// from where.
TEST_F(Core, EachSaveTypeNamesThePartARawSaveOfItFills)
{
    constexpr size_t kEeprom = 0, kPak = 2048, kFlash = 165888;
    struct Case
    {
        const char *id;   // the game id, or null for a header declaring `declared`
        uint8_t declared; // the header's save type nibble and clock bit
        std::vector<std::pair<size_t, size_t>> parts;
        const char *logged;
    } cases[] = {
        {nullptr,
         0x10,
         {{kEeprom, 512}, {kEeprom, 2048}},
         "(declared in the header): 4 Kbit EEPROM"},
        {nullptr, 0x20, {{kEeprom, 2048}}, "(declared in the header): 16 Kbit EEPROM"},
        {nullptr, 0x30, {{kSram, 32768}}, "(declared in the header): SRAM of 32768 bytes"},
        {nullptr, 0x40, {{kSram, 98304}}, "(declared in the header): SRAM of 98304 bytes"},
        {nullptr, 0x60, {{kSram, 131072}}, "(declared in the header): SRAM of 131072 bytes"},
        {nullptr, 0x50, {{kFlash, 131072}}, "(declared in the header): FlashRAM"},
        {"N3H", 0, {{kPak, 32768}}, "(cartridge table): the controller pak"},
        {nullptr,
         0x00,
         {{kEeprom, 512}, {kEeprom, 2048}, {kSram, 32768}, {kFlash, 131072}},
         "(declared in the header): not known"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << (c.id ? c.id : "declared 0x") << std::hex << int(c.declared));
        std::vector<uint8_t> rom = rom_declaring(c.declared);
        if (c.id)
        {
            rom[0x3C] = 0;
            std::memcpy(rom.data() + 0x3B, c.id, 3);
            rom[0x3E] = 'E';
        }
        save_ram_parts.clear();
        log_lines.clear();
        log_levels.clear();
        ASSERT_TRUE(load(rom));
        EXPECT_EQ(level_of(c.logged), int(VEXA_LOG_INFO));
        ASSERT_EQ(save_ram_parts.size(), c.parts.size());
        for (size_t i = 0; i < c.parts.size(); ++i)
        {
            EXPECT_EQ(save_ram_parts[i].offset, c.parts[i].first) << i;
            EXPECT_EQ(save_ram_parts[i].size, c.parts[i].second) << i;
        }

        // What the frontend copies into a part after the load is what the game reads there (each
        // part in a load of its own: a game of unknown save memory takes SRAM or FlashRAM at its
        // first access).
        uint8_t pattern[16];
        for (int i = 0; i < 16; ++i)
        {
            pattern[i] = static_cast<uint8_t>(0x30 + i * 5);
        }
        for (const auto &part : c.parts)
        {
            vexa_unload_game();
            ASSERT_TRUE(load(rom));
            uint8_t *save = static_cast<uint8_t *>(vexa_get_memory_data(VEXA_MEMORY_SAVE_RAM));
            std::memcpy(save + part.first, pattern, sizeof(pattern));
            run(1);
            uint8_t seen[16] = {};
            size_t compared = 16;
            if (part.first == kEeprom)
            {
                uint8_t tx = 2, rx = 8, cmd[2] = {0x04, 0};
                process_cart_command(&g_dev.cart, &tx, cmd, &rx, seen);
                compared = 8;
            }
            else if (part.first == kPak)
            {
                g_dev.controllers[0].ipak->read(g_dev.controllers[0].pak, 0, seen, 16);
            }
            else
            {
                if (part.first == kFlash)
                {
                    mem_write32(&g_dev.mem, 0x08010000, 0xF0000000, 0xFFFFFFFF); // read mode
                }
                uint8_t *ram = static_cast<uint8_t *>(vexa_get_memory_data(VEXA_MEMORY_SYSTEM_RAM));
                std::memset(ram + 0x700000, 0, 16);
                pi_dma(0x700000, 0x08000000, 16, false);
                std::memcpy(seen, ram + 0x700000, 16);
            }
            EXPECT_EQ(std::memcmp(seen, pattern, compared), 0) << "the part at " << part.first;
        }
        vexa_unload_game();
    }
}

// A game's save is the save-RAM block: the frontend writes it to the save file when the game
// ends and copies it back after the next load, and the game reads what it wrote (here in the
// third bank of a 96 KiB SRAM, which a block of the old 32 KiB could not hold).
TEST_F(Core, AGamesSaveSurvivesARestart)
{
    const std::vector<uint8_t> rom = rom_declaring(0x40);
    ASSERT_TRUE(load(rom));
    run(1);
    uint8_t *ram = static_cast<uint8_t *>(vexa_get_memory_data(VEXA_MEMORY_SYSTEM_RAM));
    for (int i = 0; i < 64; ++i)
    {
        ram[0x600000 + i] = static_cast<uint8_t>(i * 3 + 1);
    }
    pi_dma(0x600000, 0x08080100, 64, true);
    const uint8_t *block = static_cast<const uint8_t *>(vexa_get_memory_data(VEXA_MEMORY_SAVE_RAM));
    std::vector<uint8_t> file(block, block + vexa_get_memory_size(VEXA_MEMORY_SAVE_RAM));
    EXPECT_EQ(file.size(), 296960u);
    vexa_unload_game();
    vexa_deinit();

    vexa_init();
    ASSERT_TRUE(load(rom));
    ASSERT_EQ(vexa_get_memory_size(VEXA_MEMORY_SAVE_RAM), file.size());
    std::memcpy(vexa_get_memory_data(VEXA_MEMORY_SAVE_RAM), file.data(), file.size());
    run(1);
    ram = static_cast<uint8_t *>(vexa_get_memory_data(VEXA_MEMORY_SYSTEM_RAM));
    std::memset(ram + 0x700000, 0, 64);
    pi_dma(0x700000, 0x08080100, 64, false);
    for (int i = 0; i < 64; ++i)
    {
        EXPECT_EQ(ram[0x700000 + i], static_cast<uint8_t>(i * 3 + 1)) << i;
    }
    pi_dma(0x700000, 0x08000100, 64, false);
    EXPECT_EQ(ram[0x700000], 0xFF) << "the first bank is another chip";
}

TEST_F(Core, PadButtonsMapToTheController)
{
    ASSERT_TRUE(load(read_rom("CPUADD.N64")));
    run(1);
    BUTTONS keys;
    pressed = 1u << 0; // B
    inputGetKeys_default(0, &keys);
    EXPECT_TRUE(keys.A_BUTTON);
    EXPECT_FALSE(keys.D_CBUTTON);
    pressed = (1u << 0) | (1u << 13); // B with R2: the C button mapped to B
    inputGetKeys_default(0, &keys);
    EXPECT_FALSE(keys.A_BUTTON);
    EXPECT_TRUE(keys.D_CBUTTON);
    pressed = (1u << 3) | (1u << 12); // Start, L2
    inputGetKeys_default(0, &keys);
    EXPECT_TRUE(keys.START_BUTTON);
    EXPECT_TRUE(keys.Z_TRIG);
    pressed = 0;

    vexa_set_controller_port_device(0, VEXA_DEVICE_NONE);
    uint32_t input = 0;
    controller_input_compat *cin = static_cast<controller_input_compat *>(g_dev.controllers[0].cin);
    EXPECT_EQ(input_plugin_get_input(cin, &input), KV64ERR_SYSTEM_FAIL);
    vexa_set_controller_port_device(0, VEXA_DEVICE_JOYPAD);
    EXPECT_EQ(input_plugin_get_input(cin, &input), KV64ERR_SUCCESS);
}

TEST_F(Core, OlderStateVersionsTakeDefaults)
{
    std::vector<uint8_t> buffer(vexa_serialize_size());
    ASSERT_TRUE(load(read_rom("CPUADD.N64")));
    run(3);
    ASSERT_TRUE(vexa_serialize(buffer.data(), buffer.size()));
    buffer[10] = 0x01; // version 0x00010100: no extension block
    buffer[11] = 0x00;
    g_dev.cart.af_rtc.control = 0x1234;
    ASSERT_TRUE(vexa_unserialize(buffer.data(), buffer.size()));
    EXPECT_EQ(g_dev.cart.af_rtc.control, 0x0200);
    for (unsigned m = 1; m < 8; ++m)
    {
        EXPECT_EQ(g_dev.rdram.regs[m][1], 8 * m) << m;
    }
}

TEST_F(Core, RegionFromTheHeader)
{
    std::vector<uint8_t> rom = read_rom("CPUADD.N64");
    rom[62] = 'P';
    ASSERT_TRUE(load(rom));
    vexa_system_av_info av;
    vexa_get_system_av_info(&av);
    EXPECT_EQ(vexa_get_region(), unsigned(VEXA_REGION_PAL));
    EXPECT_EQ(av.timing.fps, 50.0);
    EXPECT_EQ(av.timing.sample_rate, 44100.0);
    rom[62] = 'E';
    vexa_unload_game();
    vexa_deinit();
    vexa_init();
    ASSERT_TRUE(load(rom));
    vexa_get_system_av_info(&av);
    EXPECT_EQ(vexa_get_region(), unsigned(VEXA_REGION_NTSC));
    EXPECT_EQ(av.timing.fps, 60.0);
}

namespace
{

uint32_t count_register(void)
{
    return g_dev.r4300.new_dynarec_hot_state.cp0_regs[CP0_COUNT_REG];
}

// Count units of one NTSC frame: the Count register's 46.875 MHz over 60 fields a second.
const uint32_t kFrame = 46875000 / 60;

} // namespace

// However the ROM is damaged, every run of a frame returns with a picture after one frame of the
// machine, on both interpreters (the recompiler's selection runs the cached one).
TEST_F(Core, DamagedRomsEndEveryFrame)
{
    const std::vector<uint8_t> good = read_rom("CPUADD.N64");
    for (const char *engine : {"pure_interpreter", "cached_interpreter"})
    {
        for (const damaged_roms::Damage &damage : damaged_roms::all())
        {
            SCOPED_TRACE(std::string(damage.name) + " on " + engine);
            cpu = engine;
            ASSERT_TRUE(load(damaged_roms::make(good, damage))); // stops and closes the one before
            frames_seen = 0;
            for (int i = 0; i < 30; ++i)
            {
                const uint64_t ended = main_vi_count() + main_frames_without_vi();
                vexa_run();
                EXPECT_EQ(frames_seen, unsigned(i + 1)) << "no picture for frame " << i;
                EXPECT_EQ(g_dev.r4300.emumode, std::strcmp(engine, "pure_interpreter") == 0
                                                   ? unsigned(EMUMODE_PURE_INTERPRETER)
                                                   : unsigned(EMUMODE_INTERPRETER));
                if (g_EmulatorRunning && i > 0)
                {
                    EXPECT_EQ(main_vi_count() + main_frames_without_vi(), ended + 1)
                        << "frame " << i << " is not one frame of the machine";
                }
            }
        }
    }
}

TEST_F(Core, StuckBootGivesBlackFramesOfAFrameEach)
{
    std::vector<uint8_t> rom = read_rom("CPUADD.N64");
    rom[0x10] ^= 0xFF; // the boot code's checksum fails and it spins with the VI never programmed
    cpu = "cached_interpreter";
    vexa_unload_game();
    vexa_deinit();
    vexa_init();
    ASSERT_TRUE(load(rom));
    vexa_run();
    const uint64_t vi = main_vi_count();
    const uint64_t bound = main_frames_without_vi();
    const uint32_t start = count_register();
    run(20);
    EXPECT_EQ(main_vi_count(), vi);
    EXPECT_EQ(main_frames_without_vi(), bound + 20);
    EXPECT_GE(count_register() - start, 20 * kFrame) << "the frames did not run the machine";
    EXPECT_LE(count_register() - start, 20 * (kFrame + 1000));
    EXPECT_TRUE(last_frame_black);
    EXPECT_TRUE(g_EmulatorRunning);
}

TEST_F(Core, GamesThatProgramTheViGetTheirFramesAtItsInterrupts)
{
    ASSERT_TRUE(load(read_rom("CPUADD.N64")));
    const uint64_t before = main_vi_count();
    for (int i = 0; i < 60 && main_vi_count() == before; ++i)
    {
        vexa_run();
    }
    uint64_t vi = main_vi_count();
    ASSERT_GT(vi, before) << "the test ROM never programmed the VI";
    const uint64_t bound = main_frames_without_vi();
    for (int i = 0; i < 20; ++i)
    {
        vexa_run();
        EXPECT_EQ(main_vi_count(), ++vi) << "frame " << i;
    }
    EXPECT_EQ(main_frames_without_vi(), bound) << "a frame ended between two vertical interrupts";
    EXPECT_FALSE(last_frame_black);
}

TEST_F(Core, AStoppedMachineReturnsAtOnceWithAPicture)
{
    // A reserved instruction, and a jump to where no memory answers (which in the full memory
    // layout would otherwise run through empty host memory): the machine stops itself.
    const std::vector<std::vector<uint32_t>> boot_codes = {{0x4C000000},
                                                           {0x3C08A8F0, 0x01000008, 0}};
    for (const std::vector<uint32_t> &code : boot_codes)
    {
        std::vector<uint8_t> rom = read_rom("CPUADD.N64");
        damaged_roms::put_boot_code(rom, code);
        vexa_unload_game();
        vexa_deinit();
        vexa_init();
        ASSERT_TRUE(load(rom));
        frames_seen = 0;
        vexa_run();
        EXPECT_FALSE(g_EmulatorRunning) << std::hex << code[0];
        const uint32_t count = count_register();
        run(5);
        EXPECT_EQ(frames_seen, 6u);
        EXPECT_EQ(count_register(), count) << "the stopped machine ran again";
    }
}

TEST_F(Core, TheGamesRoundingDirectionStaysInTheGame)
{
    const int host = std::fegetround();
    std::vector<uint8_t> rom = read_rom("CPUADD.N64");
    damaged_roms::put_boot_code(rom, std::vector<uint32_t>(std::begin(damaged_roms::kRoundingLoop),
                                                           std::end(damaged_roms::kRoundingLoop)));
    for (const char *engine : {"pure_interpreter", "cached_interpreter", "dynamic_recompiler"})
    {
        vexa_unload_game();
        vexa_deinit();
        cpu = engine;
        vexa_init();
        ASSERT_TRUE(load(rom));
        run(3);
        EXPECT_EQ(g_dev.r4300.new_dynarec_hot_state.fcr31 & 3, 1u)
            << engine << ": the game did not run";
        EXPECT_EQ(std::fegetround(), host) << engine;
    }
}

TEST_F(Core, SelectingTheRecompilerSaysOnceWhichEngineRuns)
{
    cpu = "dynamic_recompiler";
    vexa_unload_game();
    vexa_deinit();
    vexa_init();
    ASSERT_TRUE(load(read_rom("CPUADD.N64")));
    frames_seen = 0;
    run(10);
    EXPECT_EQ(frames_seen, 10u);
    EXPECT_EQ(logged("Starting R4300 emulator: Dynamic Recompiler"), 1u);
    EXPECT_EQ(
        logged("The dynamic recompiler is not part of this build: using the cached interpreter"),
        0u);
    EXPECT_EQ(g_dev.r4300.emumode, unsigned(EMUMODE_DYNAREC));
}

// A soft reset pressed between two frames (the machine waits inside its vertical interrupt) raises
// the pre-NMI line and leaves the VI interrupting once a field, on every engine.
TEST_F(Core, SoftResetBetweenFramesKeepsTheViPaceAndRaisesThePreNmiLine)
{
    for (const char *engine : {"pure_interpreter", "cached_interpreter", "dynamic_recompiler"})
    {
        SCOPED_TRACE(engine);
        vexa_unload_game();
        vexa_deinit();
        cpu = engine;
        vexa_init();
        log_lines.clear();
        log_levels.clear();
        ASSERT_TRUE(load(read_rom("CPUADD.N64")));
        run(60);
        const uint64_t vi = main_vi_count();
        ASSERT_GT(vi, 0u) << "the test ROM never programmed the VI";
        uint32_t start = count_register();
        run(10);
        ASSERT_EQ(main_vi_count(), vi + 10);
        const uint32_t field = (count_register() - start) / 10;

        vexa_reset();
        run(1);
        const uint32_t cause = g_dev.r4300.new_dynarec_hot_state.cp0_regs[CP0_CAUSE_REG];
        EXPECT_NE(cause & CP0_CAUSE_IP4, 0u) << "the reset's interrupt was lost";
        start = count_register();
        run(10);
        const uint32_t after = (count_register() - start) / 10;
        EXPECT_GT(after, field - field / 50) << "the VI interrupts more often after the reset";
        EXPECT_LT(after, field + field / 50);
        EXPECT_EQ(logged("two events of type 0x1 in interrupt queue"), 0u);
    }
}

// A state handed over right after the game loads, before its first frame (a second instance the
// frontend runs ahead with), is taken: the machine continues from it.
TEST_F(Core, StateLoadsBeforeTheFirstFrame)
{
    const std::vector<uint8_t> rom = read_rom("Mandelbrot32BPP320X240.N64");
    std::vector<uint8_t> buffer(vexa_serialize_size());
    ASSERT_TRUE(load(rom));
    run(10);
    ASSERT_TRUE(vexa_serialize(buffer.data(), buffer.size()));
    run(15);
    const std::vector<uint8_t> after = rdram();

    vexa_unload_game();
    vexa_deinit();
    vexa_init();
    ASSERT_TRUE(load(rom));
    ASSERT_TRUE(vexa_unserialize(buffer.data(), buffer.size()));
    run(15);
    EXPECT_TRUE(rdram() == after) << "the machine did not continue from the state";

    std::vector<uint8_t> other = buffer;
    other[12] ^= 0x01; // another ROM's MD5
    vexa_unload_game();
    vexa_deinit();
    vexa_init();
    ASSERT_TRUE(load(rom));
    EXPECT_FALSE(vexa_unserialize(other.data(), other.size()));
    frames_seen = 0;
    run(3);
    EXPECT_EQ(frames_seen, 3u) << "the refused state left the machine stuck";
}

namespace
{

void restart_with(const char *engine)
{
    vexa_unload_game();
    vexa_deinit();
    cpu = engine;
    vexa_init();
}

} // namespace

// Saving a state takes no emulated time: the game goes on from where it was, and a load puts the
// machine exactly where the state was taken, on every engine.
TEST_F(Core, StateJobsRunNoEmulatedTime)
{
    const std::vector<uint8_t> rom = read_rom("Mandelbrot32BPP320X240.N64");
    for (const char *engine : {"pure_interpreter", "cached_interpreter", "dynamic_recompiler"})
    {
        SCOPED_TRACE(engine);
        restart_with(engine);
        ASSERT_TRUE(load(rom));
        run(10);
        const uint32_t taken_at = count_register();
        const std::vector<uint8_t> ram = rdram();
        std::vector<uint8_t> state(vexa_serialize_size());
        ASSERT_TRUE(vexa_serialize(state.data(), state.size()));
        EXPECT_EQ(count_register(), taken_at) << "saving moved the game on";
        EXPECT_TRUE(rdram() == ram);
        run(5);
        const uint32_t later = count_register();
        const std::vector<uint8_t> later_ram = rdram();

        ASSERT_TRUE(vexa_unserialize(state.data(), state.size()));
        EXPECT_EQ(count_register(), taken_at) << "the load ran on past the state";
        // A save right after a load, with no frame between (a frontend that rewinds and runs
        // ahead does so each frame), holds the loaded machine.
        std::vector<uint8_t> again(state.size());
        ASSERT_TRUE(vexa_serialize(again.data(), again.size()));
        EXPECT_EQ(count_register(), taken_at) << "the save after the load moved the game on";
        ASSERT_TRUE(vexa_serialize(again.data(), again.size()));
        EXPECT_EQ(count_register(), taken_at) << "a second save moved the game on";
        run(5);
        EXPECT_EQ(count_register(), later);
        EXPECT_TRUE(rdram() == later_ram);
        ASSERT_TRUE(vexa_unserialize(again.data(), again.size()));
        run(5);
        EXPECT_EQ(count_register(), later)
            << "the state saved after the load is not the loaded one";
        EXPECT_TRUE(rdram() == later_ram);
    }
}

// A state saved under one CPU engine and loaded under another goes on as the machine that saved it
// did: the same memory and PC after the same frames.
TEST_F(Core, StatesCarryOverBetweenEngines)
{
    const std::vector<uint8_t> rom = read_rom("Mandelbrot32BPP320X240.N64");
    const char *const engines[] = {"pure_interpreter", "cached_interpreter", "dynamic_recompiler"};
    for (size_t i = 0; i < 3; ++i)
    {
        const char *from = engines[i];
        const char *to = engines[(i + 1) % 3];
        SCOPED_TRACE(std::string(from) + " to " + to);
        restart_with(from);
        ASSERT_TRUE(load(rom));
        run(10);
        std::vector<uint8_t> state(vexa_serialize_size());
        ASSERT_TRUE(vexa_serialize(state.data(), state.size()));
        run(8);
        const std::vector<uint8_t> ram = rdram();
        const uint32_t pc = *r4300_pc(&g_dev.r4300);

        restart_with(to);
        ASSERT_TRUE(load(rom));
        run(3);
        ASSERT_TRUE(vexa_unserialize(state.data(), state.size()));
        run(8);
        EXPECT_EQ(*r4300_pc(&g_dev.r4300), pc);
        EXPECT_TRUE(rdram() == ram);
    }
}

namespace
{

// Where a field lies in a state: the first byte that changes when the field holds a marker.
template <typename T>
size_t state_offset_of(T &field, const std::vector<uint8_t> &state)
{
    const T kept = field;
    field = static_cast<T>(0x5A5A5A5Au);
    std::vector<uint8_t> probe(state.size());
    const bool saved = vexa_serialize(probe.data(), probe.size());
    field = kept;
    if (!saved)
    {
        return 0;
    }
    for (size_t i = 0; i < state.size(); ++i)
    {
        if (probe[i] != state[i])
        {
            return i;
        }
    }
    return 0;
}

void put_u32(std::vector<uint8_t> &state, size_t at, uint32_t v)
{
    std::memcpy(state.data() + at, &v, 4);
}

} // namespace

// A damaged state is refused at the load, with one line naming what is wrong, before any of it
// reaches the machine: the machine and its save RAM stay as they were and the next frame runs.
TEST_F(Core, DamagedStatesAreRefusedAndLeaveTheMachineAsItWas)
{
    const size_t event_queue = 16788288, pc = event_queue - 16, vi_regs = 248, vi_delay = 304;
    for (const char *engine : {"pure_interpreter", "dynamic_recompiler"})
    {
        SCOPED_TRACE(engine);
        restart_with(engine);
        ASSERT_TRUE(load(read_rom("CPUADD.N64")));
        run(5);
        std::vector<uint8_t> good(vexa_serialize_size());
        ASSERT_TRUE(vexa_serialize(good.data(), good.size()));
        const size_t cps = state_offset_of(g_dev.vi.count_per_scanline, good);
        const size_t last_read = state_offset_of(g_dev.ai.last_read, good);
        const size_t dma_dir = state_offset_of(g_dev.si.dma_dir, good);
        const size_t tlb_entry = state_offset_of(g_dev.r4300.cp0.tlb.entries[3].vpn2, good);
        const size_t lut = state_offset_of(g_dev.r4300.cp0.tlb.LUT_r[0x12345], good);
        ASSERT_NE(cps * last_read * dma_dir * tlb_entry * lut, 0u);
        ASSERT_EQ(state_offset_of(g_dev.vi.delay, good), vi_delay);

        std::vector<uint8_t> random_bytes(1 << 16);
        uint32_t seed = 12345;
        for (uint8_t &b : random_bytes)
        {
            seed = seed * 1103515245u + 12345u;
            b = static_cast<uint8_t>(seed >> 16);
        }
        struct damage
        {
            const char *name;
            const char *field; // in the refusal's line
            std::function<void(std::vector<uint8_t> &)> apply;
        };
        const damage damages[] = {
            {"random interrupt queue", "interrupt queue",
             [&](std::vector<uint8_t> &s)
             { std::memcpy(&s[event_queue], random_bytes.data(), 1024); }},
            {"interrupt queue of 0xFE", "interrupt queue",
             [&](std::vector<uint8_t> &s) { std::memset(&s[event_queue], 0xFE, 1024); }},
            {"an event twice", "interrupt queue",
             [&](std::vector<uint8_t> &s)
             {
                 const uint32_t words[] = {1, 100, 1, 200, 0xFFFFFFFFu};
                 std::memcpy(&s[event_queue], words, sizeof(words));
             }},
            {"all 0xFF after the header", nullptr,
             [&](std::vector<uint8_t> &s) { std::memset(&s[44], 0xFF, s.size() - 44); }},
            {"random VI registers", "VI field period",
             [&](std::vector<uint8_t> &s)
             { std::memcpy(&s[vi_regs], random_bytes.data() + 2048, 60); }},
            {"VI count per scan line", "VI count per scan line",
             [&](std::vector<uint8_t> &s) { put_u32(s, cps, 0xF0000000u); }},
            {"odd program counter", "program counter",
             [&](std::vector<uint8_t> &s) { put_u32(s, pc, 0x80001002u); }},
            {"TLB lookup word past physical memory", "TLB lookup tables",
             [&](std::vector<uint8_t> &s) { put_u32(s, lut, 0xFFFFFFFFu); }},
            {"TLB entry out of step with its range", "TLB entries",
             [&](std::vector<uint8_t> &s) { put_u32(s, tlb_entry, 0x1234); }},
            {"AI position past its buffer", "AI buffer position",
             [&](std::vector<uint8_t> &s) { put_u32(s, last_read, 0x7FFFFFFFu); }},
            {"SI DMA direction", "SI DMA direction",
             [&](std::vector<uint8_t> &s) { s[dma_dir] = 7; }},
        };
        const std::vector<uint8_t> save_before(
            static_cast<const uint8_t *>(vexa_get_memory_data(VEXA_MEMORY_SAVE_RAM)),
            static_cast<const uint8_t *>(vexa_get_memory_data(VEXA_MEMORY_SAVE_RAM)) +
                vexa_get_memory_size(VEXA_MEMORY_SAVE_RAM));
        for (const damage &d : damages)
        {
            SCOPED_TRACE(d.name);
            std::vector<uint8_t> bad = good;
            d.apply(bad);
            log_lines.clear();
            EXPECT_FALSE(vexa_unserialize(bad.data(), bad.size()));
            EXPECT_EQ(logged("Savestate refused"), 1u);
            EXPECT_EQ(log_lines.size(), 1u) << "one line for the refused load";
            if (d.field != nullptr)
            {
                EXPECT_EQ(logged(d.field), 1u);
            }
            std::vector<uint8_t> now(good.size());
            ASSERT_TRUE(vexa_serialize(now.data(), now.size()));
            EXPECT_TRUE(now == good) << "the refused state changed the machine";
            const uint8_t *save =
                static_cast<const uint8_t *>(vexa_get_memory_data(VEXA_MEMORY_SAVE_RAM));
            EXPECT_TRUE(std::equal(save_before.begin(), save_before.end(), save))
                << "the save RAM changed";
        }
        frames_seen = 0;
        run(2);
        EXPECT_EQ(frames_seen, 2u);
        ASSERT_TRUE(vexa_unserialize(good.data(), good.size())) << "the good state still loads";
    }
}

// A state saved while the audio interface's registers held whole written values (a KSEG0 address,
// a length past its 18 bits) loads with their widths: the buffer plays from its physical address.
TEST_F(Core, StateWithWholeAudioRegistersLoadsWithTheirWidths)
{
    restart_with("cached_interpreter");
    ASSERT_TRUE(load(read_rom("CPUADD.N64")));
    run(3);
    std::vector<uint8_t> state(vexa_serialize_size());
    ASSERT_TRUE(vexa_serialize(state.data(), state.size()));
    const size_t address = state_offset_of(g_dev.ai.regs[AI_DRAM_ADDR_REG], state);
    const size_t length = state_offset_of(g_dev.ai.regs[AI_LEN_REG], state);
    ASSERT_NE(address * length, 0u);
    put_u32(state, address, 0x80201000u);
    put_u32(state, length, 0x41000u);
    ASSERT_TRUE(vexa_unserialize(state.data(), state.size()));
    EXPECT_EQ(g_dev.ai.regs[AI_DRAM_ADDR_REG], 0x201000u);
    EXPECT_EQ(g_dev.ai.regs[AI_LEN_REG], 0x1000u);
    EXPECT_EQ(g_dev.ai.fifo[0].address, 0x201000u);
    EXPECT_EQ(g_dev.ai.fifo[1].address, 0x201000u);
}

// A state saved by a build that counted a field in other Count units (the video clock's 811,092
// for 526 half-lines of NTSC, where the Count register gives 781,250) loads: its vertical
// interrupt comes at the Count it was due at, and the fields after it take this build's length.
TEST_F(Core, StateWithAnotherFieldLengthLoadsAndTheNextFieldIsThisBuilds)
{
    restart_with("cached_interpreter");
    ASSERT_TRUE(load(read_rom("CPUADD.N64")));
    const uint64_t vi_before = main_vi_count();
    for (int frame = 0; frame < 120 && main_vi_count() < vi_before + 3; ++frame)
    {
        vexa_run();
    }
    const uint32_t lines = g_dev.vi.regs[VI_V_SYNC_REG] + 1;
    ASSERT_GT(lines, 500u) << "the ROM sets a TV field";
    const uint32_t field = 46875000 / 60;
    ASSERT_EQ(g_dev.vi.delay, field);
    std::vector<uint8_t> state(vexa_serialize_size());
    ASSERT_TRUE(vexa_serialize(state.data(), state.size()));
    const size_t cps = state_offset_of(g_dev.vi.count_per_scanline, state);
    const size_t delay = state_offset_of(g_dev.vi.delay, state);
    ASSERT_NE(cps * delay, 0u);
    const uint32_t old_line = 48681812 / 60 / lines;
    put_u32(state, cps, old_line);
    put_u32(state, delay, old_line * lines);
    const uint32_t due = *get_event(&g_dev.r4300.cp0.q, VI_INT);

    run(3);
    ASSERT_TRUE(vexa_unserialize(state.data(), state.size()));
    ASSERT_EQ(*get_event(&g_dev.r4300.cp0.q, VI_INT), due) << "the interrupt the state was due";
    EXPECT_EQ(g_dev.vi.delay, old_line * lines);
    // The state was taken within a field: the first frame ends at its interrupt.
    const uint64_t vi = main_vi_count();
    vexa_run();
    ASSERT_EQ(main_vi_count(), vi + 1);
    ASSERT_EQ(*get_event(&g_dev.r4300.cp0.q, VI_INT), due);
    uint32_t before = due;
    for (int frame = 1; frame <= 3; ++frame)
    {
        vexa_run();
        ASSERT_EQ(main_vi_count(), vi + frame + 1) << "a frame that ended at no interrupt";
        const uint32_t next = *get_event(&g_dev.r4300.cp0.q, VI_INT);
        EXPECT_EQ(next - before, field) << "field " << frame << " after the load";
        before = next;
    }
}
