/*
 * Runs the settings through their whole life on real files: defaults, loading with conversion and
 * limits, saving, protected secrets, log messages and the folders paths are built from. The
 * settings, the configuration paths, the command-line flags and the message language are shared by
 * the process, so each load or save test first calls fresh_start, then registers its paths, and
 * only then loads. Loads fill the object behind config_get_ptr, and saves are checked by reading
 * the file's text back. XDG_DATA_HOME must be set before these tests run, because the default file
 * and the secret key are looked for below it.
 */
#include "1_base/configuration/config_tables.h"
#include "1_base/configuration/configuration.h"
#include "1_base/configuration/secret_store.h"
#include "1_base/messages/messages.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <file/config_file.h>
#include <iterator>
#include <log/log.h>
#include <memory>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "1_base/configuration/config_paths.h"

using namespace cfgtest;

namespace
{
// Puts the process in the state the command-line parser leaves before loading.
void fresh_start()
{
    // Order matters here: settings, flags and paths from an earlier test are dropped first, and
    // the defaults are computed last.
    config_settings_reset();
    config_cli_override_clear_all();
    // Zeroed before the defaults are set, because some of those are computed from the platform's
    // values: latency 0 gives 64 and refresh rate 0 gives 60.0.
    std::memset(config_platform_get(), 0, sizeof(config_platform_t));
    std::memset(config_frontend_get(), 0, sizeof(config_frontend_t));
    // Goes over every path kind, the appended files included, so no earlier test's file takes part
    // in the next load.
    for (int k = 0; k < CONFIG_PATH_COUNT; k++)
        config_path_clear(static_cast<config_path_kind>(k));
    config_set_defaults(config_frontend_get());
}

// Writes the text as the main file, registers it and loads it. Files to append have to be
// registered before the call, since the load picks them up. The check is an EXPECT because gtest's
// ASSERT needs a function returning void. What comes back is the shared settings object, so a
// later load changes it too.
settings_t *load_text(const std::string &dir, const std::string &text)
{
    std::string path = dir + "/quorvane.cfg";
    write_file(path, text);
    config_path_set(CONFIG_PATH_CONFIG, path.c_str());
    EXPECT_TRUE(config_load_file(config_frontend_get(), path.c_str(), config_get_ptr()));
    return config_get_ptr();
}
} // namespace

TEST(ConfigDefaults, TableAndComputedDefaults)
{
    fresh_start();
    settings_t *s = config_get_ptr();
    // Held in bytes: 20 * 1024 * 1024 = 20971520. The configuration file gives the same size as
    // "20".
    EXPECT_EQ(s->sizes.rewind_buffer_size, 20971520u);
    EXPECT_EQ(s->uints.network_cmd_port, 55355u);
    EXPECT_EQ(s->uints.netplay_ip_port, 55435u);
    EXPECT_EQ(s->ints.content_favorites_size, 200);
    EXPECT_FLOAT_EQ(s->floats.input_overlay_opacity, 0.7f);
    EXPECT_FLOAT_EQ(s->floats.video_scale, 3.0f); // no table default, set by a later step
    EXPECT_TRUE(s->bools.config_save_on_exit);
    EXPECT_FALSE(s->bools.fps_show);
    // This value is kept outside settings_t, so it has to be read from its own place and not
    // through s.
    EXPECT_EQ(config_outside_get()->input_max_users, 5u);
    EXPECT_STREQ(s->arrays.video_driver, "gl");
    EXPECT_STREQ(s->arrays.menu_driver, "zuviv");
    EXPECT_STREQ(s->arrays.midi_input, "Off");
    EXPECT_EQ(s->uints.audio_latency, 64u); // platform latency 0 becomes 64
    // The computed latency is also written back to the platform's own field, not only to the
    // settings.
    EXPECT_EQ(config_platform_get()->audio_latency, 64u);
    // Port 3 stands for the per-port arrays: its pad index is its own number, which differs from a
    // plain zero fill.
    EXPECT_EQ(s->uints.input_vantric_device[3], 1u);
    EXPECT_EQ(s->uints.input_joypad_index[3], 3u);
    EXPECT_FLOAT_EQ(s->floats.video_refresh_rate, 60.0f);
}

TEST(ConfigDefaults, ResetKeepsRowsWithoutDefaultsAndStartScreenOnlyFirstTime)
{
    fresh_start();
    settings_t *s = config_get_ptr();
    // Every value here differs from its default, so what is still there after the second call was
    // kept and what changed was reset.
    s->ints.state_slot = 4;
    s->bools.netplay_start_as_spectator = true;
    s->bools.bitgui_show_start_screen = false;
    s->bools.fps_show = true;
    config_platform_get()->refresh_rate = 59.94f;
    // The second call in this process state, after the one in fresh_start; it also shows that a
    // null frontend is accepted.
    config_set_defaults(nullptr);
    EXPECT_EQ(s->ints.state_slot, 4);
    EXPECT_TRUE(s->bools.netplay_start_as_spectator);
    EXPECT_FALSE(s->bools.bitgui_show_start_screen);
    EXPECT_FALSE(s->bools.fps_show);
    // The platform now reports a rate, so that is used in place of 60.0.
    EXPECT_FLOAT_EQ(s->floats.video_refresh_rate, 59.94f);
}

