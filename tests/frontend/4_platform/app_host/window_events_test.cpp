// The application view's window handlers on a real SDL window under a virtual X display: window,
// key, text, mouse, wheel and touch events pushed into SDL's queue reach the App flags, the window
// checks of the video layer, the keyboard dispatch and the pointer record. A headless window
// raises none of them.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "3_core/core_impl.h"
#include "4_platform/app_host/uwp_window.h"
#include "4_platform/gfx/video/video_driver.h"
#include "4_platform/input/drivers/uwp_input.h"
#include "4_platform/input/input_bits.h"
#include "4_platform/input/input_driver.h"
#include "4_platform/input/input_drivers.h"
#include "4_platform/input/input_state.h"
#include "5_host/runloop/runloop.h"
#include "6_menu/menu_driver.h"
#include "6_menu/settings/setting_entry.h"
#include "7_app/app_view.h"

namespace
{

struct KeyRecord
{
    bool down;
    unsigned code;
    uint32_t character;
    uint16_t mod;
};
std::vector<KeyRecord> keys;

void record_key(bool down, unsigned code, uint32_t character, uint16_t mod)
{
    keys.push_back({down, code, character, mod});
}

std::string typed_line;
void line_done(void *, const char *line)
{
    typed_line = line ? line : "";
}

uint32_t window_id(winrt_ui::CoreWindow &w)
{
    return SDL_GetWindowID((SDL_Window *)w.NativeWindow());
}

void push(SDL_Event &e)
{
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

void push_window(winrt_ui::CoreWindow &w, Uint8 event, int data1 = 0, int data2 = 0)
{
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = window_id(w);
    e.window.event = event;
    e.window.data1 = data1;
    e.window.data2 = data2;
    push(e);
}

void push_key(SDL_Scancode sc, bool down, Uint16 mod)
{
    SDL_Event e;
    SDL_zero(e);
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
    e.key.keysym.mod = mod;
    push(e);
}

void push_text(const char *text)
{
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_TEXTINPUT;
    SDL_strlcpy(e.text.text, text, sizeof(e.text.text));
    push(e);
}

void push_button(Uint8 button, bool down, int x, int y)
{
    SDL_Event e;
    SDL_zero(e);
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    push(e);
}

void push_motion(int x, int y)
{
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    push(e);
}

void push_wheel(int y)
{
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = y;
    push(e);
}

void push_finger(Uint32 type, SDL_FingerID id, float x, float y)
{
    SDL_Event e;
    SDL_zero(e);
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    push(e);
}

void pump(winrt_ui::CoreWindow &w)
{
    w.Dispatcher()->ProcessEvents(winrt_ui::CoreProcessEventsOption::ProcessAllIfPresent);
}

TEST(WindowEvents, HeadlessWindowRaisesNothing)
{
    core_host_state_t *chs = core_host_state_get_ptr();
    std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    unsetenv("DISPLAY");
    {
        App app;
        winrt_ui::CoreWindow window;
        ASSERT_TRUE(window.IsHeadless());
        ASSERT_EQ(app.SetWindow(&window), winrt_ui::S_OK);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0);
        keys.clear();
        chs->key_event_cb = record_key;
        SDL_Event e;
        SDL_zero(e);
        e.type = SDL_QUIT;
        push(e);
        push_key(SDL_SCANCODE_G, true, 0);
        pump(window);
        EXPECT_FALSE(app.window_closed);
        EXPECT_TRUE(keys.empty());
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
        chs->key_event_cb = nullptr;
        // Its display answers the fixed metrics.
        float v = 0;
        EXPECT_TRUE(uwp_get_display_metrics(nullptr, 4, &v));
        EXPECT_EQ(v, 1920.0f);
        EXPECT_TRUE(uwp_get_display_metrics(nullptr, 3, &v));
        EXPECT_EQ(v, 96.0f);
    }
    if (!display.empty())
        setenv("DISPLAY", display.c_str(), 1);
}

class RealWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!winrt_ui::display_available())
            GTEST_SKIP() << "no X display";
        window.reset(new winrt_ui::CoreWindow());
        if (window->IsHeadless())
            GTEST_SKIP() << "no SDL window on this display";
        app.reset(new App());
        ASSERT_EQ(app->SetWindow(window.get()), winrt_ui::S_OK);
        // What the window system sent on its own (shown, focus, exposure) is done with first.
        for (int i = 0; i < 5; i++)
            pump(*window);
        app->window_resized = false;
        app->window_active = true;
        app->window_visible = true;
        bool quit = false, resized = false;
        unsigned w = 0, h = 0;
        uwp_check_window(nullptr, &quit, &resized, &w, &h);
        keys.clear();
        core_host_state_get_ptr()->key_event_cb = record_key;
    }
    void TearDown() override
    {
        core_host_state_get_ptr()->key_event_cb = nullptr;
        if (input_taken)
        {
            input_state_get_ptr()->current_input = saved_input;
            input_state_get_ptr()->input_data = saved_data;
        }
        app.reset();
        window.reset();
    }
    // The default settings and binds, and the window's input driver reading this window (the
    // one before it comes back at the end).
    void use_window_input()
    {
        host_config_set_defaults();
        input_config_reset_binds();
        saved_input = input_state_get_ptr()->current_input;
        saved_data = input_state_get_ptr()->input_data;
        input_taken = true;
        input_state_get_ptr()->current_input = &input_uwp;
        input_state_get_ptr()->input_data = input_uwp.init(nullptr);
        input_state_get_ptr()->joypad = nullptr;
        input_state_get_ptr()->keyboard_mapping_blocked = false;
    }
    std::unique_ptr<winrt_ui::CoreWindow> window;
    std::unique_ptr<App> app;
    bool input_taken = false;
    const input_driver_t *saved_input = nullptr;
    void *saved_data = nullptr;
};

