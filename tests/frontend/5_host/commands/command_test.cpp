// The command dispatcher in-process: results of the table, slots, volume, game focus, netplay
// start, cheats, frame limit, pause and hardcore mode; then the test core for saves and closing.
#include <gtest/gtest.h>

#include "support/inprocess_host.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <log/log.h>
#include <queues/message_queue.h>
#include <queues/task_queue.h>

#include "1_base/configuration/configuration.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/osd_msg.h"
#include "2_catalogues/content_aids/cheat_manager.h"
#include "2_catalogues/core_info/core_info.h"
#include "3_core/core_impl.h"
#include "4_platform/app_host/uwp_window.h"
#include "4_platform/audio/audio_dspfilter.h"
#include "4_platform/gfx/video/video_driver.h"
#include "4_platform/gfx/widgets/gfx_widgets.h"
#include "4_platform/input/input_overlay.h"
#include "4_platform/input/input_state.h"
#include "5_host/cheevos/cheevos.h"
#include "5_host/commands/command.h"
#include "5_host/content/task_content.h"
#include "5_host/drivers/drivers.h"
#include "5_host/drivers/recording.h"
#include "5_host/netplay/netplay.h"
#include "5_host/runloop/lifecycle.h"
#include "5_host/runloop/runloop.h"
#include "5_host/session/core_session.h"
#include "5_host/state/rewind.h"
#include "7_app/app_view.h"
#include <winrt/ui/core_application.h>

namespace
{

// Commands run here without a core; the last on-screen message is read back from the queue.
class Dispatch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        osd_msg_queue_init();
        s = host_settings();
        st = frontend_state_get_ptr();
    }
    void TearDown() override
    {
        osd_msg_queue_deinit();
        s->bools.cheevos_enable = s->bools.cheevos_hardcore_mode_enable = false;
        cheevos_state_get()->hardcore_paused = false;
        netplay_state_get_ptr()->netplay_enabled = false;
        st->menu_alive = false;
        st->widgets_active = false;
        st->paused = false;
    }
    std::string last_msg()
    {
        const char *m = message_queue_pull(osd_msg_queue_get());
        std::string out = m ? m : "";
        message_queue_clear(osd_msg_queue_get());
        return out;
    }
    settings_t *s = nullptr;
    frontend_state_t *st = nullptr;
};

TEST_F(Dispatch, ResultsOfCommandsThatNeedNothingOrLackTheirArgument)
{
    st->pending_windowed_scale = 0;
    s->bools.history_list_enable = false;
    st->path_core[0] = '\0';
    struct
    {
        unsigned cmd;
        bool result;
    } cases[] = {
        {COMMAND_NONE, false},
        {COMMAND_NOOP_2, true},
        {COMMAND_NOOP_27, true},
        {COMMAND_NOOP_103, true},
        {COMMAND_AI_SERVICE, true},
        {106, false},
        {5000, false},
        {COMMAND_SET_WINDOWED_SCALE, false},
        {COMMAND_DISK_INDEX, false},
        {COMMAND_DISK_APPEND_IMAGE, false},
        {COMMAND_CORE_INIT, false},
        {COMMAND_OVERLAY_NEXT, false},
        {COMMAND_LOAD_CORE_INFO, false},
        {COMMAND_LOAD_CORE, false},
        {COMMAND_HISTORY_INIT, false},
        // The null drivers cannot run windowed nor grab the mouse.
        {COMMAND_FULLSCREEN_TOGGLE, false},
        {COMMAND_GRAB_MOUSE_TOGGLE, false},
    };
    bool fullscreen = s->bools.video_fullscreen;
    for (const auto &c : cases)
        EXPECT_EQ(command_dispatch((enum command_id)c.cmd, nullptr), c.result)
            << "command " << c.cmd;
    EXPECT_EQ(s->bools.video_fullscreen, fullscreen);
    EXPECT_FALSE(video_state_get_ptr()->mouse_grabbed);
    char empty[] = "";
    EXPECT_FALSE(command_dispatch(COMMAND_DISK_APPEND_IMAGE, empty));
}

// The save commands answer what the save did; the commands this build cannot carry out yet
// answer false.
TEST_F(Dispatch, SaveCommandsAnswerTheSaveResult)
{
    std::string saved_path = st->path_config;
    const char *home = std::getenv("QV_TEST_HOME");
    std::string good = std::string(home ? home : "/tmp") + "/dispatch_saved.cfg";
    std::remove(good.c_str());
    st->overrides_active = false;
    struct
    {
        std::string path;
        bool result;
        std::string message;
    } cases[] = {
        {"", false, "[Config]: Config directory not set, cannot save configuration."},
        {"/nonexistent-folder/quorvane.cfg", false,
         "Failed saving config to \"/nonexistent-folder/quorvane.cfg\"."},
        {good, true, "Saved new config to \"" + good + "\"."},
    };
    for (const auto &c : cases)
    {
        std::snprintf(st->path_config, sizeof(st->path_config), "%s", c.path.c_str());
        EXPECT_EQ(command_dispatch(COMMAND_SAVE_CONFIG, nullptr), c.result) << c.path;
        EXPECT_EQ(last_msg(), c.message);
    }
    struct stat sb;
    EXPECT_EQ(stat(good.c_str(), &sb), 0);
    std::snprintf(st->path_config, sizeof(st->path_config), "%s", saved_path.c_str());

    // Without a core there is no core name to file overrides under.
    for (enum command_id cmd : {COMMAND_SAVE_CORE_OVERRIDES, COMMAND_SAVE_CONTENT_DIR_OVERRIDES,
                                COMMAND_SAVE_GAME_OVERRIDES})
    {
        EXPECT_FALSE(command_dispatch(cmd, nullptr)) << "command " << cmd;
        EXPECT_EQ(last_msg(), "Error saving overrides.");
        EXPECT_FALSE(st->overrides_active);
    }
}