TEST(ConfigTables, OutsideTargetsAreSharedAndDuplicatePathRowBindsOneMember)
{
    // A second settings object beside the live one: a row whose pointer is the same in both tables
    // has its target outside settings_t.
    std::unique_ptr<settings_t> other(new settings_t());
    config_tables_t live, scratch;
    config_tables_build(config_get_ptr(), &live);
    config_tables_build(other.get(), &scratch);
    auto find_uint = [](const config_tables_t &t, const char *key)
    {
        for (const auto &r : t.uints)
            if (!std::strcmp(r.key, key))
                return r.ptr;
        // The cast gives this return the type of r.ptr, which a lambda with a deduced return type
        // needs.
        return static_cast<uint32_t *>(nullptr);
    };
    EXPECT_EQ(find_uint(live, "input_max_users"), find_uint(scratch, "input_max_users"));
    EXPECT_EQ(find_uint(live, "user_language"), msg_language_get_ptr());
    // The ordinary case for contrast: this row points into whichever settings object the table was
    // built for.
    EXPECT_NE(find_uint(live, "network_cmd_port"), find_uint(scratch, "network_cmd_port"));
    int screenshot_rows = 0;
    for (const auto &r : live.paths)
        if (!std::strcmp(r.key, "screenshot_directory"))
        {
            EXPECT_EQ(r.ptr, config_get_ptr()->paths.screenshot_directory);
            screenshot_rows++;
        }
    // The key is listed twice on purpose of the check: both rows stay in the table and lead to the
    // same member, so they cannot disagree.
    EXPECT_EQ(screenshot_rows, 2);
    // The exact row counts are fixed here, so adding or removing a setting in these tables means
    // changing the number as well.
    EXPECT_EQ(live.bools.size(), 318u);
    EXPECT_EQ(live.uints.size(), 121u);
    EXPECT_EQ(live.paths.size(), 61u);
}

TEST(ConfigLoad, ValuesAreConvertedClampedAndBounded)
{
    fresh_start();
    std::string dir = fresh_dir("load_values");
    std::string long_driver(100, 'x');
    // One load with many kinds of input: numbers below and above their limits, hexadecimal, a
    // number too large for an int, other spellings of true and false, a packed colour and a text
    // longer than its field.
    settings_t *s = load_text(dir, "rewind_buffer_size = \"20\"\n"
                                   "video_swap_interval = \"0\"\n"
                                   "video_frame_delay = \"25\"\n"
                                   "video_hard_sync_frames = \"9\"\n"
                                   "network_cmd_port = \"0x100\"\n"
                                   "netplay_check_frames = \"99999999999\"\n"
                                   "content_history_size = \"1500\"\n"
                                   "slowmotion_ratio = \"0.5\"\n"
                                   "fps_show = \"yes\"\n"
                                   "audio_enable = \"0\"\n"
                                   "led2_map = \"7\"\n"
                                   "video_message_color = \"ff8000\"\n"
                                   "video_driver = \"" +
                                       long_driver +
                                       "\"\n"
                                       "menu_driver = \"vev\"\n"
                                       "user_language = \"4\"\n"
                                       "input_player2_joypad_index = \"6\"\n"
                                       "run_ahead_frames = \"99999\"\n"
                                       "state_slot = \"-5\"\n");
    EXPECT_EQ(s->sizes.rewind_buffer_size, 20971520u);
    // Limits pull a value to the nearest allowed one: 0 rises to 1, and below it 25 falls to 19
    // and 9 falls to 3.
    EXPECT_EQ(s->uints.video_swap_interval, 1u);
    EXPECT_EQ(s->uints.video_frame_delay, 19u);
    EXPECT_EQ(s->uints.video_hard_sync_frames, 3u);
    // Numbers with 0x are read as hexadecimal: 0x100 is 256.
    EXPECT_EQ(s->uints.network_cmd_port, 256u);
    EXPECT_EQ(s->ints.netplay_check_frames, 600); // out of range: unchanged
    // The file does not name this setting. With a history size of 1500 in the file it goes from
    // its default of 200 to -1.
    EXPECT_EQ(s->ints.content_favorites_size, -1);
    EXPECT_FLOAT_EQ(s->floats.slowmotion_ratio, 1.0f);
    // "yes" does not count as true, while "0" below does turn off a setting.
    EXPECT_FALSE(s->bools.fps_show);
    EXPECT_FALSE(s->bools.audio_enable);
    // LED keys count from 1 and the array from 0, so led2_map fills element 1; element 0, which
    // the file does not name, is -1.
    EXPECT_EQ(s->uints.led_map[0], -1);
    EXPECT_EQ(s->uints.led_map[1], 7);
    // Each pair of hex digits is one channel divided by 255: in ff8000 green is 0x80, so 128 /
    // 255, about 0.502.
    EXPECT_FLOAT_EQ(s->floats.video_msg_color_g, 128.0f / 255.0f);
    // The 100 characters are cut to 31, leaving room for the terminating NUL in a field of 32.
    EXPECT_EQ(std::strlen(s->arrays.video_driver), 31u);
    EXPECT_STREQ(s->arrays.menu_driver, "bitgui"); // "vev" cannot run on that video driver
    // The language lives outside settings_t and would stay in force for later tests, which is why
    // it is put back to 0 at the end.
    EXPECT_EQ(*msg_language_get_ptr(), 4u);
    // Player 2 in the key is port 1 in the array.
    EXPECT_EQ(s->uints.input_joypad_index[1], 6u);
    // Clamped to the upper limit: 99999 becomes 12.
    EXPECT_EQ(s->uints.run_ahead_frames, 12u);
    EXPECT_EQ(s->ints.state_slot, -1); // the automatic slot, the lowest there is
    // Playlists land next to the configuration file.
    EXPECT_EQ(std::string(s->paths.content_history_path), dir + "/content_history.vpl");
    EXPECT_STREQ(s->paths.content_history_directory, "");
    *msg_language_get_ptr() = 0;
}

