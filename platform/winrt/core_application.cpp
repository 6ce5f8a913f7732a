// The application view life cycle and the core window. The window is an SDL2 window when a
// display is available and SDL can start its video subsystem; otherwise a headless window
// that raises no input events.
#include <winrt/ui/core_application.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>

#include <win32/findapi.h>

namespace winrt_ui
{

// The storage prompt's dialog and folder picker, and the waits' event pump (storage_ui.cpp).
void storage_ui_install(bool desktop);

static CoreWindow *current_window;
static bool exit_requested;
static std::vector<std::function<void()>> suspending_handlers;
static std::vector<std::function<void()>> resuming_handlers;
// Set from any thread or a signal handler; taken by the main thread.
static std::atomic<bool> suspend_requested;
static_assert(std::atomic<bool>::is_always_lock_free);
// Set by Xlib's I/O error exit handler when the connection to the X server broke; the next pass
// of the event pump closes the window.
static std::atomic<bool> display_lost;

static int launch_width, launch_height;
static bool launch_fullscreen;

void window_fit_within(unsigned *width, unsigned *height, unsigned area_width, unsigned area_height)
{
    if (!width || !height || *width == 0 || *height == 0 || area_width == 0 || area_height == 0 ||
        (*width <= area_width && *height <= area_height))
        return;
    // The side that overflows more sets the scale; the other follows it (in 64 bits: sizes come
    // from settings).
    const uint64_t w = *width, h = *height;
    uint64_t fit_w, fit_h;
    if (w * area_height >= h * area_width)
    {
        fit_w = area_width;
        fit_h = h * area_width / w;
    }
    else
    {
        fit_h = area_height;
        fit_w = w * area_height / h;
    }
    *width = (unsigned)(fit_w ? fit_w : 1);
    *height = (unsigned)(fit_h ? fit_h : 1);
}

void ApplicationView_SetPreferredLaunch(int width, int height, bool fullscreen)
{
    launch_width = width > 0 && height > 0 ? width : 0;
    launch_height = width > 0 && height > 0 ? height : 0;
    launch_fullscreen = fullscreen;
}

void ApplicationView_GetPreferredLaunch(int *width, int *height, bool *fullscreen)
{
    if (width)
        *width = launch_width;
    if (height)
        *height = launch_height;
    if (fullscreen)
        *fullscreen = launch_fullscreen;
}

std::vector<PackageDependency> &Package_Dependencies(void)
{
    static std::vector<PackageDependency> deps;
    return deps;
}

bool Launcher_LaunchUri(const char *)
{
    return false;
}

bool display_available(void)
{
    const char *x = std::getenv("DISPLAY");
    const char *w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

// Xlib's default on a broken connection to the X server (the server ended, or its machine went
// away) ends the program inside an Xlib call, without its exit work: the save RAM the game wrote
// since the start and the configuration would be lost. Both of its steps return instead: the
// error handler (for every display) and the exit handler (set on SDL's display, which the event
// pump reads). Xlib then leaves the connection dead, its later calls on it return at once, and the
// window closes as if the user had closed it.
static int x11_connection_lost(Display *)
{
    if (!display_lost.exchange(true))
        std::fprintf(stderr, "[Window]: The connection to the X server was lost; the window "
                             "closes.\n");
    return 0;
}

static void x11_connection_lost_exit(Display *, void *) {}

static void x11_keep_running_on_loss(SDL_Window *window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 ||
        !info.info.x11.display)
        return;
    XSetIOErrorHandler(x11_connection_lost);
    XSetIOErrorExitHandler(info.info.x11.display, x11_connection_lost_exit, nullptr);
}

CoreWindow::CoreWindow()
    : dispatcher_(this), sdl_window_(nullptr), sdl_inited_(false), width_(640), height_(480)
{
    std::memset(key_down_, 0, sizeof(key_down_));
    if (launch_width > 0 && launch_height > 0)
    {
        width_ = launch_width;
        height_ = launch_height;
    }
    if (display_available() && SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)
    {
        sdl_inited_ = true;
        // A window opens no larger than the work area of the display it opens on (the first).
        SDL_Rect area{};
        if (SDL_GetDisplayUsableBounds(0, &area) == 0 && area.w > 0 && area.h > 0)
        {
            unsigned w = (unsigned)width_, h = (unsigned)height_;
            window_fit_within(&w, &h, (unsigned)area.w, (unsigned)area.h);
            width_ = (int)w;
            height_ = (int)h;
        }
        sdl_window_ = SDL_CreateWindow("Quorvane", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                       width_, height_, SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN);
        if (!sdl_window_)
        {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            sdl_inited_ = false;
        }
        else
        {
            display_lost.store(false);
            x11_keep_running_on_loss((SDL_Window *)sdl_window_);
            if (launch_fullscreen)
                SetFullScreen(true);
        }
    }
    current_window = this;
    storage_ui_install(sdl_window_ != nullptr);
}

CoreWindow::~CoreWindow()
{
    delete held_event_;
    // With its X server gone the window is left to the process's end: SDL's teardown waits for
    // the server's answers (the unmap of the window), which never come.
    if (!display_lost.load())
    {
        if (sdl_window_)
            SDL_DestroyWindow((SDL_Window *)sdl_window_);
        if (sdl_inited_)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    if (current_window == this)
        current_window = nullptr;
}

// Where along one side of an area a window of a size starts so that it lies inside the area (at the
// area's start when it is longer), closest to where it asks to start.
static int inside_area(int pos, int size, int start, int length)
{
    if ((int64_t)pos + size > (int64_t)start + length)
        pos = (int)((int64_t)start + length - size);
    return pos < start ? start : pos;
}

// Moves a window that runs past the work area of its display back inside it (its top left
// corner first when it is larger). A window placed for one size keeps that place when it grows,
// so a larger size, or the windowed size after a full screen the program started in, would
// otherwise hang off the display's edge.
static void keep_on_display(SDL_Window *window)
{
    SDL_Rect area{};
    const int display = SDL_GetWindowDisplayIndex(window);
    if (display < 0 || SDL_GetDisplayUsableBounds(display, &area) != 0 || area.w <= 0 ||
        area.h <= 0)
        return;
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(window, &x, &y);
    SDL_GetWindowSize(window, &w, &h);
    const int nx = inside_area(x, w, area.x, area.w), ny = inside_area(y, h, area.y, area.h);
    if (nx != x || ny != y)
        SDL_SetWindowPosition(window, nx, ny);
}

bool CoreWindow::WorkArea(int *width, int *height) const
{
    if (!sdl_window_)
        return false;
    SDL_Rect area{};
    const int display = SDL_GetWindowDisplayIndex((SDL_Window *)sdl_window_);
    if (display < 0 || SDL_GetDisplayUsableBounds(display, &area) != 0 || area.w <= 0 ||
        area.h <= 0)
        return false;
    if (width)
        *width = area.w;
    if (height)
        *height = area.h;
    return true;
}

bool CoreWindow::WindowedPlacement(int *x, int *y, int *width, int *height) const
{
    SDL_Window *window = (SDL_Window *)sdl_window_;
    if (!window || fullscreen_ ||
        (SDL_GetWindowFlags(window) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MINIMIZED)) != 0)
        return false;
    int px = 0, py = 0, w = 0, h = 0;
    SDL_GetWindowPosition(window, &px, &py);
    SDL_GetWindowSize(window, &w, &h);
    if (w <= 0 || h <= 0)
        return false;
    if (x)
        *x = px;
    if (y)
        *y = py;
    if (width)
        *width = w;
    if (height)
        *height = h;
    return true;
}

void CoreWindow::MoveView(int x, int y)
{
    SDL_Window *window = (SDL_Window *)sdl_window_;
    if (!window || fullscreen_)
        return;
    // The display under the corner asked for, else the window's own (a place from an earlier
    // start may lie beyond the displays there are now); the window goes inside its work area
    // there, so no place from a setting sends it off the displays.
    SDL_Point corner{x, y};
    int display = SDL_GetPointDisplayIndex(&corner);
    if (display < 0)
        display = SDL_GetWindowDisplayIndex(window);
    SDL_Rect area{};
    if (display < 0 || SDL_GetDisplayUsableBounds(display, &area) != 0 || area.w <= 0 ||
        area.h <= 0)
        return;
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    SDL_SetWindowPosition(window, inside_area(x, w, area.x, area.w),
                          inside_area(y, h, area.y, area.h));
}

bool CoreWindow::TryResizeView(int width, int height)
{
    if (width <= 0 || height <= 0)
        return false;
    sized_ = true;
    if (sdl_window_)
    {
        // A view is never made larger than the work area of its display: such a request fails and
        // the view keeps its size.
        SDL_Rect area{};
        const int display = SDL_GetWindowDisplayIndex((SDL_Window *)sdl_window_);
        if (display >= 0 && SDL_GetDisplayUsableBounds(display, &area) == 0 && area.w > 0 &&
            area.h > 0 && (width > area.w || height > area.h))
            return false;
        // The window keeps its centre, so one that opened centred on its display stays centred
        // at its new size (keeping its corner, a grown window ended up against the display's
        // right or bottom edge), and it stays inside the work area.
        SDL_Window *window = (SDL_Window *)sdl_window_;
        int x = 0, y = 0, old_w = 0, old_h = 0;
        SDL_GetWindowPosition(window, &x, &y);
        SDL_GetWindowSize(window, &old_w, &old_h);
        SDL_SetWindowSize(window, width, height);
        if ((old_w != width || old_h != height) && old_w > 0 && old_h > 0)
            SDL_SetWindowPosition(window, x + (old_w - width) / 2, y + (old_h - height) / 2);
        keep_on_display(window);
        int w = width, h = height;
        SDL_GetWindowSize((SDL_Window *)sdl_window_, &w, &h);
        width_ = w;
        height_ = h;
    }
    else
    {
        width_ = width;
        height_ = height;
    }
    return true;
}

// Whether the window is on an X display where no window manager runs. SDL's full-screen request
// is a message to the window manager; without one nothing acts on it, the window keeps its size,
// and SDL reports the display's size all the same (the picture was then drawn for a surface of
// another size, and after leaving full screen the display's size stayed).
static bool x11_without_window_manager(SDL_Window *window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    Display *display = info.info.x11.display;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None)
        return true;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    const int rc = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                                      XA_WINDOW, &type, &format, &count, &after, &data);
    const bool found = rc == Success && data != nullptr && count == 1;
    if (data)
        XFree(data);
    return !found;
}

