// The frontend started in this process on the test core: state commands, rewind, the state
// container, run-ahead's second instance and the environment it gets.
#include <gtest/gtest.h>

#include "support/allocation_probe.h"
#include "support/app_process.h"
#include "support/inprocess_host.h"

#include <features/features_cpu.h>
#include <log/log.h>
#include <queues/task_queue.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "1_base/configuration/configuration.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/paths.h"
#include "2_catalogues/content_aids/cheat_manager.h"
#include "3_core/core_impl.h"
#include "3_core/core_option_manager.h"
#include "3_core/core_options_file.h"
#include "3_core/hw_context.h"
#include "4_platform/audio/audio_driver.h"
#include "4_platform/gfx/video/video_driver.h"
#include "4_platform/input/input_bits.h"
#include "5_host/commands/command.h"
#include "5_host/commands/config_commands.h"
#include "5_host/content/task_content.h"
#include "5_host/drivers/drivers.h"
#include "5_host/runloop/lifecycle.h"
#include "5_host/runloop/runloop.h"
#include "5_host/session/environment.h"
#include "5_host/state/autosave.h"
#include "5_host/state/savestate_cmd.h"
#include "5_host/state/task_save.h"
#include "6_menu/menu_state.h"
#include "7_app/app_view.h"

namespace
{

std::string home()
{
    const char *h = std::getenv("QV_TEST_HOME");
    return h ? h : "/tmp";
}

using inproc::sysram_u32;

uint32_t frame_counter()
{
    return sysram_u32(0x08);
}

// What the log receives while a test listens.
std::string &log_lines()
{
    static std::string lines;
    return lines;
}
void capture_log(const char *text)
{
    log_lines() += text;
}

class InProcess : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = home() + "/inproc";
        std::string cmd = "rm -rf '" + dir + "' && mkdir -p '" + dir + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        std::ofstream(dir + "/game.bin") << std::string(64, 'x');
        std::ofstream(dir + "/test.cfg")
            << "load_dummy_on_core_shutdown = \"false\"\nconfig_save_on_exit = \"false\"\n"
               "rewind_enable = \"true\"\nrewind_granularity = \"1\"\n"
               "rewind_buffer_size = \"4000000\"\nvrr_runloop_enable = \"false\"\n"
               "video_driver = \"null\"\n";
        cfg = dir + "/test.cfg";
        content = dir + "/game.bin";
    }

    void start(std::vector<std::string> extra = {})
    {
        args = {"quorvane_app", "-L", TESTCORE_PATH, "-c", cfg, "-s", dir, "-S", dir};
        for (auto &e : extra)
            args.push_back(e);
        args.push_back(content);
        ASSERT_EQ(inproc::start_frontend(args, argv), 0);
        // No frame limit in tests.
        frontend_state_get_ptr()->frame_limit_min_time = 0;
    }

    void frames(unsigned n, int press = -1)
    {
        for (unsigned i = 0; i < n; i++)
        {
            if (press >= 0)
                input_driver_press_bind((unsigned)press);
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
    }

    std::string dir, cfg, content;
    std::vector<std::string> args;
    std::vector<char *> argv;
};

TEST_F(InProcess, SavedStateLoadsBackToTheSameCounter)
{
    start();
    frames(10);
    ASSERT_EQ(frame_counter(), 10u);
    EXPECT_TRUE(command_dispatch(COMMAND_SAVE_STATE, nullptr));
    settle();
    frames(7);
    ASSERT_EQ(frame_counter(), 17u);
    EXPECT_TRUE(command_dispatch(COMMAND_LOAD_STATE, nullptr));
    settle();
    EXPECT_EQ(frame_counter(), 10u);
    // Undo of the load goes back to where the load found the core.
    EXPECT_TRUE(command_dispatch(COMMAND_UNDO_LOAD_STATE, nullptr));
    EXPECT_EQ(frame_counter(), 17u);
}

TEST_F(InProcess, StateHotkeysSaveAndLoad)
{
    start();
    frames(5);
    // The save is made in the check before the frame runs, at frame 5.
    frames(1, BIND_SAVE_STATE);
    settle();
    frames(4);
    frames(1, BIND_LOAD_STATE);
    settle();
    EXPECT_EQ(frame_counter(), 5u);
}

std::vector<uint8_t> save_ram()
{
    core_memory_request mem{nullptr, 0, VEXA_MEMORY_SAVE_RAM};
    if (!core_get_memory(&mem) || !mem.data)
        return {};
    return std::vector<uint8_t>((const uint8_t *)mem.data, (const uint8_t *)mem.data + mem.size);
}

