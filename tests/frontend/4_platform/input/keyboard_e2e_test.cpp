// The frontend in this process with a real SDL window on a virtual X display: key events pushed
// into the window's queue press the core's buttons through the default binds, and reach the core's
// keyboard callback only when no bind uses the key; the menu's bind capture takes keys from the
// same events, with Return as its skip key. The frontend runs on a clock of the test's own, so that
// no timeout (the capture's five seconds per bind) runs out while the machine is busy.
#include <gtest/gtest.h>

#include "support/inprocess_host.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <queues/task_queue.h>

#include "1_base/configuration/input_binds.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/host_sys.h"
#include "4_platform/input/input_state.h"
#include "5_host/runloop/runloop.h"
#include "6_menu/input/menu_input.h"
#include "6_menu/menu_driver.h"
#include "6_menu/settings/setting_entry.h"
#include "7_app/app_view.h"

namespace
{

std::string home()
{
    const char *h = std::getenv("QV_TEST_HOME");
    return h ? h : "/tmp";
}

void push_key(SDL_Scancode sc, bool down, bool repeat = false)
{
    SDL_Event e;
    SDL_zero(e);
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

// Time passes only by the frontend's own sleeps.
struct test_clock
{
    static inline int64_t usec = 0;
    static int64_t now()
    {
        return usec;
    }
    static void sleep(unsigned ms)
    {
        usec += (int64_t)ms * 1000;
    }
};

class KeyboardE2E : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test_clock::usec = 1000000000;
        host_clock_set(test_clock::now, test_clock::sleep);
    }
    void TearDown() override
    {
        host_clock_set(nullptr, nullptr);
    }
};

TEST_F(KeyboardE2E, BoundKeysPressButtonsAndOthersReachTheCore)
{
    ASSERT_TRUE(winrt_ui::display_available());
    std::string dir = home() + "/keyboard";
    ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    std::ofstream(dir + "/game.bin") << std::string(64, 'x');
    std::ofstream(dir + "/test.cfg")
        << "load_dummy_on_core_shutdown = \"false\"\nconfig_save_on_exit = \"false\"\n"
           "audio_enable = \"false\"\n";
    std::string trace = dir + "/trace.txt";
    setenv("TESTCORE_TRACE", trace.c_str(), 1);

    App app;
    winrt_ui::CoreWindow window;
    ASSERT_FALSE(window.IsHeadless());
    ASSERT_EQ(app.SetWindow(&window), winrt_ui::S_OK);
    std::vector<std::string> args = {"quorvane_app",   "-L", TESTCORE_PATH, "-c", dir + "/test.cfg",
                                     dir + "/game.bin"};
    std::vector<char *> argv;
    ASSERT_EQ(inproc::start_frontend(args, argv), 0);

    // Runs the loop as the application view does until the core has run one more frame.
    auto frame = [&]() -> uint32_t
    {
        uint32_t before = inproc::sysram_u32(0x08);
        for (int i = 0; i < 200 && inproc::sysram_u32(0x08) == before; i++)
        {
            window.Dispatcher()->ProcessEvents(
                winrt_ui::CoreProcessEventsOption::ProcessAllIfPresent);
            frontend_state_get_ptr()->frame_limit_min_time = 0;
            if (frontend_iterate() == -1)
                ADD_FAILURE() << "the loop ended";
            task_queue_check();
        }
        EXPECT_NE(inproc::sysram_u32(0x08), before);
        return inproc::sysram_u32(0x10); // the input bits of that frame
    };
    frame();
    push_key(SDL_SCANCODE_RETURN, true);
    uint32_t held = frame();
    push_key(SDL_SCANCODE_RETURN, false);
    uint32_t released = frame();
    push_key(SDL_SCANCODE_G, true);
    frame();
    push_key(SDL_SCANCODE_G, false);
    frame();
    // A tap between two frames, its press and its release taken in two passes of the window's
    // events, is seen in one frame.
    push_key(SDL_SCANCODE_RETURN, true);
    window.Dispatcher()->ProcessEvents(winrt_ui::CoreProcessEventsOption::ProcessAllIfPresent);
    push_key(SDL_SCANCODE_RETURN, false);
    window.Dispatcher()->ProcessEvents(winrt_ui::CoreProcessEventsOption::ProcessAllIfPresent);
    uint32_t tapped = frame();
    uint32_t after_tap = frame();
    frontend_exit();
    unsetenv("TESTCORE_TRACE");

    // Enter is start's key: start is pressed while it is held.
    EXPECT_EQ(held, 1u << VEXA_DEVICE_ID_JOYPAD_START);
    EXPECT_EQ(released, 0u);
    EXPECT_EQ(tapped, 1u << VEXA_DEVICE_ID_JOYPAD_START) << "the tap was lost";
    EXPECT_EQ(after_tap, 0u);
    std::ifstream in(trace);
    std::string line, keys;
    while (std::getline(in, line))
        if (line.find(" key ") != std::string::npos)
            keys += line.substr(line.find(" key ") + 1) + "\n";
    // Enter comes as the keypad's Enter and is withheld (bound); "g" is not bound and arrives.
    EXPECT_EQ(keys.find("code=271"), std::string::npos) << keys;
    EXPECT_EQ(keys.find("code=13 "), std::string::npos) << keys;
    EXPECT_NE(keys.find("key down=1 code=103 "), std::string::npos) << keys;
    EXPECT_NE(keys.find("key down=0 code=103 "), std::string::npos) << keys;
}

