// The frontend started in this process on the test core, with a virtual SDL game controller as the
// pad: scripted presses reach the core through the XInput stand-in, the built-in profile, binds,
// turbo and remaps, and unplugging and plugging the pad shows its notices.
#include <gtest/gtest.h>

#include "support/inprocess_host.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <queues/message_queue.h>
#include <queues/task_queue.h>

#include "1_base/configuration/input_binds.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/osd_msg.h"
#include "4_platform/input/input_driver.h"
#include "4_platform/input/input_state.h"
#include "5_host/runloop/runloop.h"
#include "6_menu/input/menu_input.h"
#include "6_menu/menu_driver.h"
#include "6_menu/settings/setting_entry.h"

namespace
{

std::string home()
{
    const char *h = std::getenv("QV_TEST_HOME");
    return h ? h : "/tmp";
}

void write_text(const std::string &path, const std::string &text)
{
    std::ofstream(path) << text;
}

// What the core saw in one frame.
struct seen_frame
{
    unsigned bits = 0;
    int lx = 0, ly = 0;
};

// The virtual pad: SDL's game controller buttons and axes, set before a frame, and buttons
// pressed and released again before it (SDL's state brought up to date after each change, as the
// window's event pump does).
struct pad_step
{
    std::vector<SDL_GameControllerButton> buttons;
    Sint16 left_x = 0;
    std::vector<SDL_GameControllerButton> taps = {};
};

struct pad_case
{
    const char *name;
    std::string config; // lines added to the configuration
    std::string remap;  // the core's remap file, or empty
    std::vector<pad_step> script;
    // Checks the frames the core saw, one per script step.
    void (*check)(const std::vector<seen_frame> &frames);
};

class PadE2E : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    }
    void TearDown() override
    {
        detach();
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }

    void attach()
    {
        SDL_VirtualJoystickDesc d;
        SDL_zero(d);
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        d.naxes = SDL_CONTROLLER_AXIS_MAX;
        d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        d.name = "Test Pad";
        device = SDL_JoystickAttachVirtualEx(&d);
        ASSERT_GE(device, 0) << SDL_GetError();
        joy = SDL_JoystickOpen(device);
        ASSERT_NE(joy, nullptr) << SDL_GetError();
    }
    void detach()
    {
        if (joy)
            SDL_JoystickClose(joy);
        joy = nullptr;
        if (device >= 0)
            SDL_JoystickDetachVirtual(device);
        device = -1;
    }
    void set(const pad_step &step)
    {
        for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; b++)
            SDL_JoystickSetVirtualButton(joy, b, 0);
        for (SDL_GameControllerButton b : step.buttons)
            SDL_JoystickSetVirtualButton(joy, b, 1);
        SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_LEFTX, step.left_x);
        for (SDL_GameControllerButton b : step.taps)
        {
            SDL_JoystickSetVirtualButton(joy, b, 1);
            SDL_JoystickUpdate();
            SDL_JoystickSetVirtualButton(joy, b, 0);
            SDL_JoystickUpdate();
        }
    }

    void start(const pad_case &c)
    {
        dir = home() + "/pad_" + c.name;
        std::string cmd = "rm -rf '" + dir + "' && mkdir -p '" + dir + "/remaps/Test Core'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        write_text(dir + "/game.bin", std::string(64, 'x'));
        write_text(
            dir + "/test.cfg",
            "load_dummy_on_core_shutdown = \"false\"\nconfig_save_on_exit = \"false\"\n"
            "audio_enable = \"false\"\nvideo_driver = \"null\"\ninput_remapping_directory = \"" +
                dir + "/remaps\"\njoypad_autoconfig_dir = \"" + dir + "/autoconfig\"\n" + c.config);
        if (!c.remap.empty())
            write_text(dir + "/remaps/Test Core/Test Core.rmp", c.remap);
        trace = dir + "/trace.txt";
        setenv("TESTCORE_TRACE", trace.c_str(), 1);
        args = {"quorvane_app", "-L", TESTCORE_PATH, "-c", dir + "/test.cfg", dir + "/game.bin"};
        ASSERT_EQ(inproc::start_frontend(args, argv), 0);
        started = true;
    }
    void stop()
    {
        if (started)
            frontend_exit();
        started = false;
        unsetenv("TESTCORE_TRACE");
    }

    // Runs the loop until the core has run one more frame (bounded), gathering notices.
    void one_frame()
    {
        uint32_t before = inproc::sysram_u32(0x08);
        for (int i = 0; i < 200 && inproc::sysram_u32(0x08) == before; i++)
        {
            frontend_state_get_ptr()->frame_limit_min_time = 0;
            ASSERT_NE(frontend_iterate(), -1);
            task_queue_check();
            drain_notices();
        }
        ASSERT_NE(inproc::sysram_u32(0x08), before);
    }
    template <typename Cond>
    bool frames_until(Cond cond)
    {
        for (int i = 0; i < 300; i++)
        {
            if (cond())
                return true;
            one_frame();
        }
        return cond();
    }
    void drain_notices()
    {
        osd_msg_lock();
        message_queue_entry e;
        while (osd_msg_queue_get() && message_queue_extract(osd_msg_queue_get(), &e))
            notices.push_back(e.msg);
        osd_msg_unlock();
    }
    bool noticed(const std::string &text)
    {
        for (const std::string &n : notices)
            if (n.find(text) != std::string::npos)
                return true;
        return false;
    }
    // The core's view of its frames, by frame number.
    std::vector<seen_frame> read_trace(uint32_t first, uint32_t count)
    {
        std::vector<seen_frame> out(count);
        std::ifstream in(trace);
        std::string line;
        while (std::getline(in, line))
        {
            unsigned frame = 0, bits = 0;
            int lx = 0, ly = 0, rx = 0, ry = 0;
            size_t at = line.find(" run ");
            if (at == std::string::npos ||
                std::sscanf(line.c_str() + at, " run frame=%u input=%x lx=%d ly=%d rx=%d ry=%d",
                            &frame, &bits, &lx, &ly, &rx, &ry) != 6)
                continue;
            if (frame >= first && frame < first + count)
                out[frame - first] = {bits, lx, ly};
        }
        return out;
    }

    std::string dir, trace;
    std::vector<std::string> args;
    std::vector<char *> argv;
    std::vector<std::string> notices;
    bool started = false;
    int device = -1;
    SDL_Joystick *joy = nullptr;
};