std::vector<uint8_t> file_bytes(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f),
                                std::istreambuf_iterator<char>());
}

bool file_exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::vector<std::string> list_dir(const std::string &path)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(path.c_str()))
    {
        while (struct dirent *e = readdir(d))
            names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

// The save RAM changes every frame (it ends in the frame counter): the worker writes it while
// the game runs, and writes nothing more once it stops changing.
TEST_F(InProcess, AutosaveWritesChangedSaveRamWhileRunning)
{
    start();
    frontend_state_t *st = frontend_state_get_ptr();
    std::string srm = st->globals.name_savefile;
    std::remove(srm.c_str());
    const unsigned long before = autosave_write_count();
    ASSERT_TRUE(autosave_init_interval(5));
    st->autosave_active = true;
    frames(5);
    std::vector<uint8_t> expected = save_ram();
    ASSERT_FALSE(expected.empty());
    // The file lands before the worker counts its write: both are waited for.
    ASSERT_TRUE(app_process::wait_until(
        [&] { return file_bytes(srm) == expected && autosave_write_count() > before; }));
    // The last write has landed (its count may still be on its way). A file removed now is not
    // written again while the memory stays as it is: ten of the worker's intervals pass, then the
    // worker stops, and with it any write it had begun.
    ASSERT_EQ(std::remove(srm.c_str()), 0);
    usleep(50000);
    autosave_deinit();
    st->autosave_active = false;
    EXPECT_EQ(access(srm.c_str(), F_OK), -1) << "written again with nothing changed";
}

// A save file far larger than the save RAM (sparse here) loads its first bytes without being read
// whole; one whose compressed data is damaged is put aside under a name of its own, so that the
// save RAM written from now on does not replace it.
TEST_F(InProcess, SaveRamFilesLoadOnlyWhatFitsAndDamagedOnesAreKept)
{
    std::string srm = dir + "/game.srm";
    std::string head(0x800, '\0');
    for (size_t i = 0; i < head.size(); i++)
        head[i] = (char)(i * 13 + 5);
    std::ofstream(srm, std::ios::binary) << head;
    ASSERT_EQ(truncate(srm.c_str(), 256 << 20), 0);
    size_t largest = allocation_probe::largest_during([&] { start(); });
    if (allocation_probe::available())
    {
        EXPECT_LT(largest, (size_t)(64 << 20));
    }
    std::vector<uint8_t> ram = save_ram();
    ASSERT_GE(ram.size(), 0x100u);
    EXPECT_EQ(std::string(ram.begin(), ram.begin() + 0x100), head.substr(0, 0x100));
    frontend_exit();
    // The copies the first start kept aside go, so that the one found below is the second's.
    for (const std::string &name : list_dir(dir))
        if (name.rfind("game.srm.", 0) == 0 && name.size() > 4 &&
            name.compare(name.size() - 4, 4, ".bad") == 0)
            std::remove((dir + "/" + name).c_str());

    // "#VZIPv" header: version 1, 2 KiB chunks, 2 KiB in all; then a chunk that does not inflate.
    std::string damaged("#VZIPv\x01#", 8);
    const uint32_t words[4] = {0x800u, 0x800u, 0u, 16u};
    damaged.append((const char *)words, sizeof(words));
    damaged += std::string(16, '\x5a');
    std::ofstream(srm, std::ios::binary | std::ios::trunc) << damaged;
    start();
    EXPECT_FALSE(file_exists(srm)) << "the damaged file is still where the next save goes";
    std::string kept;
    for (const std::string &name : list_dir(dir))
        if (name.rfind("game.srm.", 0) == 0 && name.size() > 4 &&
            name.compare(name.size() - 4, 4, ".bad") == 0)
            kept = dir + "/" + name;
    ASSERT_FALSE(kept.empty()) << "no copy of the damaged file";
    std::vector<uint8_t> bytes = file_bytes(kept);
    ASSERT_EQ(bytes.size(), damaged.size());
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), damaged);
}

// A save file the user made read-only is loaded but never replaced, also at close.
TEST_F(InProcess, ReadOnlySaveFileIsLoadedAndLeftAsItIs)
{
    std::string srm = dir + "/game.srm";
    std::string bytes(0x800, '\x42');
    std::ofstream(srm, std::ios::binary) << bytes;
    ASSERT_EQ(chmod(srm.c_str(), 0444), 0);
    start();
    std::vector<uint8_t> ram = save_ram();
    ASSERT_GE(ram.size(), 0x100u);
    EXPECT_EQ(ram[0], 0x42);
    frames(3);
    frontend_exit();
    std::vector<uint8_t> kept = file_bytes(srm);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), bytes);
    struct stat sb;
    ASSERT_EQ(stat(srm.c_str(), &sb), 0);
    EXPECT_EQ(sb.st_mode & 0777, 0444u);
}

