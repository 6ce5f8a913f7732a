// The machine reaches the plug-in glue only through the host record it is handed: the frontend's
// folders and the hand-backs at each frame come from whichever record is in, and without one the
// machine runs on its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/config.h"
#include "device/controllers/game_controller.h"
#include "main/host.h"
#include "main/machine_assembly.h"
#include "main/main.h"

namespace
{

std::vector<std::string> g_calls;

const char *test_folder(void)
{
    return "/test/system";
}
void test_poll(void)
{
    g_calls.push_back("poll");
}
void test_return(void)
{
    g_calls.push_back("return");
}

// The machine's own host with the folder and the hand-backs of the test.
machine_host test_host()
{
    machine_host host = machine_host_get();
    host.system_directory = test_folder;
    host.dd_disk_path = test_folder;
    host.dd_disk_storage = &g_isubfile_storage;
    host.raw_controller = &g_ijoybus_device_controller;
    host.poll_input = test_poll;
    host.vi_return = test_return;
    return host;
}

std::string ipl_path()
{
    char path[256];
    dd_ipl_rom_path(path, sizeof(path));
    return path;
}

} // namespace

TEST(MachineHost, FoldersAndFrameHandBacksComeFromTheRecordHandedIn)
{
    machine_set_host(nullptr);
    EXPECT_EQ(ipl_path(), "") << "no host, no system folder";
    EXPECT_STREQ(ConfigGetSharedDataFilepath("x"), "./Kolvinar/x");
    g_calls.clear();
    new_frame_without_vi();
    EXPECT_TRUE(g_calls.empty());

    const machine_host host = test_host();
    machine_set_host(&host);
    EXPECT_EQ(ipl_path(), "/test/system/Kolvinar/IPL.n64");
    EXPECT_STREQ(ConfigGetSharedDataFilepath("x"), "/test/system/Kolvinar/x");
    new_frame_without_vi();
    new_vi();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"poll", "return", "poll", "return"}));

    machine_set_host(nullptr);
    EXPECT_EQ(ipl_path(), "");
    g_calls.clear();
    new_vi();
    EXPECT_TRUE(g_calls.empty());
}
