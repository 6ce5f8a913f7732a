// The icon files each menu driver loads, by the driver's icon number: the one table the drivers
// read, the asset tool draws and its test checks. Plain data, so that a program outside the
// frontend can include it.
#ifndef QV_MENU_ICON_FILES_H
#define QV_MENU_ICON_FILES_H

#include <array>
#include <cstddef>
#include <iterator>

// The icons of the vev theme's png folder in vev's order (a row's place is its number in vev), each
// with its number in zuviv, which reads the same pictures but the two playlist defaults (-1) from
// the vev theme and from its own folder.
struct menu_icon_file
{
    // A string literal in the table below, so the pointers copied into vev_icon_files and
    // zuviv_icon_files stay valid for the whole run.
    const char *file;
    // A negative number keeps the row out of zuviv_icon_files. Any other must be below 116 and
    // belong to a single row, or the build stops.
    int zuviv;
};

// Both numberings agree up to add.png at 52, then part: key.png stands in row 53 but is 54 for
// zuviv, whose 53 is disc.png in the last row, 117. A row put in the middle shifts the vev number
// of those after it, while code names rows by place: VEV_ICON_CHECK is 109 (menu_check.png) and
// VEV_ICON_DEFAULT is 113 (default.png). A row added at the end leaves those constants right, but
// VEV_ICON_COUNT has to grow with the 118 rows, since it sizes the texture array of vev_state_t.
inline constexpr menu_icon_file menu_icon_files[] = {
    {"quorvane.png", 0},
    {"settings.png", 1},
    {"history.png", 2},
    {"favorites.png", 3},
    {"musics.png", 4},
    {"netplay.png", 5},
    {"menu_room.png", 6},
    {"menu_room_lan.png", 7},
    {"menu_room_relay.png", 8},
    {"images.png", 9},
    {"setting.png", 10},
    {"subsetting.png", 11},
    {"arrow.png", 12},
    {"run.png", 13},
    {"close.png", 14},
    {"resume.png", 15},
    {"savestate.png", 16},
    {"loadstate.png", 17},
    {"undo.png", 18},
    {"core-infos.png", 19},
    {"bluetooth.png", 20},
    {"wifi.png", 21},
    {"core-options.png", 22},
    {"core-input-remapping-options.png", 23},
    {"core-cheat-options.png", 24},
    {"core-disk-options.png", 25},
    {"core-shader-options.png", 26},
    {"achievement-list.png", 27},
    {"screenshot.png", 28},
    {"reload.png", 29},
    {"rename.png", 30},
    {"file.png", 31},
    {"folder.png", 32},
    {"zip.png", 33},
    {"favorites-content.png", 34},
    {"add-favorite.png", 35},
    {"music.png", 36},
    {"image.png", 37},
    {"movie.png", 38},
    {"core.png", 39},
    {"database.png", 40},
    {"cursor.png", 41},
    {"on.png", 42},
    {"off.png", 43},
    {"clock.png", 44},
    {"battery-full.png", 45},
    {"battery-charging.png", 46},
    {"battery-80.png", 47},
    {"battery-60.png", 48},
    {"battery-40.png", 49},
    {"battery-20.png", 50},
    {"pointer.png", 51},
    {"add.png", 52},
    {"key.png", 54},
    {"key-hover.png", 55},
    {"dialog-slice.png", 56},
    {"menu_achievements.png", 57},
    {"menu_audio.png", 58},
    {"menu_exit.png", 59},
    {"menu_frameskip.png", 60},
    {"menu_info.png", 61},
    {"menu_help.png", 62},
    {"menu_network.png", 63},
    {"menu_power.png", 64},
    {"menu_saving.png", 65},
    {"menu_updater.png", 66},
    {"menu_video.png", 67},
    {"menu_record.png", 68},
    {"Vantric - Pad.png", 69},
    {"menu_mixer.png", 70},
    {"menu_log.png", 71},
    {"menu_osd.png", 72},
    {"menu_ui.png", 73},
    {"menu_user.png", 74},
    {"menu_privacy.png", 75},
    {"menu_latency.png", 76},
    {"menu_drivers.png", 77},
    {"menu_playlist.png", 78},
    {"menu_quickmenu.png", 79},
    {"menu_rewind.png", 80},
    {"menu_overlay.png", 81},
    {"menu_override.png", 82},
    {"menu_notifications.png", 83},
    {"menu_stream.png", 84},
    {"menu_shutdown.png", 85},
    {"input_DPAD-U.png", 86},
    {"input_DPAD-D.png", 87},
    {"input_DPAD-L.png", 88},
    {"input_DPAD-R.png", 89},
    {"input_STCK-U.png", 90},
    {"input_STCK-D.png", 91},
    {"input_STCK-L.png", 92},
    {"input_STCK-R.png", 93},
    {"input_STCK-P.png", 94},
    {"input_SELECT.png", 95},
    {"input_START.png", 96},
    {"input_BTN-U.png", 97},
    {"input_BTN-D.png", 98},
    {"input_BTN-L.png", 99},
    {"input_BTN-R.png", 100},
    {"input_LB.png", 101},
    {"input_RB.png", 102},
    {"input_LT.png", 103},
    {"input_RT.png", 104},
    {"input_ADC.png", 111},
    {"input_BIND_ALL.png", 112},
    {"input_MOUSE.png", 113},
    {"input_LGUN.png", 114},
    {"input_TURBO.png", 115},
    {"menu_check.png", 105},
    {"menu_add.png", 106},
    {"menu_brightness.png", 107},
    {"menu_pause.png", 108},
    {"default.png", -1},
    {"default-content.png", -1},
    {"menu_apply_toggle.png", 109},
    {"menu_apply_cog.png", 110},
    {"disc.png", 53},
};