// Save RAM the user chose not to save is not autosaved either.
TEST_F(InProcess, NoAutosaveWhenSaveRamIsNotSaved)
{
    start({"--sram-mode", "load-nosave"});
    frontend_state_t *st = frontend_state_get_ptr();
    EXPECT_FALSE(st->use_sram);
    EXPECT_TRUE(command_dispatch(COMMAND_AUTOSAVE_INIT, nullptr));
    EXPECT_FALSE(st->autosave_active);
}

TEST_F(InProcess, SaveStateReportsAFailedSerialisationAndKeepsOlderSlots)
{
    setenv("TESTCORE_FAIL_SERIALIZE", "enabled", 1);
    start();
    unsetenv("TESTCORE_FAIL_SERIALIZE");
    frames(3);
    EXPECT_FALSE(command_dispatch(COMMAND_SAVE_STATE, nullptr));
    char path[4096];
    savestate_slot_path(path, sizeof(path), config_get_ptr()->ints.state_slot);
    struct stat sb;
    EXPECT_NE(stat(path, &sb), 0);
}

TEST_F(InProcess, PruningHappensOnlyAfterTheNewStateIsWritten)
{
    std::ofstream(cfg, std::ios::app)
        << "savestate_auto_index = \"true\"\nsavestate_max_keep = \"2\"\n";
    start();
    frames(2);
    ASSERT_TRUE(command_dispatch(COMMAND_SAVE_STATE, nullptr));
    settle();
    ASSERT_TRUE(command_dispatch(COMMAND_SAVE_STATE, nullptr));
    settle();
    char p1[4096], p2[4096], p3[4096];
    savestate_slot_path(p1, sizeof(p1), 1);
    savestate_slot_path(p2, sizeof(p2), 2);
    savestate_slot_path(p3, sizeof(p3), 3);
    struct stat sb;
    ASSERT_EQ(stat(p1, &sb), 0);
    ASSERT_EQ(stat(p2, &sb), 0);
    // The next state cannot be written: the older slots must all stay.
    ASSERT_EQ(mkdir(p3, 0700), 0);
    command_dispatch(COMMAND_SAVE_STATE, nullptr);
    settle();
    EXPECT_EQ(stat(p1, &sb), 0);
    EXPECT_EQ(stat(p2, &sb), 0);
    EXPECT_TRUE(S_ISDIR((stat(p3, &sb), sb.st_mode)));
    rmdir(p3);
    // A good write prunes the lowest slot, with its thumbnail.
    std::string thumbnail = std::string(p1) + ".png";
    std::ofstream(thumbnail) << "thumbnail";
    EXPECT_TRUE(command_dispatch(COMMAND_SAVE_STATE, nullptr));
    settle();
    EXPECT_NE(stat(p1, &sb), 0);
    EXPECT_NE(stat(thumbnail.c_str(), &sb), 0) << "the pruned state's thumbnail was left behind";
}

TEST_F(InProcess, RewindingKFramesLowersTheCounterByK)
{
    start();
    frames(30);
    ASSERT_EQ(frame_counter(), 30u);
    // The first rewound frame loads the newest state and runs it again; from then on every
    // rewound frame takes the counter one frame back.
    frames(1, BIND_REWIND);
    uint32_t c = frame_counter();
    EXPECT_EQ(c, 30u);
    frames(5, BIND_REWIND);
    EXPECT_EQ(frame_counter(), c - 5u);
    // Released, the game runs forward again.
    frames(3);
    EXPECT_EQ(frame_counter(), c - 5u + 3u);
}

