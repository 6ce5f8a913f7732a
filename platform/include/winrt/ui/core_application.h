// The application view life cycle and the core window, over SDL2 or headless.
#ifndef PLATFORM_WINRT_CORE_APPLICATION_H
#define PLATFORM_WINRT_CORE_APPLICATION_H

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

union SDL_Event;

namespace winrt_ui
{

// Result codes of the view operations (0 = success).
typedef int32_t HRESULT;
constexpr HRESULT S_OK = 0;
constexpr HRESULT E_FAIL = (HRESULT)0x80004005;

// A platform error carried to the boundary of a view operation.
struct platform_error
{
    HRESULT code;
};

enum class CoreProcessEventsOption
{
    ProcessOneAndAllPending = 0,
    ProcessOneIfPresent = 1,
    ProcessUntilQuit = 2,
    ProcessAllIfPresent = 3
};

// A key went down or up. virtual_key is the Windows virtual-key code of the physical key.
struct KeyEventArgs
{
    bool down;
    uint32_t virtual_key;
    uint32_t character;
    uint16_t modifiers;
};

enum class PointerDeviceType
{
    Touch = 0,
    Pen = 1,
    Mouse = 2
};

// A pointer event in window pixels. For the mouse, buttons holds the held buttons (bit 0 left,
// 1 middle, 2 right, 3 first extra, 4 second extra) and wheel_h/wheel_v the wheel movement (120 a
// notch); touches carry their pointer id and whether they touch the screen.
struct PointerEventArgs
{
    int32_t x;
    int32_t y;
    int32_t wheel_h;
    int32_t wheel_v;
    uint32_t buttons;
    PointerDeviceType device = PointerDeviceType::Mouse;
    uint32_t pointer_id = 0;
    bool in_contact = false;
};

// Bits of CoreWindow::GetKeyState.
constexpr uint32_t CoreVirtualKeyStates_Down = 1;
constexpr uint32_t CoreVirtualKeyStates_Locked = 2;

class CoreWindow;

class CoreDispatcher
{
public:
    explicit CoreDispatcher(CoreWindow *window) : window_(window) {}
    // Runs the handlers of every event queued for the window.
    void ProcessEvents(CoreProcessEventsOption option);

private:
    CoreWindow *window_;
};

class CoreWindow
{
public:
    CoreWindow();
    ~CoreWindow();
    CoreWindow(const CoreWindow &) = delete;
    CoreWindow &operator=(const CoreWindow &) = delete;

    CoreDispatcher *Dispatcher()
    {
        return &dispatcher_;
    }
    static CoreWindow *GetForCurrentThread();
    bool IsHeadless() const
    {
        return sdl_window_ == nullptr;
    }
    // Whether the calling thread made the window (only that thread runs its events).
    bool OwnedByCurrentThread() const
    {
        return owner_ == std::this_thread::get_id();
    }
    void *NativeWindow() const
    {
        return sdl_window_;
    }
    int Width() const
    {
        return width_;
    }
    int Height() const
    {
        return height_;
    }
    // Down and Locked bits of a virtual key as the window's key events left it (none headless).
    uint32_t GetKeyState(uint32_t virtual_key) const;
    // Asks for a new client size (a headless window takes it at once). A size larger than the work
    // area of the window's display is refused: false, and the window keeps its size. Otherwise
    // the window keeps its centre, moved only as far as staying inside the work area needs.
    bool TryResizeView(int width, int height);
    // Whether the application has asked for a size (TryResizeView) since the window opened: until
    // then it has the size and place it was launched with.
    bool SizedByApplication() const
    {
        return sized_;
    }
    // Moves the window's top left corner to (x, y) on the desktop, then only as far as staying
    // inside the work area of the display under that corner needs (of the window's own display
    // when no display is there). Nothing happens headless or in full screen.
    void MoveView(int x, int y);
    // The place (top left corner on the desktop) and size of the window as an ordinary window;
    // false when headless, full screen or minimised, where there is no such place.
    bool WindowedPlacement(int *x, int *y, int *width, int *height) const;
    // Enters or leaves full-screen mode (desktop resolution); a headless window stays as it is.
    // On an X display without a window manager, which would leave the request unanswered, the
    // window itself covers its display and gets its place and size back afterwards.
    void SetFullScreen(bool fullscreen);
    bool IsFullScreen() const
    {
        return fullscreen_;
    }
    // The arrow pointer, or none.
    void SetPointerCursor(bool arrow);
    bool PointerVisible() const
    {
        return pointer_visible_;
    }
    // Dots per inch of the window's display (96 when it cannot be told) and the display's size in
    // raw pixels (the window's size when headless).
    float LogicalDpi() const;
    // The display's raw horizontal and vertical DPI (96 when they cannot be told, and headless).
    void RawDpi(float *dpi_x, float *dpi_y) const;
    // 1920x1080 when headless.
    void ScreenSize(int *width, int *height) const;
    // The work area (usable bounds) of the window's display; false when headless or when it
    // cannot be told.
    bool WorkArea(int *width, int *height) const;

