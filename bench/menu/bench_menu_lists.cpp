// The list builder's cost: every settings-list kind is built once to find the longest screen,
// then that screen is built and processed over and over, against its share of a menu frame (the
// target is 0.3 ms, under 2% of a 60 Hz frame). Median of several rounds, on one core.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "configuration/configuration.h"
#include "menu/menu_driver.h"
#include "menu/menu_list_builder.h"
#include "menu/settings/setting_entry.h"
#include "quorvane/frontend_state.h"
#include "quorvane/host_config.h"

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
    config_set_defaults(config_frontend_get());
    static menu_driver_t driver{};
    driver.ident = "bench";
    frontend_state_t *st = frontend_state_get_ptr();
    st->menu_driver_ctx = &driver;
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
    std::printf("build and process:   %8.3f ms  (target 0.3 ms: %.2fx of it, %.2f%% of a 60 Hz frame)\n", t * 1e3,
                t / 0.3e-3, 100.0 * t * 60.0);
    menu_list_free(&driver, ms->menu_list);
    ms->menu_list = nullptr;
    ms->settings_list = nullptr;
    return 0;
}
