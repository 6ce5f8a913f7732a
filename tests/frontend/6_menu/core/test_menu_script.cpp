// A scripted menu run in this process on the test core: a recording menu driver, a fake clock and
// a fixed pointer density; the settings list, the list builder and the callbacks are the real
// ones. Pad bits go frame by frame through menu_input_frame and menu_iterate: Main Menu, Settings,
// Video, Scaling, three RIGHTs and START on the aspect ratio, back out, a Latency toggle, save.
#include <gtest/gtest.h>

#include "support/inprocess_host.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "1_base/configuration/configuration.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "4_platform/input/input_bits.h"
#include "5_host/commands/command.h"
#include "6_menu/input/menu_input.h"
#include "6_menu/menu_driver.h"
#include "6_menu/menu_state.h"

namespace
{
std::string home()
{
    const char *h = std::getenv("QV_TEST_HOME");
    return h ? h : "/tmp";
}

std::vector<std::string> g_built;
int64_t g_clock;
int64_t fake_clock()
{
    return g_clock;
}

void *rec_init(void **userdata, bool)
{
    *userdata = nullptr;
    return std::calloc(1, sizeof(menu_handle_t));
}

menu_driver_t recording_driver()
{
    menu_driver_t d{};
    d.init = rec_init;
    d.entry_action = [](void *, menu_entry_t *e, size_t i, unsigned a)
    { return menu_entry_action(e, i, a); };
    d.populate_entries = [](void *, const char *, const char *label, unsigned)
    { g_built.push_back(label ? label : ""); };
    d.ident = "recorder";
    return d;
}
const menu_driver_t g_recorder = recording_driver();

// The golden lists: one block per list, "== <label>" then one label key per line.
std::vector<std::pair<std::string, std::vector<std::string>>> read_golden(const std::string &path)
{
    std::vector<std::pair<std::string, std::vector<std::string>>> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        if (line.rfind("== ", 0) == 0)
            out.push_back({line.substr(3), {}});
        else if (!out.empty())
            out.back().second.push_back(line);
    }
    return out;
}

std::vector<std::string> entry_labels()
{
    std::vector<std::string> out;
    file_list *l = menu_entries_get_selection_buf_ptr();
    for (size_t i = 0; l && i < l->size; i++)
        out.push_back(l->list[i].label ? l->list[i].label : "");
    return out;
}

std::vector<std::string> stack_path()
{
    std::vector<std::string> out;
    file_list *s = menu_entries_get_menu_stack_ptr();
    for (size_t i = 0; s && i < s->size; i++)
        out.push_back(s->list[i].label ? s->list[i].label : "");
    return out;
}

class Script
{
public:
    // One frame of 16 ms with these pad bits held.
    void frame(uint32_t bits)
    {
        frontend_state_t *st = frontend_state_get_ptr();
        settings_t *settings = host_settings();
        g_clock += 16000;
        menu_state_get_ptr()->current_time = g_clock;
        anim_update(g_clock, false, 1.0f, 0, 0);
        input_bits_t cur{}, trig{};
        cur.data[0] = bits;
        trig.data[0] = bits & ~prev_;
        prev_ = bits;
        unsigned action = menu_input_frame(st, settings, &cur, &trig, st->menu_dialog_keyboard);
        menu_handle_t *menu = menu_handle_get();
        ASSERT_EQ(menu_iterate(settings, menu, action, g_clock), 0);
        menu->state = 0;
    }
    void press(unsigned bit)
    {
        frame(1u << bit);
        frame(0);
    }
    // Moves the selection onto the entry with this label, by DOWN presses from the top.
    void select(const std::string &label)
    {
        std::vector<std::string> labels = entry_labels();
        size_t at = 0;
        while (at < labels.size() && labels[at] != label)
            at++;
        ASSERT_LT(at, labels.size()) << label << " is not in the list";
        while (menu_state_get_ptr()->selection_ptr != at)
        {
            size_t before = menu_state_get_ptr()->selection_ptr;
            press(menu_state_get_ptr()->selection_ptr < at ? BIND_DOWN : BIND_UP);
            ASSERT_NE(before, menu_state_get_ptr()->selection_ptr);
        }
    }

private:
    uint32_t prev_ = 0;
};