TEST_F(Dispatch, DspFilterCommandBuildsOnlyAnEmptyChain)
{
    std::string saved = s->paths.audio_dsp_plugin;
    std::string dir = std::getenv("HOME");
    // No filter implementation is built in: a stage naming one cannot start, nor a missing file.
    std::ofstream(dir + "/echo.dsp") << "filters = \"1\"\nfilter0 = \"echo\"\n";
    std::snprintf(s->paths.audio_dsp_plugin, sizeof(s->paths.audio_dsp_plugin), "%s",
                  (dir + "/echo.dsp").c_str());
    EXPECT_FALSE(command_dispatch(COMMAND_DSP_FILTER_INIT, nullptr))
        << "a named filter cannot start";
    EXPECT_EQ(audio_driver_dsp_filter_get(), nullptr);
    std::snprintf(s->paths.audio_dsp_plugin, sizeof(s->paths.audio_dsp_plugin), "%s",
                  "missing.dsp");
    EXPECT_FALSE(command_dispatch(COMMAND_DSP_FILTER_INIT, nullptr));
    // A chain of no filters starts and passes the sound through.
    std::ofstream(dir + "/none.dsp") << "filters = \"0\"\n";
    std::snprintf(s->paths.audio_dsp_plugin, sizeof(s->paths.audio_dsp_plugin), "%s",
                  (dir + "/none.dsp").c_str());
    EXPECT_TRUE(command_dispatch(COMMAND_DSP_FILTER_INIT, nullptr));
    EXPECT_NE(audio_driver_dsp_filter_get(), nullptr);
    s->paths.audio_dsp_plugin[0] = '\0';
    EXPECT_TRUE(command_dispatch(COMMAND_DSP_FILTER_INIT, nullptr)) << "no filter asked for";
    EXPECT_EQ(audio_driver_dsp_filter_get(), nullptr);
    std::snprintf(s->paths.audio_dsp_plugin, sizeof(s->paths.audio_dsp_plugin), "%s",
                  saved.c_str());
}

TEST_F(Dispatch, DiskCommandsWithoutDiskControlShowTheUnsupportedMessage)
{
    for (enum command_id cmd : {COMMAND_DISK_EJECT_TOGGLE, COMMAND_DISK_NEXT, COMMAND_DISK_PREV})
    {
        EXPECT_TRUE(command_dispatch(cmd, nullptr));
        EXPECT_EQ(message_queue_size(osd_msg_queue_get()), 1u);
        message_queue_clear(osd_msg_queue_get());
    }
    unsigned index = 1;
    EXPECT_TRUE(command_dispatch(COMMAND_DISK_INDEX, &index));
    EXPECT_EQ(message_queue_size(osd_msg_queue_get()), 1u);
}

TEST_F(Dispatch, StateSlotStepsReachTheAutomaticSlotOnly)
{
    s->ints.state_slot = 0;
    s->modified = false;
    command_dispatch(COMMAND_STATE_SLOT_MINUS, nullptr);
    EXPECT_EQ(s->ints.state_slot, -1);
    EXPECT_TRUE(s->modified);
    command_dispatch(COMMAND_STATE_SLOT_MINUS, nullptr);
    EXPECT_EQ(s->ints.state_slot, -1);
    command_dispatch(COMMAND_STATE_SLOT_PLUS, nullptr);
    command_dispatch(COMMAND_STATE_SLOT_PLUS, nullptr);
    EXPECT_EQ(s->ints.state_slot, 1);
    s->ints.state_slot = 0;
}

TEST_F(Dispatch, VolumeStepsClampAndShowTheValue)
{
    s->floats.audio_volume = 12.0f;
    s->floats.audio_mixer_volume = 0.0f;
    EXPECT_TRUE(command_dispatch(COMMAND_VOLUME_UP, nullptr));
    EXPECT_FLOAT_EQ(s->floats.audio_volume, 12.0f);
    EXPECT_EQ(last_msg(), "Audio volume: 12.0 dB");
    EXPECT_NEAR(command_audio_gain(), std::pow(10.0f, 12.0f / 20.0f), 1e-4);

    s->floats.audio_volume = -79.8f;
    command_dispatch(COMMAND_VOLUME_DOWN, nullptr);
    EXPECT_FLOAT_EQ(s->floats.audio_volume, -80.0f);
    EXPECT_EQ(last_msg(), "Audio volume: -80.0 dB");

    // The mixer step moves the mixer gain only.
    float gain = command_audio_gain();
    command_dispatch(COMMAND_MIXER_VOLUME_DOWN, nullptr);
    EXPECT_FLOAT_EQ(s->floats.audio_mixer_volume, -0.5f);
    EXPECT_NEAR(command_mixer_gain(), std::pow(10.0f, -0.5f / 20.0f), 1e-5);
    EXPECT_EQ(command_audio_gain(), gain);
    EXPECT_FLOAT_EQ(s->floats.audio_volume, -80.0f);
    EXPECT_EQ(last_msg(), "Audio volume: -0.5 dB");

    // With widgets the volume widget shows instead of a message.
    st->widgets_active = true;
    s->floats.audio_volume = 0.0f;
    message_queue_clear(osd_msg_queue_get());
    command_dispatch(COMMAND_VOLUME_UP, nullptr);
    EXPECT_FLOAT_EQ(widgets_volume_get()->db, 0.5f);
    EXPECT_EQ(message_queue_size(osd_msg_queue_get()), 0u);
    s->floats.audio_volume = 0.0f;
    s->floats.audio_mixer_volume = 0.0f;
}

