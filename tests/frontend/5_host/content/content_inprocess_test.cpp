// The frontend in this process on the test core: a load that the firmware check blocks, and save
// RAM writes that fail (the autosave tries again, the unload writes a recovery file).
#include <gtest/gtest.h>

#include "support/app_process.h"
#include "support/inprocess_host.h"

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <queues/message_queue.h>
#include <queues/task_queue.h>

#include "1_base/configuration/configuration.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/osd_msg.h"
#include "3_core/core_impl.h"
#include "5_host/commands/command.h"
#include "5_host/content/task_content.h"
#include "5_host/runloop/lifecycle.h"
#include "5_host/runloop/runloop.h"
#include "5_host/state/autosave.h"
#include "5_host/state/task_save.h"
#include "6_menu/menu_driver.h"
#include "6_menu/menu_state.h"

using namespace std::chrono_literals;
using app_process::read_file;
using app_process::write_file;

namespace
{

std::vector<uint8_t> save_ram()
{
    core_memory_request mem{nullptr, 0, VEXA_MEMORY_SAVE_RAM};
    if (!core_get_memory(&mem) || !mem.data)
        return {};
    return std::vector<uint8_t>((const uint8_t *)mem.data, (const uint8_t *)mem.data + mem.size);
}

class OnTestCore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = app_process::test_home() + "/tasks_inproc";
        ASSERT_EQ(
            std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "/info' '" + dir + "/system'")
                            .c_str()),
            0);
        write_file(dir + "/game.bin", std::string(64, 'g'));
        std::string lib = TESTCORE_PATH;
        lib_dir = lib.substr(0, lib.rfind('/'));
        cfg = dir + "/test.cfg";
        write_file(cfg, "load_dummy_on_core_shutdown = \"false\"\nconfig_save_on_exit = "
                        "\"false\"\nvideo_driver = \"null\"\n"
                        "vantric_directory = \"" +
                            lib_dir + "\"\nvantric_info_path = \"" + dir +
                            "/info\"\n"
                            "system_directory = \"" +
                            dir + "/system\"\ncore_info_cache_enable = \"false\"\n");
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

    void TearDown() override
    {
        frontend_exit();
        host_settings()->bools.check_firmware_before_loading = false;
    }

    std::string dir, lib_dir, cfg;
    std::vector<std::string> args;
    std::vector<char *> argv;
};

// With the check on and a required firmware file missing, the loaders answer false and leave the
// running content alone; the block message is what the user sees.
TEST_F(OnTestCore, MissingFirmwareBlocksTheLoad)
{
    write_file(dir + "/info/testcore.info",
               "display_name = \"Test Core\"\nfirmware_count = \"1\"\n"
               "firmware0_path = \"bios.bin\"\nfirmware0_desc = \"BIOS\"\n"
               "firmware0_opt = \"false\"\n");
    start();
    frames(3);
    uint32_t frame = inproc::sysram_u32(0x08);
    host_settings()->bools.check_firmware_before_loading = true;
    osd_msg_queue_init();
    content_load_info info{};
    EXPECT_FALSE(content_load_with_core(TESTCORE_PATH, (dir + "/game.bin").c_str(), &info));
    const char *m = message_queue_pull(osd_msg_queue_get());
    EXPECT_STREQ(m ? m : "", "One or more firmware files are missing");
    EXPECT_TRUE(frontend_state_ctl(STATE_CTL_IS_MISSING_FIRMWARE, nullptr));
    content_load_info info2{};
    EXPECT_FALSE(content_start_contentless_core(&info2));
    content_load_info info3{};
    EXPECT_FALSE(content_load_with_current_core(&info3, false));
    // No restart happened: the same core instance goes on counting.
    EXPECT_EQ(inproc::sysram_u32(0x08), frame);
    frames(1);
    EXPECT_EQ(inproc::sysram_u32(0x08), frame + 1);

    // With the firmware in place the load goes on and restarts the content.
    write_file(dir + "/system/bios.bin", "bios");
    content_load_info info4{};
    EXPECT_TRUE(content_load_with_core(TESTCORE_PATH, (dir + "/game.bin").c_str(), &info4));
    EXPECT_FALSE(frontend_state_ctl(STATE_CTL_IS_MISSING_FIRMWARE, nullptr));
    EXPECT_EQ(inproc::sysram_u32(0x08), 0u);
}

