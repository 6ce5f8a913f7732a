// The core driven through its entry points the way a frontend drives it.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "custom/input/input_plugin.h"
#include "device/device.h"
#include "main/machine_assembly.h"
#include "main/main.h"
#include "vantric.h"

namespace fs = std::filesystem;

namespace
{

std::string cpu = "pure_interpreter";
std::string sysdir;

bool environment(unsigned cmd, void* data)
{
    switch (cmd)
    {
    case VEXA_ENVIRONMENT_GET_VARIABLE:
    {
        vexa_variable* var = static_cast<vexa_variable*>(data);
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
        *static_cast<const char**>(data) = sysdir.c_str();
        return true;
    default:
        return false;
    }
}

unsigned frames_seen = 0;
void video(const void*, unsigned, unsigned, size_t)
{
    ++frames_seen;
}
size_t audio(const int16_t*, size_t frames)
{
    return frames;
}
void poll(void)
{
}
uint32_t pressed = 0;
int16_t state(unsigned port, unsigned device, unsigned, unsigned id)
{
    return port == 0 && device == VEXA_DEVICE_JOYPAD && id < 16 && ((pressed >> id) & 1) ? 1 : 0;
}

fs::path testroms()
{
    for (fs::path p : {fs::path(QV_TESTROMS_DIR), fs::path(QV_SOURCE_DIR) / ".." / ".." / "shared" / "testroms"})
    {
        if (fs::is_directory(p))
        {
            return p;
        }
    }
    return {};
}

std::vector<uint8_t> read_rom(const char* name)
{
    std::ifstream f(testroms() / name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

class Core : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (testroms().empty())
        {
            GTEST_SKIP() << "test ROM folder not found";
        }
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
        if (!testroms().empty())
        {
            vexa_unload_game();
            vexa_deinit();
        }
    }

    bool load(const std::vector<uint8_t>& rom)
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
        const uint8_t* p = static_cast<const uint8_t*>(vexa_get_memory_data(VEXA_MEMORY_SYSTEM_RAM));
        return std::vector<uint8_t>(p, p + vexa_get_memory_size(VEXA_MEMORY_SYSTEM_RAM));
    }
};

} // namespace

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
    for (const std::vector<uint8_t>* rom : {&z64, &v64, &n64})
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
    run(70);
    std::vector<uint8_t> ram = rdram();
    EXPECT_EQ(ram[0x700000 ^ 3], 0xA5);
}

TEST_F(Core, MemoryAreas)
{
    EXPECT_EQ(vexa_get_memory_size(VEXA_MEMORY_SAVE_RAM), 296960u);
    EXPECT_EQ(vexa_get_memory_size(VEXA_MEMORY_SUBSYSTEM_FIRST + 1), 296960u);
    EXPECT_EQ(vexa_get_memory_size(VEXA_MEMORY_SYSTEM_RAM), 8388608u);
    EXPECT_EQ(vexa_get_memory_size(7), 0u);
    EXPECT_EQ(vexa_get_memory_data(7), nullptr);
    ASSERT_TRUE(load(read_rom("CPUADD.N64")));
    const uint8_t* save = static_cast<const uint8_t*>(vexa_get_memory_data(VEXA_MEMORY_SAVE_RAM));
    EXPECT_EQ(save[0], 0xFF) << "erased EEPROM";
    EXPECT_EQ(save[2048], 0x81) << "formatted controller pak";
}

TEST_F(Core, SaveRamBlockIsWhatTheMachineUses)
{
    ASSERT_TRUE(load(read_rom("CPUADD.N64")));
    uint8_t* save = static_cast<uint8_t*>(vexa_get_memory_data(VEXA_MEMORY_SAVE_RAM));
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
    uint8_t* ram = static_cast<uint8_t*>(vexa_get_memory_data(VEXA_MEMORY_SYSTEM_RAM));
    ram[0x600000 ^ 3] = 0x99;
    mem_write32(&g_dev.mem, 0x04600000, 0x600000, 0xFFFFFFFF);
    mem_write32(&g_dev.mem, 0x04600004, 0x08000010, 0xFFFFFFFF);
    mem_write32(&g_dev.mem, 0x04600008, 0x1, 0xFFFFFFFF);
    EXPECT_EQ(save[133120 + (0x10 ^ 3)], 0x99);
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
    controller_input_compat* cin = static_cast<controller_input_compat*>(g_dev.controllers[0].cin);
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