TEST_F(Dispatch, GameFocusModes)
{
    struct
    {
        bool old, menu;
        int mode; // -1: no argument
        bool now, message;
    } cases[] = {
        {false, false, -1, true, true},  {true, false, -1, false, true},
        {false, true, -1, false, false}, {true, true, -1, false, true},
        {true, false, 0, false, true},   {false, false, 0, false, false},
        {false, false, 1, true, true},   {true, false, 1, true, false},
        {true, false, 3, true, false},   {false, false, 7, false, false},
    };
    for (const auto &c : cases)
    {
        st->game_focus_enabled = c.old;
        input_state_get_ptr()->block_hotkey = c.old;
        st->menu_alive = c.menu;
        unsigned mode = (unsigned)c.mode;
        EXPECT_TRUE(command_dispatch(COMMAND_GAME_FOCUS_TOGGLE, c.mode < 0 ? nullptr : &mode));
        EXPECT_EQ(st->game_focus_enabled, c.now) << c.old << c.menu << c.mode;
        std::string msg = last_msg();
        EXPECT_EQ(!msg.empty(), c.message) << c.old << c.menu << c.mode;
        if (c.message)
        {
            EXPECT_EQ(msg, c.now ? "Game Focus on" : "Game Focus off");
        }
        if (c.mode != 7 && (c.message || c.mode == 3))
        {
            EXPECT_EQ(input_state_get_ptr()->block_hotkey, c.now);
        }
    }
    st->game_focus_enabled = input_state_get_ptr()->block_hotkey = false;
}

TEST_F(Dispatch, FrameLimitFollowsTheFastForwardRatio)
{
    st->av_info.timing.fps = 60.0;
    session_state_get_ptr()->ff_override = {};
    s->floats.fastforward_ratio = 0.5f;
    command_dispatch(COMMAND_SET_FRAME_LIMIT, nullptr);
    EXPECT_EQ(st->frame_limit_min_time, 0);
    s->floats.fastforward_ratio = 2.0f;
    command_dispatch(COMMAND_SET_FRAME_LIMIT, nullptr);
    EXPECT_EQ(st->frame_limit_min_time, 8333);
    s->floats.fastforward_ratio = 0.0f;
    st->frame_limit_min_time = 0;
}

TEST_F(Dispatch, HardcoreModeRefusesLoadsAndRewind)
{
    s->bools.cheevos_enable = s->bools.cheevos_hardcore_mode_enable = true;
    ASSERT_TRUE(cheevos_hardcore_active());
    last_msg();
    EXPECT_FALSE(command_dispatch(COMMAND_LOAD_STATE, nullptr));
    // The load key does nothing in hardcore mode, and the screen says why.
    EXPECT_EQ(last_msg(), "Loading a state is disabled in achievements hardcore mode.");
    EXPECT_FALSE(command_dispatch(COMMAND_REWIND_INIT, nullptr));
    EXPECT_EQ(rewind_state_get_ptr()->manager, nullptr);
    // The toggle pauses hardcore mode only while the setting is on.
    command_dispatch(COMMAND_ACHIEVEMENTS_HARDCORE_TOGGLE, nullptr);
    EXPECT_FALSE(cheevos_hardcore_active());
    EXPECT_TRUE(command_dispatch(COMMAND_REWIND_INIT, nullptr));
    command_dispatch(COMMAND_ACHIEVEMENTS_HARDCORE_TOGGLE, nullptr);
    s->bools.cheevos_hardcore_mode_enable = false;
    command_dispatch(COMMAND_ACHIEVEMENTS_HARDCORE_TOGGLE, nullptr);
    EXPECT_FALSE(cheevos_state_get()->hardcore_paused);
}

TEST_F(Dispatch, NetplayCommandsWithoutSessions)
{
    s->uints.netplay_ip_port = 55435;
    struct
    {
        const char *arg;
        const char *host;
        unsigned port;
    } cases[] = {
        {"peer.example", "peer.example", 55435},
        {"peer.example|1234", "peer.example", 1234},
        {"peer.example|", "peer.example", 55435},
    };
    for (const auto &c : cases)
    {
        std::string arg = c.arg;
        EXPECT_TRUE(command_dispatch(COMMAND_NETPLAY_INIT_DIRECT_DEFERRED, arg.data())) << c.arg;
        unsigned port = 0;
        const char *host = netplay_connect_address(&port);
        ASSERT_NE(host, nullptr) << c.arg;
        EXPECT_STREQ(host, c.host);
        EXPECT_EQ(port, c.port);
    }

    // Hosting without content waits for content.
    EXPECT_FALSE(command_dispatch(COMMAND_NETPLAY_ENABLE_HOST, nullptr));
    EXPECT_EQ(last_msg(), "Netplay will start when content is loaded.");
    EXPECT_TRUE(netplay_state_get_ptr()->netplay_enabled);
    EXPECT_TRUE(netplay_ctl(NETPLAY_CTL_IS_SERVER, nullptr));

    // Armed as a client of a host that does not answer, the start fails and disarms.
    netplay_ctl(NETPLAY_CTL_ENABLE_CLIENT, nullptr);
    {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(a);
        ASSERT_EQ(bind(fd, (sockaddr *)&a, sizeof(a)), 0);
        ASSERT_EQ(getsockname(fd, (sockaddr *)&a, &len), 0);
        close(fd); // bound, never listened on, closed: connections to it are refused
        settings_t *settings = config_get_ptr();
        std::snprintf(settings->paths.netplay_ip_address,
                      sizeof(settings->paths.netplay_ip_address), "127.0.0.1");
        settings->uints.netplay_ip_port = ntohs(a.sin_port);
    }
    EXPECT_FALSE(command_dispatch(COMMAND_NETPLAY_INIT, nullptr));
    EXPECT_EQ(last_msg(), "Failed to initialize netplay.");
    EXPECT_FALSE(netplay_state_get_ptr()->netplay_enabled);
    // Not armed, it fails quietly.
    EXPECT_FALSE(command_dispatch(COMMAND_NETPLAY_INIT, nullptr));
    EXPECT_EQ(last_msg(), "");
    // Toggling hosting while armed as host disconnects.
    netplay_ctl(NETPLAY_CTL_ENABLE_SERVER, nullptr);
    EXPECT_TRUE(command_dispatch(COMMAND_NETPLAY_HOST_TOGGLE, nullptr));
    EXPECT_FALSE(netplay_state_get_ptr()->netplay_enabled);
}