TEST_F(RealWindow, SizeDpiFocusAndVisibilityReachTheFlags)
{
    push_window(*window, SDL_WINDOWEVENT_SIZE_CHANGED, 800, 600);
    pump(*window);
    EXPECT_TRUE(app->window_resized);
    bool quit = true, resized = false;
    unsigned w = 1, h = 1;
    uwp_check_window(nullptr, &quit, &resized, &w, &h);
    EXPECT_FALSE(quit);
    EXPECT_TRUE(resized);
    float dpi = window->LogicalDpi();
    EXPECT_EQ(w, (unsigned)(800.0f * dpi / 96.0f + 0.5f));
    EXPECT_EQ(h, (unsigned)(600.0f * dpi / 96.0f + 0.5f));
    // The second check reports nothing new and leaves the size alone.
    w = h = 7;
    uwp_check_window(nullptr, &quit, &resized, &w, &h);
    EXPECT_FALSE(resized);
    EXPECT_EQ(w, 7u);

    push_window(*window, SDL_WINDOWEVENT_DISPLAY_CHANGED, 0);
    pump(*window);
    uwp_check_window(nullptr, &quit, &resized, &w, &h);
    EXPECT_TRUE(resized);

    push_window(*window, SDL_WINDOWEVENT_FOCUS_LOST);
    push_window(*window, SDL_WINDOWEVENT_MINIMIZED);
    pump(*window);
    EXPECT_FALSE(app->window_active);
    EXPECT_FALSE(uwp_has_focus());
    EXPECT_FALSE(app->window_visible);
    push_window(*window, SDL_WINDOWEVENT_FOCUS_GAINED);
    push_window(*window, SDL_WINDOWEVENT_RESTORED);
    pump(*window);
    EXPECT_TRUE(app->window_active);
    EXPECT_TRUE(uwp_has_focus());
    EXPECT_TRUE(app->window_visible);
}

TEST_F(RealWindow, KeysCarryModifiersAndTypedTextFillsALine)
{
    push_key(SDL_SCANCODE_LSHIFT, true, KMOD_LSHIFT);
    push_key(SDL_SCANCODE_G, true, KMOD_LSHIFT | KMOD_CAPS);
    push_key(SDL_SCANCODE_LSHIFT, false, KMOD_CAPS);
    push_key(SDL_SCANCODE_G, false, KMOD_CAPS);
    // Shift goes down and up, so its release waits for the second pass.
    pump(*window);
    pump(*window);
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_TRUE(keys[1].down);
    EXPECT_EQ(keys[1].code, (unsigned)VEXAK_g);
    EXPECT_EQ(keys[1].mod, VEXAKMOD_SHIFT | VEXAKMOD_CAPSLOCK);
    // Shift released: only the lock stays.
    EXPECT_FALSE(keys[3].down);
    EXPECT_EQ(keys[3].code, (unsigned)VEXAK_g);
    EXPECT_EQ(keys[3].mod, VEXAKMOD_CAPSLOCK);

    // Typed characters edit a line: "hé" (the second goes in as '?'), a backspace, "y", Enter.
    typed_line = "unchanged";
    ASSERT_TRUE(input_keyboard_start_line(nullptr, line_done));
    push_text("h\xc3\xa9");
    push_key(SDL_SCANCODE_BACKSPACE, true, 0);
    push_key(SDL_SCANCODE_BACKSPACE, false, 0);
    push_text("y");
    push_key(SDL_SCANCODE_RETURN, true, 0);
    pump(*window);
    pump(*window);
    EXPECT_EQ(typed_line, "hy");
    EXPECT_FALSE(input_state_get_ptr()->keyboard_line_active);
}