TEST(ConfigLoad, AppendedFilesInOrderSkippingEmptyPieces)
{
    fresh_start();
    std::string dir = fresh_dir("load_append");
    write_file(dir + "/a.cfg", "fps_show = \"true\"\nvideo_scale = \"2.0\"\n");
    write_file(dir + "/b.cfg", "video_scale = \"5.0\"\n");
    // Pieces are separated by "|". The leading, doubled and trailing separators make empty pieces,
    // and missing.cfg does not exist; neither stops the files after it.
    std::string append = "|" + dir + "/a.cfg||" + dir + "/missing.cfg|" + dir + "/b.cfg|";
    // Has to come after fresh_start, which clears this path, and before the load, which reads it.
    config_path_set(CONFIG_PATH_CONFIG_APPEND, append.c_str());
    settings_t *s = load_text(dir, "video_scale = \"1.0\"\nfps_show = \"false\"\n");
    // Later files win key by key: video_scale goes 1.0, 2.0, 5.0, while fps_show keeps a.cfg's
    // true because b.cfg does not mention it.
    EXPECT_TRUE(s->bools.fps_show);
    EXPECT_FLOAT_EQ(s->floats.video_scale, 5.0f);
    config_path_clear(CONFIG_PATH_CONFIG_APPEND);
}

// Appended values are in force for the run only: a save keeps the main file's value, or leaves
// the key out, unless the setting was changed since (then the change is saved); the same for a
// value the command line set.
TEST(ConfigSave, AppendedAndCommandLineValuesStayOutUnlessChanged)
{
    fresh_start();
    std::string dir = fresh_dir("save_outside");
    // Two keys that the main file also has, with other values, and one that it lacks, to cover
    // both ways a save can treat an appended value.
    write_file(dir + "/a.cfg",
               "fps_show = \"true\"\nvideo_scale = \"2.0\"\nnetwork_cmd_enable = \"true\"\n");
    config_path_set(CONFIG_PATH_CONFIG_APPEND, (dir + "/a.cfg").c_str());
    std::string path = dir + "/quorvane.cfg";
    write_file(path, "fps_show = \"false\"\nvideo_scale = \"1.000000\"\n");
    config_path_set(CONFIG_PATH_CONFIG, path.c_str());
    ASSERT_TRUE(config_load_file(config_frontend_get(), path.c_str(), config_get_ptr()));
    // The list of files is gone before the first save, so what the save holds back must have been
    // remembered during the load.
    config_path_clear(CONFIG_PATH_CONFIG_APPEND);
    settings_t *s = config_get_ptr();
    EXPECT_TRUE(s->bools.fps_show);
    EXPECT_FLOAT_EQ(s->floats.video_scale, 2.0f);
    // Does what a command-line value does: the setting gets the number, and the same value is
    // recorded as text from outside. The save compares the two, so one without the other would not
    // hold the value back.
    s->uints.netplay_ip_port = 23456;
    config_outside_value_set("netplay_ip_port", "23456");
    ASSERT_TRUE(config_save_file(path.c_str()));
    std::string text = read_file(path);
    // The run has true and 2.0 from a.cfg, but the file keeps its own false and 1.000000.
    EXPECT_NE(text.find("fps_show = \"false\""), std::string::npos);
    EXPECT_NE(text.find("video_scale = \"1.000000\""), std::string::npos);
    // The main file had neither of these keys, so they are left out rather than written with the
    // outside value.
    EXPECT_EQ(text.find("network_cmd_enable"), std::string::npos);
    EXPECT_EQ(text.find("netplay_ip_port"), std::string::npos);

    // The player changes two of them: those are saved.
    s->floats.video_scale = 4.0f;
    // Now differs from the recorded 23456, which makes it the player's own value and lets it into
    // the file.
    s->uints.netplay_ip_port = 1000;
    ASSERT_TRUE(config_save_file(path.c_str()));
    text = read_file(path);
    EXPECT_NE(text.find("video_scale = \"4.000000\""), std::string::npos);
    EXPECT_NE(text.find("netplay_ip_port = \"1000\""), std::string::npos);
    // Not changed since the load, so it is still held back at the second save, although other keys
    // are now written.
    EXPECT_NE(text.find("fps_show = \"false\""), std::string::npos);
    // The records belong to the process and not to the file, and fresh_start makes no call of its
    // own to this function.
    config_outside_values_clear();
}