std::string file_text(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The blue of the last picture the core handed the frontend: the test core draws its frame
// counter there.
unsigned shown_frame()
{
    video_driver_state_t *vst = video_state_get_ptr();
    if (!vst->frame_cache_data || vst->frame_cache_width < 96 || vst->frame_cache_height < 64)
        return ~0u;
    const uint8_t *row = (const uint8_t *)vst->frame_cache_data + 40 * vst->frame_cache_pitch;
    return ((const uint32_t *)row)[50] & 0xFFu;
}

// A state loaded by its key is what the next frame shows, however many steps of the task queue its
// reading takes (a state of 36 KiB takes nine on the main thread), on either kind of queue. The
// frames run as the application runs them: a pass of the run loop, then the task queue's turn.
TEST_F(InProcess, TheFrameAfterALoadShowsTheLoadedState)
{
    setenv("TESTCORE_STATE_PAD", "32768", 1);
    struct Unset
    {
        ~Unset()
        {
            unsetenv("TESTCORE_STATE_PAD");
        }
    } unset;
    const std::string base = file_text(cfg);
    auto app_frames = [&](unsigned n, int press = -1)
    {
        for (unsigned i = 0; i < n; i++)
        {
            frames(1, press);
            task_queue_check();
        }
    };
    for (bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded ? "threaded task queue" : "task queue on the main thread");
        std::ofstream(cfg, std::ios::trunc)
            << "threaded_data_runloop_enable = \"" << (threaded ? "true" : "false") << "\"\n"
            << base;
        // A start sets the wanted mode only when the setting is on: an earlier start in this
        // process may have left it on.
        task_queue_set_threaded(threaded);
        start();
        ASSERT_EQ(task_queue_is_threaded(), threaded);
        app_frames(5);
        // The save is made in the check before the frame runs, at frame 5.
        app_frames(1, BIND_SAVE_STATE);
        settle();
        app_frames(4);
        ASSERT_EQ(frame_counter(), 10u);
        app_frames(1, BIND_LOAD_STATE);
        app_frames(1);
        EXPECT_EQ(frame_counter(), 6u);
        EXPECT_EQ(shown_frame(), 6u);
        frontend_exit();
    }
}

std::string option_value(const char *key)
{
    core_option_manager_t *opts = core_host_state_get_ptr()->core_options;
    for (size_t i = 0; opts && i < opts->count; i++)
        if (opts->options[i].key && !std::strcmp(opts->options[i].key, key))
            return core_options_get_value_text(opts, i);
    return "";
}

// The menu's three options-file actions on the running core: a game file is made from the values
// in force, a folder file cannot be made over it, removing the game file falls back to the folder
// file's values, and resetting goes back to the core's defaults.
TEST_F(InProcess, OptionsFilesAreCreatedRemovedAndReset)
{
    core_host_state_t *chs = core_host_state_get_ptr();
    start();
    frontend_state_t *st = frontend_state_get_ptr();
    ASSERT_NE(chs->core_options, nullptr);
    char config_dir[4096] = "";
    fill_pathname_app_special(config_dir, sizeof(config_dir), 2);
    std::string core_dir = std::string(config_dir);
    if (!core_dir.empty() && core_dir.back() != '/')
        core_dir += '/';
    core_dir += "Test Core";
    ASSERT_EQ(option_value("testcore_fps"), "60");

    ASSERT_TRUE(core_options_create_override_file(true));
    EXPECT_TRUE(chs->game_options_active);
    EXPECT_EQ(std::string(st->path_core_options), core_dir + "/game.opt");
    EXPECT_NE(file_text(core_dir + "/game.opt").find("testcore_fps = \"60\""), std::string::npos);
    EXPECT_FALSE(core_options_create_override_file(false));

    std::ofstream(core_dir + "/inproc.opt") << "testcore_fps = \"50\"\n";
    EXPECT_FALSE(core_options_remove_override_file(false));
    ASSERT_TRUE(core_options_remove_override_file(true));
    EXPECT_FALSE(std::ifstream(core_dir + "/game.opt").good());
    EXPECT_TRUE(chs->folder_options_active);
    EXPECT_FALSE(chs->game_options_active);
    EXPECT_EQ(std::string(st->path_core_options), core_dir + "/inproc.opt");
    EXPECT_EQ(option_value("testcore_fps"), "50");
    EXPECT_TRUE(chs->core_options->updated);

    ASSERT_TRUE(core_options_remove_override_file(false));
    EXPECT_FALSE(chs->folder_options_active);
    EXPECT_STREQ(st->path_core_options, "");
    EXPECT_EQ(std::string(chs->core_options->config_path), core_dir + "/Test Core.opt");
    // Nothing in use: nothing to remove.
    EXPECT_TRUE(core_options_remove_override_file(false));

    core_options_reset_to_defaults();
    EXPECT_EQ(option_value("testcore_fps"), "60");
}