// A tap whose press and release arrive between two polls (a quick tap on a slow frame, or keys
// sent in quick succession) left the key up for every poll, so the menu and the core never saw it.
// Each press now holds for one poll, and a second tap of the same key for the next ones, in order.
TEST_F(RealWindow, TapsBetweenTwoPollsAreEachSeenByOnePoll)
{
    auto key_is_down = [](unsigned key) { return uwp_keyboard_pressed(key); };
    for (int tap = 0; tap < 3; tap++)
    {
        push_key(SDL_SCANCODE_DOWN, true, 0);
        push_key(SDL_SCANCODE_DOWN, false, 0);
    }
    std::vector<bool> seen;
    for (int poll = 0; poll < 7; poll++)
    {
        pump(*window);
        seen.push_back(key_is_down(VEXAK_DOWN));
    }
    EXPECT_EQ(seen, (std::vector<bool>{true, false, true, false, true, false, false}));
    ASSERT_EQ(keys.size(), 6u);
    for (size_t i = 0; i < keys.size(); i++)
    {
        EXPECT_EQ(keys[i].down, i % 2 == 0) << "event " << i;
        EXPECT_EQ(keys[i].code, (unsigned)VEXAK_DOWN);
    }

    // Taps of different keys in one pass are all seen by the first poll; a click inside one pass
    // holds the button for one poll.
    uwp_input_reset();
    push_key(SDL_SCANCODE_X, true, 0);
    push_key(SDL_SCANCODE_Z, true, 0);
    push_button(SDL_BUTTON_LEFT, true, 10, 10);
    push_button(SDL_BUTTON_LEFT, false, 10, 10);
    pump(*window);
    uwp_input_poll();
    EXPECT_TRUE(key_is_down(VEXAK_x));
    EXPECT_TRUE(key_is_down(VEXAK_z));
    EXPECT_EQ(uwp_mouse_state(VEXA_DEVICE_ID_MOUSE_LEFT, false), 1);
    push_key(SDL_SCANCODE_X, false, 0);
    push_key(SDL_SCANCODE_Z, false, 0);
    pump(*window);
    uwp_input_poll();
    EXPECT_FALSE(key_is_down(VEXAK_x));
    EXPECT_FALSE(key_is_down(VEXAK_z));
    EXPECT_EQ(uwp_mouse_state(VEXA_DEVICE_ID_MOUSE_LEFT, false), 0);
}

// An F1 tap (pressed and released between two frames) counts once for the hotkeys and once for
// the core, whether the core polls not at all, once or several times a frame and wherever the
// tap falls. With two polls in a frame the second took the tap before the hotkey check saw it.
TEST_F(RealWindow, TapsCountOnceForTheCoreAndOnceForTheHotkeys)
{
    use_window_input();
    ASSERT_EQ(input_binds_get(0)[BIND_MENU_TOGGLE].key, (unsigned)VEXAK_F1);
    input_bits_t bits;
    auto check = [&]()
    {
        input_state_get_ptr()->block_core_input = false;
        input_driver_get_pressed_hotkeys(false, 0, &bits);
        return input_bits_test(&bits, BIND_MENU_TOGGLE) ? 1 : 0;
    };
    auto tap = [&]()
    {
        push_key(SDL_SCANCODE_F1, true, 0);
        push_key(SDL_SCANCODE_F1, false, 0);
        pump(*window);
        pump(*window);
    };
    for (int polls = 0; polls <= 3; polls++)
        for (int at = 0; at <= polls; at++)
        {
            uwp_input_reset();
            check();
            int core_saw = 0, hotkeys_saw = 0;
            for (int frame = 0; frame < 3; frame++)
            {
                hotkeys_saw += check();
                for (int p = 0; p <= polls; p++)
                {
                    if (frame == 0 && p == at)
                        tap();
                    if (p == polls)
                        break;
                    uwp_input_poll();
                    core_saw += uwp_keyboard_pressed(VEXAK_F1) ? 1 : 0;
                }
            }
            uwp_input_poll();
            core_saw += uwp_keyboard_pressed(VEXAK_F1) ? 1 : 0;
            EXPECT_EQ(core_saw, 1) << polls << " polls a frame, tap before poll " << at;
            EXPECT_EQ(hotkeys_saw, 1) << polls << " polls a frame, tap before poll " << at;
        }
}

// The menu over a running core: each frame the check reads the menu's keys, then the core's frame
// behind the menu polls. Two Down taps in a row (the window gives each change a pass of its own:
// press, release, press, release) are two presses for the menu, however the core's poll fell.
std::vector<bool> menu_down_seen;
bool record_menu_frame(frontend_state_t *, settings_t *, input_bits_t *bits, bool, int64_t)
{
    menu_down_seen.push_back(input_bits_test(bits, BIND_DOWN));
    return true;
}

TEST_F(RealWindow, MenuKeyTapsOverARunningCoreAreEachAPress)
{
    use_window_input();
    settings_t *settings = host_settings();
    settings->bools.menu_unified_controls = false;
    frontend_state_t *st = frontend_state_get_ptr();
    run_loop_menu_hooks hooks{};
    hooks.frame = record_menu_frame;
    run_loop_set_menu_hooks(&hooks);
    st->menu_alive = true;
    uwp_input_reset();
    for (int taps = 1; taps <= 3; taps++)
    {
        menu_down_seen.clear();
        for (int t = 0; t < taps; t++)
        {
            push_key(SDL_SCANCODE_DOWN, true, 0);
            push_key(SDL_SCANCODE_DOWN, false, 0);
        }
        int64_t now = 1000000;
        for (int frame = 0; frame < 4 * taps + 2; frame++)
        {
            pump(*window);
            run_loop_check_state(st, settings, now += 50000);
            uwp_input_poll(); // the core's frame behind the menu
        }
        int presses = 0;
        for (size_t i = 0; i < menu_down_seen.size(); i++)
            presses += menu_down_seen[i] && (i == 0 || !menu_down_seen[i - 1]) ? 1 : 0;
        EXPECT_EQ(presses, taps) << taps << " taps";
        EXPECT_FALSE(menu_down_seen.back()) << "Down stays held after " << taps << " taps";
    }
    st->menu_alive = false;
    menu_driver_install(); // the menu's own hooks again
}