TEST(ConfigLoad, MissingExplicitPathFailsWithoutCreatingAFile)
{
    fresh_start();
    std::string dir = fresh_dir("load_missing");
    std::string path = dir + "/nothing.cfg";
    // A path given by the caller has to exist: the load fails instead of falling back to a new
    // file. The frontend may be null.
    EXPECT_FALSE(config_load_file(nullptr, path.c_str(), config_get_ptr()));
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(ConfigLoad, NoPathCreatesTheDefaultFileInTheDataFolder)
{
    fresh_start();
    std::string data = std::string(std::getenv("XDG_DATA_HOME")) + "/quorvane";
    // With the default file removed and no path registered, the load has nothing to read and must
    // create the file itself.
    std::filesystem::remove(data + "/quorvane.cfg");
    config_load(config_frontend_get());
    // The load also registers the path it chose, so later saves know where to go.
    EXPECT_EQ(std::string(config_path_get(CONFIG_PATH_CONFIG)), data + "/quorvane.cfg");
    // The new file is already filled with default values, not left empty.
    EXPECT_NE(read_file(data + "/quorvane.cfg").find("config_save_on_exit = \"true\""),
              std::string::npos);
}

TEST(ConfigSave, RoundTripKeepsUnknownKeysAndWritesOnlyWhenChanged)
{
    fresh_start();
    std::string dir = fresh_dir("save_roundtrip");
    std::string path = dir + "/quorvane.cfg";
    // One key that no setting has, and one whose value the run will override.
    write_file(path, "my_own_key = \"kept\"\nnetplay_ip_port = \"1234\"\n");
    config_path_set(CONFIG_PATH_CONFIG, path.c_str());
    ASSERT_TRUE(config_load_file(config_frontend_get(), path.c_str(), config_get_ptr()));
    settings_t *s = config_get_ptr();
    s->floats.video_msg_color_r = 1.0f;
    s->floats.video_msg_color_g = 1.0f;
    s->floats.video_msg_color_b = 0.0f;
    // With the flag set on the next line the port counts as given on the command line, so the save
    // leaves the file's 1234 and does not write 9999.
    s->uints.netplay_ip_port = 9999;
    config_cli_override_set(CONFIG_CLI_NETPLAY_IP_PORT, true);
    s->bools.fps_show = true;
    s->uints.video_fullscreen_x = 1920;
    ASSERT_TRUE(config_save_file(path.c_str()));

    std::string text = read_file(path);
    EXPECT_NE(text.find("my_own_key = \"kept\""), std::string::npos);
    EXPECT_NE(text.find("netplay_ip_port = \"1234\""), std::string::npos);
    // The three channels are packed as red, green, blue: 1.0, 1.0, 0.0 gives ff, ff, 00.
    EXPECT_NE(text.find("video_message_color = \"ffff00\""), std::string::npos);
    EXPECT_NE(text.find("system_directory = \"default\""), std::string::npos);
    EXPECT_NE(text.find("cache_directory = \"\""), std::string::npos);
    // A float is written with six decimals, also when it was never changed from its default.
    EXPECT_NE(text.find("video_scale = \"3.000000\""), std::string::npos);

    // Compares inode numbers around a second save with nothing changed: a new file moved into the
    // place of the old one would have a different number.
    struct stat before, after;
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    ASSERT_TRUE(config_save_file(path.c_str()));
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino); // not rewritten
    // Lifted so that the reload below takes the port from the file.
    config_cli_override_set(CONFIG_CLI_NETPLAY_IP_PORT, false);

    // Clears the settings in memory, so the values checked next can only have come from the file.
    fresh_start();
    ASSERT_TRUE(config_load_file(config_frontend_get(), path.c_str(), config_get_ptr()));
    EXPECT_TRUE(config_get_ptr()->bools.fps_show);
    EXPECT_EQ(config_get_ptr()->uints.video_fullscreen_x, 1920u);
    EXPECT_EQ(config_get_ptr()->uints.netplay_ip_port, 1234u);
}