// Overrides in force (saved from the menu during this run, or found when the content loaded) keep
// the main file as it was; a new configuration file still takes the whole configuration.
TEST_F(InProcess, OverridesInForceLeaveTheMainFileAndSaveNewWritesEverything)
{
    std::ofstream(cfg, std::ios::app) << "bitgui_config_directory = \"" << dir << "/config\"\n";
    const std::string main_before = file_text(cfg);
    const std::string game_file = dir + "/config/Test Core/game.cfg";
    start();
    frontend_state_t *st = frontend_state_get_ptr();
    ASSERT_FALSE(st->overrides_active);
    host_settings()->bools.fps_show = true;
    ASSERT_TRUE(command_config_save(3));
    EXPECT_NE(file_text(game_file).find("fps_show = \"true\""), std::string::npos);
    EXPECT_FALSE(command_config_save(0));
    EXPECT_TRUE(file_text(cfg) == main_before);
    frontend_exit();

    // Next run: the game file is found when the content loads.
    start();
    ASSERT_TRUE(st->overrides_active);
    ASSERT_TRUE(host_settings()->bools.fps_show);
    EXPECT_FALSE(command_config_save(0));
    EXPECT_TRUE(file_text(cfg) == main_before);
    std::string saved_dir = dir + "/new";
    ASSERT_EQ(mkdir(saved_dir.c_str(), 0755), 0);
    ASSERT_TRUE(config_save_new(saved_dir.c_str(), nullptr));
    std::string saved = file_text(saved_dir + "/testcore.cfg");
    EXPECT_NE(saved.find("fps_show = \"true\""), std::string::npos);
    EXPECT_NE(saved.find("rewind_granularity = \"1\""), std::string::npos);
    EXPECT_TRUE(st->overrides_active);
}

// Choosing another configuration file starts the frontend over on that file's settings.
TEST_F(InProcess, ReplacingTheConfigurationRestartsOnTheNewFile)
{
    start();
    frontend_state_t *st = frontend_state_get_ptr();
    ASSERT_FALSE(host_settings()->bools.fps_show);
    std::string other = dir + "/other.cfg";
    std::ofstream(other) << file_text(cfg) << "fps_show = \"true\"\n";
    EXPECT_FALSE(config_replace(false, cfg.c_str()));
    ASSERT_TRUE(config_replace(false, other.c_str()));
    EXPECT_EQ(std::string(st->path_config), other);
    EXPECT_TRUE(host_settings()->bools.fps_show);
    EXPECT_EQ(st->core_type, CORE_TYPE_DUMMY);
    EXPECT_EQ(std::string(st->path_content), "");
}

// A game remap file found when the content loads is in force for that run only: its device type
// does not reach the main file saved at exit.
TEST_F(InProcess, GameRemapFileIsUndoneBeforeTheMainFileIsSaved)
{
    std::ofstream(cfg)
        << "load_dummy_on_core_shutdown = \"false\"\nconfig_save_on_exit = \"true\"\n"
           "video_driver = \"null\"\ninput_remapping_directory = \""
        << dir << "/remaps\"\n";
    ASSERT_EQ(mkdir((dir + "/remaps").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir + "/remaps/Test Core").c_str(), 0755), 0);
    std::ofstream(dir + "/remaps/Test Core/game.rmp") << "input_vantric_device_p1 = \"5\"\n"
                                                         "input_player1_analog_dpad_mode = \"1\"\n";
    start();
    frontend_state_t *st = frontend_state_get_ptr();
    EXPECT_TRUE(st->remaps_game_active);
    ASSERT_EQ(host_settings()->uints.input_vantric_device[0], 5u);
    frontend_quit();
    frontend_exit();
    std::string saved = file_text(cfg);
    EXPECT_NE(saved.find("input_vantric_device_p1 = \"1\""), std::string::npos);
    EXPECT_NE(saved.find("input_player1_analog_dpad_mode = \"0\""), std::string::npos);
}

// With variable refresh and audio sync, audio turns non-blocking on the first frame after
// fast-forward ends and blocks again when the frame counter reaches six; the frame limit follows
// the core's rate.
TEST_F(InProcess, AudioBlocksAgainSixFramesAfterFastForward)
{
    audio_state_t *aus = audio_state_get_ptr();
    start();
    frontend_state_t *st = frontend_state_get_ptr();
    settings_t *settings = host_settings();
    settings->bools.vrr_runloop_enable = true;
    settings->bools.audio_sync = true;
    aus->audio_chunk_nonblock_size = 111;
    aus->audio_chunk_block_size = 222;
    aus->audio_chunk_size = 222;
    st->fastforward_after_frames = 1;
    std::vector<unsigned> sizes;
    for (int i = 0; i < 6; i++)
    {
        ASSERT_NE(frontend_iterate(), -1);
        sizes.push_back(aus->audio_chunk_size);
    }
    EXPECT_EQ(sizes, (std::vector<unsigned>{111, 111, 111, 111, 222, 222}));
    EXPECT_EQ(st->fastforward_after_frames, 0u);
    EXPECT_EQ(st->frame_limit_min_time, 16667);
    settings->bools.vrr_runloop_enable = false;
}