// Bind capture from the window's key events. The Return whose press opened the capture (held and
// repeating, then released) is not taken as the bind; the next key is. A new Return press during
// the capture skips the current bind with its value unchanged, once however long it is held, and
// a held key's repeats are not taken for the following binds.
TEST_F(KeyboardE2E, BindCaptureSkipsOnReturnAndTakesTheNextKey)
{
    ASSERT_TRUE(winrt_ui::display_available());
    std::string dir = home() + "/keyboard_bind";
    ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    std::ofstream(dir + "/game.bin") << std::string(64, 'x');
    std::ofstream(dir + "/test.cfg")
        << "load_dummy_on_core_shutdown = \"false\"\nconfig_save_on_exit = \"false\"\n"
           "audio_enable = \"false\"\nvideo_driver = \"null\"\n";
    App app;
    winrt_ui::CoreWindow window;
    ASSERT_FALSE(window.IsHeadless());
    ASSERT_EQ(app.SetWindow(&window), winrt_ui::S_OK);
    std::vector<std::string> args = {"quorvane_app",   "-L", TESTCORE_PATH, "-c", dir + "/test.cfg",
                                     dir + "/game.bin"};
    std::vector<char *> argv;
    ASSERT_EQ(inproc::start_frontend(args, argv), 0);
    ASSERT_NE(menu_handle_get(), nullptr);
    frontend_state_t *st = frontend_state_get_ptr();
    menu_bind_state_t *capture = menu_bind_state_get_ptr();
    input_bind_t *binds = input_binds_get(0);
    ASSERT_NE(binds, nullptr);
    std::vector<input_bind_t> saved(binds, binds + 24);

    char prompt[256];
    // One menu frame of the capture after the window's events; true when the capture ended.
    auto step = [&](int64_t later = 0)
    {
        window.Dispatcher()->ProcessEvents(winrt_ui::CoreProcessEventsOption::ProcessAllIfPresent);
        return menu_bind_capture_iterate(host_settings(), prompt, sizeof(prompt),
                                         menu_time_usec() + later);
    };
    setting_entry_t setting{};
    setting.type = SETTING_TYPE_BIND;
    setting.bind_type = 1573;
    setting.index_offset = 0;

    // One bind, opened by Return.
    binds[0].key = VEXAK_z;
    setting.value.keybind = &binds[0];
    push_key(SDL_SCANCODE_RETURN, true);
    window.Dispatcher()->ProcessEvents(winrt_ui::CoreProcessEventsOption::ProcessAllIfPresent);
    ASSERT_TRUE(menu_bind_capture_start(1, &setting));
    for (int i = 0; i < 3; i++)
    {
        push_key(SDL_SCANCODE_RETURN, true, true);
        EXPECT_FALSE(step()) << "the held Return ended the capture";
    }
    push_key(SDL_SCANCODE_RETURN, false);
    EXPECT_FALSE(step()) << "releasing Return ended the capture";
    EXPECT_EQ(binds[0].key, (unsigned)VEXAK_z);
    push_key(SDL_SCANCODE_G, true);
    EXPECT_TRUE(step());
    EXPECT_EQ(binds[0].key, (unsigned)VEXAK_g);
    push_key(SDL_SCANCODE_G, false);
    step();
    EXPECT_EQ(input_state_get_ptr()->keyboard_press_cb, nullptr);

    // All binds of the user: a new Return press skips the first bind, holding it skips no more,
    // and the next key goes to the second bind.
    binds[0].key = VEXAK_z;
    binds[1].key = VEXAK_x;
    ASSERT_TRUE(menu_bind_capture_start(2, &setting));
    EXPECT_FALSE(step());
    EXPECT_EQ(capture->begin, 1573u);
    push_key(SDL_SCANCODE_RETURN, true);
    EXPECT_FALSE(step());
    EXPECT_EQ(capture->begin, 1574u) << "Return did not skip the bind";
    EXPECT_EQ(binds[0].key, (unsigned)VEXAK_z) << "the skipped bind changed";
    for (int i = 0; i < 3; i++)
    {
        push_key(SDL_SCANCODE_RETURN, true, true);
        EXPECT_FALSE(step());
    }
    push_key(SDL_SCANCODE_RETURN, false);
    EXPECT_FALSE(step());
    EXPECT_EQ(capture->begin, 1574u) << "the held Return skipped another bind";
    EXPECT_EQ(binds[1].key, (unsigned)VEXAK_x);
    push_key(SDL_SCANCODE_G, true);
    EXPECT_FALSE(step());
    EXPECT_EQ(binds[1].key, (unsigned)VEXAK_g);
    EXPECT_EQ(capture->begin, 1575u);
    // The key's repeats while it is held are no new presses.
    for (int i = 0; i < 3; i++)
    {
        push_key(SDL_SCANCODE_G, true, true);
        EXPECT_FALSE(step());
    }
    EXPECT_EQ(capture->begin, 1575u) << "the held key was taken for the next bind too";
    EXPECT_EQ(binds[2].key, saved[2].key);
    push_key(SDL_SCANCODE_G, false);
    // The remaining binds time out one per frame.
    bool done = false;
    for (int i = 0; i < 40 && !done; i++)
        done = step(3600LL * 1000000);
    EXPECT_TRUE(done);
    EXPECT_EQ(input_state_get_ptr()->keyboard_press_cb, nullptr);

    std::copy(saved.begin(), saved.end(), binds);
    frontend_exit();
}

} // namespace