TEST(ConfigSave, ColourPackingAndRefusalWhileOverridesActive)
{
    fresh_start();
    std::string dir = fresh_dir("save_colour");
    std::string path = dir + "/quorvane.cfg";
    settings_t *s = config_get_ptr();
    s->floats.video_msg_color_r = 0.0f;
    s->floats.video_msg_color_g = 0.0f;
    s->floats.video_msg_color_b = 1.0f;
    ASSERT_TRUE(config_save_file(path.c_str()));
    // The colour is written as a plain hex number without leading zeros: 0, 0, 255 is 0x0000ff and
    // appears as "ff", not "0000ff".
    EXPECT_NE(read_file(path).find("video_message_color = \"ff\""), std::string::npos);

    // Known content in place of the saved file, so that any write during the refused save would
    // show.
    write_file(path, "x = \"1\"\n");
    // While overrides are active the settings in memory are not the user's main ones, so the save
    // is refused and returns false.
    config_frontend_get()->overrides_active = true;
    EXPECT_FALSE(config_save_file(path.c_str()));
    config_frontend_get()->overrides_active = false;
    EXPECT_EQ(read_file(path), "x = \"1\"\n");
}

// A NUL byte in a value costs that line only; a file that cannot be read whole (here one past the
// size limit) is never written over.
TEST(ConfigSave, DamagedFilesLoseNothing)
{
    fresh_start();
    std::string dir = fresh_dir("save_damaged");
    std::string path = dir + "/quorvane.cfg";
    // The length is given because the text holds a NUL, where a plain C string would end. The
    // lines have 27, 17 and 18 bytes, newlines included, which makes 62.
    write_file(path,
               std::string(
                   "netplay_nickname = \"ab\0cd\"\nstate_slot = \"5\"\nfps_show = \"true\"\n", 62));
    config_path_set(CONFIG_PATH_CONFIG, path.c_str());
    ASSERT_TRUE(config_load_file(config_frontend_get(), path.c_str(), config_get_ptr()));
    // Both lines after the damaged one are still read, so the NUL does not end the file for the
    // parser.
    EXPECT_EQ(config_get_ptr()->ints.state_slot, 5);
    EXPECT_TRUE(config_get_ptr()->bools.fps_show);
    ASSERT_TRUE(config_save_file(path.c_str()));
    EXPECT_NE(read_file(path).find("state_slot = \"5\""), std::string::npos);

    std::string big = dir + "/big.cfg";
    write_file(big, "state_slot = \"7\"\n");
    // Extends the file with zero bytes to one byte past the limit; the readable line stays at its
    // start.
    ASSERT_EQ(truncate(big.c_str(), CONFIG_FILE_MAX_SIZE + 1), 0);
    EXPECT_FALSE(config_save_file(big.c_str()));
    struct stat st;
    ASSERT_EQ(stat(big.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, CONFIG_FILE_MAX_SIZE + 1);
    // The first 17 bytes are the whole original line with its newline. Together with the size this
    // shows the refused save did not shorten or replace the file.
    EXPECT_EQ(read_file(big).substr(0, 17), "state_slot = \"7\"\n");
}

// A video driver the menu cannot run on gives this start the fallback menu, but the file keeps the
// menu it named: the next start on a known video driver has it again.
TEST(ConfigSave, FallbackMenuIsNotWrittenOverTheChosenOne)
{
    fresh_start();
    std::string dir = fresh_dir("save_menu_fallback");
    std::string path = dir + "/quorvane.cfg";
    // The unknown driver name makes "vev" unusable for this run, so the menu in memory and the one
    // in the file differ from here on.
    settings_t *s = load_text(dir, "video_driver = \"nonesuch\"\nmenu_driver = \"vev\"\n");
    EXPECT_STREQ(s->arrays.menu_driver, "bitgui");
    ASSERT_TRUE(config_save_file(path.c_str()));
    // The save has to write the name that was asked for and not the one in memory, or one start
    // with a bad driver would lose the user's choice.
    EXPECT_NE(read_file(path).find("menu_driver = \"vev\""), std::string::npos);

    fresh_start();
    // The same menu name with a driver it can run on: no fallback takes place.
    write_file(path, "video_driver = \"gl\"\nmenu_driver = \"vev\"\n");
    ASSERT_TRUE(config_load_file(config_frontend_get(), path.c_str(), config_get_ptr()));
    EXPECT_STREQ(config_get_ptr()->arrays.menu_driver, "vev");
}

TEST(ConfigSecrets, StoredProtectedReadBackAndBadValuesReadEmpty)
{
    fresh_start();
    std::string dir = fresh_dir("secrets");
    std::string path = dir + "/quorvane.cfg";
    settings_t *s = config_get_ptr();
    // Two secrets from different groups of settings, arrays and paths, as both kinds have to go
    // through the protection.
    std::strcpy(s->arrays.cheevos_password, "hunter2-secret");
    std::strcpy(s->paths.netplay_password, "np-pass");
    ASSERT_TRUE(config_save_file(path.c_str()));
    std::string text = read_file(path);
    // The clear text must not appear anywhere in the file; the stored value starts with the prefix
    // that marks it as protected.
    EXPECT_EQ(text.find("hunter2-secret"), std::string::npos);
    EXPECT_EQ(text.find("np-pass"), std::string::npos);
    EXPECT_NE(text.find("cheevos_password = \"" SECRET_STORE_PREFIX), std::string::npos);

    struct stat st;
    std::string key = std::string(std::getenv("XDG_DATA_HOME")) + "/quorvane/secret.key";
    ASSERT_EQ(stat(key.c_str(), &st), 0);
    // The mask drops the file type bits. What remains must be 0600: readable and writable by the
    // owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // An unchanged secret leaves the file as it is although protection is randomised.
    struct stat before, after;
    stat(path.c_str(), &before);
    // Protecting the same text twice gives different output, so comparing the stored texts would
    // report a change each time. The inode shows that the file was not replaced.
    ASSERT_TRUE(config_save_file(path.c_str()));
    stat(path.c_str(), &after);
    EXPECT_EQ(before.st_ino, after.st_ino);

    // The reset empties the settings, but s still points at the same shared object, so it can be
    // used to check the reload.
    fresh_start();
    ASSERT_TRUE(config_load_file(nullptr, path.c_str(), config_get_ptr()));
    EXPECT_STREQ(s->arrays.cheevos_password, "hunter2-secret");
    EXPECT_STREQ(s->paths.netplay_password, "np-pass");

    // A clear value from an older file is taken as it stands; a damaged protected value is empty.
    std::string broken = text;
    size_t at = broken.find("netplay_password = \"" SECRET_STORE_PREFIX);
    ASSERT_NE(at, std::string::npos);
    // Goes four characters past the prefix, into the protected part, so the value is still
    // recognised as protected but no longer decodes.
    size_t pos = at + std::strlen("netplay_password = \"" SECRET_STORE_PREFIX) + 4;
    // Picks a letter other than the one there, so the text changes whatever it held.
    broken[pos] = broken[pos] == 'A' ? 'B' : 'A';
    size_t kiosk = broken.find("kiosk_mode_password = \"\"");
    ASSERT_NE(kiosk, std::string::npos);
    // Puts a value without the prefix in the place of the kiosk entry that the save wrote.
    broken.replace(kiosk, std::strlen("kiosk_mode_password = \"\""),
                   "kiosk_mode_password = \"plain\"");
    write_file(path, broken);
    fresh_start();
    ASSERT_TRUE(config_load_file(nullptr, path.c_str(), config_get_ptr()));
    EXPECT_STREQ(s->paths.netplay_password, "");
    EXPECT_STREQ(s->paths.kiosk_mode_password, "plain");
    // Damage in one secret stays with that secret: the untouched one in the same file still reads
    // back.
    EXPECT_STREQ(s->arrays.cheevos_password, "hunter2-secret");
}

// The achievements service's token goes into the file protected and comes back whole, however
// long the service made it (up to 255 characters).
TEST(ConfigSecrets, ALongTokenIsStoredAndReadBackWhole)
{
    fresh_start();
    std::string path = fresh_dir("token") + "/quorvane.cfg";
    settings_t *s = config_get_ptr();
    std::string token(255, '\0');
    // Repeats an alphabet of 39 characters, 26 letters, 10 digits and three signs, so a lost or
    // moved part of the token would show in the comparison.
    for (size_t i = 0; i < token.size(); i++)
        token[i] = "abcdefghijklmnopqrstuvwxyz0123456789+/="[i % 39];
    // The field must hold 255 characters and the terminating NUL, exactly 256 bytes; the copy on
    // the next line depends on it.
    ASSERT_EQ(sizeof(s->arrays.cheevos_token), token.size() + 1);
    std::strcpy(s->arrays.cheevos_token, token.c_str());
    ASSERT_TRUE(config_save_file(path.c_str()));
    // Searching for the first 16 characters is enough to find the token in clear, even if it had
    // been cut short.
    EXPECT_EQ(read_file(path).find(token.substr(0, 16)), std::string::npos);
    fresh_start();
    ASSERT_TRUE(config_load_file(nullptr, path.c_str(), config_get_ptr()));
    EXPECT_EQ(std::string(s->arrays.cheevos_token), token);
    s->arrays.cheevos_token[0] = '\0';
}

namespace
{
// The log takes a plain function, which cannot carry an object with it, so the lines reach the
// current capture through this pointer. It holds one capture, so two must not live at the same
// time.
std::vector<std::string> *config_test_log;

// Collects what the log says while it lives.
struct LogCapture
{
    std::vector<std::string> lines;
    // Set before the constructor's body turns verbosity on, so it holds the earlier state for the
    // destructor to return to.
    bool verbose = verbosity_is_enabled();
    LogCapture()
    {
        config_test_log = &lines;
        verbosity_enable();
        log_set_debugger_output([](const char *text) { config_test_log->emplace_back(text); });
    }
    ~LogCapture()
    {
        // The hook is removed first, while lines still exists; a message arriving later would
        // otherwise be added to a destroyed vector.
        log_set_debugger_output(nullptr);
        if (!verbose)
            verbosity_disable();
    }
    size_t count(const std::string &text) const
    {
        // Counts the lines that contain the text, not the occurrences: a line with it twice adds
        // 1.
        size_t n = 0;
        for (const std::string &l : lines)
            n += l.find(text) != std::string::npos;
        return n;
    }
};
} // namespace

// Without a path from the command line the log names the default file it read, or says plainly
// that it read none and the defaults are used; it never names an empty path.
TEST(ConfigLoad, DefaultStartNamesTheFileItReadOrSaysThereWasNone)
{
    const std::string data = std::string(std::getenv("XDG_DATA_HOME")) + "/quorvane";
    const std::string path = data + "/quorvane.cfg";
    enum
    {
        FILE_THERE,
        NO_FILE,
        FOLDER_IN_ITS_PLACE
    };
    // Each case says what stands at the default path and the one message expected for it. A folder
    // there is neither a readable file nor a missing one, so it has a message of its own.
    struct
    {
        int what;
        std::string said;
    } cases[] = {
        {FILE_THERE, "[Config]: Loading config from: \"" + path + "\"."},
        {NO_FILE, "[Config]: No config file found at \"" + path + "\"; using the defaults."},
        {FOLDER_IN_ITS_PLACE, "[Config]: No config file was read; using the defaults."},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.said);
        // Also clears the registered path, without which the load would not look for the default
        // file.
        fresh_start();
        // Removes a folder as well as a file, since either may be left at this path.
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(data);
        if (c.what == FILE_THERE)
            write_file(path, "state_slot = \"3\"\n");
        else if (c.what == FOLDER_IN_ITS_PLACE)
            std::filesystem::create_directory(path);
        // Made after the preparation and destroyed at the end of each round, so each count covers
        // one load only.
        LogCapture log;
        config_load(config_frontend_get());
        EXPECT_EQ(log.count(c.said), 1u);
        EXPECT_EQ(log.count("Loading config from: \"\""), 0u);
        if (c.what == FILE_THERE)
            EXPECT_EQ(config_get_ptr()->ints.state_slot, 3);
    }
    // The last case leaves a folder where other tests expect to create the default file.
    std::filesystem::remove_all(path);
}