void core_key_callback(bool, unsigned, uint32_t, uint16_t) {}

// A core that sets its key callback while the menu is up gets it once the menu closes; a core
// unloaded while the menu is up leaves no callback of its own behind for the menu to restore.
TEST_F(InProcess, KeyCallbackSetUnderTheMenuTakesOverWhenItCloses)
{
    core_host_state_t *chs = core_host_state_get_ptr();
    start();
    frontend_state_t *st = frontend_state_get_ptr();
    menu_state_enter();
    ASSERT_TRUE(st->menu_alive);
    vexa_keyboard_event_t menu_hook = chs->key_event_cb;
    ASSERT_NE(menu_hook, nullptr);
    vexa_keyboard_callback cb{core_key_callback};
    ASSERT_TRUE(core_environment_callback(VEXA_ENVIRONMENT_SET_KEYBOARD_CALLBACK, &cb));
    EXPECT_EQ(chs->key_event_cb, menu_hook);
    menu_state_leave(true);
    EXPECT_EQ(chs->key_event_cb, &core_key_callback);

    menu_state_enter();
    ASSERT_TRUE(st->menu_alive);
    core_system_clear();
    EXPECT_EQ(chs->key_event_cb, menu_hook);
    menu_state_leave(true);
    EXPECT_EQ(chs->key_event_cb, nullptr);
}

TEST_F(InProcess, CheatsReachTheCoreAndToggleOff)
{
    start();
    std::string text = "cheats = \"1\"\ncheat0_desc = \"poke\"\ncheat0_code = "
                       "\"0800:5A\"\ncheat0_enable = \"true\"\n";
    ASSERT_TRUE(cheat_manager_load_text(text.c_str(), text.size(), false));
    EXPECT_TRUE(command_dispatch(COMMAND_CHEATS_APPLY, nullptr));
    frames(2);
    core_memory_request mem{nullptr, 0, VEXA_MEMORY_SYSTEM_RAM};
    ASSERT_TRUE(core_get_memory(&mem));
    EXPECT_EQ(((const uint8_t *)mem.data)[0x800], 0x5A);
    EXPECT_TRUE(command_dispatch(COMMAND_CHEAT_TOGGLE, nullptr));
    ((uint8_t *)mem.data)[0x800] = 0;
    frames(2);
    EXPECT_EQ(((const uint8_t *)mem.data)[0x800], 0);
}

TEST_F(InProcess, DiskCommandsWithoutDiskControlAreHarmless)
{
    start();
    EXPECT_TRUE(command_dispatch(COMMAND_DISK_NEXT, nullptr));
    EXPECT_FALSE(command_dispatch(COMMAND_DISK_INDEX, nullptr));
    // Without disk control an append only shows that the core has none.
    EXPECT_TRUE(command_dispatch(COMMAND_DISK_APPEND_IMAGE, (void *)"/x.bin"));
    EXPECT_FALSE(command_dispatch(COMMAND_DISK_APPEND_IMAGE, (void *)""));
}

TEST_F(InProcess, TeardownAndQuitRunOnce)
{
    std::ofstream(cfg, std::ios::app) << "savestate_auto_save = \"true\"\n";
    start();
    frames(3);
    char autopath[4096];
    savestate_slot_path(autopath, sizeof(autopath), -1);
    EXPECT_TRUE(frontend_quit());
    struct stat sb;
    ASSERT_EQ(stat(autopath, &sb), 0);
    std::remove(autopath);
    // The second quit makes no second automatic state.
    EXPECT_TRUE(frontend_quit());
    EXPECT_NE(stat(autopath, &sb), 0);
    EXPECT_TRUE(frontend_state_ctl(STATE_CTL_MAIN_DEINIT, nullptr));
    EXPECT_FALSE(frontend_state_ctl(STATE_CTL_MAIN_DEINIT, nullptr));
}

