// The renderer's life cycle (ROM open and closed), the machine's requests and the small platform
// glue the rest of the renderer uses.
#include "PluginAPI.h"

#include <cstring>
#include <cwchar>
#include <string>

#include "Config.h"
#include "Debugger.h"
#include "DisplayWindow.h"
#include "FBInfo.h"
#include "FrameSplit.h"
#include "GBI.h"
#include "Graphics/Window.h"
#include "N64Regs.h"
#include "RDP.h"
#include "RSP.h"
#include "RendererHost.h"
#include "TextureFilterHandler.h"
#include "VI.h"
#include "gDP.h"
#include "plugin/plugin.h"
#include "win32/libloaderapi.h"
#include "win32/winuser.h"

u8 *HEADER = nullptr;
u8 *RDRAM = nullptr;
u8 *DMEM = nullptr;
u8 *IMEM = nullptr;
u32 RDRAMSize = 0;
N64Regs REG = {};
void (*CheckInterrupts)(void) = nullptr;
void (*renderCallback)(int) = nullptr;
Debugger g_debugger;

PluginAPI &PluginAPI::get()
{
    static PluginAPI api;
    return api;
}

int PluginAPI::InitiateGFX(const GFX_INFO &gfxInfo)
{
    HEADER = gfxInfo.HEADER;
    RDRAM = gfxInfo.RDRAM;
    DMEM = gfxInfo.DMEM;
    IMEM = gfxInfo.IMEM;
    u32 **regs = &REG.MI_INTR;
    u32 *const *src = &gfxInfo.MI_INTR_REG;
    for (int i = 0; i < 23; ++i)
    {
        regs[i] = src[i];
    }
    REG.SP_STATUS = gfxInfo.SP_STATUS_REG;
    CheckInterrupts = gfxInfo.CheckInterrupts;
    return 1;
}

bool PluginAPI::RomOpen()
{
    RSP_Init();
    VI_Reset();
    GBI.init();
    Config_LoadConfig();
    if (!DisplayWindow::get().start())
    {
        return false;
    }
    m_bRomOpen = true;
    frame_split::start();
    return true;
}

void PluginAPI::RomClosed()
{
    if (!m_bRomOpen)
    {
        return;
    }
    m_bRomOpen = false;
    frame_split::stop();
    TFH.dumpcache();
    DisplayWindow::get().stop();
    GBI.destroy();
}

void PluginAPI::ProcessDList()
{
    frame_split::Scope timed;
    RSP_ProcessDList();
}

void PluginAPI::ProcessRDPList()
{
    frame_split::Scope timed;
    RDP_ProcessRDPList();
}

void PluginAPI::UpdateScreen()
{
    frame_split::Scope timed;
    VI_UpdateScreen();
}

void PluginAPI::ShowCFB()
{
    gDP.changed |= DPCHG_CPU_FB;
}

void PluginAPI::ChangeWindow()
{
    DisplayWindow &wnd = DisplayWindow::get();
    wnd.setToggleFullscreen();
    if (!m_bRomOpen)
    {
        wnd.closeWindow();
    }
}

// Only a renderer that has started owns objects of the frontend's context.
void PluginAPI::ContextLost()
{
    if (m_bRomOpen)
    {
        DisplayWindow::get().releaseContext();
    }
}

void PluginAPI::ContextRestored()
{
    if (m_bRomOpen)
    {
        DisplayWindow::get().restoreContext();
    }
}

void PluginAPI::ReadScreen2(void *dest, int *width, int *height, int front)
{
    DisplayWindow::get().readScreen2(dest, width, height, front);
}

void PluginAPI::ResizeVideoOutput(int width, int height)
{
    DisplayWindow::get().setWindowSize(static_cast<u32>(width), static_cast<u32>(height));
}

void PluginAPI::SetRenderingCallback(void (*callback)(int))
{
    renderCallback = callback;
}