TEST_F(Dispatch, CheatIndexWrapsBothWaysAndToggleFlipsTheCurrentCheat)
{
    cheat_manager_new(3);
    cheat_manager_t *cm = cheat_manager_get();
    ASSERT_EQ(cm->size, 3u);
    cm->ptr = 0;
    command_dispatch(COMMAND_CHEAT_INDEX_MINUS, nullptr);
    EXPECT_EQ(cm->ptr, 2u);
    command_dispatch(COMMAND_CHEAT_INDEX_PLUS, nullptr);
    EXPECT_EQ(cm->ptr, 0u);
    command_dispatch(COMMAND_CHEAT_INDEX_PLUS, nullptr);
    EXPECT_EQ(cm->ptr, 1u);
    command_dispatch(COMMAND_CHEAT_TOGGLE, nullptr);
    EXPECT_TRUE(cm->cheats[1].state);
    command_dispatch(COMMAND_CHEAT_TOGGLE, nullptr);
    EXPECT_FALSE(cm->cheats[1].state);
    cheat_manager_free();
    EXPECT_TRUE(command_dispatch(COMMAND_CHEAT_INDEX_PLUS, nullptr));
}

TEST_F(Dispatch, RunAheadToggleMessages)
{
    s->bools.run_ahead_enabled = false;
    s->bools.run_ahead_secondary_instance = true;
    s->uints.run_ahead_frames = 2;
    command_dispatch(COMMAND_RUNAHEAD_TOGGLE, nullptr);
    EXPECT_TRUE(s->bools.run_ahead_enabled);
    EXPECT_EQ(last_msg(), "Run-Ahead enabled with Secondary Instance. Latency frames removed: 2.");
    command_dispatch(COMMAND_RUNAHEAD_TOGGLE, nullptr);
    EXPECT_EQ(last_msg(), "Run-Ahead disabled.");
    s->bools.run_ahead_secondary_instance = false;
    command_dispatch(COMMAND_RUNAHEAD_TOGGLE, nullptr);
    EXPECT_EQ(last_msg(), "Run-Ahead enabled. Latency frames removed: 2.");
    s->bools.run_ahead_enabled = false;
}

const void *redrawn;
bool record_suspended_seen;
void redraw_frame(const void *data, unsigned, unsigned, size_t)
{
    redrawn = data;
    record_suspended_seen = video_state_get_ptr()->record_suspended;
}

TEST_F(Dispatch, PauseRedrawsTheCachedFrameUnrecorded)
{
    video_driver_state_t *vst = video_state_get_ptr();
    static const uint8_t frame[16] = {};
    core_callbacks saved = st->core_cb;
    st->core_cb.frame = redraw_frame;
    st->core.game_loaded = true;
    vst->frame_cache_data = frame;
    int rec = 0;
    recording_state_get_ptr()->recording_data = &rec;
    st->widgets_active = true;
    EXPECT_TRUE(command_dispatch(COMMAND_PAUSE, nullptr));
    EXPECT_EQ(redrawn, frame);
    // The frame shown again is kept from the recording while it is drawn, and only then.
    EXPECT_TRUE(record_suspended_seen);
    EXPECT_FALSE(vst->record_suspended);
    EXPECT_EQ(recording_state_get_ptr()->recording_data, &rec);
    EXPECT_TRUE(widgets_state_get()->paused);
    // A hardware-rendered frame is redrawn from the core's framebuffer (null data).
    vst->frame_cache_data = VEXA_HW_FRAME_BUFFER_VALID;
    command_dispatch(COMMAND_PAUSE_TOGGLE, nullptr);
    EXPECT_FALSE(widgets_state_get()->paused);
    command_dispatch(COMMAND_PAUSE_TOGGLE, nullptr);
    EXPECT_EQ(redrawn, nullptr);
    st->core_cb = saved;
    st->core.game_loaded = false;
    vst->frame_cache_data = nullptr;
    recording_state_get_ptr()->recording_data = nullptr;
}

TEST_F(Dispatch, OverlayNextCyclesPagesAndBlocksTouch)
{
    input_overlay_t *ol = (input_overlay_t *)std::calloc(1, sizeof(*ol));
    ol->overlays = (overlay_t *)std::calloc(3, sizeof(overlay_t));
    ol->size = 3;
    ol->active = &ol->overlays[0];
    ol->next_index = 1;
    input_overlay_set_ptr(ol);
    s->floats.input_overlay_opacity = 0.5f;
    for (size_t want : {1u, 2u, 0u})
    {
        ol->blocked = false;
        EXPECT_TRUE(command_dispatch(COMMAND_OVERLAY_NEXT, nullptr));
        EXPECT_EQ(ol->active, &ol->overlays[want]);
        EXPECT_TRUE(ol->blocked);
        EXPECT_FLOAT_EQ(ol->opacity, 0.5f);
    }
    // A next index past the pages is not followed.
    ol->next_index = 9;
    EXPECT_TRUE(command_dispatch(COMMAND_OVERLAY_NEXT, nullptr));
    EXPECT_EQ(ol->active, &ol->overlays[0]);
    EXPECT_TRUE(command_dispatch(COMMAND_OVERLAY_DEINIT, nullptr));
    EXPECT_EQ(input_overlay_get_ptr(), nullptr);
}

TEST_F(Dispatch, LoadCoreClearsThePendingSubsystem)
{
    content_state_t *cst = content_state_get_ptr();
    cst->pending_subsystem_init = true;
    cst->pending_subsystem_rom_num = 2;
    cst->pending_subsystem_id = 3;
    cst->pending_subsystem_roms[0] = strdup("a.bin");
    cst->pending_subsystem_roms[1] = strdup("b.bin");
    st->path_core[0] = '\0';
    EXPECT_FALSE(command_dispatch(COMMAND_LOAD_CORE, nullptr));
    EXPECT_FALSE(cst->pending_subsystem_init);
    EXPECT_EQ(cst->pending_subsystem_rom_num, 0u);
    EXPECT_EQ(cst->pending_subsystem_id, 0u);
    EXPECT_EQ(cst->pending_subsystem_roms[0], nullptr);
    EXPECT_EQ(cst->pending_subsystem_roms[1], nullptr);
}