TEST_F(InProcess, StateContainerRefusesBlocksThatRunPastTheBuffer)
{
    start();
    frames(2);
    size_t size = 0;
    void *data = content_serialize_state_alloc(&size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::memcmp(data, "QVSTATE", 7), 0);
    EXPECT_TRUE(content_deserialize_state(data, size));
    // A "MEM " length that points beyond the buffer is refused, not read.
    std::vector<uint8_t> bad((uint8_t *)data, (uint8_t *)data + size);
    uint32_t huge = 0x7FFFFFFF;
    std::memcpy(bad.data() + 12, &huge, 4);
    EXPECT_FALSE(content_deserialize_state(bad.data(), bad.size()));
    bad[7] = 2;
    EXPECT_FALSE(content_deserialize_state(bad.data(), bad.size()));
    std::free(data);
}

TEST_F(InProcess, SecondInstanceCallbackAnswersQueriesOnly)
{
    start();
    frames(1);
    core_system_t *sys = core_system_get();
    ASSERT_NE(sys->memory_map.descriptors, nullptr);
    vexa_memory_descriptor *before = sys->memory_map.descriptors;
    vexa_memory_descriptor desc{};
    desc.start = 0;
    desc.len = 0x10;
    vexa_memory_map map{&desc, 1};
    EXPECT_TRUE(core_environment_query_callback(VEXA_ENVIRONMENT_SET_MEMORY_MAPS, &map));
    EXPECT_EQ(sys->memory_map.descriptors, before);
    EXPECT_EQ(sys->memory_map.num_descriptors, 2u);

    vexa_frame_time_callback ft{nullptr, 1000};
    EXPECT_FALSE(core_environment_query_callback(VEXA_ENVIRONMENT_SET_FRAME_TIME_CALLBACK, &ft));
    vexa_hw_render_callback hw{};
    EXPECT_FALSE(core_environment_query_callback(VEXA_ENVIRONMENT_SET_HW_RENDER, &hw));
    EXPECT_FALSE(core_environment_query_callback(VEXA_ENVIRONMENT_SHUTDOWN, nullptr));
    EXPECT_FALSE(frontend_state_get_ptr()->shutdown_requested);

    // Option values are answered from the first instance's options.
    vexa_variable var{"testcore_fps", nullptr};
    EXPECT_TRUE(core_environment_query_callback(VEXA_ENVIRONMENT_GET_VARIABLE, &var));
    ASSERT_NE(var.value, nullptr);
    EXPECT_STREQ(var.value, "60");
}

// A second instance that cannot be made (its copy of the core refuses the game) turns itself off:
// the game goes on with one instance, the copy is gone, and what the screen says is in the log.
TEST_F(InProcess, SecondInstanceThatCannotBeMadeTurnsItselfOff)
{
    const std::string run = dir + "/run";
    ASSERT_EQ(mkdir(run.c_str(), 0700), 0);
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    std::ofstream(cfg, std::ios::app) << "run_ahead_enabled = \"true\"\nrun_ahead_frames = \"1\"\n"
                                         "run_ahead_secondary_instance = \"true\"\n";
    start({"-v"});
    // The first instance has its game; the copy, loaded at the first frame, is refused its own.
    setenv("TESTCORE_FAIL_LOAD", "1", 1);
    log_lines().clear();
    log_set_debugger_output(capture_log);
    frames(5);
    log_set_debugger_output(nullptr);
    unsetenv("TESTCORE_FAIL_LOAD");
    EXPECT_EQ(frame_counter(), 5u);
    EXPECT_FALSE(frontend_state_get_ptr()->shutdown_requested);
    EXPECT_NE(log_lines().find("[Run-Ahead]: Failed to create second instance.  Run-Ahead will now "
                               "use only one instance."),
              std::string::npos)
        << log_lines();
    DIR *d = opendir(run.c_str());
    ASSERT_NE(d, nullptr);
    std::vector<std::string> left;
    while (struct dirent *e = readdir(d))
        if (std::strncmp(e->d_name, "quorvane_temp.", 14) == 0)
            left.push_back(e->d_name);
    closedir(d);
    EXPECT_TRUE(left.empty()) << left[0];
}

} // namespace

// Work still queued when the frontend ends: due work completes while the core still runs, work
// waiting for a later start is dropped with its cleanup, and none of it reaches the next start.
namespace
{

struct ExitTask
{
    int steps = 0;
    bool completed = false;
    bool core_there_at_completion = false;
    bool cleaned = false;
};

void exit_task_step(queued_task *task)
{
    ExitTask *t = static_cast<ExitTask *>(task->state);
    if (++t->steps == 2)
        task_set_finished(task, true);
}

void exit_task_done(queued_task *task, void *, void *, const char *)
{
    ExitTask *t = static_cast<ExitTask *>(task->state);
    t->completed = true;
    t->core_there_at_completion =
        frontend_state_get_ptr()->is_inited && core_system_get()->info.library_name;
}

void exit_task_cleanup(queued_task *task)
{
    static_cast<ExitTask *>(task->state)->cleaned = true;
}

queued_task *exit_task(ExitTask *t, int64_t when)
{
    queued_task *task = task_init();
    task->handler = exit_task_step;
    task->callback = exit_task_done;
    task->cleanup = exit_task_cleanup;
    task->state = t;
    task->when = when;
    return task;
}

} // namespace