// The lambda is called on the spot and, the variable being constexpr, runs while compiling. The
// size comes from the table, so a new row lengthens this array without an edit here.
inline constexpr std::array<const char *, std::size(menu_icon_files)> vev_icon_files = []
{
    // Starts as null pointers; the loop covers the full size, so no null is left in the result.
    std::array<const char *, std::size(menu_icon_files)> out{};
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = menu_icon_files[i].file;
    return out;
}();

// zuviv's numbers, each in its place: a number without a file, or with two, stops the build.
inline constexpr std::array<const char *, 116> zuviv_icon_files = []
{
    // The null that fills the array here means "no file yet", and both checks below rely on it: a
    // slot that is no longer null was given twice, and one still null at the end was given to no
    // row.
    std::array<const char *, 116> out{};
    for (const menu_icon_file &row : menu_icon_files)
    {
        // This has to come before the cast to std::size_t below, which would turn -1 into a huge
        // number and stop the build for the two playlist defaults.
        if (row.zuviv < 0)
            continue;
        // A throw reached during constant evaluation is a compile error, so nothing is thrown at
        // run time. The range is tested first, which keeps the second test inside the array. If
        // key.png were given 53 instead of 54, disc.png would find slot 53 taken and the build
        // would stop here.
        if (std::size_t(row.zuviv) >= out.size() || out[std::size_t(row.zuviv)] != nullptr)
            throw "a zuviv icon number out of range or given twice";
        out[std::size_t(row.zuviv)] = row.file;
    }
    // Finds the holes the loop above cannot see: with the disc.png row gone, no row clashes, yet
    // slot 53 is still null. The 116 rows with a number fill the 116 slots exactly, so a new zuviv
    // icon needs both array sizes raised along with its row.
    for (const char *file : out)
        if (file == nullptr)
            throw "a zuviv icon number without a file";
    return out;
}();

// zuviv's sidebar tabs, in its png/sidebar folder.
inline constexpr std::array<const char *, 9> zuviv_tab_files = {
    "quorvane.png", "settings.png", "history.png", "favorites.png", "music.png",
    "video.png",    "image.png",    "netplay.png", "add.png",
};

// ziva's icons, in its asset folder.
inline constexpr std::array<const char *, 67> ziva_icon_files = {
    "pointer.png",
    "back.png",
    "switch_on.png",
    "switch_off.png",
    "switch_bg.png",
    "main_tab_passive.png",
    "playlists_tab_passive.png",
    "settings_tab_passive.png",
    "back_tab.png",
    "resume_tab.png",
    "key.png",
    "key-hover.png",
    "folder.png",
    "parent_directory.png",
    "image.png",
    "archive.png",
    "video.png",
    "music.png",
    "quit.png",
    "help.png",
    "history.png",
    "information.png",
    "add.png",
    "settings.png",
    "file.png",
    "playlist.png",
    "update.png",
    "quickmenu.png",
    "netplay.png",
    "cores.png",
    "shaders.png",
    "controls.png",
    "close.png",
    "core_options.png",
    "core_cheat_options.png",
    "resume.png",
    "restart.png",
    "add_to_favorites.png",
    "run.png",
    "rename.png",
    "database.png",
    "add_to_mixer.png",
    "scan.png",
    "remove.png",
    "start_core.png",
    "load_state.png",
    "save_state.png",
    "undo_load_state.png",
    "undo_save_state.png",
    "state_slot.png",
    "take_screenshot.png",
    "configurations.png",
    "load_content.png",
    "disk.png",
    "eject.png",
    "menu_check.png",
    "search.png",
    "battery_critical.png",
    "battery_20.png",
    "battery_30.png",
    "battery_50.png",
    "battery_60.png",
    "battery_80.png",
    "battery_90.png",
    "battery_100.png",
    "battery_charging.png",
    "switch_view.png",
};

#endif