TEST_F(RealWindow, MouseButtonsDeltasAndOneWheelNotch)
{
    uwp_input_reset();
    push_motion(100, 50);
    pump(*window);
    uwp_input_poll();
    push_button(SDL_BUTTON_LEFT, true, 110, 60);
    push_button(SDL_BUTTON_RIGHT, true, 110, 60);
    push_wheel(1);
    pump(*window);
    uwp_input_poll();
    EXPECT_EQ(uwp_mouse_state(VEXA_DEVICE_ID_MOUSE_X, true), 110);
    EXPECT_EQ(uwp_mouse_state(VEXA_DEVICE_ID_MOUSE_X, false), 10);
    EXPECT_EQ(uwp_mouse_state(VEXA_DEVICE_ID_MOUSE_Y, false), 10);
    EXPECT_EQ(uwp_mouse_state(VEXA_DEVICE_ID_MOUSE_LEFT, false), 1);
    EXPECT_EQ(uwp_mouse_state(VEXA_DEVICE_ID_MOUSE_RIGHT, false), 1);
    EXPECT_EQ(uwp_mouse_state(VEXA_DEVICE_ID_MOUSE_MIDDLE, false), 0);
    // One whole notch is a wheel-up for one poll and is used up by it.
    EXPECT_EQ(uwp_mouse_state(VEXA_DEVICE_ID_MOUSE_WHEELUP, false), 1);
    EXPECT_EQ(uwp_mouse_state(VEXA_DEVICE_ID_MOUSE_WHEELDOWN, false), 0);
    push_button(SDL_BUTTON_LEFT, false, 110, 60);
    pump(*window);
    uwp_input_poll();
    EXPECT_EQ(uwp_mouse_state(VEXA_DEVICE_ID_MOUSE_WHEELUP, false), 0);
    EXPECT_EQ(uwp_mouse_state(VEXA_DEVICE_ID_MOUSE_LEFT, false), 0);
    EXPECT_EQ(uwp_mouse_state(VEXA_DEVICE_ID_MOUSE_RIGHT, false), 1);
    EXPECT_EQ(uwp_mouse_state(VEXA_DEVICE_ID_MOUSE_X, false), 0);
}

TEST_F(RealWindow, TwoTouchPointsGiveTwoRecords)
{
    uwp_input_reset();
    push_finger(SDL_FINGERDOWN, 11, 0.25f, 0.5f);
    push_finger(SDL_FINGERDOWN, 22, 0.75f, 0.5f);
    pump(*window);
    uwp_input_poll();
    const uwp_pointer_state *f = uwp_input_frame_get();
    ASSERT_EQ(f->touch_count, 2u);
    EXPECT_EQ(f->touches[0].pointer_id, 11u);
    EXPECT_EQ(f->touches[1].pointer_id, 22u);
    EXPECT_TRUE(f->touches[0].in_contact);
    EXPECT_LT(f->touches[0].full_x, 0);
    EXPECT_GT(f->touches[1].full_x, 0);
    // A lifted contact frees its record for the next finger.
    push_finger(SDL_FINGERUP, 11, 0.25f, 0.5f);
    push_finger(SDL_FINGERDOWN, 33, 0.5f, 0.5f);
    pump(*window);
    uwp_input_poll();
    EXPECT_EQ(f->touch_count, 2u);
    EXPECT_EQ(f->touches[0].pointer_id, 33u);

    // A tap inside one pass is in contact for one poll.
    auto contacts = [f]()
    {
        int n = 0;
        for (uint32_t i = 0; i < f->touch_count && i < UWP_MAX_TOUCHES; i++)
            n += f->touches[i].in_contact ? 1 : 0;
        return n;
    };
    push_finger(SDL_FINGERUP, 22, 0.75f, 0.5f);
    push_finger(SDL_FINGERUP, 33, 0.5f, 0.5f);
    pump(*window);
    uwp_input_poll();
    push_finger(SDL_FINGERDOWN, 44, 0.5f, 0.5f);
    push_finger(SDL_FINGERUP, 44, 0.5f, 0.5f);
    pump(*window);
    uwp_input_poll();
    EXPECT_EQ(contacts(), 1);
    pump(*window);
    uwp_input_poll();
    EXPECT_EQ(contacts(), 0);
}

// The X display and window of a core window; false when it is not an X11 one.
bool x11_window(winrt_ui::CoreWindow &window, Display **display, Window *x_window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo((SDL_Window *)window.NativeWindow(), &info) ||
        info.subsystem != SDL_SYSWM_X11)
        return false;
    *display = info.info.x11.display;
    *x_window = info.info.x11.window;
    return true;
}