TEST_F(InProcess, QueuedTasksEndOrAreDroppedAtExit)
{
    start();
    frames(2);
    ExitTask due, later;
    ASSERT_TRUE(task_queue_push(exit_task(&due, 0)));
    ASSERT_TRUE(task_queue_push(exit_task(&later, cpu_features_get_time_usec() + 60000000)));
    frontend_exit();
    EXPECT_TRUE(due.completed);
    EXPECT_TRUE(due.core_there_at_completion);
    EXPECT_TRUE(due.cleaned);
    EXPECT_EQ(later.steps, 0);
    EXPECT_FALSE(later.completed);
    EXPECT_TRUE(later.cleaned);

    start();
    frames(3);
    EXPECT_EQ(later.steps, 0);
    EXPECT_FALSE(task_queue_find([](queued_task *, void *) { return true; }, nullptr));
}

// A save over an existing state first reads the old file for undo: the quit's wait for a state
// being written must cover that read and the write it leads to.
TEST_F(InProcess, WaitForASaveOverAnExistingStateLastsUntilItIsWritten)
{
    start();
    frames(5);
    ASSERT_TRUE(command_dispatch(COMMAND_SAVE_STATE, nullptr));
    task_save_state_wait();
    char path[4096];
    savestate_slot_path(path, sizeof(path), config_get_ptr()->ints.state_slot);
    std::vector<uint8_t> first = file_bytes(path);
    ASSERT_FALSE(first.empty());
    frames(4);
    ASSERT_TRUE(command_dispatch(COMMAND_SAVE_STATE, nullptr));
    task_save_state_wait();
    EXPECT_FALSE(task_save_state_in_progress());
    EXPECT_NE(file_bytes(path), first) << "the wait ended before the new state was written";
}

// A save over an existing state of 16 MiB, and a quit in the next frame, with the task queue on
// its worker: the new state is whole in the file once the frontend has ended, whether the quit
// came from the quit key or after a shutdown request (a signal, the core).
TEST_F(InProcess, AStateSavedTheFrameBeforeAQuitIsWrittenWhole)
{
    setenv("TESTCORE_STATE_PAD", std::to_string(16u << 20).c_str(), 1);
    struct Unset
    {
        ~Unset()
        {
            unsetenv("TESTCORE_STATE_PAD");
        }
    } unset;
    std::ofstream(cfg, std::ios::app)
        << "threaded_data_runloop_enable = \"true\"\nquit_press_twice = \"false\"\n";
    const struct
    {
        const char *name;
        void (*quit)();
    } quits[] = {
        {"quit key", [] { input_driver_press_bind(BIND_QUIT); }},
        {"shutdown request", [] { frontend_state_ctl(STATE_CTL_SET_SHUTDOWN, nullptr); }},
    };
    for (const auto &way : quits)
    {
        SCOPED_TRACE(way.name);
        start();
        ASSERT_TRUE(task_queue_is_threaded());
        frames(3);
        ASSERT_TRUE(command_dispatch(COMMAND_SAVE_STATE, nullptr));
        task_save_state_wait();
        char path[4096];
        savestate_slot_path(path, sizeof(path), config_get_ptr()->ints.state_slot);
        ASSERT_GT(file_bytes(path).size(), (size_t)(16u << 20)) << "no earlier state to save over";
        frames(4);
        // The save is made in the check before the frame runs, at frame 7; the quit in the next
        // one.
        frames(1, BIND_SAVE_STATE);
        way.quit();
        EXPECT_EQ(frontend_iterate(), -1);
        frontend_exit();

        // The container's "MEM " block holds the core's state: its frame counter at 16, and
        // padding that holds the frame's low byte up to its end.
        std::vector<uint8_t> state = file_bytes(path);
        const size_t core = 3872 + (16u << 20);
        ASSERT_GE(state.size(), 16 + core) << "the state was not written whole";
        uint32_t frame = 0;
        std::memcpy(&frame, state.data() + 16 + 16, 4);
        EXPECT_EQ(frame, 7u) << "the file holds an older state";
        EXPECT_EQ(state[16 + core - 1], 7);
    }
}
