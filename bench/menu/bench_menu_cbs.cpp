// Binding entry callbacks: every family's binder through menu_entry_bind_callbacks, for the rows
// of a 10,000-entry playlist list and for the rows of the longest settings screen. The target is
// one million entries bound a second on one core. Medians of several rounds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_target.h"

#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "6_menu/lists/menu_list_builder.h"
#include "6_menu/menu_driver.h"
#include "6_menu/menu_entry_types.h"
#include "6_menu/settings/setting_entry.h"
#include "7_app/frontend_wire.h"

namespace
{
using clock_type = std::chrono::steady_clock;

// One binder input. The strings are the row's own copies, so they stay valid when the list they
// came from is rebuilt; the setting is a borrowed pointer and needs the settings list to stay
// alive.
struct row
{
    std::string path, label;
    uint32_t id;
    unsigned type;
    const void *setting;
};

// Entries bound a second, binding each row into a fresh record.
double rate(const std::vector<row> &rows, size_t *checksum)
{
    // Nine rounds over all rows, each giving one rate; the fifth of the sorted rates is returned.
    // 10,000 rows bound in 5 ms count as 2,000,000 entries a second.
    std::vector<double> rounds;
    menu_entry_callbacks_t *cbs =
        (menu_entry_callbacks_t *)std::malloc(sizeof(menu_entry_callbacks_t));
    const menu_driver_t *driver = menu_state_get_ptr()->menu_driver_ctx;
    for (int r = 0; r < 9; r++)
    {
        auto t0 = clock_type::now();
        for (size_t i = 0; i < rows.size(); i++)
        {
            const row &x = rows[i];
            // One record serves every row, so it is cleared first. Otherwise a callback left from
            // the row before could be taken for this row's and counted in the checksum. The
            // clearing is part of the measured time.
            std::memset(cbs, 0, sizeof(*cbs));
            cbs->label_msg_id = x.id;
            cbs->setting = x.setting;
            // The binder's results are read back into the checksum, which grows by 0 to 2 a row:
            // one for an OK callback and one for a deferred push.
            menu_entry_bind_callbacks(menu_state_get_ptr(), driver, nullptr, cbs, x.path.c_str(),
                                      x.label.c_str(), x.type, i);
            *checksum +=
                (size_t)(cbs->cb_ok != nullptr) + (size_t)(cbs->cb_deferred_push != nullptr);
        }
        double s = std::chrono::duration<double>(clock_type::now() - t0).count();
        rounds.push_back((double)rows.size() / s);
    }
    std::free(cbs);
    std::sort(rounds.begin(), rounds.end());
    return rounds[rounds.size() / 2];
}

// Fills the list with the rows of one screen kind and tells whether that worked. Processing runs
// only after a successful build, while the info record is released either way.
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
    *msg_language_get_ptr() = 0;
    // Zero-initialised, so apart from its name the driver offers no callbacks of its own to the
    // binder.
    static menu_driver_t driver{};
    driver.ident = "bench";
    static menu_handle_t handle{};
    handle.driver_ctx = &driver;
    frontend_state_t *st = frontend_state_get_ptr();
    menu_state_get_ptr()->menu_driver_ctx = &driver;
    menu_state_get_ptr()->menu_handle = &handle;
    st->menu_alive = true;
    menu_state_t *ms = menu_state_get_ptr();
    ms->menu_list = menu_list_new(&driver);
    settings_list_info_t sinfo = {0, 32};
    ms->settings_list = settings_list_new(&sinfo);
    file_list *stack = menu_entries_get_menu_stack_ptr();
    file_list *list = menu_entries_get_selection_buf_ptr();
    menu_entries_append(stack, nullptr, "main_menu", MSG_ID_KEY_MAIN_MENU, 0, 0, 0);

    // The longest settings screen, its rows as the builder appended them.
    unsigned longest = 0;
    size_t longest_size = 0;
    // A kind that fails to build is passed over before its size is looked at. The comparison is
    // strict, so of two screens with equal length the first one is kept.
    for (unsigned kind = MENU_LIST_DRIVER_SETTINGS; kind <= MENU_LIST_ACCOUNTS_FACEBOOK; kind++)
        if (build(kind, list) && list->size > longest_size)
        {
            longest_size = list->size;
            longest = kind;
        }
    // The search leaves the list with the last kind it tried, so the longest one is built once
    // more before its rows are copied.
    build(longest, list);
    std::vector<row> settings_rows;
    for (size_t i = 0; i < list->size; i++)
    {
        // A missing path or label becomes an empty text, since a std::string must not be made from
        // a null pointer. A row without a callback record gets id 0 and no setting.
        const file_list_item &it = list->list[i];
        const menu_entry_callbacks_t *cbs = (const menu_entry_callbacks_t *)it.actiondata;
        settings_rows.push_back({it.path ? it.path : "", it.label ? it.label : "",
                                 cbs ? cbs->label_msg_id : 0, it.type,
                                 cbs ? cbs->setting : nullptr});
    }

    // A playlist list: 10,000 content rows under the playlist's own level.
    menu_entries_append(stack, "/games/bench.vpl", "deferred_playlist_list",
                        MSG_ID_KEY_DEFERRED_PLAYLIST_LIST, 0, 0, 0);
    // These rows are never appended to the list; they exist only as input for the binder.
    std::vector<row> playlist_rows;
    for (unsigned i = 0; i < 10000; i++)
        playlist_rows.push_back({"Game number " + std::to_string(i),
                                 "/games/game" + std::to_string(i) + ".bin",
                                 MSG_ID_KEY_PLAYLIST_ENTRY, ENTRY_TYPE_PLAYLIST_ENTRY, nullptr});

    // Shared by both measurements and never reset, so the "bound" figure printed below sums the
    // callbacks found over all rounds of the playlist rows and the settings rows.
    size_t checksum = 0;
    double p = rate(playlist_rows, &checksum);
    bench::target("bench_menu_cbs", "callbacks bound, rows of a 10,000-entry playlist", p,
                  "entries/s", bench::Better::Higher, 1e6);
    // Takes the playlist level off the stack again, so that the settings rows are not bound under
    // it.
    menu_entries_pop_stack(nullptr, false);
    double s = rate(settings_rows, &checksum);
    std::printf("settings rows: kind %u, %zu rows (bound %zu)\n", longest, settings_rows.size(),
                checksum);
    bench::target("bench_menu_cbs", "callbacks bound, rows of the longest settings screen", s,
                  "entries/s", bench::Better::Higher, 1e6);
    menu_state_get_ptr()->menu_handle = nullptr;
    menu_list_free(&driver, ms->menu_list);
    ms->menu_list = nullptr;
    ms->settings_list = nullptr;
    return 0;
}