// The size of the X window as the X server has it (not as SDL believes it), {-1, -1} when the
// window is not an X11 one.
std::pair<int, int> x11_size(winrt_ui::CoreWindow &window)
{
    Display *d = nullptr;
    Window w = 0;
    XWindowAttributes a{};
    if (!x11_window(window, &d, &w) || !XGetWindowAttributes(d, w, &a))
        return {-1, -1};
    return {a.width, a.height};
}

// The virtual display runs no window manager, so nothing answers SDL's full-screen request: the
// window kept its size while the window and SDL reported the display's, and the picture and the
// notifications were drawn for a surface of the display's size into the smaller window (black,
// or its corner of the picture). After leaving full screen the display's size stayed.
TEST_F(RealWindow, FullScreenCoversTheDisplayAndLeavesItWithoutAWindowManager)
{
    const std::pair<int, int> windowed = x11_size(*window);
    if (windowed.first < 0)
        GTEST_SKIP() << "not an X11 window";
    ASSERT_EQ(windowed, std::make_pair(window->Width(), window->Height()));
    int screen_w = 0, screen_h = 0;
    window->ScreenSize(&screen_w, &screen_h);
    ASSERT_NE(std::make_pair(screen_w, screen_h), windowed)
        << "the window already covers the display";

    window->SetFullScreen(true);
    pump(*window);
    EXPECT_TRUE(window->IsFullScreen());
    EXPECT_EQ(x11_size(*window), std::make_pair(screen_w, screen_h));
    EXPECT_EQ(std::make_pair(window->Width(), window->Height()),
              std::make_pair(screen_w, screen_h));

    window->SetFullScreen(false);
    pump(*window);
    EXPECT_FALSE(window->IsFullScreen());
    EXPECT_EQ(x11_size(*window), windowed);
    EXPECT_EQ(std::make_pair(window->Width(), window->Height()), windowed);
}

// Where the X server has the window's top left corner, {-1, -1} when it is not an X11 window.
std::pair<int, int> x11_origin(winrt_ui::CoreWindow &window)
{
    Display *d = nullptr;
    Window w = 0, child = 0;
    int x = 0, y = 0;
    if (!x11_window(window, &d, &w) ||
        !XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child))
        return {-1, -1};
    return {x, y};
}

// The usable bounds of the display the window is on, which must leave room for windows of a few
// hundred pixels.
void roomy_work_area(winrt_ui::CoreWindow &window, SDL_Rect *area)
{
    SDL_Window *sdl = (SDL_Window *)window.NativeWindow();
    ASSERT_EQ(SDL_GetDisplayUsableBounds(SDL_GetWindowDisplayIndex(sdl), area), 0)
        << SDL_GetError();
    ASSERT_GT(area->w, 200);
    ASSERT_GT(area->h, 200);
}

// A window placed for its first size kept that place when it grew, so after a full screen the
// program started in, its larger windowed size hung off the display's edge.
TEST_F(RealWindow, AGrownWindowStaysOnItsDisplay)
{
    if (x11_origin(*window).first < 0)
        GTEST_SKIP() << "not an X11 window";
    SDL_Window *sdl = (SDL_Window *)window->NativeWindow();
    SDL_Rect area{};
    ASSERT_NO_FATAL_FAILURE(roomy_work_area(*window, &area));
    // Placed near the far corner, with room for a small window only.
    ASSERT_TRUE(window->TryResizeView(area.w / 4, area.h / 4));
    SDL_SetWindowPosition(sdl, area.x + area.w / 2, area.y + area.h / 2);
    pump(*window);
    window->SetFullScreen(true);
    pump(*window);
    window->SetFullScreen(false);
    pump(*window);
    const int w = area.w * 9 / 10, h = area.h * 9 / 10;
    ASSERT_TRUE(window->TryResizeView(w, h));
    pump(*window);
    ASSERT_EQ(x11_size(*window), std::make_pair(w, h));
    const std::pair<int, int> at = x11_origin(*window);
    EXPECT_GE(at.first, area.x);
    EXPECT_GE(at.second, area.y);
    EXPECT_LE(at.first + w, area.x + area.w);
    EXPECT_LE(at.second + h, area.y + area.h);
}

// A window is scaled down to the work area in its own shape, each side rounded down; one that
// fits, or an area that cannot be told (0), leaves the size as it is.
TEST(WindowFit, ScalesDownToTheAreaInTheSameShape)
{
    struct Case
    {
        unsigned w, h, area_w, area_h, want_w, want_h;
    } cases[] = {
        {640, 480, 800, 600, 640, 480},      // fits
        {1920, 1440, 800, 600, 800, 600},    // the same shape as the area
        {1920, 1440, 1280, 1024, 1280, 960}, // wider than the area's shape: width-bound
        {1920, 1080, 1000, 1000, 1000, 562}, // 16:9 into a square
        {960, 1440, 1280, 720, 480, 720},    // taller: height-bound
        {1920, 1440, 0, 600, 1920, 1440},    // no area
        {4000000000u, 1, 800, 600, 800, 1},  // no overflow, never a side of 0
    };
    for (const Case &c : cases)
    {
        unsigned w = c.w, h = c.h;
        winrt_ui::window_fit_within(&w, &h, c.area_w, c.area_h);
        EXPECT_EQ(w, c.want_w) << c.w << "x" << c.h << " into " << c.area_w << "x" << c.area_h;
        EXPECT_EQ(h, c.want_h) << c.w << "x" << c.h << " into " << c.area_w << "x" << c.area_h;
    }
}

