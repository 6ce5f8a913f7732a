// The machine connects the renderer and the RSP emulation the plug-in glue hands it in its host
// record; the recompiler, the display-list decoder families and the GL state machine's window hook
// are reached through weak references, so a build that leaves one out still links. Each entry must
// land on the core's own definition: not on a null (the part would silently be missing) and not
// on a definition of another object (a stub in the program or in another shared library would
// win the dynamic linker's lookup). The core's own definitions lie in the object that holds their
// layer: the program when the core is linked statically; in the test build's shared libraries,
// the machine's library for the recompiler, the RSP emulation's for its entries, and the one that
// holds the renderer and the plug-in glue for the renderer's and the decoders'.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <string>
#include <vector>

#include "machine_fixture.h"
#include "main/host.h"
#include "plugin/plugin.h"
#include "vantric/vantric_glue.h"

// A function of the RSP emulation that the test references itself, for the object that holds it.
struct hle_t;
hle_t *hle_instance(void);

// The weak references of the machine's other parts, as they declare them (main.cpp, glsm.cpp,
// the renderer's GBI.h, whose names clash with the machine's headers).
extern "C" int kolvinar_dynarec_available __attribute__((weak));
extern "C" void vexaChangeWindow(void) __attribute__((weak));
extern void F3D_Init() __attribute__((weak));
extern void F3DEX_Init() __attribute__((weak));
extern void F3DEX2_Init() __attribute__((weak));
extern void S2DEX2_Init() __attribute__((weak));
extern void ZSort_Init() __attribute__((weak));
extern void F3D_RDPHalf_1(uint32_t w0, uint32_t w1) __attribute__((weak));
extern void RunTurbo3D() __attribute__((weak));
extern void RunT3DUX() __attribute__((weak));

namespace
{

// The file of the object that defines the code or data at <address>, or "" for none.
std::string object_of(const void *address)
{
    Dl_info info{};
    if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fname == nullptr)
    {
        return {};
    }
    return info.dli_fname;
}

// The exported name at <address> (a statically linked program exports none: "").
std::string name_at(const void *address)
{
    Dl_info info{};
    if (address == nullptr || dladdr(address, &info) == 0 || info.dli_sname == nullptr)
    {
        return {};
    }
    return info.dli_sname;
}

template <typename F>
const void *address_of(F *f)
{
    return reinterpret_cast<const void *>(f);
}

bool no_environment(unsigned, void *)
{
    return false;
}

struct Entry
{
    const char *name;
    const void *address;
};

// Every entry lands on the definition named, in the object that holds <layer> (a function of
// that layer the test references strongly).
void expect_core_definitions(const void *layer, const std::vector<Entry> &entries)
{
    const std::string core = object_of(layer);
    ASSERT_FALSE(core.empty());
    for (const Entry &e : entries)
    {
        SCOPED_TRACE(e.name);
        ASSERT_NE(e.address, nullptr) << "not linked";
        EXPECT_EQ(object_of(e.address), core);
        const std::string name = name_at(e.address);
        if (!name.empty())
        {
            EXPECT_EQ(name, e.name);
        }
    }
}

} // namespace

TEST(EntryPoints, ConnectedRendererAndRspAreTheCoresOwn)
{
    TestMachine machine;
    machine_set_host(kolvinar_glue_host()); // as vexa_init does
    environ_cb = no_environment;            // the input plug-in announces its buttons through it
    plugin_connect_rdp_api(RDP_PLUGIN_LUMENAR64);
    plugin_connect_rsp_api(RSP_PLUGIN_HLE);
    plugin_connect_all();
    const gfx_plugin_functions g = gfx;
    const rsp_plugin_functions r = rsp;
    if (rsp.romClosed != nullptr)
    {
        rsp.romClosed();
    }
    rsp = rsp_plugin_functions{};
    gfx = gfx_plugin_functions{};
    current_rdp_type = RDP_PLUGIN_NONE;
    current_rsp_type = RSP_PLUGIN_NONE;
    environ_cb = nullptr;
    machine_set_host(nullptr);

    const void *renderer = address_of(renderer_set_host);
    expect_core_definitions(renderer,
                            {
                                {"lum64PluginGetVersion", address_of(g.getVersion)},
                                {"lum64ChangeWindow", address_of(g.changeWindow)},
                                {"lum64InitiateGFX", address_of(g.initiateGFX)},
                                {"lum64MoveScreen", address_of(g.moveScreen)},
                                {"lum64ProcessDList", address_of(g.processDList)},
                                {"lum64ProcessRDPList", address_of(g.processRDPList)},
                                {"lum64RomClosed", address_of(g.romClosed)},
                                {"lum64RomOpen", address_of(g.romOpen)},
                                {"lum64ShowCFB", address_of(g.showCFB)},
                                {"lum64UpdateScreen", address_of(g.updateScreen)},
                                {"lum64ViStatusChanged", address_of(g.viStatusChanged)},
                                {"lum64ViWidthChanged", address_of(g.viWidthChanged)},
                                {"lum64ReadScreen2", address_of(g.readScreen)},
                                {"lum64SetRenderingCallback", address_of(g.setRenderingCallback)},
                                {"lum64FBRead", address_of(g.fBRead)},
                                {"lum64FBWrite", address_of(g.fBWrite)},
                                {"lum64FBGetFrameBufferInfo", address_of(g.fBGetFrameBufferInfo)},
                            });
    expect_core_definitions(
        address_of(hle_instance),
        {
            {"hlePluginGetVersion", address_of(r.getVersion)},
            {"hleDoRspCycles", address_of(r.doRspCycles)},
            {"hleInitiateRSP", address_of(r.initiateRSP)},
            {"hleRomClosed", address_of(r.romClosed)},
            {"hleSetRdramSize", address_of(kolvinar_glue_host()->rsp_set_rdram_size)},
        });
}

TEST(EntryPoints, RecompilerDecodersAndWindowHookAreTheCoresOwn)
{
    expect_core_definitions(address_of(plugin_connect_all),
                            {{"kolvinar_dynarec_available", &kolvinar_dynarec_available}});
    expect_core_definitions(address_of(renderer_set_host),
                            {
                                {"vexaChangeWindow", address_of(vexaChangeWindow)},
                                {"_Z8F3D_Initv", address_of(F3D_Init)},
                                {"_Z10F3DEX_Initv", address_of(F3DEX_Init)},
                                {"_Z11F3DEX2_Initv", address_of(F3DEX2_Init)},
                                {"_Z11S2DEX2_Initv", address_of(S2DEX2_Init)},
                                {"_Z10ZSort_Initv", address_of(ZSort_Init)},
                                {"_Z13F3D_RDPHalf_1jj", address_of(F3D_RDPHalf_1)},
                                {"_Z10RunTurbo3Dv", address_of(RunTurbo3D)},
                                {"_Z8RunT3DUXv", address_of(RunT3DUX)},
                            });
}
