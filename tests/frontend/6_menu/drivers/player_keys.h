// A player's keys on the frontend running in the test's process: each key a tap (its press and
// its release) through the window's key handler, as the window's events hand them on, and the
// frontend's own loop (its frames, its pace and its background tasks) run between the taps for as
// long as the player waits, on a frame clock the loop's own sleeps move (support/frame_clock.h).
#ifndef TESTS_MENU_DRIVERS_PLAYER_KEYS_H
#define TESTS_MENU_DRIVERS_PLAYER_KEYS_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include <queues/task_queue.h>

#include "1_base/services/core_types.h"
#include "1_base/services/frontend_state.h"
#include "4_platform/input/drivers/uwp_input.h"
#include "4_platform/input/input_drivers.h"
#include "5_host/runloop/runloop.h"
#include "6_menu/menu_driver.h"
#include "support/frame_clock.h"

namespace player_keys
{

// The loop's passes for this many milliseconds of the frame clock. A pass that slept not at all
// (a frame limit of 0) moves the clock a millisecond, so that the wait always ends.
inline void wait_ms(unsigned ms)
{
    const int64_t end = frame_clock::now() + (int64_t)ms * 1000;
    while (frame_clock::now() < end)
    {
        const int64_t before = frame_clock::now();
        ASSERT_NE(frontend_iterate(), -1);
        task_queue_check();
        if (frame_clock::now() == before)
            frame_clock::sleep(1);
    }
}

// The loop's passes until the condition holds, at most this many milliseconds of the clock.
inline bool wait_until(const std::function<bool()> &done, unsigned ms = 10000)
{
    for (unsigned waited = 0; waited < ms; waited += 50)
    {
        if (done())
            return true;
        wait_ms(50);
    }
    return done();
}

// A tap of a key (a VEXAK_ code): pressed and let go between two passes of the loop.
inline void tap(unsigned key)
{
    const uint32_t vk = input_keymaps_vexa_to_vk(key);
    uwp_on_key({true, vk, 0, 0});
    uwp_on_key({false, vk, 0, 0});
}

// Taps in order, each followed by this long a wait.
inline void taps(std::initializer_list<unsigned> keys, unsigned gap_ms = 400)
{
    for (unsigned k : keys)
    {
        tap(k);
        wait_ms(gap_ms);
    }
}

// The folders of a player's first session under `files`: a ROM folder of one game, a cores folder
// holding the core, an empty playlist folder; and the configuration lines that name them.
inline std::string first_session_folders(const std::string &files, const char *core)
{
    EXPECT_EQ(std::system(("rm -rf '" + files + "' && mkdir -p '" + files + "/roms' '" + files +
                           "/cores' '" + files + "/playlists' && cp '" + core + "' '" + files +
                           "/cores/'")
                              .c_str()),
              0);
    std::ofstream(files + "/roms/game.bin") << std::string(64, 'x');
    return "vantric_directory = \"" + files + "/cores\"\nbitgui_browser_directory = \"" + files +
           "/roms\"\nplaylist_directory = \"" + files +
           "/playlists\"\ncontent_show_playlists = \"true\"\nmenu_pause_vantric = \"true\"\n";
}

// Down the current list to the entry shown as `label` (as `shown` names the selected one), with
// this long a wait after each key.
inline void down_to(const std::string &label, const std::function<std::string()> &shown,
                    unsigned gap_ms = 400)
{
    while (shown() != label && menu_selection_get() + 1 < menu_entries_get_size())
        taps({VEXAK_DOWN}, gap_ms);
    ASSERT_EQ(shown(), label);
}

// In Manual Scan: the ROM folder as its content directory (the browser opens on it, "<Scan This
// Directory>" below Parent Directory), the one core as its default core, then Start Scan.
inline void scan_the_rom_folder(const std::function<std::string()> &shown)
{
    ASSERT_STREQ(menu_entries_get_label(), "deferred_manual_content_scan_list");
    taps({VEXAK_RETURN, VEXAK_DOWN, VEXAK_RETURN});
    ASSERT_STREQ(menu_entries_get_label(), "deferred_manual_content_scan_list");
    taps({VEXAK_DOWN, VEXAK_DOWN, VEXAK_DOWN, VEXAK_RIGHT});
    ASSERT_EQ(shown(), "Default Core");
    down_to("Start Scan", shown);
    taps({VEXAK_RETURN});
}

// On a playlist entry: its actions, Run, and the menu brought back with F1 once the game runs.
inline void run_the_entry_and_press_f1(const std::function<std::string()> &shown)
{
    taps({VEXAK_RETURN});
    ASSERT_EQ(shown(), "Run");
    taps({VEXAK_RETURN});
    frontend_state_t *fs = frontend_state_get_ptr();
    ASSERT_TRUE(wait_until([&] { return !fs->menu_alive && fs->core_type != CORE_TYPE_DUMMY; }))
        << "the game did not start";
    taps({VEXAK_F1});
    ASSERT_TRUE(fs->menu_alive);
    ASSERT_EQ(shown(), "Resume");
}

} // namespace player_keys

#endif