TEST_F(Dispatch, ClosingContentWithOverridesKeepsTheCommandLineSaveFoldersAsTheyWere)
{
    for (bool fixed : {false, true})
    {
        config_cli_override_set(CONFIG_CLI_SAVE_PATH, fixed);
        config_cli_override_set(CONFIG_CLI_STATE_PATH, fixed);
        st->overrides_active = true;
        EXPECT_TRUE(command_dispatch(COMMAND_CLOSE_CONTENT, nullptr));
        EXPECT_FALSE(st->overrides_active);
        EXPECT_EQ(config_cli_override_is_set(CONFIG_CLI_SAVE_PATH), fixed);
        EXPECT_EQ(config_cli_override_is_set(CONFIG_CLI_STATE_PATH), fixed);
    }
    config_cli_override_set(CONFIG_CLI_SAVE_PATH, false);
    config_cli_override_set(CONFIG_CLI_STATE_PATH, false);
}

bool grab_state;
int grab_calls;
void fake_grab(void *, bool state)
{
    grab_state = state;
    grab_calls++;
}

TEST_F(Dispatch, MouseGrabGoesThroughTheInputDriver)
{
    video_driver_state_t *vst = video_state_get_ptr();
    input_driver fake{};
    fake.grab_mouse = fake_grab;
    fake.ident = "fake";
    const input_driver *saved = input_state_get_ptr()->current_input;
    input_state_get_ptr()->current_input = &fake;
    vst->mouse_grabbed = false;
    EXPECT_TRUE(command_dispatch(COMMAND_GRAB_MOUSE_TOGGLE, nullptr));
    EXPECT_TRUE(vst->mouse_grabbed);
    EXPECT_TRUE(grab_state);
    EXPECT_TRUE(command_dispatch(COMMAND_GRAB_MOUSE_TOGGLE, nullptr));
    EXPECT_FALSE(vst->mouse_grabbed);
    EXPECT_FALSE(grab_state);
    // Game focus grabs the mouse; leaving it outside full screen releases it.
    s->bools.video_fullscreen = false;
    st->game_focus_enabled = false;
    unsigned on = 1, off = 0;
    command_dispatch(COMMAND_GAME_FOCUS_TOGGLE, &on);
    EXPECT_TRUE(vst->mouse_grabbed);
    command_dispatch(COMMAND_GAME_FOCUS_TOGGLE, &off);
    EXPECT_FALSE(vst->mouse_grabbed);
    EXPECT_EQ(grab_calls, 4);
    input_state_get_ptr()->current_input = saved;
    st->game_focus_enabled = input_state_get_ptr()->block_hotkey = false;
}

std::string test_home()
{
    const char *h = std::getenv("QV_TEST_HOME");
    return h ? h : "/tmp";
}

bool file_exists(const std::string &path)
{
    struct stat sb;
    return stat(path.c_str(), &sb) == 0;
}

using inproc::sysram_u32;

// The frontend started in this process on the test core.
class OnTestCore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = test_home() + "/oncore_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
        std::ofstream(dir + "/game.bin") << std::string(64, 'g');
        cfg = dir + "/test.cfg";
        // The commands need no picture: the null video driver keeps on-screen messages in the
        // frontend's own queue, where the tests read them. Nor sound: a device (SDL's dummy one
        // under the suite) would hold each frame to the wall clock.
        std::ofstream(cfg)
            << "load_dummy_on_core_shutdown = \"false\"\nconfig_save_on_exit = \"false\"\n"
               "vrr_runloop_enable = \"false\"\nvideo_driver = \"null\"\n"
               "audio_driver = \"null\"\n"
            << extra_config;
    }
    void start()
    {
        args = {"quorvane_app", "-L", TESTCORE_PATH, "-c", cfg,
                "-s",           dir,  "-S",          dir,  dir + "/game.bin"};
        ASSERT_EQ(inproc::start_frontend(args, argv), 0);
        frontend_state_get_ptr()->frame_limit_min_time = 0;
    }
    void frames(unsigned n)
    {
        for (unsigned i = 0; i < n; i++)
        {
            frontend_state_get_ptr()->frame_limit_min_time = 0;
            ASSERT_NE(frontend_iterate(), -1);
        }
    }
    // Saves and loads run as tasks: this lets them finish and their completions run.
    void settle()
    {
        task_queue_wait(nullptr, nullptr);
    }
    void TearDown() override
    {
        frontend_exit();
        settings_t *s = host_settings();
        s->bools.cheevos_enable = s->bools.cheevos_hardcore_mode_enable = false;
    }
    std::string dir, cfg, extra_config;
    std::vector<std::string> args;
    std::vector<char *> argv;
};

// Leaving full screen showed no pointer over the window: the dispatcher's cursor step did nothing,
// so the pointer the full screen had hidden stayed hidden in the window afterwards.
TEST_F(OnTestCore, FullScreenHidesThePointerAndLeavingItShowsItAgain)
{
    // The cursor is the video driver's to show: the GL driver here, drawing off-screen.
    std::ofstream(cfg)
        << "load_dummy_on_core_shutdown = \"false\"\nconfig_save_on_exit = \"false\"\n"
           "video_driver = \"gl\"\nvideo_fullscreen = \"false\"\nvideo_windowed_fullscreen = "
           "\"true\"\n";
    start();
    frames(1);
    winrt_ui::CoreWindow *window = uwp_get_core_window();
    ASSERT_NE(window, nullptr);
    window->SetPointerCursor(true);
    ASSERT_TRUE(command_dispatch(COMMAND_FULLSCREEN_TOGGLE, nullptr));
    EXPECT_TRUE(host_settings()->bools.video_fullscreen);
    EXPECT_FALSE(window->PointerVisible());
    frames(1);
    ASSERT_TRUE(command_dispatch(COMMAND_FULLSCREEN_TOGGLE, nullptr));
    EXPECT_FALSE(host_settings()->bools.video_fullscreen);
    EXPECT_TRUE(window->PointerVisible());
}