constexpr unsigned BIT_B = 1u << 0, BIT_A = 1u << 8;

const pad_case cases[] = {
    {"buttons",
     "",
     "",
     {{{SDL_CONTROLLER_BUTTON_A}}, {{SDL_CONTROLLER_BUTTON_B}}, {{}}},
     [](const std::vector<seen_frame> &f)
     {
         EXPECT_EQ(f[0].bits, BIT_B);
         EXPECT_EQ(f[1].bits, BIT_A);
         EXPECT_EQ(f[2].bits, 0u);
     }},
    {"taps between two frames",
     "",
     "",
     {{{}, 0, {SDL_CONTROLLER_BUTTON_A}},
      {{}},
      {{SDL_CONTROLLER_BUTTON_B}, 0, {SDL_CONTROLLER_BUTTON_A}},
      {{}}},
     [](const std::vector<seen_frame> &f)
     {
         // Each press is seen for one frame, also beside a held button.
         EXPECT_EQ(f[0].bits, BIT_B);
         EXPECT_EQ(f[1].bits, 0u);
         EXPECT_EQ(f[2].bits, BIT_A | BIT_B);
         EXPECT_EQ(f[3].bits, 0u);
     }},
    {"turbo",
     "input_player1_turbo_btn = \"2\"\ninput_turbo_period = \"6\"\ninput_duty_cycle = \"3\"\n"
     "input_turbo_mode = \"0\"\n",
     "", std::vector<pad_step>(18, pad_step{{SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_X}}),
     [](const std::vector<seen_frame> &f)
     {
         // Three frames on, three off, from whatever phase the frame counter had: every run but
         // the first and the last (which the script cuts) is three frames long.
         std::string seen;
         for (const seen_frame &s : f)
             seen += (s.bits & BIT_B) ? '1' : '0';
         std::vector<size_t> runs;
         for (size_t i = 0; i < seen.size();)
         {
             size_t j = seen.find_first_not_of(seen[i], i);
             j = j == std::string::npos ? seen.size() : j;
             runs.push_back(j - i);
             i = j;
         }
         ASSERT_GE(runs.size(), 4u) << seen;
         for (size_t r = 1; r + 1 < runs.size(); r++)
             EXPECT_EQ(runs[r], 3u) << seen;
     }},
    {"remap",
     "",
     "input_player1_btn_b = \"8\"\n",
     {{{SDL_CONTROLLER_BUTTON_A}}, {{}}},
     [](const std::vector<seen_frame> &f)
     {
         EXPECT_EQ(f[0].bits, BIT_A);
         EXPECT_EQ(f[1].bits, 0u);
     }},
    {"sticks",
     "",
     "input_player1_btn_y = \"17\"\n",
     {{{}, -32768}, {{SDL_CONTROLLER_BUTTON_X}, 0}, {{}, 0}},
     [](const std::vector<seen_frame> &f)
     {
         EXPECT_EQ(f[0].lx, -32767);
         EXPECT_EQ(f[1].lx, -0x7FFF); // the pad's X button (bind y) remapped to L_X-
         EXPECT_EQ(f[1].bits, 0u);
         EXPECT_EQ(f[2].lx, 0);
     }},
};