// A write that failed leaves the memory counted as changed: the next interval writes it, even
// though the core's memory has not changed since.
TEST_F(OnTestCore, FailedAutosaveIsRetried)
{
    start();
    frontend_state_t *st = frontend_state_get_ptr();
    std::string srm = st->globals.name_savefile;
    std::remove(srm.c_str());
    ASSERT_EQ(mkdir(srm.c_str(), 0700), 0);
    unsigned long failures = autosave_failure_count();
    ASSERT_TRUE(autosave_init_interval(5));
    st->autosave_active = true;
    // The memory changes while these frames run, then stays as it is.
    frames(4);
    std::vector<uint8_t> expected = save_ram();
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(app_process::wait_until([&] { return autosave_failure_count() > failures; }));
    ASSERT_EQ(rmdir(srm.c_str()), 0);
    EXPECT_TRUE(app_process::wait_until(
        [&]
        {
            std::string f = read_file(srm);
            return f.size() == expected.size() &&
                   std::memcmp(f.data(), expected.data(), f.size()) == 0;
        }));
    autosave_deinit();
    st->autosave_active = false;
}

// A save RAM file that cannot be written is reported and kept as a recovery file in the
// configuration folder, named after the memory type; the folder is made when it is missing.
TEST_F(OnTestCore, UnwritableSaveFileLeavesARecoveryFile)
{
    start();
    frames(2);
    frontend_state_t *st = frontend_state_get_ptr();
    std::string srm = st->globals.name_savefile;
    std::remove(srm.c_str());
    ASSERT_EQ(mkdir(srm.c_str(), 0700), 0);
    for (bool folder_exists : {true, false})
    {
        SCOPED_TRACE(folder_exists ? "folder exists" : "folder missing");
        std::string config_home = dir + (folder_exists ? "/xdg" : "/new/xdg");
        if (folder_exists)
            ASSERT_EQ(std::system(("mkdir -p '" + config_home + "/quorvane'").c_str()), 0);
        const char *old = std::getenv("XDG_CONFIG_HOME");
        std::string saved = old ? old : "";
        setenv("XDG_CONFIG_HOME", config_home.c_str(), 1);
        EXPECT_FALSE(content_save_files(true));
        if (old)
            setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        std::vector<uint8_t> ram = save_ram();
        std::string found;
        DIR *d = opendir((config_home + "/quorvane").c_str());
        ASSERT_NE(d, nullptr);
        std::string name;
        while (struct dirent *e = readdir(d))
            if (std::strncmp(e->d_name, "Quorvane-recovery-", 18) == 0)
                name = e->d_name;
        closedir(d);
        ASSERT_FALSE(name.empty());
        // The type, then the local time: "Quorvane-recovery-0-2026-05-02-13-04-05".
        const std::string shape = "Quorvane-recovery-0-dddd-dd-dd-dd-dd-dd";
        bool shaped = name.size() == shape.size();
        for (size_t i = 0; shaped && i < shape.size(); i++)
            shaped =
                shape[i] == 'd' ? std::isdigit((unsigned char)name[i]) != 0 : name[i] == shape[i];
        EXPECT_TRUE(shaped) << name;
        found = config_home + "/quorvane/" + name;
        std::string bytes = read_file(found);
        ASSERT_EQ(bytes.size(), ram.size());
        EXPECT_EQ(std::memcmp(bytes.data(), ram.data(), ram.size()), 0);
    }
    rmdir(srm.c_str());
}