// The GL driver off-screen in a 1280 x 720 window, with or without the widgets; the test core's
// picture is 96 x 64, 1080 x 720 in that window.
std::string gl_window_config(bool widgets)
{
    return std::string("load_dummy_on_core_shutdown = \"false\"\nconfig_save_on_exit = \"false\"\n"
                       "video_driver = \"gl\"\nvideo_window_save_positions = \"true\"\n"
                       "video_windowed_position_width = \"1280\"\nvideo_windowed_position_height = "
                       "\"720\"\n"
                       "menu_enable_widgets = \"") +
           (widgets ? "true" : "false") + "\"\n";
}

// A custom viewport or integer scale set in the menu waited for the next window resize: the
// command the settings send answered true without telling the video driver.
TEST_F(OnTestCore, ApplyStateChangesTakesTheNewViewportAtTheNextFrame)
{
    std::ofstream(cfg) << gl_window_config(false);
    start();
    settings_t *s = host_settings();
    struct
    {
        const char *what;
        void (*set)(settings_t *);
        struct
        {
            int x, y; // from the window's top left corner
            unsigned width, height;
        } expected;
    } cases[] = {
        {"custom viewport",
         [](settings_t *s)
         {
             s->uints.aspect_ratio_index = ASPECT_RATIO_CUSTOM;
             s->uints.custom_viewport_x = 40;
             s->uints.custom_viewport_y = 30;
             s->uints.custom_viewport_width = 500;
             s->uints.custom_viewport_height = 300;
         },
         {40, 30, 500, 300}},
        // The largest whole multiple of 96 x 64 inside 1280 x 720, centred.
        {"integer scale",
         [](settings_t *s) { s->bools.video_scale_integer = true; },
         {112, 8, 1056, 704}},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        // An on-screen message sets the viewport again at every frame it is drawn: none is shown.
        message_queue_clear(osd_msg_queue_get());
        s->uints.aspect_ratio_index = ASPECT_RATIO_CORE;
        s->bools.video_scale_integer = false;
        ASSERT_TRUE(command_dispatch(COMMAND_VIDEO_APPLY_STATE_CHANGES, nullptr));
        frames(2);
        video_viewport_t vp{};
        ASSERT_TRUE(video_driver_get_viewport_info(&vp));
        ASSERT_EQ(vp.full_width, 1280u);
        ASSERT_EQ(vp.full_height, 720u);
        // The core's 3:2 picture kept its shape across the window's full height.
        EXPECT_EQ(vp.width, 1080u);
        EXPECT_EQ(vp.height, 720u);

        c.set(s);
        ASSERT_TRUE(command_dispatch(COMMAND_VIDEO_APPLY_STATE_CHANGES, nullptr));
        frames(1);
        ASSERT_TRUE(video_driver_get_viewport_info(&vp));
        EXPECT_EQ(vp.x, c.expected.x);
        EXPECT_EQ(vp.y, c.expected.y);
        EXPECT_EQ(vp.width, c.expected.width);
        EXPECT_EQ(vp.height, c.expected.height);
    }
    s->uints.aspect_ratio_index = ASPECT_RATIO_CORE;
    s->bools.video_scale_integer = false;
    s->uints.custom_viewport_width = s->uints.custom_viewport_height = 0;
}

// The widgets draw their texts over the whole window; the picture of the next frames was drawn
// in that viewport too, stretched across the window, until the window changed size.
TEST_F(OnTestCore, PictureKeepsItsViewportUnderWidgetMessages)
{
    std::ofstream(cfg) << gl_window_config(true);
    start();
    frames(1);
    ASSERT_TRUE(frontend_state_get_ptr()->widgets_active);
    osd_msg_push("A message over the picture", 1, 600, true, nullptr, 0, 0);
    frames(30);
    video_viewport_t vp{};
    ASSERT_TRUE(video_driver_get_viewport_info(&vp));
    EXPECT_EQ(vp.x, 100);
    EXPECT_EQ(vp.y, 0);
    EXPECT_EQ(vp.width, 1080u);
    EXPECT_EQ(vp.height, 720u);
}

TEST_F(OnTestCore, AutoIndexedSavesWriteSuccessiveSlots)
{
    extra_config = "savestate_auto_index = \"true\"\nsavestate_max_keep = \"0\"\n";
    SetUp();
    start();
    frames(3);
    EXPECT_TRUE(command_dispatch(COMMAND_SAVE_STATE, nullptr));
    settle();
    frames(2);
    EXPECT_TRUE(command_dispatch(COMMAND_SAVE_STATE, nullptr));
    settle();
    EXPECT_EQ(host_settings()->ints.state_slot, 2);
    EXPECT_TRUE(file_exists(dir + "/game.state1"));
    EXPECT_TRUE(file_exists(dir + "/game.state2"));
    EXPECT_FALSE(file_exists(dir + "/game.state"));
}

TEST_F(OnTestCore, OverwrittenStateCanBeUndone)
{
    start();
    host_settings()->ints.state_slot = 0;
    frames(10);
    ASSERT_TRUE(command_dispatch(COMMAND_SAVE_STATE, nullptr));
    settle();
    frames(5);
    // Over the existing file: its old content is kept for the undo, then the new state written.
    ASSERT_TRUE(command_dispatch(COMMAND_SAVE_STATE, nullptr));
    settle();
    osd_msg_queue_init();
    EXPECT_TRUE(command_dispatch(COMMAND_UNDO_SAVE_STATE, nullptr));
    const char *m = message_queue_pull(osd_msg_queue_get());
    EXPECT_STREQ(m ? m : "", "Undoing save state");
    settle();
    frames(3);
    ASSERT_TRUE(command_dispatch(COMMAND_LOAD_STATE, nullptr));
    settle();
    EXPECT_EQ(sysram_u32(0x08), 10u);
}

TEST_F(OnTestCore, ResetRestartsTheCoreAndForgetsTheCachedFrame)
{
    start();
    frames(4);
    ASSERT_EQ(sysram_u32(0x08), 4u);
    EXPECT_FALSE(command_dispatch(COMMAND_RESET, nullptr));
    EXPECT_EQ(sysram_u32(0x08), 0u);
    EXPECT_EQ(sysram_u32(0x14), 1u);
    EXPECT_EQ(video_state_get_ptr()->frame_cache_data, nullptr);
}