    std::vector<std::function<void(int, int)>> SizeChanged;
    // The window's top left corner moved on the desktop (its new place).
    std::vector<std::function<void(int, int)>> Moved;
    // The window moved to another display, or the display's DPI or orientation changed.
    std::vector<std::function<void()>> DpiChanged;
    std::vector<std::function<void()>> OrientationChanged;
    // A typed character (a Unicode code point), one event per character of the typed text.
    std::vector<std::function<void(uint32_t)>> CharacterReceived;
    std::vector<std::function<void(bool)>> VisibilityChanged;
    std::vector<std::function<void(bool)>> Activated;
    std::vector<std::function<void()>> Closed;
    std::vector<std::function<void(const KeyEventArgs &)>> KeyDown;
    std::vector<std::function<void(const KeyEventArgs &)>> KeyUp;
    std::vector<std::function<void(const PointerEventArgs &)>> PointerPressed;
    std::vector<std::function<void(const PointerEventArgs &)>> PointerReleased;
    std::vector<std::function<void(const PointerEventArgs &)>> PointerMoved;
    std::vector<std::function<void(const PointerEventArgs &)>> PointerWheelChanged;

private:
    friend class CoreDispatcher;
    void pump();
    bool note_change(const SDL_Event &ev);
    void dispatch(const SDL_Event &ev);
    void raise_text(const char *text);
    CoreDispatcher dispatcher_;
    void *sdl_window_;
    bool sdl_inited_;
    int width_;
    int height_;
    uint8_t key_down_[256];
    // Keys, mouse buttons and touch contacts that changed in the current pass of the event pump
    // (contacts past the first ten are not tracked), and the event that waits for the next pass
    // (owned).
    uint8_t changed_keys_[256] = {};
    uint32_t changed_buttons_ = 0;
    int64_t changed_fingers_[10] = {};
    unsigned changed_finger_count_ = 0;
    SDL_Event *held_event_ = nullptr;
    std::thread::id owner_ = std::this_thread::get_id();
    // Modifier state of the last key event (its locks answer GetKeyState's Locked bit).
    uint16_t key_mod_ = 0;
    // Buttons held as the mouse events left them (bit 0 left, 1 middle, 2 right, 3 and 4 extra).
    uint32_t buttons_ = 0;
    int32_t mouse_x_ = 0, mouse_y_ = 0;
    bool fullscreen_ = false;
    // Full screen made by the window itself, and the windowed place and size it goes back to.
    bool own_fullscreen_ = false;
    int windowed_x_ = 0, windowed_y_ = 0, windowed_w_ = 0, windowed_h_ = 0;
    bool windowed_bordered_ = true;
    bool pointer_visible_ = true;
    bool sized_ = false;
    // The window was closed because the connection to its X server broke.
    bool closed_for_loss_ = false;
};

class CoreApplicationView
{
public:
    std::vector<std::function<void()>> Activated;
};

class IFrameworkView
{
public:
    virtual ~IFrameworkView() = default;
    virtual HRESULT Initialize(CoreApplicationView *view) = 0;
    virtual HRESULT SetWindow(CoreWindow *window) = 0;
    virtual HRESULT Load(const char *entry_point) = 0;
    virtual HRESULT Run() = 0;
    virtual HRESULT Uninitialize() = 0;
};

class IFrameworkViewSource
{
public:
    virtual ~IFrameworkViewSource() = default;
    virtual IFrameworkView *CreateView() = 0;
};

// Creates the view and drives it: Initialize, SetWindow, Load, Run, Uninitialize, in order, on
// the calling thread. Returns the first failing result, or S_OK.
HRESULT CoreApplication_Run(IFrameworkViewSource *source);
// Asks the application to end; the view still gets Run and Uninitialize.
void CoreApplication_Exit(void);
bool CoreApplication_ExitRequested(void);
std::vector<std::function<void()>> &CoreApplication_Suspending(void);
std::vector<std::function<void()>> &CoreApplication_Resuming(void);
// A package of the application's catalogue is being installed: its display name and whether the
// installation is complete. Nothing installs packages on this host; tests raise it.
std::vector<std::function<void(const std::string &, bool)>> &
CoreApplication_PackageInstalling(void);
// Runs the suspending handlers now, on the calling thread (the window's dispatcher calls it when
// the system asks the application to suspend or end; tests call it directly).
void CoreApplication_RaiseSuspending(void);
// Asks for a suspension from any thread, signal handlers included; the window's next
// ProcessEvents (or CoreApplication_PollSuspending) runs the handlers on the main thread.
void CoreApplication_RequestSuspending(void);
// Runs the handlers when a suspension was asked for since the last call; true when they ran.
bool CoreApplication_PollSuspending(void);

// The window size and mode a launch asks for (kept for the process; a window made afterwards
// takes them). Width or height 0: the default size.
// Scales a window size down, keeping its shape, until it fits an area (each side rounded down,
// at least 1); a size that fits already, or an empty area, is left as it is.
void window_fit_within(unsigned *width, unsigned *height, unsigned area_width,
                       unsigned area_height);
void ApplicationView_SetPreferredLaunch(int width, int height, bool fullscreen);
void ApplicationView_GetPreferredLaunch(int *width, int *height, bool *fullscreen);

// A package the application depends on: where it is installed, and whether it is optional (an
// optional package may ship more cores). The application's own package lists what was set here.
struct PackageDependency
{
    std::string installed_location;
    bool optional;
};
std::vector<PackageDependency> &Package_Dependencies(void);

// Opens a URI with the system's handler. This host has none: nothing is opened; the answer says
// whether the launch was made.
bool Launcher_LaunchUri(const char *uri);

// Whether a display can be used (DISPLAY or WAYLAND_DISPLAY is set).
bool display_available(void);

} // namespace winrt_ui

#endif