// With state thumbnails on, a finished save leaves a picture of the frame beside the state file.
TEST_F(OnTestCore, SavedStateGetsItsThumbnail)
{
    start();
    host_settings()->bools.savestate_thumbnail_enable = true;
    frames(3);
    std::string state = dir + "/thumb.state";
    ASSERT_TRUE(content_save_state(state.c_str(), true, false));
    bool written = app_process::wait_until(
        [&]
        {
            task_queue_check();
            return read_file(state + ".png").compare(0, 8, "\x89PNG\r\n\x1a\n") == 0;
        });
    EXPECT_TRUE(written);
    EXPECT_EQ(read_file(state).compare(0, 7, "QVSTATE"), 0);
    host_settings()->bools.savestate_thumbnail_enable = false;
}

// A state load asked for while a save still runs waits for the save (it used to be refused), and
// is applied once the save is done, with nothing said against it.
TEST_F(OnTestCore, StateLoadAskedWhileASaveRunsWaitsForIt)
{
    std::ofstream(cfg, std::ios::app) << "threaded_data_runloop_enable = \"false\"\n";
    start();
    frames(3);
    osd_msg_queue_init();
    ASSERT_TRUE(command_dispatch(COMMAND_SAVE_STATE, nullptr));
    EXPECT_TRUE(command_dispatch(COMMAND_LOAD_STATE, nullptr));
    EXPECT_FALSE(content_undo_load_has_data()) << "the load went before the save";
    ASSERT_TRUE(app_process::wait_until(
        [&]
        {
            task_queue_check();
            frames(1);
            return content_undo_load_has_data();
        }));
    std::string said;
    while (const char *m = message_queue_pull(osd_msg_queue_get()))
        said += std::string(m) + "\n";
    EXPECT_EQ(said.find("Failed"), std::string::npos) << said;
}

// A load that fails (an archive member that is no content, an archive member or a file the core
// refuses) reports failure and opens no Quick Menu: the frontend goes on without content in the
// menu and the user sees why. A good archive member still loads.
TEST_F(OnTestCore, FailedLoadsFromArchivesAndFilesOpenNoQuickMenu)
{
    ASSERT_EQ(app_process::python(dir, "import zipfile\n"
                                       "with zipfile.ZipFile('" +
                                           dir +
                                           "/notes.zip', 'w') as z:\n"
                                           "    z.writestr('readme.txt', 'no game here')\n"
                                           "with zipfile.ZipFile('" +
                                           dir +
                                           "/game.zip', 'w') as z:\n"
                                           "    z.writestr('inner.bin', 'g' * 64)\n"
                                           "print('ok')\n"),
              "ok");
    start();
    frames(2);
    const struct
    {
        const char *what;
        std::string content;
        bool core_refuses;
        bool loads;
    } cases[] = {
        {"archive without content", dir + "/notes.zip", false, false},
        {"archive member the core refuses", dir + "/game.zip#inner.bin", true, false},
        {"file the core refuses", dir + "/game.bin", true, false},
        {"good archive member", dir + "/game.zip#inner.bin", false, true},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        if (c.core_refuses)
            setenv("TESTCORE_FAIL_LOAD", "1", 1);
        osd_msg_queue_init();
        menu_state_get_ptr()->pending_quick_menu = false;
        if (frontend_state_get_ptr()->menu_alive)
            menu_state_leave(true);
        content_load_info info{};
        EXPECT_EQ(content_load_with_core(TESTCORE_PATH, c.content.c_str(), &info), c.loads);
        unsetenv("TESTCORE_FAIL_LOAD");
        EXPECT_EQ(menu_state_get_ptr()->pending_quick_menu, c.loads);
        EXPECT_EQ(frontend_state_get_ptr()->core_type == CORE_TYPE_DUMMY, !c.loads);
        if (!c.loads)
        {
            EXPECT_TRUE(frontend_state_get_ptr()->menu_alive)
                << "the menu does not come up after the failure";
            const char *m = message_queue_pull(osd_msg_queue_get());
            EXPECT_NE(std::string(m ? m : ""), "") << "no message tells of the failure";
        }
        frames(1);
    }
}

} // namespace
