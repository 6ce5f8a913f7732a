// Tasks a game starts on the RSP, run by the machine with its RSP emulation connected: a graphics
// task reaches the renderer's display-list entry, and an audio list's output lands in RDRAM where
// an AI DMA then plays it from.
#include <gtest/gtest.h>

#include <vector>

#include "machine_fixture.h"
#include "plugin/plugin.h"
#include "vantric/vantric_glue.h"

namespace
{

const uint32_t SP_STATUS = 0x04040010;
const uint32_t TASK = 0x04000FC0; // the task header at the end of DMEM

int g_dlists = 0;
void count_dlist()
{
    ++g_dlists;
}

std::vector<uint8_t> g_played;
void keep_format(void *, unsigned int, unsigned int) {}
void keep_samples(void *, const void *buffer, size_t size)
{
    const uint8_t *b = static_cast<const uint8_t *>(buffer);
    g_played.insert(g_played.end(), b, b + size);
}

bool no_environment(unsigned, void *)
{
    return false;
}

// The machine with the RSP emulation and a renderer whose only entry is a display-list counter.
struct RspTaskMachine : TestMachine
{
    RspTaskMachine()
    {
        machine_set_host(
            kolvinar_glue_host()); // as vexa_init does: the RSP emulation comes with it
        current_rdp_type = RDP_PLUGIN_NONE;
        gfx = gfx_plugin_functions{};
        gfx.processDList = count_dlist;
        plugin_connect_rsp_api(RSP_PLUGIN_HLE);
        environ_cb = no_environment; // the input plug-in announces its buttons through it
        plugin_connect_all();
        g_dlists = 0;
        g_played.clear();
    }
    ~RspTaskMachine()
    {
        if (rsp.romClosed != nullptr)
        {
            rsp.romClosed();
        }
        rsp = rsp_plugin_functions{};
        gfx = gfx_plugin_functions{};
        current_rsp_type = RSP_PLUGIN_NONE;
        environ_cb = nullptr;
        machine_set_host(nullptr);
    }

    void task(uint32_t field, uint32_t value)
    {
        write(TASK + (field - 0xFC0), value);
    }
    uint32_t &dram(uint32_t address)
    {
        return dev->rdram.dram[address / 4];
    }
    // What a game does once the header is in DMEM: clear halt and broke.
    void start()
    {
        write(SP_STATUS, 0x5);
    }
};

} // namespace

TEST(RspTasks, GraphicsTaskReachesTheRendererAndSignalsTheProcessor)
{
    RspTaskMachine m;
    ASSERT_NE(rsp.doRspCycles, nullptr) << "the RSP emulation is not connected";
    m.write(SP_STATUS, 0x100); // interrupt on break
    m.task(0xFC0, 1);
    m.task(0xFD0, 0x1000);
    m.task(0xFD4, 0x1000);
    m.task(0xFF0, 0x3000);
    m.start();
    EXPECT_EQ(g_dlists, 1);
    EXPECT_TRUE(m.event_queued(SP_INT)) << "the end of the task must reach the processor";
}

TEST(RspTasks, AudioListOutputLandsInRdramAndTheAiPlaysIt)
{
    RspTaskMachine m;
    const uint32_t UCODE_DATA = 0x2000, LIST = 0x3000, SRC = 0x10000, DST = 0x20000, N = 64;
    // The data words that identify the list format.
    m.dram(UCODE_DATA) = 1;
    m.dram(UCODE_DATA + 0x30) = 0xF0000F00;
    m.dram(UCODE_DATA + 0x28) = 0x1E24138C;
    for (uint32_t i = 0; i < N / 4; ++i)
    {
        m.dram(SRC + 4 * i) = 0x01020304u * (i + 1) ^ 0xA5000000u;
    }
    const uint32_t list[] = {
        0x08000000, N,   // buffers: in 0, out 0, N bytes
        0x04000000, SRC, // load N bytes into the buffer
        0x06000000, DST, // save them to DST
    };
    for (uint32_t i = 0; i < sizeof(list) / 4; ++i)
    {
        m.dram(LIST + 4 * i) = list[i];
    }
    m.task(0xFC0, 2);
    m.task(0xFD8, UCODE_DATA);
    m.task(0xFF0, LIST);
    m.task(0xFF4, sizeof(list));
    m.start();

    EXPECT_EQ(g_dlists, 0) << "an audio list is not a display list";
    for (uint32_t i = 0; i < N / 4; ++i)
    {
        ASSERT_EQ(m.dram(DST + 4 * i), m.dram(SRC + 4 * i)) << i;
    }
    EXPECT_EQ(m.dram(DST + N), 0u) << "the list saved more than it named";

    // The game's AI DMA from the list's output plays exactly those bytes.
    static const audio_out_backend_interface capture = {keep_format, keep_samples};
    m.dev->ai.iaout = &capture;
    m.write(0x04500010, 0x3FFF); // DAC rate
    m.write(0x04500000, DST);
    m.write(0x04500004, N);
    ASSERT_TRUE(m.event_queued(AI_INT));
    ai_end_of_dma_event(&m.dev->ai);
    ASSERT_EQ(g_played.size(), N);
    EXPECT_EQ(std::memcmp(g_played.data(), &m.dram(DST), N), 0);
}