// The video mode the frontend asks for at the default scale of a 640 x 480 picture (1920 x 1440)
// is larger than this display: the window opens as large as its work area allows, in the
// picture's shape, and the video layer reads that size.
TEST_F(RealWindow, AVideoModeLargerThanTheDisplayFitsItsWorkArea)
{
    if (x11_origin(*window).first < 0)
        GTEST_SKIP() << "not an X11 window";
    SDL_Window *sdl = (SDL_Window *)window->NativeWindow();
    SDL_Rect area{};
    ASSERT_EQ(SDL_GetDisplayUsableBounds(SDL_GetWindowDisplayIndex(sdl), &area), 0)
        << SDL_GetError();
    ASSERT_LT(area.w, 1920);
    ASSERT_TRUE(win32_set_video_mode(1920, 1440, false));
    pump(*window);
    const std::pair<int, int> size = x11_size(*window);
    EXPECT_LE(size.first, area.w);
    EXPECT_LE(size.second, area.h);
    EXPECT_TRUE(size.first == area.w || size.second == area.h) << "as large as fits";
    EXPECT_NEAR(double(size.first) / size.second, 4.0 / 3.0, 0.01);
    bool quit = false, resized = false;
    unsigned w = 0, h = 0;
    uwp_check_window(nullptr, &quit, &resized, &w, &h);
    EXPECT_TRUE(resized);
    EXPECT_EQ(std::make_pair(int(w), int(h)), size);

    // A mode that fits is taken as it is.
    ASSERT_TRUE(win32_set_video_mode(320, 240, false));
    pump(*window);
    EXPECT_EQ(x11_size(*window), std::make_pair(320, 240));
}

// The window a game gets does not depend on how it was started. Started with content, the window
// goes from the size it opened at to the game's video mode; started into the menu, it takes the
// menu's mode first. Both end at the same size and place. The window opened centred and keeps its
// centre at each mode (kept at its corner, the menu's larger window touched the display's right
// edge), moved only as far as the work area needs.
TEST_F(RealWindow, AGamesWindowIsTheSameAfterTheMenuAndStaysCentred)
{
    if (x11_origin(*window).first < 0)
        GTEST_SKIP() << "not an X11 window";
    SDL_Rect area{};
    ASSERT_NO_FATAL_FAILURE(roomy_work_area(*window, &area));
    auto centre = [&]()
    {
        const std::pair<int, int> at = x11_origin(*window), size = x11_size(*window);
        return std::make_pair(at.first + size.first / 2, at.second + size.second / 2);
    };
    auto expect_inside = [&]()
    {
        const std::pair<int, int> at = x11_origin(*window), size = x11_size(*window);
        EXPECT_GE(at.first, area.x);
        EXPECT_GE(at.second, area.y);
        EXPECT_LE(at.first + size.first, area.x + area.w);
        EXPECT_LE(at.second + size.second, area.y + area.h);
    };
    const std::pair<int, int> opened = x11_size(*window), opened_centre = centre();
    ASSERT_LT(opened.first, area.w) << "the window opens smaller than the display";
    EXPECT_NEAR(opened_centre.first, area.x + area.w / 2, 1);
    EXPECT_NEAR(opened_centre.second, area.y + area.h / 2, 1);

    // The game's mode, its picture at the default scale, is larger than the display.
    const unsigned game_w = (unsigned)area.w * 2, game_h = (unsigned)area.w * 3 / 2;
    ASSERT_TRUE(win32_set_video_mode(game_w, game_h, false));
    pump(*window);
    const std::pair<int, int> direct_size = x11_size(*window), direct_at = x11_origin(*window);
    expect_inside();

    // Again from the size it opened at, through the menu's mode (half the display's width).
    ASSERT_TRUE(win32_set_video_mode((unsigned)opened.first, (unsigned)opened.second, false));
    pump(*window);
    EXPECT_EQ(x11_size(*window), opened);
    ASSERT_TRUE(win32_set_video_mode((unsigned)area.w / 2, (unsigned)area.w * 3 / 8, false));
    pump(*window);
    EXPECT_EQ(x11_size(*window), std::make_pair(area.w / 2, area.w * 3 / 8));
    EXPECT_NEAR(centre().first, opened_centre.first, 1);
    EXPECT_NEAR(centre().second, opened_centre.second, 1);
    expect_inside();
    ASSERT_TRUE(win32_set_video_mode(game_w, game_h, false));
    pump(*window);
    EXPECT_EQ(x11_size(*window), direct_size);
    EXPECT_EQ(x11_origin(*window), direct_at);
    expect_inside();
}

