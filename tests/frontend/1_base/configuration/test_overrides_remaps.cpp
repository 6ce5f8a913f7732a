#include "1_base/configuration/configuration.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace cfgtest;

namespace
{
struct OverrideFixture : ::testing::Test
{
    std::string dir;
    std::string main_cfg;
    config_core_system_t sys{"testcore"};

    void SetUp() override
    {
        config_settings_reset();
        config_cli_override_clear_all();
        std::memset(config_platform_get(), 0, sizeof(config_platform_t));
        std::memset(config_frontend_get(), 0, sizeof(config_frontend_t));
        for (int k = 0; k < CONFIG_PATH_COUNT; k++)
            config_path_clear(static_cast<config_path_kind>(k));
        dir = fresh_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        main_cfg = dir + "/quorvane.cfg";
        write_file(main_cfg,
                   "fps_show = \"false\"\nvideo_scale = \"2.0\"\ninput_max_users = \"4\"\n");
        config_set_defaults(config_frontend_get());
        config_path_set(CONFIG_PATH_CONFIG, main_cfg.c_str());
        config_path_set(CONFIG_PATH_BASENAME, (dir + "/roms/Some Game").c_str());
        ASSERT_TRUE(config_load_file(config_frontend_get(), main_cfg.c_str(), config_get_ptr()));
    }

    std::string override_path(const char *name) const
    {
        return dir + "/testcore/" + name + ".cfg";
    }
};
} // namespace

TEST_F(OverrideFixture, CoreAndGameFilesStackAndRestoreGivesTheMainFileBack)
{
    write_file(override_path("testcore"), "video_scale = \"4.0\"\nfps_show = \"false\"\n");
    write_file(override_path("Some Game"), "fps_show = \"true\"\n");
    ASSERT_TRUE(config_load_override(&sys));
    settings_t *s = config_get_ptr();
    EXPECT_TRUE(s->bools.fps_show);
    EXPECT_FLOAT_EQ(s->floats.video_scale, 4.0f);
    EXPECT_TRUE(config_frontend_get()->overrides_active);
    EXPECT_STREQ(config_path_get(CONFIG_PATH_CONFIG_APPEND), "");

    // The main file is never saved while overrides are active.
    EXPECT_FALSE(config_save_file(main_cfg.c_str()));
    EXPECT_EQ(read_file(main_cfg).find("video_scale = \"4"), std::string::npos);

    ASSERT_TRUE(config_unload_override());
    EXPECT_FALSE(s->bools.fps_show);
    EXPECT_FLOAT_EQ(s->floats.video_scale, 2.0f);
    EXPECT_FALSE(config_frontend_get()->overrides_active);
}

TEST_F(OverrideFixture, NothingFoundOrNoCoreNameLeavesSettingsAlone)
{
    config_get_ptr()->bools.fps_show = true;
    EXPECT_FALSE(config_load_override(&sys));
    EXPECT_TRUE(config_get_ptr()->bools.fps_show);
    config_core_system_t nameless{""};
    write_file(override_path("testcore"), "fps_show = \"false\"\n");
    EXPECT_FALSE(config_load_override(&nameless));
    EXPECT_FALSE(config_save_overrides(OVERRIDE_CORE, &nameless));
    EXPECT_TRUE(config_get_ptr()->bools.fps_show);
}

TEST_F(OverrideFixture, SavedOverrideHoldsOnlyRealDifferencesAndLiveValuesStay)
{
    settings_t *s = config_get_ptr();
    s->bools.fps_show = true;                  // differs from the main file
    config_outside_get()->input_max_users = 9; // owned by the input driver: never an override
    s->uints.fps_update_interval = 256;        // equals the default, absent from the main file
    ASSERT_TRUE(config_save_overrides(OVERRIDE_GAME, &sys));

    EXPECT_EQ(read_file(override_path("Some Game")), "fps_show = \"true\"\n");
    EXPECT_TRUE(s->bools.fps_show);
    EXPECT_EQ(config_outside_get()->input_max_users, 9u);
    EXPECT_FLOAT_EQ(s->floats.video_scale, 2.0f);
}