TEST_F(OnTestCore, ControllersGetTheirDeviceSettings)
{
    start();
    settings_t *s = host_settings();
    s->uints.input_vantric_device[0] = VEXA_DEVICE_NONE;
    s->uints.input_vantric_device[1] = VEXA_DEVICE_JOYPAD;
    EXPECT_TRUE(command_dispatch(COMMAND_CONTROLLERS_INIT, nullptr));
    uint32_t devices = sysram_u32(0x20);
    EXPECT_EQ(devices & 0xFF, (uint32_t)VEXA_DEVICE_NONE);
    EXPECT_EQ((devices >> 8) & 0xFF, (uint32_t)VEXA_DEVICE_JOYPAD);
    EXPECT_EQ(core_port_devices()[0], (unsigned)VEXA_DEVICE_NONE);
    s->uints.input_vantric_device[0] = VEXA_DEVICE_JOYPAD;
    command_dispatch(COMMAND_CONTROLLERS_INIT, nullptr);
    EXPECT_EQ(sysram_u32(0x20) & 0xFF, (uint32_t)VEXA_DEVICE_JOYPAD);
}

TEST_F(OnTestCore, ClosingContentQuitsOnlyWhenLaunchedFromTheCommandLine)
{
    extra_config = "quit_on_close_content = \"2\"\n";
    SetUp();
    start();
    frontend_state_t *st = frontend_state_get_ptr();
    frames(2);
    st->globals.launched_from_cli = false;
    EXPECT_TRUE(command_dispatch(COMMAND_CLOSE_CONTENT, nullptr));
    EXPECT_FALSE(st->shutdown_requested);
    EXPECT_EQ(st->path_core[0], '\0');
}

TEST_F(OnTestCore, ClosingContentFromTheCommandLineQuits)
{
    extra_config = "quit_on_close_content = \"2\"\n";
    SetUp();
    start();
    frames(2);
    frontend_state_get_ptr()->globals.launched_from_cli = true;
    EXPECT_TRUE(command_dispatch(COMMAND_CLOSE_CONTENT, nullptr));
    EXPECT_TRUE(frontend_state_get_ptr()->shutdown_requested);
}

TEST_F(OnTestCore, CoreInformationOfTheRunningCoreComesFromItsInfoFile)
{
    start();
    std::ofstream(dir + "/testcore.info")
        << "display_name = \"Test Core Info\"\nsystemid = \"test\"\n";
    settings_t *s = host_settings();
    std::string lib = TESTCORE_PATH;
    std::snprintf(s->paths.vantric_directory, sizeof(s->paths.vantric_directory), "%s",
                  lib.substr(0, lib.find_last_of('/')).c_str());
    std::snprintf(s->paths.vantric_info_path, sizeof(s->paths.vantric_info_path), "%s",
                  dir.c_str());
    s->bools.core_info_cache_enable = false;
    EXPECT_TRUE(command_dispatch(COMMAND_CORE_INFO_INIT, nullptr));
    EXPECT_TRUE(command_dispatch(COMMAND_LOAD_CORE_INFO, nullptr));
    core_info_t *info = core_info_get_current_core();
    ASSERT_NE(info, nullptr);
    ASSERT_NE(info->display_name, nullptr);
    EXPECT_STREQ(info->display_name, "Test Core Info");
    EXPECT_TRUE(command_dispatch(COMMAND_CORE_INFO_DEINIT, nullptr));
    EXPECT_EQ(core_info_get_current_core(), nullptr);
    s->paths.vantric_directory[0] = s->paths.vantric_info_path[0] = '\0';
}

TEST_F(OnTestCore, HardcoreModeWritesNoAutomaticState)
{
    extra_config = "savestate_auto_save = \"true\"\ncheevos_enable = \"true\"\n"
                   "cheevos_hardcore_mode_enable = \"true\"\n";
    SetUp();
    start();
    frames(3);
    EXPECT_TRUE(command_dispatch(COMMAND_CLOSE_CONTENT, nullptr));
    EXPECT_FALSE(file_exists(dir + "/game.state.auto"));
    frontend_exit();

    // The same close without hardcore mode writes it.
    extra_config = "savestate_auto_save = \"true\"\n";
    SetUp();
    start();
    host_settings()->bools.cheevos_hardcore_mode_enable = false;
    frames(3);
    EXPECT_TRUE(command_dispatch(COMMAND_CLOSE_CONTENT, nullptr));
    EXPECT_TRUE(file_exists(dir + "/game.state.auto"));
}

// Commands on standard input, read by the frontend's polls: a pipe in its place while it lives.
struct stdin_commands
{
    int saved = -1, writer = -1;
    stdin_commands()
    {
        int p[2];
        EXPECT_EQ(pipe(p), 0);
        saved = dup(STDIN_FILENO);
        dup2(p[0], STDIN_FILENO);
        close(p[0]);
        writer = p[1];
    }
    ~stdin_commands()
    {
        close(writer);
        dup2(saved, STDIN_FILENO);
        close(saved);
    }
    void send(const std::vector<std::string> &lines) const
    {
        std::string text;
        for (const std::string &l : lines)
            text += l + "\n";
        EXPECT_EQ(write(writer, text.data(), text.size()), (ssize_t)text.size());
    }
};

// What the log receives while it lives.
struct log_lines
{
    static inline std::string text;
    log_lines()
    {
        text.clear();
        verbosity_enable();
        log_set_debugger_output(take);
    }
    ~log_lines()
    {
        log_set_debugger_output(nullptr);
    }
    static void take(const char *line)
    {
        text += line;
    }
    static size_t count(const std::string &what)
    {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            n++;
        return n;
    }
};