TEST(MenuScript, SettingsRunThroughTheRealLists)
{
    menu_state_t *ms = menu_state_get_ptr();
    std::string dir = home() + "/menu_script";
    ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    std::ofstream(dir + "/game.bin") << std::string(64, 'x');
    std::ofstream(dir + "/test.cfg")
        << "load_dummy_on_core_shutdown = \"false\"\nconfig_save_on_exit = \"false\"\n"
           "audio_enable = \"false\"\nvideo_driver = \"null\"\n"
           "menu_navigation_wraparound_enable = \"true\"\nmenu_swap_ok_cancel_buttons = "
           "\"false\"\n";
    std::vector<std::string> args = {"quorvane_app",   "-L", TESTCORE_PATH, "-c", dir + "/test.cfg",
                                     dir + "/game.bin"};
    std::vector<char *> argv;
    ASSERT_EQ(inproc::start_frontend(args, argv), 0);

    // The menu again, on the recording driver and the fake clock.
    frontend_state_t *st = frontend_state_get_ptr();
    g_clock = 5000000;
    menu_time_set_source(fake_clock);
    menu_display_dpi_override(160.0f);
    // The host keeps its menu across driver restarts (data_own); this teardown is for good.
    bool own = st->menu_data_own;
    st->menu_data_own = false;
    menu_driver_request(MENU_REQ_DEINIT, nullptr);
    st->menu_data_own = own;
    ms->menu_driver_ctx = &g_recorder;
    g_built.clear();
    ASSERT_TRUE(menu_driver_setup(host_settings(), false));
    menu_state_enter();

    auto golden = read_golden(std::string(QV_SOURCE_DIR) + "/tests/fixtures/menu/settings_run.txt");
    auto golden_of = [&](const std::string &label)
    {
        for (auto &g : golden)
            if (g.first == label)
                return g.second;
        ADD_FAILURE() << "no golden list " << label;
        return std::vector<std::string>{};
    };
    Script s;
    EXPECT_EQ(entry_labels(), golden_of("main_menu"));
    // Wrap-around: UP from the first entry goes to the last.
    s.press(BIND_UP);
    EXPECT_EQ(ms->selection_ptr, entry_labels().size() - 1);

    s.select("settings");
    size_t main_sel = ms->selection_ptr;
    s.press(BIND_A);
    EXPECT_EQ(stack_path(), (std::vector<std::string>{"main_menu", "settings"}));
    EXPECT_EQ(ms->selection_ptr, 0u);
    EXPECT_EQ(entry_labels(), golden_of("settings"));

    s.select("video_settings");
    s.press(BIND_A);
    EXPECT_EQ(stack_path(),
              (std::vector<std::string>{"main_menu", "settings", "deferred_video_settings_list"}));
    EXPECT_EQ(entry_labels(), golden_of("deferred_video_settings_list"));

    s.select("video_scaling_settings");
    s.press(BIND_A);
    EXPECT_EQ(entry_labels(), golden_of("deferred_video_scaling_settings_list"));
    s.select("aspect_ratio_index");
    size_t aspect_row = ms->selection_ptr;
    unsigned aspect_default = host_settings()->uints.aspect_ratio_index;
    for (int i = 0; i < 3; i++)
        s.press(BIND_RIGHT);
    EXPECT_NE(host_settings()->uints.aspect_ratio_index, aspect_default);
    // The custom ratio (23) shows the viewport rows below the ratio.
    if (host_settings()->uints.aspect_ratio_index == 23)
        EXPECT_EQ(entry_labels(), golden_of("scaling_custom"));
    EXPECT_EQ(ms->selection_ptr, aspect_row);
    s.press(BIND_START);
    EXPECT_EQ(host_settings()->uints.aspect_ratio_index, aspect_default)
        << "START sets the default back";
    EXPECT_EQ(entry_labels(), golden_of("deferred_video_scaling_settings_list"));

    // Back out: each level restores the selection it was left with.
    s.press(BIND_B);
    EXPECT_STREQ(menu_entries_get_label(), "deferred_video_settings_list");
    EXPECT_EQ(entry_labels()[ms->selection_ptr], "video_scaling_settings");
    s.press(BIND_B);
    EXPECT_EQ(entry_labels()[ms->selection_ptr], "video_settings");

    s.select("latency_settings");
    s.press(BIND_A);
    EXPECT_EQ(entry_labels(), golden_of("deferred_latency_settings_list"));
    bool run_ahead = host_settings()->bools.run_ahead_enabled;
    s.select("run_ahead_enabled");
    s.press(BIND_A);
    EXPECT_NE(host_settings()->bools.run_ahead_enabled, run_ahead);
    EXPECT_EQ(entry_labels(), golden_of("latency_run_ahead"));

    s.press(BIND_B);
    s.press(BIND_B);
    EXPECT_EQ(stack_path(), std::vector<std::string>{"main_menu"});
    EXPECT_EQ(ms->selection_ptr, main_sel);

    // Every list built, in order (a list rebuilt in place, after a change, counts once here).
    std::vector<std::string> built;
    for (const std::string &b : g_built)
        if (built.empty() || built.back() != b)
            built.push_back(b);
    EXPECT_EQ(built, (std::vector<std::string>{
                         "main_menu", "settings", "deferred_video_settings_list",
                         "deferred_video_scaling_settings_list", "deferred_video_settings_list",
                         "settings", "deferred_latency_settings_list", "settings", "main_menu"}));

    // Saved: the ratio is back at its default and run-ahead is on.
    ASSERT_TRUE(command_dispatch(COMMAND_SAVE_CONFIG, nullptr));
    std::ifstream cfg(dir + "/test.cfg");
    std::stringstream text;
    text << cfg.rdbuf();
    EXPECT_NE(text.str().find("run_ahead_enabled = \"true\""), std::string::npos);
    EXPECT_NE(text.str().find("aspect_ratio_index = \"" + std::to_string(aspect_default) + "\""),
              std::string::npos);

    menu_time_set_source(nullptr);
    menu_display_dpi_override(-1.0f);
    frontend_exit();
}
} // namespace