TEST_F(OverrideFixture, NoDifferenceWritesNoFileButSucceeds)
{
    EXPECT_TRUE(config_save_overrides(OVERRIDE_CORE, &sys));
    EXPECT_FALSE(std::filesystem::exists(override_path("testcore")));
    EXPECT_FALSE(config_save_overrides(OVERRIDE_NONE, &sys));
}

TEST_F(OverrideFixture, RemapFileRoundTrip)
{
    settings_t *s = config_get_ptr();
    std::string remaps = dir + "/remaps";
    std::strcpy(s->paths.input_remapping_directory, remaps.c_str());
    std::string path = remaps + "/testcore/testcore.rmp";
    write_file(path, "input_player1_btn_a = \"-1\"\n"
                     "input_player1_btn_b = \"0\"\n" // identity: removed on save
                     "input_player1_stk_l_x+ = \"18\"\n"
                     "input_player1_key_start = \"13\"\n"
                     "input_player9_btn_a = \"3\"\n" // beyond input_max_users: left as it is
                     "input_vantric_device_p1 = \"5\"\n");
    ASSERT_TRUE(config_load_remap(remaps.c_str(), &sys));
    EXPECT_TRUE(config_frontend_get()->remaps_core_active);
    EXPECT_EQ(s->uints.input_remap_ids[0][8], (uint32_t)CONFIG_REMAP_NONE);
    EXPECT_EQ(s->uints.input_remap_ids[0][16], 18u);
    EXPECT_EQ(s->uints.input_keymapper_ids[0][3], 13);
    EXPECT_EQ(s->uints.input_vantric_device[0], 5u);

    s->uints.input_keymapper_ids[0][3] = 0; // the user clears the keyboard mapping
    ASSERT_TRUE(input_remapping_save_file("testcore/testcore"));
    std::string text = read_file(path);
    EXPECT_NE(text.find("input_player1_btn_a = \"-1\""), std::string::npos);
    EXPECT_EQ(text.find("input_player1_btn_b ="), std::string::npos);
    EXPECT_EQ(text.find("input_player1_key_start"), std::string::npos);
    EXPECT_NE(text.find("input_player9_btn_a = \"3\""), std::string::npos);

    // Read back: the cleared key stays cleared.
    s->uints.input_keymapper_ids[0][3] = 77;
    ASSERT_TRUE(config_load_remap(remaps.c_str(), &sys));
    EXPECT_EQ(s->uints.input_keymapper_ids[0][3], 0);
    EXPECT_EQ(s->uints.input_remap_ids[0][8], (uint32_t)CONFIG_REMAP_NONE);
}

TEST_F(OverrideFixture, UnreadableGameRemapFallsBackToContentDirectory)
{
    settings_t *s = config_get_ptr();
    std::string remaps = dir + "/remaps";
    std::strcpy(s->paths.input_remapping_directory, remaps.c_str());
    std::filesystem::create_directories(remaps +
                                        "/testcore/Some Game.rmp"); // exists, cannot be read
    write_file(remaps + "/testcore/roms.rmp", "input_player1_btn_y = \"0\"\n");
    ASSERT_TRUE(config_load_remap(remaps.c_str(), &sys));
    EXPECT_TRUE(config_frontend_get()->remaps_content_dir_active);
    EXPECT_FALSE(config_frontend_get()->remaps_game_active);
    EXPECT_EQ(s->uints.input_remap_ids[0][1], 0u);
}

TEST_F(OverrideFixture, AutoconfigProfileNameAndKeptKeys)
{
    settings_t *s = config_get_ptr();
    std::string auto_dir = dir + "/autoconfig";
    std::strcpy(s->paths.joypad_autoconfig_dir, auto_dir.c_str());
    write_file(auto_dir + "/Pad_One_X.cfg", "input_custom = \"kept\"\n");
    ASSERT_TRUE(config_save_autoconfig_profile("Pad/One:X", 0));
    std::string text = read_file(auto_dir + "/Pad_One_X.cfg");
    EXPECT_NE(text.find("input_custom = \"kept\""), std::string::npos);
    EXPECT_NE(text.find("input_driver = \"xinput\""), std::string::npos);
    EXPECT_NE(text.find("input_a_btn = \"nul\""), std::string::npos);
    EXPECT_EQ(text.find("input_vendor_id"), std::string::npos);
    EXPECT_FALSE(config_save_autoconfig_profile("", 0));
}
