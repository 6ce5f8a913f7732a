// The list builder's cost: every settings-list kind is built once to find the longest screen,
// then that screen is built and processed over and over, against its share of a menu frame (the
// target is 0.3 ms, under 2% of a 60 Hz frame). Then one menu frame on that screen: the menu
// input, the animation clock, the iteration and, for each visible row, the entry view with its
// value text and a ticker (target 0.5 ms, 3% of a 60 Hz frame). Medians of several rounds, on one
// core.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_target.h"

#include "1_base/configuration/configuration.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "4_platform/gfx/drawing/menu_animation.h"
#include "4_platform/gfx/drawing/menu_ticker.h"
#include "6_menu/input/menu_input.h"
#include "6_menu/lists/menu_list_builder.h"
#include "6_menu/menu_driver.h"
#include "6_menu/settings/setting_entry.h"
#include "7_app/frontend_wire.h"

namespace
{
using clock_type = std::chrono::steady_clock;

bool build(unsigned kind, file_list *list)
{
    menu_list_info_t info{};
    info.list = list;
    info.label = strdup("bench");
    bool ok = menu_list_build(kind, &info, host_settings());
    if (ok)
        menu_list_process(&info);
    menu_list_info_free(&info);
    return ok;
}
} // namespace

int main()
{
    frontend_wire();
    config_set_defaults(config_frontend_get());
    static menu_driver_t driver{};
    driver.ident = "bench";
    driver.entry_action = [](void *, menu_entry_t *e, size_t i, unsigned a)
    { return menu_entry_action(e, i, a); };
    static menu_handle_t handle{};
    handle.driver_ctx = &driver;
    frontend_state_t *st = frontend_state_get_ptr();
    menu_state_get_ptr()->menu_driver_ctx = &driver;
    st->menu_alive = true;
    menu_state_t *ms = menu_state_get_ptr();
    ms->menu_list = menu_list_new(&driver);
    settings_list_info_t sinfo = {0, 32};
    ms->settings_list = settings_list_new(&sinfo);
    file_list *list = menu_entries_get_selection_buf_ptr();

    // The settings screens of the builder (kinds 94 to 155).
    unsigned longest = 0;
    size_t longest_size = 0;
    for (unsigned kind = MENU_LIST_DRIVER_SETTINGS; kind <= MENU_LIST_ACCOUNTS_FACEBOOK; kind++)
    {
        if (!build(kind, list))
            continue;
        if (list->size > longest_size)
        {
            longest_size = list->size;
            longest = kind;
        }
    }
    std::vector<double> rounds;
    const int per_round = 200;
    for (int r = 0; r < 9; r++)
    {
        auto t0 = clock_type::now();
        for (int i = 0; i < per_round; i++)
            build(longest, list);
        rounds.push_back(std::chrono::duration<double>(clock_type::now() - t0).count() / per_round);
    }
    std::sort(rounds.begin(), rounds.end());
    double t = rounds[rounds.size() / 2];
    std::printf("longest settings screen: kind %u, %zu entries\n", longest, longest_size);
    std::printf("build and process:   %8.3f ms  (%.2f%% of a 60 Hz frame)\n", t * 1e3,
                100.0 * t * 60.0);
    bench::target("bench_menu_lists", "build and process of the longest settings screen", t * 1e3,
                  "ms", bench::Better::Lower, 0.3);

    // One menu frame on the longest screen, with the selection moving down a row every eighth
    // frame so that the visible rows change and the selected row's ticker runs.
    build(longest, list);
    menu_state_get_ptr()->menu_handle = &handle;
    settings_t *settings = host_settings();
    const size_t visible = std::min<size_t>(list->size, 20);
    int64_t now = 1000000;
    unsigned frame = 0;
    size_t checksum = 0;
    char ticker[256];
    auto menu_frame = [&]()
    {
        now += 16667;
        frame++;
        input_bits_t cur{}, trig{};
        if (frame % 8 == 0)
        {
            cur.data[0] = 1u << 5; // down
            trig.data[0] = cur.data[0];
        }
        menu_state_get_ptr()->current_time = now;
        anim_update(now, false, 1.0f, 1280, 720);
        unsigned action = menu_input_frame(st, settings, &cur, &trig, false);
        menu_iterate(settings, &handle, action, now);
        handle.state = 0;
        size_t sel = menu_state_get_ptr()->selection_ptr;
        size_t first = sel >= visible ? sel - visible + 1 : 0;
        for (size_t i = first; i < first + visible && i < list->size; i++)
        {
            menu_entry_t e{};
            e.path_enabled = e.label_enabled = e.value_enabled = e.sublabel_enabled = true;
            menu_entry_get(&e, 0, i, nullptr, true);
            ticker_text_info_t ti{};
            ti.idx = frame;
            ti.s = ticker;
            ti.s_size = sizeof(ticker);
            ti.str = e.path;
            ti.len = 24;
            ti.selected = i == sel;
            ticker_text(&ti);
            checksum += std::strlen(e.value) + std::strlen(ticker);
        }
    };
    {
        menu_entry_t e{};
        e.path_enabled = e.label_enabled = e.value_enabled = true;
        menu_entry_get(&e, 0, 0, nullptr, true);
        std::printf("first row: \"%s\" = \"%s\"\n", e.path, e.value);
    }
    std::vector<double> frames;
    for (int r = 0; r < 9; r++)
    {
        auto t0 = clock_type::now();
        for (int i = 0; i < per_round; i++)
            menu_frame();
        frames.push_back(std::chrono::duration<double>(clock_type::now() - t0).count() / per_round);
    }
    std::sort(frames.begin(), frames.end());
    double f = frames[frames.size() / 2];
    std::printf("menu frame (%zu rows): %6.3f ms  (%.2f%% of a 60 Hz frame; text bytes %zu)\n",
                visible, f * 1e3, 100.0 * f * 60.0, checksum);
    bench::target("bench_menu_lists", "menu frame on the longest settings screen", f * 1e3, "ms",
                  bench::Better::Lower, 0.5);
    menu_state_get_ptr()->menu_handle = nullptr;
    menu_list_free(&driver, ms->menu_list);
    ms->menu_list = nullptr;
    ms->settings_list = nullptr;
    return 0;
}