// The place and size kept for the next start ("video_windowed_position_x", "_y", "_width",
// "_height").
std::array<uint32_t, 4> kept_placement(void)
{
    const settings_t *s = host_settings();
    return {s->uints.video_windowed_position_x, s->uints.video_windowed_position_y,
            s->uints.video_windowed_position_width, s->uints.video_windowed_position_height};
}

// Where and how large the X server has the window, in the order of kept_placement.
std::array<uint32_t, 4> x11_placement(winrt_ui::CoreWindow &window)
{
    const std::pair<int, int> at = x11_origin(window), size = x11_size(window);
    return {(uint32_t)at.first, (uint32_t)at.second, (uint32_t)size.first, (uint32_t)size.second};
}

// What a window manager does when the user drags or resizes the window: the X window is
// configured behind SDL's back, and its events reach the window at the next pass.
void user_configures(winrt_ui::CoreWindow &window, unsigned mask, int x, int y, int w, int h)
{
    Display *d = nullptr;
    Window xw = 0;
    ASSERT_TRUE(x11_window(window, &d, &xw));
    XWindowChanges changes{};
    changes.x = x;
    changes.y = y;
    changes.width = w;
    changes.height = h;
    XConfigureWindow(d, xw, mask, &changes);
    XSync(d, False);
    pump(window);
}

// The size init_video asks for, for a 320 x 240 picture.
std::pair<unsigned, unsigned> opening_size(void)
{
    vexa_game_geometry geom{320, 240, 320, 240, 4.0f / 3.0f};
    unsigned w = 0, h = 0;
    video_driver_window_size(host_settings(), &geom, 4.0f / 3.0f, false, &w, &h);
    return {w, h};
}

// A real X11 window with a roomy work area and the default settings (again after the test).
class RememberedWindow : public RealWindow
{
protected:
    void SetUp() override
    {
        RealWindow::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (x11_origin(*window).first < 0)
            GTEST_SKIP() << "not an X11 window";
        ASSERT_NO_FATAL_FAILURE(roomy_work_area(*window, &area));
        host_config_set_defaults();
        s = host_settings();
    }
    void TearDown() override
    {
        host_config_set_defaults();
        RealWindow::TearDown();
    }
    void set_kept(const std::array<uint32_t, 4> &kept)
    {
        s->uints.video_windowed_position_x = kept[0];
        s->uints.video_windowed_position_y = kept[1];
        s->uints.video_windowed_position_width = kept[2];
        s->uints.video_windowed_position_height = kept[3];
    }
    SDL_Rect area{};
    settings_t *s = nullptr;
};

// With "Remember Window Position and Size" on, each move and resize of the window (not of a
// full screen, nor of the window the program launched with before the frontend sized it) goes into
// the settings, marked modified; saved and loaded again, the window of the next start opens there
// at that size.
TEST_F(RememberedWindow, WithSavePositionsTheNextWindowOpensWhereTheUserLeftIt)
{
    s->bools.video_window_save_positions = true;
    const std::array<uint32_t, 4> defaults = kept_placement();
    s->modified = false;

    // The launch window, which the frontend has not sized yet, is not the user's.
    ASSERT_NO_FATAL_FAILURE(user_configures(*window, CWX | CWY, area.x + 5, area.y + 5, 0, 0));
    EXPECT_EQ(kept_placement(), defaults);
    EXPECT_FALSE(s->modified);

    ASSERT_TRUE(win32_set_video_mode((unsigned)area.w / 2, (unsigned)area.h / 2, false));
    pump(*window);
    EXPECT_EQ(kept_placement(), x11_placement(*window));
    // The user resizes it, then drags it.
    const int x = area.x + area.w / 8, y = area.y + area.h / 10, w = area.w / 3, h = area.h / 4;
    ASSERT_NO_FATAL_FAILURE(user_configures(*window, CWWidth | CWHeight, 0, 0, w, h));
    EXPECT_EQ(kept_placement()[2], (uint32_t)w);
    EXPECT_EQ(kept_placement()[3], (uint32_t)h);
    EXPECT_TRUE(s->modified);
    ASSERT_NO_FATAL_FAILURE(user_configures(*window, CWX | CWY, x, y, 0, 0));
    const std::array<uint32_t, 4> left = {(uint32_t)x, (uint32_t)y, (uint32_t)w, (uint32_t)h};
    ASSERT_EQ(x11_placement(*window), left);
    EXPECT_EQ(kept_placement(), left);

    // Full screen and back: the display's size is never kept as the window's.
    int screen_w = 0, screen_h = 0;
    window->ScreenSize(&screen_w, &screen_h);
    ASSERT_TRUE(win32_set_video_mode((unsigned)screen_w, (unsigned)screen_h, true));
    pump(*window);
    ASSERT_EQ(x11_size(*window), std::make_pair(screen_w, screen_h));
    EXPECT_EQ(kept_placement(), left);
    const std::pair<unsigned, unsigned> size = opening_size();
    ASSERT_TRUE(win32_set_video_mode(size.first, size.second, false));
    pump(*window);
    EXPECT_EQ(x11_placement(*window), left);
    EXPECT_EQ(kept_placement(), left);

    // The next start reads what the exit saved.
    const std::string path = std::string(std::getenv("QV_TEST_HOME")) + "/save_positions.cfg";
    ASSERT_TRUE(config_save_file(path.c_str()));
    host_config_set_defaults();
    ASSERT_EQ(kept_placement(), defaults);
    ASSERT_TRUE(config_load_file(config_frontend_get(), path.c_str(), host_settings()));
    ASSERT_TRUE(host_settings()->bools.video_window_save_positions);
    EXPECT_EQ(kept_placement(), left);
    window.reset();
    window.reset(new winrt_ui::CoreWindow());
    ASSERT_EQ(app->SetWindow(window.get()), winrt_ui::S_OK);
    pump(*window);
    ASSERT_NE(x11_placement(*window), left) << "the launch window opens elsewhere";
    EXPECT_EQ(opening_size(), std::make_pair((unsigned)w, (unsigned)h));
    ASSERT_TRUE(win32_set_video_mode(opening_size().first, opening_size().second, false));
    pump(*window);
    EXPECT_EQ(x11_placement(*window), left);
    EXPECT_EQ(kept_placement(), left);
}