// The default file past the size limit is the user's: it is kept aside (the log says where) and a
// new default file takes its place; the kept file is whole.
TEST(ConfigLoad, OversizedDefaultFileIsKeptAsideNotOverwritten)
{
    fresh_start();
    std::string data = std::string(std::getenv("XDG_DATA_HOME")) + "/quorvane";
    std::filesystem::create_directories(data);
    // Removes the default file and everything whose name starts with it, kept copies included, so
    // the search further down can only find the copy made by this load.
    for (const auto &e : std::filesystem::directory_iterator(data))
        if (e.path().filename().string().rfind("quorvane.cfg", 0) == 0)
            std::filesystem::remove(e.path());
    std::string path = data + "/quorvane.cfg";
    write_file(path, "state_slot = \"7\"\n");
    ASSERT_EQ(truncate(path.c_str(), CONFIG_FILE_MAX_SIZE + 1), 0);
    LogCapture log;
    config_load(config_frontend_get());
    // The path in use stays the default one; it is the old file that gets another name.
    EXPECT_EQ(std::string(config_path_get(CONFIG_PATH_CONFIG)), path);
    EXPECT_NE(read_file(path).find("config_save_on_exit = \"true\""), std::string::npos);
    std::string aside;
    for (const auto &e : std::filesystem::directory_iterator(data))
    {
        std::string name = e.path().filename().string();
        // The kept copy is named after the original, with something in between and ".bad" at the
        // end. Only the two ends are checked, so the middle part may vary.
        if (name.rfind("quorvane.cfg.", 0) == 0 && name.size() > 4 &&
            name.substr(name.size() - 4) == ".bad")
            aside = e.path().string();
    }
    ASSERT_FALSE(aside.empty());
    // Size and first line together show that the user's file was moved aside as it was and not cut
    // to the limit.
    EXPECT_EQ(std::filesystem::file_size(aside), (uintmax_t)CONFIG_FILE_MAX_SIZE + 1);
    EXPECT_EQ(read_file(aside).substr(0, 17), "state_slot = \"7\"\n");
    EXPECT_EQ(log.count("it was kept as \"" + aside + "\""), 1u);
    std::filesystem::remove(aside);
}