TEST_F(PadE2E, ScriptedPressesReachTheCore)
{
    for (const pad_case &c : cases)
    {
        SCOPED_TRACE(c.name);
        attach();
        start(c);
        ASSERT_TRUE(frames_until([] { return input_device_info_get(0)->autoconfigured; }));
        EXPECT_TRUE(noticed("XInput Controller configured in port #1"));
        uint32_t first = inproc::sysram_u32(0x08) + 1;
        for (const pad_step &step : c.script)
        {
            set(step);
            one_frame();
        }
        stop();
        c.check(read_trace(first, (uint32_t)c.script.size()));
        detach();
    }
}

TEST_F(PadE2E, UnpluggedAndPluggedBack)
{
    attach();
    start(cases[0]);
    ASSERT_TRUE(frames_until([] { return input_device_info_get(0)->autoconfigured; }));
    detach();
    ASSERT_TRUE(frames_until([this] { return noticed("Device disconnected from port #1"); }));
    EXPECT_FALSE(input_device_info_get(0)->autoconfigured);
    notices.clear();
    attach();
    ASSERT_TRUE(frames_until([] { return input_device_info_get(0)->autoconfigured; }));
    EXPECT_TRUE(noticed("XInput Controller configured in port #1"));
    set({{SDL_CONTROLLER_BUTTON_B}});
    uint32_t frame = inproc::sysram_u32(0x08) + 1;
    one_frame();
    stop();
    EXPECT_EQ(read_trace(frame, 1)[0].bits, BIT_A);
}