// State slot steps over the command interface. Each step acts, in turn (a step of each way in one
// poll used to lose the second), at the pace the polls take them (a hotkey asked for in polls in a
// row acts every second poll); beyond the 255 presses of one hotkey that may wait, the log says
// how many were not done.
TEST_F(OnTestCore, EveryStateSlotStepActsOrIsSaidNotDone)
{
    struct slot_case
    {
        const char *what;
        unsigned steps; // alternately up and down from slot 0, or all up
        bool alternate;
        unsigned most_in_a_poll;
        int slot;       // where the steps end
        unsigned shown; // "State slot: N" lines
        bool dropped;   // the log says some were not done
    };
    const slot_case cases[] = {
        {"up and down, one to three in a poll", 2000, true, 3, 0, 2000, false},
        {"three hundred up in one poll", 300, false, 300, 255, 255, true},
    };
    // Frames as fast as they run: the test core names no frame rate to pace them at.
    setenv("TESTCORE_FPS", "0", 1);
    for (const slot_case &c : cases)
    {
        SCOPED_TRACE(c.what);
        extra_config = "stdin_cmd_enable = \"true\"\n";
        SetUp();
        stdin_commands in;
        start();
        frames(2);
        settings_t *s = host_settings();
        s->ints.state_slot = 0;
        log_lines log;
        unsigned sent = 0, seed = 7;
        while (sent < c.steps)
        {
            std::vector<std::string> lines;
            unsigned n = c.most_in_a_poll == 1
                             ? 1
                             : 1 + (seed = seed * 1103515245u + 12345u) % c.most_in_a_poll;
            if (!c.alternate)
                n = c.most_in_a_poll;
            for (; n > 0 && sent < c.steps; n--, sent++)
                lines.push_back(c.alternate && sent % 2 ? "STATE_SLOT_MINUS" : "STATE_SLOT_PLUS");
            in.send(lines);
            // As many polls as the presses need.
            frames(c.alternate ? 2 * (unsigned)lines.size() : 1);
        }
        frames(c.alternate ? 4 : 2 * 256);
        EXPECT_EQ(s->ints.state_slot, c.slot);
        EXPECT_EQ(log.count("State slot: "), c.shown);
        EXPECT_EQ(log.count("255 presses of STATE_SLOT_PLUS wait already: ") > 0, c.dropped)
            << log.text.substr(0, 2000);
        frontend_exit();
    }
    unsetenv("TESTCORE_FPS");
}

// Saves and loads of one slot over the command interface, one a poll, as the program's loop runs
// them (the task queue, on the main thread here so that its steps fall on the same frames each
// run, takes a step after each frame): a save or load that finds the earlier one's task still
// running waits for its turn and is done in it, and one that finds too many waiting already is
// refused with the reason. Each case is a run of bursts of commands in polls in a row, with idle
// frames after each.
TEST_F(OnTestCore, EveryStateSaveAndLoadIsDoneInItsTurnOrSaysWhy)
{
    struct burst_case
    {
        const char *what;
        std::vector<const char *> burst;
        unsigned bursts, idle;
        unsigned refused; // commands refused for want of room to wait: another blocking task
                          // holds the queue until the burst is over
    };
    const std::vector<const char *> forty_saves(40, "SAVE_STATE");
    const burst_case cases[] = {
        {"a save, then a load in the next poll", {"SAVE_STATE", "LOAD_STATE"}, 100, 6, 0},
        {"a load, then a save in the next poll", {"LOAD_STATE", "SAVE_STATE"}, 100, 6, 0},
        {"three saves and a load in a row",
         {"SAVE_STATE", "SAVE_STATE", "SAVE_STATE", "LOAD_STATE"},
         50,
         12,
         0},
        {"forty saves while another blocking task holds the queue: 32 of them wait", forty_saves, 1,
         100, 8},
    };
    // Frames as fast as they run: the test core names no frame rate to pace them at.
    setenv("TESTCORE_FPS", "0", 1);
    for (const burst_case &c : cases)
    {
        SCOPED_TRACE(c.what);
        extra_config = "stdin_cmd_enable = \"true\"\nthreaded_data_runloop_enable = \"false\"\n";
        SetUp();
        stdin_commands in;
        // The queue stays threaded once a start in this process made it so.
        task_queue_set_threaded(false);
        start();
        frames(2);
        host_settings()->ints.state_slot = 0;
        // A state to load from the start.
        ASSERT_TRUE(command_dispatch(COMMAND_SAVE_STATE, nullptr));
        settle();
        log_lines log;
        auto frame = [&]()
        {
            frontend_state_get_ptr()->frame_limit_min_time = 0;
            ASSERT_NE(frontend_iterate(), -1);
            task_queue_check();
        };
        static bool holding;
        holding = c.refused > 0;
        if (holding)
        {
            queued_task *task = task_init();
            task->type = TASK_TYPE_BLOCKING;
            task->handler = [](queued_task *t)
            {
                if (!holding)
                    task_set_finished(t, true);
            };
            ASSERT_TRUE(task_queue_push(task));
        }
        unsigned saves = 0, loads = 0;
        for (unsigned b = 0; b < c.bursts; b++)
        {
            for (const char *command : c.burst)
            {
                (std::strcmp(command, "SAVE_STATE") == 0 ? saves : loads)++;
                in.send({command});
                frame();
            }
            // Commands in polls in a row are presses with a release between: the last one
            // acts a burst's length after it came.
            for (unsigned i = 0; holding && i < c.burst.size(); i++)
                frame();
            holding = false;
            for (unsigned i = 0; i < c.idle; i++)
                frame();
        }
        const std::string path = dir + "/game.state";
        // Each refusal names its reason in its message.
        const size_t refused =
            log.count("Failed to save state to \"" + path +
                      "\": 32 state saves and loads already wait for their turn.") +
            log.count("Failed to load state from \"" + path +
                      "\": 32 state saves and loads already wait for their turn.");
        // A save takes the state when it is asked for; a load that is applied keeps the state
        // it replaces for its undo.
        EXPECT_EQ(log.count("[State]: Saving state \"" + path + "\""), saves);
        EXPECT_EQ(log.count("Saving state \"RAM\""), loads);
        EXPECT_EQ(log.count("Failed"), refused) << log.text.substr(0, 4000);
        EXPECT_EQ(refused, c.refused);
        frontend_exit();
    }
    unsetenv("TESTCORE_FPS");
}

} // namespace