// A file named at start that is past the size limit is the user's too: the run uses the defaults,
// the log says so once, and no save (the exit's, the suspension's, a menu request) writes over it.
TEST(ConfigLoad, OversizedNamedFileRunsOnDefaultsAndIsNeverSavedOver)
{
    fresh_start();
    std::string dir = fresh_dir("load_named_oversized");
    std::string path = dir + "/big.cfg";
    write_file(path, "state_slot = \"7\"\n");
    ASSERT_EQ(truncate(path.c_str(), CONFIG_FILE_MAX_SIZE + 1), 0);
    // Taken before the load, so neither the load nor the saves may change a byte.
    std::string before = read_file(path);
    config_path_set(CONFIG_PATH_CONFIG, path.c_str());
    LogCapture log;
    config_load(config_frontend_get());
    // The file says 7; 0 shows that nothing from its readable first line was taken.
    EXPECT_EQ(config_get_ptr()->ints.state_slot, 0);
    // Gives the saves a real change to write, so their refusal is not just a case of nothing to
    // do.
    config_get_ptr()->bools.fps_show = true;
    EXPECT_TRUE(config_save_is_withheld(path.c_str()));
    // Asked twice so that the counts below can show the message is not repeated with each refused
    // save.
    EXPECT_FALSE(config_save_file(path.c_str()));
    EXPECT_FALSE(config_save_file(path.c_str()));
    // Compared inside EXPECT_TRUE, so a failure does not print two texts larger than the size
    // limit.
    EXPECT_TRUE(read_file(path) == before);
    EXPECT_EQ(log.count("could not be read; this run uses the defaults and does not save over it"),
              1u);
    EXPECT_EQ(log.count("Couldn't find config"), 0u);
    EXPECT_EQ(log.count("is larger than"), 1u);
    // Counts the entries in the folder: only the file itself. Unlike the default file, a named one
    // is not renamed and no new file is put beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir),
                            std::filesystem::directory_iterator()),
              1);
    std::filesystem::remove(path);
}

