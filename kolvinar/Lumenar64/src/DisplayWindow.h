// The output: its size and scale, buffer swaps, and the frontend's hardware framebuffer.
#pragma once

#include "Graphics/ObjectHandle.h"
#include "GraphicsDrawer.h"
#include "Types.h"

class DisplayWindow
{
public:
    // Whether a screenshot is to be taken at the next swap.
    bool isCaptureScreen() const
    {
        return m_bCaptureScreen;
    }
    // Whether every frame must end in a swap: the threaded renderer hands the frontend its frame
    // at a swap.
    bool swapsEveryFrame() const;
    virtual ~DisplayWindow() = default;

    bool start();
    void stop();
    // The frontend takes its context away (a change of window mode or of video driver): every
    // object of the renderer is released while that context is still current, and made again in
    // the context that replaces it.
    void releaseContext();
    bool restoreContext();
    void swapBuffers();
    void saveScreenshot();
    void saveBufferContent(graphics::ObjectHandle fbo, CachedTexture *pTexture);
    bool changeWindow();
    bool resizeWindow();
    void closeWindow();
    void setWindowSize(u32 width, u32 height);
    void setCaptureScreen(const char *strDirectory);
    void setToggleFullscreen()
    {
        m_bToggleFullscreen = true;
    }
    void readScreen(void **dest, long *width, long *height);
    void readScreen2(void *dest, int *width, int *height, int front);
    void updateScale();

    bool isFullscreen() const
    {
        return m_bFullscreen;
    }
    bool isAdjustScreen() const
    {
        return m_bAdjustScreen;
    }
    bool isResizeWindow() const
    {
        return m_bResizeWindow;
    }
    u32 getWidth() const
    {
        return m_width;
    }
    u32 getHeight() const
    {
        return m_height;
    }
    u32 getScreenWidth() const
    {
        return m_screenWidth;
    }
    u32 getScreenHeight() const
    {
        return m_screenHeight;
    }
    u32 getHeightOffset() const
    {
        return m_heightOffset;
    }
    f32 getScaleX() const
    {
        return m_scaleX;
    }
    f32 getScaleY() const
    {
        return m_scaleY;
    }
    f32 getAdjustScale() const
    {
        return m_adjustScale;
    }
    u32 getBuffersSwapCount() const
    {
        return m_buffersSwapCount;
    }
    GraphicsDrawer &getDrawer()
    {
        return m_drawer;
    }

    static DisplayWindow &get();

    bool m_bCaptureScreen = false;
    bool m_bToggleFullscreen = false;
    bool m_bResizeWindow = false;
    bool m_bFullscreen = false;
    bool m_bAdjustScreen = false;
    bool m_bContextReleased = false;
    u32 m_buffersSwapCount = 0;
    u32 m_width = 0, m_height = 0, m_heightOffset = 0;
    u32 m_screenWidth = 0, m_screenHeight = 0;
    u32 m_resizeWidth = 0, m_resizeHeight = 0;
    f32 m_scaleX = 0, m_scaleY = 0;
    f32 m_adjustScale = 0;
    wchar_t m_strScreenDirectory[260] = {};
    GraphicsDrawer m_drawer;

protected:
    DisplayWindow() = default;
    void _setBufferSize();

    virtual bool _start() = 0;
    virtual void _stop() = 0;
    virtual void _swapBuffers() = 0;
    virtual void _saveScreenshot() = 0;
    virtual void _saveBufferContent(graphics::ObjectHandle fbo, CachedTexture *pTexture) = 0;
    virtual void _changeWindow() = 0;
    virtual bool _resizeWindow() = 0;
    virtual void _readScreen(void **dest, long *width, long *height) = 0;
    virtual void _readScreen2(void *dest, int *width, int *height, int front) = 0;
    virtual graphics::ObjectHandle _getDefaultFramebuffer() = 0;
};

// The display window of this core: the frontend's hardware framebuffer.
class DisplayWindowKolvinar : public DisplayWindow
{
public:
    DisplayWindowKolvinar() = default;

private:
    bool _start() override;
    void _stop() override;
    void _swapBuffers() override;
    void _saveScreenshot() override {}
    void _saveBufferContent(graphics::ObjectHandle, CachedTexture *) override {}
    void _changeWindow() override {}
    bool _resizeWindow() override;
    void _readScreen(void **dest, long *width, long *height) override;
    void _readScreen2(void *dest, int *width, int *height, int front) override;
    graphics::ObjectHandle _getDefaultFramebuffer() override
    {
        return graphics::ObjectHandle::null;
    }
};

inline GraphicsDrawer &drawer()
{
    return DisplayWindow::get().getDrawer();
}