void PluginAPI::FBRead(u32 addr)
{
    frame_split::Scope timed;
    FBInfo::fbInfo.Read(addr);
}

void PluginAPI::FBWrite(u32 addr, u32 size)
{
    frame_split::Scope timed;
    FBInfo::fbInfo.Write(addr, size);
}

void PluginAPI::FBGetFrameBufferInfo(void *p)
{
    FBInfo::fbInfo.GetInfo(p);
}

// The renderer's folder in the frontend's system directory, without a trailing separator.
static void getQuorvaneDir(wchar_t *path)
{
    std::string dir;
    const char *sys = renderer_host_get().system_directory();
    if (sys != nullptr && sys[0] != '\0')
    {
        dir = sys;
    }
    else
    {
        dir = "./";
    }
    if (dir.back() != '/' && dir.back() != '\\')
    {
        dir += "/";
    }
    dir += "Kolvinar/";
    size_t n = 0;
    for (; n < dir.size() && n < PLUGIN_PATH_SIZE - 1; ++n)
    {
        const wchar_t c = static_cast<unsigned char>(dir[n]);
        path[n] = c == L'\\' ? L'/' : c;
    }
    path[n] = L'\0';
    if (wchar_t *last = std::wcsrchr(path, L'/'))
    {
        *last = L'\0';
    }
}

void PluginAPI::GetUserDataPath(wchar_t *path)
{
    getQuorvaneDir(path);
}

void PluginAPI::GetUserCachePath(wchar_t *path)
{
    getQuorvaneDir(path);
}

void PluginAPI::FindPluginPath(wchar_t *path)
{
    if (path == nullptr)
    {
        return;
    }
    const DWORD n = GetModuleFileNameW(nullptr, path, PLUGIN_PATH_SIZE);
    if (n == 0)
    {
        path[0] = L'\0';
        return;
    }
    for (DWORD i = 0; i < n; ++i)
    {
        if (path[i] == L'\\')
        {
            path[i] = L'/';
        }
    }
    if (wchar_t *last = std::wcsrchr(path, L'/'))
    {
        *last = L'\0';
    }
}

bool isMemoryWritable(void *, u64)
{
    return true;
}

static const u32 *keyTable()
{
    static u32 table[32];
    static bool built = false;
    if (!built)
    {
        const u32 fixed[11] = {0x11, 0x12, 0x2D, 0x01, 0x26, 0x28, 0x25, 0x27, 0x20, 0x08, 0x91};
        for (int i = 0; i < 11; ++i)
        {
            table[i] = fixed[i];
        }
        for (int i = 0; i < 9; ++i)
        {
            table[11 + i] = '1' + i;
        }
        table[20] = '0';
        const char letters[] = "ABDFGQRSVW";
        for (int i = 0; i < 10; ++i)
        {
            table[21 + i] = static_cast<u32>(letters[i]);
        }
        table[31] = 0;
        built = true;
    }
    return table;
}

bool isKeyPressed(int key, int mask)
{
    if (key < 0 || key >= 32)
    {
        return false;
    }
    return (static_cast<u16>(GetAsyncKeyState(static_cast<int>(keyTable()[key]))) & mask) != 0;
}

extern "C" void vexaChangeWindow()
{
    // With the threaded renderer the renderer lives on the emulation thread and this is the
    // frontend's thread, which runs the GL command loop: rebuilding here would wait on a loop
    // that only this thread can run. The context is kept across resets (the core asks the
    // frontend to cache it), so the renderer's objects stay valid.
    if (graphics::window::threaded())
    {
        return;
    }
    DisplayWindow &wnd = DisplayWindow::get();
    // A context reset before the renderer built its GL objects (no ROM open yet, or another
    // user of the context) has nothing to rebuild; the graphics context may not exist.
    if (!wnd.getDrawer().m_dataInited)
    {
        return;
    }
    wnd.setToggleFullscreen();
    wnd.changeWindow();
}