// A read-only configuration file is not rewritten; the log says so once, however often a save is
// asked for.
TEST(ConfigSave, ReadOnlyFileIsLeftAsItIsAndSaidOnce)
{
    fresh_start();
    std::string dir = fresh_dir("save_read_only");
    std::string path = dir + "/quorvane.cfg";
    write_file(path, "fps_show = \"false\"\n");
    // Readable by all and writable by nobody, so the load still works and only the save is
    // refused.
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    config_path_set(CONFIG_PATH_CONFIG, path.c_str());
    ASSERT_TRUE(config_load_file(config_frontend_get(), path.c_str(), config_get_ptr()));
    // Without a change the save would have nothing to write and the file's mode would not matter.
    config_get_ptr()->bools.fps_show = true;
    LogCapture log;
    EXPECT_FALSE(config_save_file(path.c_str()));
    EXPECT_FALSE(config_save_file(path.c_str()));
    EXPECT_EQ(read_file(path), "fps_show = \"false\"\n");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mode is the same as before, so the save did not make the file writable to get its way.
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    EXPECT_EQ(log.count("is read-only; the settings are not saved to it"), 1u);
    // One entry only: the refused saves left no temporary file in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir),
                            std::filesystem::directory_iterator()),
              1);
}

// Without HOME and XDG_DATA_HOME every data path has one root, the passwd entry's home; a relative
// XDG_DATA_HOME or XDG_CONFIG_HOME is ignored, as the XDG rules say.
TEST(ConfigPaths, OneHomeFolderForEveryDataPath)
{
    // Copied into strings, because the setenv and unsetenv calls below may make the pointers from
    // getenv invalid.
    std::string saved_home = std::getenv("HOME") ? std::getenv("HOME") : "";
    std::string saved_data = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    const char *cfg_env = std::getenv("XDG_CONFIG_HOME");
    std::string saved_cfg = cfg_env ? cfg_env : "";
    struct passwd *pw = getpwuid(getuid());
    ASSERT_NE(pw, nullptr);
    std::string passwd_home = pw->pw_dir;
    // A null field means the variable is unset, an empty one that it is set to nothing. For HOME
    // both lead to the passwd entry's home; relative XDG values fall back to the folders below the
    // home in use, and absolute ones are used as they stand.
    const struct
    {
        const char *home;
        const char *data;
        const char *config;
        std::string want_data;
        std::string want_config;
    } cases[] = {
        {nullptr, nullptr, nullptr, passwd_home + "/.local/share/quorvane",
         passwd_home + "/.config"},
        {"", "relative/data", "relative/cfg", passwd_home + "/.local/share/quorvane",
         passwd_home + "/.config"},
        {"/h", "rel", nullptr, "/h/.local/share/quorvane", "/h/.config"},
        {"/h", "/x/data", "/x/cfg", "/x/data/quorvane", "/x/cfg"},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.want_data);
        c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
        c.data ? setenv("XDG_DATA_HOME", c.data, 1) : unsetenv("XDG_DATA_HOME");
        c.config ? setenv("XDG_CONFIG_HOME", c.config, 1) : unsetenv("XDG_CONFIG_HOME");
        EXPECT_EQ(config_data_dir(), c.want_data);
        EXPECT_EQ(config_xdg_config_dir(), c.want_config);
        char abbreviated[4096];
        // Expands "~" with the same home as the folders above, so a path in the settings and the
        // data folder cannot end up under different homes.
        config_expand_special(abbreviated, "~/x", sizeof(abbreviated));
        EXPECT_EQ(std::string(abbreviated),
                  (c.home && *c.home ? std::string(c.home) : passwd_home) + "/x");
    }
    // The environment belongs to the whole process, and other tests build their paths from
    // XDG_DATA_HOME. From cfg_env only whether it was null is used here, not the text it pointed
    // to.
    setenv("HOME", saved_home.c_str(), 1);
    setenv("XDG_DATA_HOME", saved_data.c_str(), 1);
    cfg_env ? setenv("XDG_CONFIG_HOME", saved_cfg.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
}
