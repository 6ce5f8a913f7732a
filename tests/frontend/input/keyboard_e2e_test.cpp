// The frontend in this process with a real SDL window on a virtual X display: key events pushed
// into the window's queue press the core's buttons through the default binds, and reach the core's
// keyboard callback only when no bind uses the key.
#include <gtest/gtest.h>

#include "support/inprocess_host.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <queues/task_queue.h>

#include "app_host/app_view.h"
#include "quorvane/frontend_state.h"
#include "quorvane/runloop.h"

namespace
{

std::string home()
{
    const char *h = std::getenv("QV_TEST_HOME");
    return h ? h : "/tmp";
}

void push_key(SDL_Scancode sc, bool down)
{
    SDL_Event e;
    SDL_zero(e);
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

TEST(KeyboardE2E, BoundKeysPressButtonsAndOthersReachTheCore)
{
    ASSERT_TRUE(winrt_ui::display_available());
    std::string dir = home() + "/keyboard";
    ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    std::ofstream(dir + "/game.bin") << std::string(64, 'x');
    std::ofstream(dir + "/test.cfg") << "load_dummy_on_core_shutdown = \"false\"\nconfig_save_on_exit = \"false\"\n"
                                        "audio_enable = \"false\"\n";
    std::string trace = dir + "/trace.txt";
    setenv("TESTCORE_TRACE", trace.c_str(), 1);

    App app;
    winrt_ui::CoreWindow window;
    ASSERT_FALSE(window.IsHeadless());
    ASSERT_EQ(app.SetWindow(&window), winrt_ui::S_OK);
    std::vector<std::string> args = {"quorvane_app", "-L", TESTCORE_PATH, "-c", dir + "/test.cfg", dir + "/game.bin"};
    std::vector<char *> argv;
    ASSERT_EQ(inproc::start_frontend(args, argv), 0);

    // Runs the loop as the application view does until the core has run one more frame.
    auto frame = [&]() -> uint32_t {
        uint32_t before = inproc::sysram_u32(0x08);
        for (int i = 0; i < 200 && inproc::sysram_u32(0x08) == before; i++)
        {
            window.Dispatcher()->ProcessEvents(winrt_ui::CoreProcessEventsOption::ProcessAllIfPresent);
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
    frontend_exit();
    unsetenv("TESTCORE_TRACE");

    // Enter is start's key: start is pressed while it is held.
    EXPECT_EQ(held, 1u << VEXA_DEVICE_ID_JOYPAD_START);
    EXPECT_EQ(released, 0u);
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

} // namespace
