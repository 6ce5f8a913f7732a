// The renderer's life cycle and the requests the machine makes of it.
#pragma once

#include "Types.h"

// Gives access to the single renderer object. InitiateGFX() has to come first, as it supplies the
// memories and register pointers; RomOpen() then starts the renderer, lists and screen updates
// follow, and RomClosed() stops it.
struct GFX_INFO;

class PluginAPI
{
public:
    static PluginAPI &get();

    int InitiateGFX(const GFX_INFO &gfxInfo);
    bool RomOpen();
    void RomClosed();
    void ProcessDList();
    void ProcessRDPList();
    void UpdateScreen();
    void ShowCFB();
    void ChangeWindow();
    void ContextLost();
    void ContextRestored();
    void ReadScreen2(void *dest, int *width, int *height, int front);
    void ResizeVideoOutput(int width, int height);
    void SetRenderingCallback(void (*callback)(int));
    void FBRead(u32 addr);
    void FBWrite(u32 addr, u32 size);
    void FBGetFrameBufferInfo(void *p);

    void GetUserDataPath(wchar_t *path);
    void GetUserCachePath(wchar_t *path);
    void FindPluginPath(wchar_t *path);

    bool isRomOpen() const
    {
        return m_bRomOpen;
    }

private:
    PluginAPI() = default;
    bool m_bRomOpen = false;
};

bool isMemoryWritable(void *ptr, u64 byteCount);
// key is an index from 0 to 31 into a fixed key table, not a key code; other values give false.
bool isKeyPressed(int key, int mask);

extern "C" void vexaChangeWindow();