void CoreWindow::SetFullScreen(bool fullscreen)
{
    SDL_Window *window = (SDL_Window *)sdl_window_;
    if (window && fullscreen != fullscreen_)
    {
        SDL_Rect bounds{};
        const int display = SDL_GetWindowDisplayIndex(window);
        if (fullscreen && x11_without_window_manager(window) && display >= 0 &&
            SDL_GetDisplayBounds(display, &bounds) == 0 && bounds.w > 0 && bounds.h > 0)
        {
            SDL_GetWindowPosition(window, &windowed_x_, &windowed_y_);
            SDL_GetWindowSize(window, &windowed_w_, &windowed_h_);
            windowed_bordered_ = (SDL_GetWindowFlags(window) & SDL_WINDOW_BORDERLESS) == 0;
            SDL_SetWindowBordered(window, SDL_FALSE);
            SDL_SetWindowPosition(window, bounds.x, bounds.y);
            SDL_SetWindowSize(window, bounds.w, bounds.h);
            own_fullscreen_ = true;
        }
        else if (!fullscreen && own_fullscreen_)
        {
            SDL_SetWindowSize(window, windowed_w_, windowed_h_);
            SDL_SetWindowPosition(window, windowed_x_, windowed_y_);
            SDL_SetWindowBordered(window, windowed_bordered_ ? SDL_TRUE : SDL_FALSE);
            keep_on_display(window);
            own_fullscreen_ = false;
        }
        else
            SDL_SetWindowFullscreen(window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        SDL_GetWindowSize(window, &width_, &height_);
    }
    fullscreen_ = fullscreen;
}

void CoreWindow::SetPointerCursor(bool arrow)
{
    pointer_visible_ = arrow;
    if (sdl_window_)
        SDL_ShowCursor(arrow ? SDL_ENABLE : SDL_DISABLE);
}

float CoreWindow::LogicalDpi() const
{
    float dpi = 0.0f;
    if (sdl_window_)
    {
        int index = SDL_GetWindowDisplayIndex((SDL_Window *)sdl_window_);
        if (index < 0 || SDL_GetDisplayDPI(index, nullptr, &dpi, nullptr) != 0)
            dpi = 0.0f;
    }
    return dpi > 0.0f ? dpi : 96.0f;
}

void CoreWindow::RawDpi(float *dpi_x, float *dpi_y) const
{
    float h = 0.0f, v = 0.0f;
    if (sdl_window_)
    {
        int index = SDL_GetWindowDisplayIndex((SDL_Window *)sdl_window_);
        if (index < 0 || SDL_GetDisplayDPI(index, nullptr, &h, &v) != 0)
            h = v = 0.0f;
    }
    if (dpi_x)
        *dpi_x = h > 0.0f ? h : 96.0f;
    if (dpi_y)
        *dpi_y = v > 0.0f ? v : 96.0f;
}

void CoreWindow::ScreenSize(int *width, int *height) const
{
    int w = 1920, h = 1080;
    if (sdl_window_)
    {
        SDL_DisplayMode mode;
        int index = SDL_GetWindowDisplayIndex((SDL_Window *)sdl_window_);
        if (index >= 0 && SDL_GetCurrentDisplayMode(index, &mode) == 0)
        {
            w = mode.w;
            h = mode.h;
        }
    }
    if (width)
        *width = w;
    if (height)
        *height = h;
}

CoreWindow *CoreWindow::GetForCurrentThread()
{
    return current_window;
}

template <typename Handlers, typename... Args>
static void raise(Handlers &handlers, Args &&...args)
{
    for (auto &h : handlers)
        h(args...);
}

// The Windows virtual-key code of each SDL scancode the key map knows (0: none).
struct scancode_vk
{
    SDL_Scancode scancode;
    uint8_t vk;
};

// The right Windows (meta) key, beside SDL_SCANCODE_LGUI in SDL's table.
constexpr SDL_Scancode scancode_right_windows = (SDL_Scancode)(SDL_SCANCODE_LGUI + 4);

static const scancode_vk scancode_vks[] = {
    {SDL_SCANCODE_BACKSPACE, 8},
    {SDL_SCANCODE_TAB, 9},
    {SDL_SCANCODE_CLEAR, 12},
    {SDL_SCANCODE_RETURN, 13},
    {SDL_SCANCODE_KP_ENTER, 13},
    {SDL_SCANCODE_PAUSE, 19},
    {SDL_SCANCODE_CAPSLOCK, 20},
    {SDL_SCANCODE_ESCAPE, 27},
    {SDL_SCANCODE_MODE, 31},
    {SDL_SCANCODE_SPACE, 32},
    {SDL_SCANCODE_PAGEUP, 33},
    {SDL_SCANCODE_PAGEDOWN, 34},
    {SDL_SCANCODE_END, 35},
    {SDL_SCANCODE_HOME, 36},
    {SDL_SCANCODE_LEFT, 37},
    {SDL_SCANCODE_UP, 38},
    {SDL_SCANCODE_RIGHT, 39},
    {SDL_SCANCODE_DOWN, 40},
    {SDL_SCANCODE_PRINTSCREEN, 42},
    {SDL_SCANCODE_INSERT, 45},
    {SDL_SCANCODE_DELETE, 46},
    {SDL_SCANCODE_HELP, 47},
    {SDL_SCANCODE_0, 48},
    {SDL_SCANCODE_1, 49},
    {SDL_SCANCODE_2, 50},
    {SDL_SCANCODE_3, 51},
    {SDL_SCANCODE_4, 52},
    {SDL_SCANCODE_5, 53},
    {SDL_SCANCODE_6, 54},
    {SDL_SCANCODE_7, 55},
    {SDL_SCANCODE_8, 56},
    {SDL_SCANCODE_9, 57},
    {SDL_SCANCODE_LGUI, 91},
    {scancode_right_windows, 92},
    {SDL_SCANCODE_APPLICATION, 93},
    {SDL_SCANCODE_MENU, 93},
    {SDL_SCANCODE_KP_0, 96},
    {SDL_SCANCODE_KP_1, 97},
    {SDL_SCANCODE_KP_2, 98},
    {SDL_SCANCODE_KP_3, 99},
    {SDL_SCANCODE_KP_4, 100},
    {SDL_SCANCODE_KP_5, 101},
    {SDL_SCANCODE_KP_6, 102},
    {SDL_SCANCODE_KP_7, 103},
    {SDL_SCANCODE_KP_8, 104},
    {SDL_SCANCODE_KP_9, 105},
    {SDL_SCANCODE_KP_MULTIPLY, 106},
    {SDL_SCANCODE_KP_PLUS, 107},
    {SDL_SCANCODE_KP_MINUS, 109},
    {SDL_SCANCODE_KP_PERIOD, 110},
    {SDL_SCANCODE_KP_DIVIDE, 111},
    {SDL_SCANCODE_F1, 112},
    {SDL_SCANCODE_F2, 113},
    {SDL_SCANCODE_F3, 114},
    {SDL_SCANCODE_F4, 115},
    {SDL_SCANCODE_F5, 116},
    {SDL_SCANCODE_F6, 117},
    {SDL_SCANCODE_F7, 118},
    {SDL_SCANCODE_F8, 119},
    {SDL_SCANCODE_F9, 120},
    {SDL_SCANCODE_F10, 121},
    {SDL_SCANCODE_F11, 122},
    {SDL_SCANCODE_F12, 123},
    {SDL_SCANCODE_F13, 124},
    {SDL_SCANCODE_F14, 125},
    {SDL_SCANCODE_F15, 126},
    {SDL_SCANCODE_NUMLOCKCLEAR, 144},
    {SDL_SCANCODE_SCROLLLOCK, 145},
    {SDL_SCANCODE_LSHIFT, 160},
    {SDL_SCANCODE_RSHIFT, 161},
    {SDL_SCANCODE_LCTRL, 162},
    {SDL_SCANCODE_RCTRL, 163},
    {SDL_SCANCODE_LALT, 164},
    {SDL_SCANCODE_RALT, 165},
    {SDL_SCANCODE_SEMICOLON, 186},
    {SDL_SCANCODE_EQUALS, 187},
    {SDL_SCANCODE_COMMA, 188},
    {SDL_SCANCODE_MINUS, 189},
    {SDL_SCANCODE_PERIOD, 190},
    {SDL_SCANCODE_SLASH, 191},
    {SDL_SCANCODE_GRAVE, 192},
    {SDL_SCANCODE_LEFTBRACKET, 219},
    {SDL_SCANCODE_BACKSLASH, 220},
    {SDL_SCANCODE_RIGHTBRACKET, 221},
    {SDL_SCANCODE_APOSTROPHE, 222},
};

static uint32_t scancode_to_vk(SDL_Scancode sc)
{
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
        return 65u + (uint32_t)(sc - SDL_SCANCODE_A);
    for (const scancode_vk &row : scancode_vks)
        if (row.scancode == sc)
            return row.vk;
    return 0;
}

uint32_t CoreWindow::GetKeyState(uint32_t vk) const
{
    if (!sdl_window_ || vk >= 256)
        return 0;
    uint32_t down = key_down_[vk];
    // The generic shift, control and menu keys are down while either side is.
    if (vk == 16)
        down = key_down_[160] | key_down_[161];
    else if (vk == 17)
        down = key_down_[162] | key_down_[163];
    else if (vk == 18)
        down = key_down_[164] | key_down_[165];
    uint32_t state = down ? CoreVirtualKeyStates_Down : 0;
    uint16_t mod = key_mod_;
    if ((vk == 20 && (mod & KMOD_CAPS)) || (vk == 144 && (mod & KMOD_NUM)) ||
        (vk == 145 && (mod & KMOD_SCROLL)))
        state |= CoreVirtualKeyStates_Locked;
    return state;
}

static uint16_t sdl_modifiers(uint16_t mod)
{
    uint16_t out = 0;
    if (mod & KMOD_SHIFT)
        out |= 0x01;
    if (mod & KMOD_CTRL)
        out |= 0x02;
    if (mod & KMOD_ALT)
        out |= 0x04;
    if (mod & KMOD_GUI)
        out |= 0x08;
    if (mod & KMOD_CAPS)
        out |= 0x20;
    if (mod & KMOD_SCROLL)
        out |= 0x40;
    return out;
}

// Raises CharacterReceived for each code point of a UTF-8 text (malformed sequences come as
// U+FFFD).
void CoreWindow::raise_text(const char *text)
{
    char bounded[SDL_TEXTINPUTEVENT_TEXT_SIZE + 1];
    std::snprintf(bounded, sizeof(bounded), "%s", text);
    wchar_t wide[SDL_TEXTINPUTEVENT_TEXT_SIZE + 1];
    if (!win32_utf8_to_wide(bounded, wide, sizeof(wide) / sizeof(wide[0])))
        return;
    for (const wchar_t *c = wide; *c; c++)
        raise(CharacterReceived, (uint32_t)*c);
}

void CoreWindow::pump()
{
    CoreApplication_PollSuspending();
    if (!sdl_window_)
        return;
    if (display_lost.load())
    {
        // Once: the window stays closed, and SDL has nothing more to read from the display.
        if (!closed_for_loss_)
        {
            closed_for_loss_ = true;
            raise(Closed);
        }
        return;
    }
    // Each key, mouse button and touch contact changes at most once a pass, so that the frame after
    // it sees every press: a press and its release inside one pass (a quick tap on a slow frame, or
    // two taps of one key) left the key up for every poll. The event that would change one a second
    // time, and all after it, wait for the next pass.
    std::memset(changed_keys_, 0, sizeof(changed_keys_));
    changed_buttons_ = 0;
    changed_finger_count_ = 0;
    if (held_event_)
    {
        std::unique_ptr<SDL_Event> held(held_event_);
        held_event_ = nullptr;
        note_change(*held);
        dispatch(*held);
    }
    // A bounded pass: events that keep arriving wait for the next one. The queue is read without
    // SDL_PollEvent, whose end-of-pass marker, left behind by a held event, would end the next
    // pass before the events that came after it.
    SDL_PumpEvents();
    SDL_Event ev;
    for (int n = 0;
         n < 4096 && SDL_PeepEvents(&ev, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1; n++)
    {
        if (!note_change(ev))
        {
            held_event_ = new SDL_Event(ev);
            break;
        }
        dispatch(ev);
    }
}

// Marks the key, mouse button or touch contact an event changes; false when it changed already in
// this pass.
bool CoreWindow::note_change(const SDL_Event &ev)
{
    if ((ev.type == SDL_KEYDOWN || ev.type == SDL_KEYUP) && !ev.key.repeat)
    {
        const uint32_t vk = scancode_to_vk(ev.key.keysym.scancode);
        if (vk == 0 || vk >= 256 || key_down_[vk] == (ev.type == SDL_KEYDOWN ? 1 : 0))
            return true;
        if (changed_keys_[vk])
            return false;
        changed_keys_[vk] = 1;
    }
    else if ((ev.type == SDL_MOUSEBUTTONDOWN || ev.type == SDL_MOUSEBUTTONUP) &&
             ev.button.which != SDL_TOUCH_MOUSEID && ev.button.button >= 1 && ev.button.button <= 5)
    {
        const uint32_t bit = 1u << (ev.button.button - 1);
        if (((buttons_ & bit) != 0) == (ev.type == SDL_MOUSEBUTTONDOWN))
            return true;
        if (changed_buttons_ & bit)
            return false;
        changed_buttons_ |= bit;
    }
    else if (ev.type == SDL_FINGERDOWN || ev.type == SDL_FINGERUP)
    {
        const int64_t id = (int64_t)ev.tfinger.fingerId;
        for (unsigned i = 0; i < changed_finger_count_; i++)
            if (changed_fingers_[i] == id)
                return false;
        if (changed_finger_count_ < sizeof(changed_fingers_) / sizeof(changed_fingers_[0]))
            changed_fingers_[changed_finger_count_++] = id;
    }
    return true;
}

void CoreWindow::dispatch(const SDL_Event &ev)
{
    switch (ev.type)
    {
        case SDL_QUIT:
            raise(Closed);
            break;
        case SDL_APP_WILLENTERBACKGROUND:
            CoreApplication_RaiseSuspending();
            break;
        case SDL_APP_DIDENTERFOREGROUND:
            raise(resuming_handlers);
            break;
        case SDL_DISPLAYEVENT:
            if (ev.display.event == SDL_DISPLAYEVENT_ORIENTATION)
                raise(OrientationChanged);
            break;
        case SDL_TEXTINPUT:
            raise_text(ev.text.text);
            break;
        case SDL_WINDOWEVENT:
            switch (ev.window.event)
            {
                case SDL_WINDOWEVENT_CLOSE:
                    raise(Closed);
                    break;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    width_ = ev.window.data1;
                    height_ = ev.window.data2;
                    raise(SizeChanged, width_, height_);
                    break;
                case SDL_WINDOWEVENT_MOVED:
                    raise(Moved, (int)ev.window.data1, (int)ev.window.data2);
                    break;
                case SDL_WINDOWEVENT_DISPLAY_CHANGED:
                    raise(DpiChanged);
                    break;
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_RESTORED:
                    raise(VisibilityChanged, true);
                    break;
                case SDL_WINDOWEVENT_HIDDEN:
                case SDL_WINDOWEVENT_MINIMIZED:
                    raise(VisibilityChanged, false);
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    raise(Activated, true);
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    raise(Activated, false);
                    break;
                default:
                    break;
            }
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        {
            uint32_t vk = scancode_to_vk(ev.key.keysym.scancode);
            key_mod_ = ev.key.keysym.mod;
            if (vk < 256)
                key_down_[vk] = ev.type == SDL_KEYDOWN ? 1 : 0;
            // The control characters of line editing come with their keys; printable ones come as
            // text events.
            uint32_t character = 0;
            if (ev.type == SDL_KEYDOWN && (vk == 8 || vk == 9 || vk == 13 || vk == 27))
                character = vk;
            KeyEventArgs args{ev.type == SDL_KEYDOWN, vk, character,
                              sdl_modifiers(ev.key.keysym.mod)};
            if (args.down)
                raise(KeyDown, args);
            else
                raise(KeyUp, args);
            break;
        }
        case SDL_MOUSEMOTION:
        {
            // Touches come as finger events; SDL's mouse copies of them are dropped.
            if (ev.motion.which == SDL_TOUCH_MOUSEID)
                break;
            mouse_x_ = ev.motion.x;
            mouse_y_ = ev.motion.y;
            PointerEventArgs args{ev.motion.x, ev.motion.y, 0, 0, buttons_};
            raise(PointerMoved, args);
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        {
            if (ev.button.which == SDL_TOUCH_MOUSEID)
                break;
            if (ev.button.button >= 1 && ev.button.button <= 5)
            {
                uint32_t bit = 1u << (ev.button.button - 1);
                buttons_ = ev.type == SDL_MOUSEBUTTONDOWN ? (buttons_ | bit) : (buttons_ & ~bit);
            }
            mouse_x_ = ev.button.x;
            mouse_y_ = ev.button.y;
            PointerEventArgs args{ev.button.x, ev.button.y, 0, 0, buttons_};
            if (ev.type == SDL_MOUSEBUTTONDOWN)
                raise(PointerPressed, args);
            else
                raise(PointerReleased, args);
            break;
        }
        case SDL_MOUSEWHEEL:
        {
            if (ev.wheel.which == SDL_TOUCH_MOUSEID)
                break;
            int sign = ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
            PointerEventArgs args{mouse_x_, mouse_y_, sign * ev.wheel.x * 120,
                                  sign * ev.wheel.y * 120, buttons_};
            raise(PointerWheelChanged, args);
            break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION:
        {
            PointerEventArgs args{(int32_t)(ev.tfinger.x * (float)width_),
                                  (int32_t)(ev.tfinger.y * (float)height_), 0, 0, 0};
            args.device = PointerDeviceType::Touch;
            args.pointer_id = (uint32_t)ev.tfinger.fingerId;
            args.in_contact = ev.type != SDL_FINGERUP;
            if (ev.type == SDL_FINGERDOWN)
                raise(PointerPressed, args);
            else if (ev.type == SDL_FINGERUP)
                raise(PointerReleased, args);
            else
                raise(PointerMoved, args);
            break;
        }
        default:
            break;
    }
}

void CoreDispatcher::ProcessEvents(CoreProcessEventsOption)
{
    if (window_)
        window_->pump();
}

void CoreApplication_Exit(void)
{
    exit_requested = true;
}

bool CoreApplication_ExitRequested(void)
{
    return exit_requested;
}

std::vector<std::function<void()>> &CoreApplication_Suspending(void)
{
    return suspending_handlers;
}

std::vector<std::function<void()>> &CoreApplication_Resuming(void)
{
    return resuming_handlers;
}

std::vector<std::function<void(const std::string &, bool)>> &CoreApplication_PackageInstalling(void)
{
    static std::vector<std::function<void(const std::string &, bool)>> handlers;
    return handlers;
}

void CoreApplication_RaiseSuspending(void)
{
    raise(suspending_handlers);
}

void CoreApplication_RequestSuspending(void)
{
    suspend_requested.store(true);
}

bool CoreApplication_PollSuspending(void)
{
    if (!suspend_requested.exchange(false))
        return false;
    CoreApplication_RaiseSuspending();
    return true;
}

// Each view operation turns a platform error raised inside it into its result code.
template <typename F>
static HRESULT guarded(F &&f)
{
    try
    {
        return f();
    }
    catch (const platform_error &e)
    {
        return e.code;
    }
}

HRESULT CoreApplication_Run(IFrameworkViewSource *source)
{
    if (!source)
        return E_FAIL;
    std::unique_ptr<IFrameworkView> view(source->CreateView());
    if (!view)
        return E_FAIL;
    CoreApplicationView app_view;
    std::unique_ptr<CoreWindow> window(new CoreWindow());
    HRESULT first = S_OK;
    auto keep = [&first](HRESULT hr)
    {
        if (first == S_OK && hr != S_OK)
            first = hr;
    };
    keep(guarded([&] { return view->Initialize(&app_view); }));
    keep(guarded([&] { return view->SetWindow(window.get()); }));
    keep(guarded([&] { return view->Load(""); }));
    keep(guarded([&] { return view->Run(); }));
    keep(guarded([&] { return view->Uninitialize(); }));
    view.reset();
    window.reset();
    return first;
}

} // namespace winrt_ui