// Bind capture in the menu reads the pad through the joypad driver: a button, a stick axis, a
// direction of the pad's hat, and an axis that rests deflected when the capture starts (which is
// never taken for a press). Each captured bind is then read back through the same driver.
TEST_F(PadE2E, BindCaptureTakesButtonsAxesAndHats)
{
    attach();
    start(cases[0]);
    ASSERT_TRUE(frames_until([] { return input_device_info_get(0)->autoconfigured; }));
    ASSERT_NE(menu_handle_get(), nullptr);
    frontend_state_t *st = frontend_state_get_ptr();
    ASSERT_NE(input_state_get_ptr()->joypad, nullptr);
    input_bind_t *binds = input_binds_get(0);
    ASSERT_NE(binds, nullptr);
    const input_bind_t saved = binds[0];

    enum Expect
    {
        BUTTON,
        AXIS,
        HAT
    };
    const struct
    {
        const char *what;
        Sint16 resting_left_x;           // held from before the capture starts
        SDL_GameControllerButton button; // pressed after it started, or INVALID
        SDL_GameControllerAxis axis;     // moved to full after it started, or INVALID
        Expect expect;
    } rows[] = {
        {"a button", 0, SDL_CONTROLLER_BUTTON_Y, SDL_CONTROLLER_AXIS_INVALID, BUTTON},
        {"a stick axis", 0, SDL_CONTROLLER_BUTTON_INVALID, SDL_CONTROLLER_AXIS_RIGHTY, AXIS},
        {"a hat direction", 0, SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDL_CONTROLLER_AXIS_INVALID, HAT},
        {"a button beside a resting axis", -32767, SDL_CONTROLLER_BUTTON_X,
         SDL_CONTROLLER_AXIS_INVALID, BUTTON},
    };
    for (const auto &r : rows)
    {
        SCOPED_TRACE(r.what);
        set({{}, r.resting_left_x});
        one_frame();
        binds[0].joykey = NO_BTN;
        binds[0].joyaxis = AXIS_NONE;
        setting_entry_t setting{};
        setting.type = SETTING_TYPE_BIND;
        setting.value.keybind = &binds[0];
        setting.bind_type = 1573;
        setting.index_offset = 0;
        ASSERT_TRUE(menu_bind_capture_start(1, &setting));
        // A few polls with nothing new: the resting axis must not count.
        char prompt[256];
        int64_t now = menu_time_usec();
        for (int i = 0; i < 3; i++)
            ASSERT_FALSE(
                menu_bind_capture_iterate(host_settings(), prompt, sizeof(prompt), now + i * 1000));
        if (r.button != SDL_CONTROLLER_BUTTON_INVALID)
            SDL_JoystickSetVirtualButton(joy, r.button, 1);
        if (r.axis != SDL_CONTROLLER_AXIS_INVALID)
            SDL_JoystickSetVirtualAxis(joy, r.axis, 32767);
        SDL_JoystickUpdate();
        bool done = false;
        for (int i = 0; i < 20 && !done; i++)
            done = menu_bind_capture_iterate(host_settings(), prompt, sizeof(prompt),
                                             now + 10000 + i * 1000);
        ASSERT_TRUE(done) << "the capture did not end";
        const input_bind_t got = binds[0];
        if (input_state_get_ptr()->joypad->poll)
            input_state_get_ptr()->joypad->poll();
        switch (r.expect)
        {
            case BUTTON:
                ASSERT_NE(got.joykey, NO_BTN);
                EXPECT_EQ(
                    got.joykey & (HAT_UP_MASK | HAT_DOWN_MASK | HAT_LEFT_MASK | HAT_RIGHT_MASK), 0);
                EXPECT_EQ(got.joyaxis, AXIS_NONE);
                EXPECT_TRUE(input_state_get_ptr()->joypad->button(0, got.joykey))
                    << "the captured button reads as held";
                break;
            case AXIS:
                EXPECT_EQ(got.joykey, NO_BTN);
                ASSERT_NE(got.joyaxis, AXIS_NONE);
                EXPECT_GT(std::abs(input_state_get_ptr()->joypad->axis(0, got.joyaxis)), 20000)
                    << "the captured axis reads as moved";
                break;
            case HAT:
                ASSERT_NE(got.joykey, NO_BTN);
                EXPECT_NE(got.joykey & HAT_LEFT_MASK, 0);
                EXPECT_TRUE(input_state_get_ptr()->joypad->button(0, got.joykey))
                    << "the captured direction reads as held";
                break;
        }
        // Release everything before the next row.
        if (r.button != SDL_CONTROLLER_BUTTON_INVALID)
            SDL_JoystickSetVirtualButton(joy, r.button, 0);
        if (r.axis != SDL_CONTROLLER_AXIS_INVALID)
            SDL_JoystickSetVirtualAxis(joy, r.axis, 0);
        one_frame();
    }
    binds[0] = saved;
    stop();
}

} // namespace