// A place and size kept on a larger desktop (or written by hand) open the window no larger than
// the work area, and inside it: against its far edges when the place lies beyond them.
TEST_F(RememberedWindow, ARememberedPlaceOffTheDisplayOpensInsideItsWorkArea)
{
    const uint32_t beyond_x = (uint32_t)(area.x + area.w + 500), beyond_y = 4000000000u;
    const uint32_t aw = (uint32_t)area.w, ah = (uint32_t)area.h;
    struct Case
    {
        std::array<uint32_t, 4> kept, opens;
    } cases[] = {
        {{beyond_x, beyond_y, aw * 2, ah * 2}, {(uint32_t)area.x, (uint32_t)area.y, aw, ah}},
        {{beyond_x, beyond_y, aw / 2, ah / 2},
         {(uint32_t)area.x + aw - aw / 2, (uint32_t)area.y + ah - ah / 2, aw / 2, ah / 2}},
    };
    s->bools.video_window_save_positions = true;
    for (const Case &c : cases)
    {
        set_kept(c.kept);
        ASSERT_TRUE(win32_set_video_mode(opening_size().first, opening_size().second, false));
        pump(*window);
        EXPECT_EQ(x11_placement(*window), c.opens) << c.kept[2] << "x" << c.kept[3];
        EXPECT_EQ(kept_placement(), c.opens) << c.kept[2] << "x" << c.kept[3];
    }
}

// With it off (the default), moves and resizes leave the settings alone and the next window opens
// centred at the scale's size. Turned on from the menu, the window is kept as it is then.
TEST_F(RememberedWindow, WithoutSavePositionsNothingIsKeptUntilItIsTurnedOn)
{
    ASSERT_FALSE(s->bools.video_window_save_positions);
    set_kept({(uint32_t)area.x + 10, (uint32_t)area.y + 10, 200, 150});
    const std::array<uint32_t, 4> before = kept_placement();
    s->modified = false;

    const std::pair<unsigned, unsigned> size = opening_size();
    EXPECT_EQ(size, std::make_pair(960u, 720u)) << "the scale's size, not the kept one";
    ASSERT_TRUE(win32_set_video_mode((unsigned)area.w / 2, (unsigned)area.h / 2, false));
    pump(*window);
    const std::pair<int, int> at = x11_origin(*window);
    EXPECT_NEAR(at.first + area.w / 4, area.x + area.w / 2, 1) << "centred";
    EXPECT_NEAR(at.second + area.h / 4, area.y + area.h / 2, 1) << "centred";
    ASSERT_NO_FATAL_FAILURE(user_configures(*window, CWX | CWY | CWWidth | CWHeight, area.x + 30,
                                            area.y + 20, 300, 200));
    EXPECT_EQ(kept_placement(), before);
    EXPECT_FALSE(s->modified);

    s->bools.video_window_save_positions = true;
    setting_entry_t entry{};
    entry.type = SETTING_TYPE_BOOL;
    entry.label_msg = MSG_ID_KEY_VIDEO_WINDOW_SAVE_POSITION;
    entry.value.boolean = &s->bools.video_window_save_positions;
    setting_general_write_handler(&entry);
    const std::array<uint32_t, 4> now = {(uint32_t)area.x + 30, (uint32_t)area.y + 20, 300, 200};
    EXPECT_EQ(kept_placement(), now);
    EXPECT_TRUE(s->modified);
}

// Last: closing marks the application as ending for the rest of the process.
TEST_F(RealWindow, CloseReachesTheQuitFlag)
{
    push_window(*window, SDL_WINDOWEVENT_CLOSE);
    pump(*window);
    EXPECT_TRUE(app->window_closed);
    bool quit = false, resized = false;
    unsigned w = 0, h = 0;
    uwp_check_window(nullptr, &quit, &resized, &w, &h);
    EXPECT_TRUE(quit);
}

} // namespace
