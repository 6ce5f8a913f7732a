// The achievements integration on a fake core's memory: activation of patch data, per-frame
// awards, address checks, unlock lists, hardcore switches, leaderboard settings and the
// progress block inside save states.
#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <features/features_cpu.h>
#include <lists/string_list.h>
#include <queues/message_queue.h>
#include <queues/task_queue.h>

#include "1_base/configuration/configuration.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/host_sys.h"
#include "1_base/services/osd_msg.h"
#include "2_catalogues/content_aids/cheat_manager.h"
#include "3_core/core_impl.h"
#include "3_core/core_option_manager.h"
#include "4_platform/gfx/widgets/gfx_widgets.h"
#include "5_host/cheevos/cheevos.h"
#include "5_host/cheevos/cheevos_load.h"
#include "5_host/cheevos/cheevos_request.h"
#include "5_host/content/task_content.h"
#include "5_host/runloop/content_aids_glue.h"
#include "5_host/state/task_save.h"
#include "6_menu/settings/setting_entry.h"
#include "frontend/5_host/cheevos/fake_service.h"

#include "support/app_process.h"
#include "support/loopback.h"
#include "support/test_certificate.h"

namespace
{

// The limit of the loops that wait for the tasks: reached only by a hung task.
constexpr int64_t hang_guard_usec =
    std::chrono::duration_cast<std::chrono::microseconds>(app_process::hang_guard).count();

std::vector<uint8_t> g_rdram;
std::string g_core_state = "CORESTATE";

void *fake_memory_data(unsigned id)
{
    return id == VEXA_MEMORY_SYSTEM_RAM ? g_rdram.data() : nullptr;
}
size_t fake_memory_size(unsigned id)
{
    return id == VEXA_MEMORY_SYSTEM_RAM ? g_rdram.size() : 0;
}
size_t fake_size(void)
{
    return g_core_state.size();
}
bool fake_serialize(void *data, size_t size)
{
    if (size < g_core_state.size())
        return false;
    memcpy(data, g_core_state.data(), g_core_state.size());
    return true;
}
bool fake_unserialize(const void *, size_t size)
{
    return size > 0;
}

// N64 (console 2): 11 and 14 official, 12 unofficial, 13 reads past the 8 MiB of RDRAM.
const char *kPatch = R"json({"Success":true,"PatchData":{"ID":77,"Title":"Game","ConsoleID":2,
  "Achievements":[
    {"ID":11,"MemAddr":"0xH0010=1","Title":"Eleven","Description":"d","Points":5,"BadgeName":"00011","Flags":3},
    {"ID":12,"MemAddr":"0xH0011=1","Title":"Twelve","Description":"d","Points":5,"BadgeName":"../evil","Flags":5},
    {"ID":13,"MemAddr":"0xH900000=1","Title":"Thirteen","Description":"d","Points":5,"BadgeName":"00013","Flags":3},
    {"ID":14,"MemAddr":"0xH0012=1(3)","Title":"Fourteen","Description":"d","Points":5,"BadgeName":"00014","Flags":3}
  ],
  "Leaderboards":[
    {"ID":21,"Mem":"STA:0xH20=1::CAN:0xH20=2::SUB:0xH20=3::VAL:0xH21","Format":"VALUE","Title":"LB","Description":"x"}
  ]}})json";

struct Integration : ::testing::Test
{
    cheevos_state_t *cs = cheevos_state_get();
    void SetUp() override
    {
        g_rdram.assign(8u << 20, 0);
        frontend_state_t *st = frontend_state_get_ptr();
        st->core.vexa_get_memory_data = fake_memory_data;
        st->core.vexa_get_memory_size = fake_memory_size;
        st->core.vexa_serialize_size = fake_size;
        st->core.vexa_serialize = fake_serialize;
        st->core.vexa_unserialize = fake_unserialize;
        settings_t *s = host_settings();
        s->bools.cheevos_enable = true;
        s->bools.cheevos_hardcore_mode_enable = false;
        s->bools.cheevos_test_unofficial = false;
        s->bools.rewind_enable = false;
        strcpy(s->arrays.cheevos_leaderboards_enable, "false");
        cheevos_unload();
    }
    void TearDown() override
    {
        cheevos_unload();
        frontend_state_t *st = frontend_state_get_ptr();
        st->core.vexa_get_memory_data = nullptr;
        st->core.vexa_get_memory_size = nullptr;
        st->core.vexa_serialize_size = nullptr;
        st->core.vexa_serialize = nullptr;
        st->core.vexa_unserialize = nullptr;
        host_settings()->bools.cheevos_enable = false;
        host_settings()->bools.cheevos_hardcore_mode_enable = false;
    }
    cheevos_achievement_t *ach(uint32_t id)
    {
        for (uint32_t i = 0; i < cs->patchdata.core_count; i++)
            if (cs->patchdata.core[i].id == id)
                return &cs->patchdata.core[i];
        for (uint32_t i = 0; i < cs->patchdata.unofficial_count; i++)
            if (cs->patchdata.unofficial[i].id == id)
                return &cs->patchdata.unofficial[i];
        return nullptr;
    }
    bool in_runtime(uint32_t id)
    {
        for (uint32_t i = 0; i < cs->runtime.trigger_count; i++)
            if (cs->runtime.triggers[i].id == id && cs->runtime.triggers[i].trigger)
                return true;
        return false;
    }
    bool lboard_in_runtime(uint32_t id)
    {
        for (uint32_t i = 0; i < cs->runtime.lboard_count; i++)
            if (cs->runtime.lboards[i].id == id && cs->runtime.lboards[i].lboard)
                return true;
        return false;
    }
    int trigger_state(uint32_t id)
    {
        for (uint32_t i = 0; i < cs->runtime.trigger_count; i++)
            if (cs->runtime.triggers[i].id == id && cs->runtime.triggers[i].trigger)
                return cs->runtime.triggers[i].trigger->state;
        return -1;
    }
    ach_condition_t *first_condition(uint32_t id)
    {
        for (uint32_t i = 0; i < cs->runtime.trigger_count; i++)
            if (cs->runtime.triggers[i].id == id && cs->runtime.triggers[i].trigger)
                return cs->runtime.triggers[i].trigger->requirement->conditions;
        return nullptr;
    }
};

TEST_F(Integration, AwardsOnceAndDisablesWhatHasNoMemory)
{
    ASSERT_EQ(cheevos_activate_patchdata(cs, kPatch), 0);
    EXPECT_TRUE(cs->loaded);
    EXPECT_EQ(cs->memory.total_size, 8u << 20);
    EXPECT_EQ(ach(11)->active, 3);
    EXPECT_FALSE(in_runtime(12));        // unofficial ones wait for the test setting
    EXPECT_FALSE(lboard_in_runtime(21)); // leaderboards only in hardcore

    cheevos_do_frame();
    EXPECT_EQ(ach(13)->memaddr, nullptr); // disabled: its address has no memory
    EXPECT_EQ(trigger_state(13), ACH_TRIGGER_STATE_DISABLED);

    g_rdram[0x10] = 1;
    cheevos_do_frame();
    EXPECT_FALSE(in_runtime(11));
    EXPECT_EQ(ach(11)->active, 2); // unlocked in softcore, still locked in hardcore
    int64_t when = ach(11)->unlock_time;
    EXPECT_NE(when, 0);
    cheevos_do_frame();
    EXPECT_EQ(ach(11)->unlock_time, when);

    cheevos_unload();
    EXPECT_FALSE(cs->loaded);
    EXPECT_EQ(cs->patchdata.core, nullptr);
    EXPECT_EQ(cs->runtime.trigger_count, 0u);
    EXPECT_EQ(cs->memory.count, 0u);
}

TEST_F(Integration, PeekReadsOnlyInsideTheRegion)
{
    g_rdram.assign(4u << 20, 0);
    g_rdram[0x3FFFFE] = 0x34;
    g_rdram[0x3FFFFF] = 0x12;
    ASSERT_EQ(cheevos_activate_patchdata(cs, kPatch), 0);
    ASSERT_EQ(cs->memory.total_size, 8u << 20); // the rest is filler without memory
    EXPECT_EQ(cheevos_peek(0x3FFFFE, 4, nullptr), 0x1234u);
    EXPECT_EQ(cheevos_peek(0x3FFFFF, 3, nullptr), 0x12u);
    EXPECT_EQ(cheevos_peek(0x3FFFFE, 2, nullptr), 0x1234u);
    EXPECT_EQ(cheevos_peek(0x400000, 1, nullptr), 0u);
    EXPECT_EQ(cheevos_peek(0x3FFFFE, 5, nullptr), 0u);
}

// The console's rows are still registered (without memory), so activation waits for the first
// frame, which finds no memory either and unloads.
TEST_F(Integration, CoreWithoutMemoryIsRefused)
{
    frontend_state_get_ptr()->core.vexa_get_memory_data = nullptr;
    ASSERT_EQ(cheevos_activate_patchdata(cs, kPatch), 0);
    EXPECT_EQ(cs->memory.count, 0u);
    EXPECT_TRUE(cs->loaded);
    cheevos_do_frame();
    EXPECT_FALSE(cs->loaded);
    EXPECT_FALSE(cs->core_supports_achievements);
    cs->core_supports_achievements = true;
    EXPECT_EQ(cheevos_activate_patchdata(cs, "{\"Success\":false,\"Error\":\"Bad game\"}"), -1);
    EXPECT_FALSE(cs->loaded);
}

TEST_F(Integration, UnlockListsRemoveWhatTheCurrentModeAlreadyHas)
{
    ASSERT_EQ(cheevos_activate_patchdata(cs, kPatch), 0);
    cheevos_unlocked_callback(11, (void *)(uintptr_t)2); // hardcore list, softcore play
    EXPECT_EQ(ach(11)->active, 1);
    EXPECT_TRUE(in_runtime(11));
    cheevos_unlocked_callback(11, (void *)(uintptr_t)1);
    EXPECT_EQ(ach(11)->active, 0);
    EXPECT_FALSE(in_runtime(11));
    cheevos_unlocked_callback(999, (void *)(uintptr_t)1); // unknown ids change nothing
}

TEST_F(Integration, HardcoreSwitchesAchievementsAndLeaderboards)
{
    settings_t *s = host_settings();
    s->bools.cheevos_hardcore_mode_enable = true;
    strcpy(s->arrays.cheevos_leaderboards_enable, "trackers");
    cheevos_apply_leaderboard_setting();
    EXPECT_TRUE(cs->leaderboards_enabled);
    EXPECT_TRUE(cs->leaderboard_trackers);
    EXPECT_FALSE(cs->leaderboard_notifications);
    ASSERT_EQ(cheevos_activate_patchdata(cs, kPatch), 0);
    EXPECT_TRUE(lboard_in_runtime(21));
    cheevos_unlocked_callback(11, (void *)(uintptr_t)1); // unlocked in softcore only
    EXPECT_TRUE(in_runtime(11));

    cheevos_toggle_hardcore(cs); // pause
    EXPECT_FALSE(cheevos_hardcore_active());
    EXPECT_FALSE(lboard_in_runtime(21));
    EXPECT_FALSE(in_runtime(11)); // softcore has it already
    EXPECT_TRUE(in_runtime(14));
    cheevos_apply_leaderboard_setting();
    EXPECT_FALSE(cs->leaderboards_enabled); // follows hardcore

    cheevos_toggle_hardcore(cs); // resume
    EXPECT_TRUE(cheevos_hardcore_active());
    EXPECT_TRUE(in_runtime(11));
    cheevos_apply_leaderboard_setting();
    EXPECT_TRUE(lboard_in_runtime(21));

    struct Case
    {
        const char *text;
        bool enabled, notifications, trackers;
    };
    const Case cases[] = {{"true", true, true, true},
                          {"notifications", true, true, false},
                          {"True", false, false, false},
                          {"false", false, false, false}};
    for (const Case &c : cases)
    {
        strcpy(s->arrays.cheevos_leaderboards_enable, c.text);
        cheevos_apply_leaderboard_setting();
        EXPECT_EQ(cs->leaderboards_enabled, c.enabled) << c.text;
        EXPECT_EQ(cs->leaderboard_notifications, c.notifications) << c.text;
        EXPECT_EQ(cs->leaderboard_trackers, c.trackers) << c.text;
        EXPECT_EQ(lboard_in_runtime(21), c.enabled) << c.text;
    }
}

// Hardcore mode switched on or off in the settings during a game takes effect at once: the
// leaderboards and the achievements locked only in hardcore follow, as after a resume or pause.
TEST_F(Integration, TheHardcoreSettingTakesEffectOnTheRunningGame)
{
    settings_t *s = host_settings();
    strcpy(s->arrays.cheevos_leaderboards_enable, "true");
    cheevos_apply_leaderboard_setting();
    ASSERT_EQ(cheevos_activate_patchdata(cs, kPatch), 0);
    cheevos_unlocked_callback(11, (void *)(uintptr_t)1); // unlocked in softcore only
    ASSERT_FALSE(in_runtime(11));
    ASSERT_FALSE(lboard_in_runtime(21));

    setting_entry_t entry{};
    entry.value.boolean = &s->bools.cheevos_hardcore_mode_enable;
    s->bools.cheevos_hardcore_mode_enable = true;
    setting_cheevos_hardcore_change(&entry);
    EXPECT_TRUE(cheevos_hardcore_active());
    EXPECT_TRUE(lboard_in_runtime(21));
    EXPECT_TRUE(in_runtime(11)); // still locked in hardcore
    EXPECT_TRUE(in_runtime(14));

    s->bools.cheevos_hardcore_mode_enable = false;
    setting_cheevos_hardcore_change(&entry);
    EXPECT_FALSE(cheevos_hardcore_active());
    EXPECT_FALSE(cs->hardcore_paused);
    EXPECT_FALSE(lboard_in_runtime(21));
    EXPECT_FALSE(in_runtime(11));
    EXPECT_TRUE(in_runtime(14));

    // A paused hardcore mode that the settings want again resumes.
    s->bools.cheevos_hardcore_mode_enable = true;
    setting_cheevos_hardcore_change(&entry);
    cheevos_toggle_hardcore(cs); // pause
    ASSERT_TRUE(cs->hardcore_paused);
    setting_cheevos_hardcore_change(&entry);
    EXPECT_TRUE(cheevos_hardcore_active());
    EXPECT_TRUE(lboard_in_runtime(21));
}

TEST_F(Integration, ResumingHardcoreWithACheatInForcePausesAgain)
{
    host_settings()->bools.cheevos_hardcore_mode_enable = true;
    host_cheats_init();
    const std::string cheats = "cheats = \"1\"\ncheat0_desc = \"x\"\ncheat0_code = \"8003A5C7 "
                               "0009\"\ncheat0_enable = \"true\"\n";
    ASSERT_TRUE(cheat_manager_load_text(cheats.data(), cheats.size(), false));
    cheevos_toggle_hardcore(cs); // pause
    ASSERT_FALSE(cheevos_hardcore_active());
    cheevos_toggle_hardcore(cs); // resume, but the cheat is still on
    EXPECT_FALSE(cheevos_hardcore_active());
    cheat_manager_free();
    cheevos_toggle_hardcore(cs);
    EXPECT_TRUE(cheevos_hardcore_active());
}

// A core option value that the rules forbid for the running core pauses hardcore with a message;
// the option stays as the user set it, and resuming ends paused again while it is in force.
TEST_F(Integration, DisallowedCoreOptionPausesHardcore)
{
    core_host_state_t *chs = core_host_state_get_ptr();
    host_settings()->bools.cheevos_hardcore_mode_enable = true;
    const vexa_variable vars[] = {{"dravo_palette", "Palette; default|vivid"},
                                  {"dravo_region", "Region; NTSC|PAL|Dendy"},
                                  {nullptr, nullptr}};
    core_option_manager_t *opts = core_option_manager_new_vars("", "", vars);
    ASSERT_NE(opts, nullptr);
    core_option_manager_t *saved_opts = chs->core_options;
    const char *saved_name = core_system_get()->info.library_name;
    chs->core_options = opts;
    osd_msg_queue_init();

    struct Case
    {
        const char *core;
        size_t region;
        bool paused;
    };
    const Case cases[] = {
        {"Dravo", 0, false},                                   // NTSC is allowed
        {"Dravo", 1, true},                                    // PAL is not
        {"Dravo", 2, true},          {"Dravo Plus", 1, false}, // another core's option key
        {"Kolvinar-Next", 1, false},                           // no rules at all
    };
    for (const Case &c : cases)
    {
        core_system_get()->info.library_name = c.core;
        opts->options[1].index = c.region;
        cs->hardcore_paused = false;
        osd_msg_queue_deinit();
        osd_msg_queue_init();
        EXPECT_EQ(cheevos_check_disallowed_settings(), c.paused) << c.core << " " << c.region;
        EXPECT_EQ(cheevos_hardcore_active(), !c.paused) << c.core << " " << c.region;
        EXPECT_EQ(opts->options[1].index, c.region);
        if (c.paused)
        {
            ASSERT_GE(osd_msg_waiting_count(), 1u);
            std::string want = std::string("Hardcore paused. Setting not allowed: dravo_region=") +
                               opts->options[1].values->elems[c.region].data;
            EXPECT_STREQ(osd_msg_queue_get()->elems[1]->msg, want.c_str());
            EXPECT_EQ(osd_msg_queue_get()->elems[1]->category, 2u);
        }
    }

    // Resuming with the forbidden value still in force pauses again; NTSC lets it resume.
    core_system_get()->info.library_name = "Dravo";
    opts->options[1].index = 1;
    cheevos_toggle_hardcore(cs); // pause
    cheevos_toggle_hardcore(cs); // resume attempt
    EXPECT_FALSE(cheevos_hardcore_active());
    opts->options[1].index = 0;
    cheevos_toggle_hardcore(cs);
    EXPECT_TRUE(cheevos_hardcore_active());

    // Without hardcore nothing is checked.
    host_settings()->bools.cheevos_hardcore_mode_enable = false;
    opts->options[1].index = 1;
    EXPECT_FALSE(cheevos_check_disallowed_settings());

    osd_msg_queue_deinit();
    chs->core_options = saved_opts;
    core_system_get()->info.library_name = saved_name;
    core_option_manager_free(opts);
}

// Hit counts travel in the state's "ACHV" block; a raw core state or a damaged block starts
// the achievements over.
TEST_F(Integration, SaveStatesCarryTheProgress)
{
    size_t plain = content_state_container_size();
    ASSERT_EQ(cheevos_activate_patchdata(cs, kPatch), 0);
    g_rdram[0x12] = 1;
    cheevos_do_frame();
    ASSERT_EQ(first_condition(14)->current_hits, 1u);

    size_t size = content_state_container_size();
    EXPECT_EQ(size, plain + 8 + ((cheevos_progress_size() + 7) & ~(size_t)7));
    std::vector<uint8_t> state(size);
    ASSERT_TRUE(content_serialize_state(state.data(), state.size()));
    bool found = false;
    for (size_t i = 0; i + 4 <= state.size(); i++)
        found |= memcmp(&state[i], "ACHV", 4) == 0;
    EXPECT_TRUE(found);

    cheevos_do_frame();
    ASSERT_EQ(first_condition(14)->current_hits, 2u);
    ASSERT_TRUE(content_deserialize_state(state.data(), state.size()));
    EXPECT_EQ(first_condition(14)->current_hits, 1u);

    ASSERT_TRUE(content_deserialize_state(g_core_state.data(), g_core_state.size()));
    EXPECT_EQ(first_condition(14)->current_hits, 0u);

    cheevos_do_frame();
    cheevos_do_frame();
    ASSERT_EQ(first_condition(14)->current_hits, 2u);
    std::vector<uint8_t> damaged = state;
    damaged[damaged.size() - 20] ^= 0x55; // inside the progress block, before "END "
    ASSERT_TRUE(content_deserialize_state(damaged.data(), damaged.size()));
    EXPECT_EQ(first_condition(14)->current_hits, 0u);

    cheevos_unload();
    EXPECT_EQ(content_state_container_size(), plain);
}

bool any_task(queued_task *, void *)
{
    return true;
}

TEST_F(Integration, AwardReachesTheServiceOnceWithItsTokenInTheBody)
{
    FakeService service;
    ASSERT_GT(service.port, 0);
    settings_t *s = host_settings();
    snprintf(s->arrays.cheevos_request_url, sizeof(s->arrays.cheevos_request_url),
             "http://127.0.0.1:%d/", service.port);
    strcpy(s->arrays.cheevos_username, "player one");
    strcpy(cs->token, "SECRETTOKEN42");
    strcpy(cs->hash, "0123456789abcdef0123456789abcdef");
    task_queue_set_threaded(false);
    task_queue_init(false, nullptr);

    ASSERT_EQ(cheevos_activate_patchdata(cs, kPatch), 0);
    cheevos_do_frame();
    g_rdram[0x10] = 1;
    cheevos_do_frame();
    // The first answer is a 500: the award is sent again after a short delay, and only then the
    // queue runs empty. Bounded only by the hang guard.
    int64_t give_up = cpu_features_get_time_usec() + hang_guard_usec;
    while (task_queue_find(any_task, nullptr) && cpu_features_get_time_usec() < give_up)
    {
        task_queue_check();
        usleep(2000);
    }
    EXPECT_FALSE(task_queue_find(any_task, nullptr));
    task_queue_shutdown(0, nullptr);
    s->arrays.cheevos_request_url[0] = 0;
    s->arrays.cheevos_username[0] = 0;
    cs->token[0] = 0;

    std::vector<std::string> seen = service.requests();
    const std::string award = "POST "
                              "/dorequest.php?r=awardachievement&u=player+one&a=11&h=0&m="
                              "0123456789abcdef0123456789abcdef t=SECRETTOKEN42";
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], award);
    EXPECT_EQ(seen[1], award);
    for (const std::string &line : seen)
        EXPECT_EQ(line.substr(0, line.find(' ', 5)).find("SECRETTOKEN42"), std::string::npos)
            << line;
}

TEST_F(Integration, SecretsAreNotSentOverPlainHttpToOtherHosts)
{
    settings_t *s = host_settings();
    cheevos_http_request_t req;
    strcpy(s->arrays.cheevos_request_url, "http://svc.example/");
    ASSERT_EQ(ach_url_award_achievement(&req, cheevos_request_base(), "u", "TOK", 1, false, ""), 0);
    EXPECT_FALSE(cheevos_send_request(&req, CHEEVOS_REQUEST_AWARD, 1));
    s->arrays.cheevos_request_url[0] = 0;
    EXPECT_FALSE(cheevos_send_request(&req, CHEEVOS_REQUEST_AWARD, 1));
}

// With achievements on, a missing or plain-http service address stops the load before any request
// and says why on screen.
TEST_F(Integration, ALoadWithoutAUsableServiceAddressSaysWhy)
{
    struct Case
    {
        const char *url;
        const char *shown;
    };
    const Case cases[] = {
        {"", "DedozAchievements: no service address is set."},
        {"http://svc.example/", "DedozAchievements: the service address must be https."},
    };
    settings_t *s = host_settings();
    const char rom[] = "ROM";
    vexa_game_info info = {"/nonexistent/game.n64", rom, sizeof(rom), nullptr};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.url);
        osd_msg_queue_init();
        snprintf(s->arrays.cheevos_request_url, sizeof(s->arrays.cheevos_request_url), "%s", c.url);
        EXPECT_FALSE(cheevos_load(&info));
        EXPECT_FALSE(cheevos_load_running());
        ASSERT_EQ(osd_msg_waiting_count(), 1u);
        message_queue_entry entry;
        ASSERT_TRUE(message_queue_extract(osd_msg_queue_get(), &entry));
        EXPECT_STREQ(entry.msg, c.shown);
        osd_msg_queue_deinit();
    }
    s->arrays.cheevos_request_url[0] = 0;
}

std::string write_home_file(const std::string &name, const std::string &bytes)
{
    const char *h = getenv("QV_TEST_HOME");
    std::string path = std::string(h ? h : "/tmp") + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Steps the queue and the frame until the load task has ended (bounded by a wall-clock limit).
void run_load()
{
    int64_t give_up = cpu_features_get_time_usec() + hang_guard_usec;
    while (cheevos_load_running() && cpu_features_get_time_usec() < give_up)
    {
        task_queue_check();
        cheevos_do_frame();
        usleep(1000);
    }
    cheevos_do_frame();
}

// Logs "player" (or another user) in with the password at the service address and runs the
// content's whole load, with a fresh on-screen queue and the task queue's handlers on the main
// thread.
void load_as_player(const std::string &address, const std::string &rom,
                    const std::string &rom_bytes, const char *user = "player")
{
    settings_t *s = host_settings();
    snprintf(s->arrays.cheevos_request_url, sizeof(s->arrays.cheevos_request_url), "%s",
             address.c_str());
    snprintf(s->arrays.cheevos_username, sizeof(s->arrays.cheevos_username), "%s", user);
    strcpy(s->arrays.cheevos_password, "hunter2 secret");
    s->arrays.cheevos_token[0] = 0;
    cheevos_state_get()->token[0] = 0;
    osd_msg_queue_init();
    task_queue_set_threaded(false);
    task_queue_init(false, nullptr);
    vexa_game_info info = {rom.c_str(), rom_bytes.data(), rom_bytes.size(), nullptr};
    ASSERT_TRUE(cheevos_load(&info));
    run_load();
    EXPECT_FALSE(cheevos_load_running());
}

// The messages waiting on screen, one a line; the queue is emptied.
std::string take_shown(void)
{
    std::string shown;
    message_queue_entry entry;
    while (message_queue_extract(osd_msg_queue_get(), &entry))
        shown += std::string(entry.msg) + "\n";
    return shown;
}

// Ends a load_as_player: the queues, the game and the account go.
void end_player_load(void)
{
    task_queue_shutdown(0, nullptr);
    osd_msg_queue_deinit();
    cheevos_unload();
    settings_t *s = host_settings();
    s->arrays.cheevos_request_url[0] = 0;
    s->arrays.cheevos_username[0] = 0;
    s->arrays.cheevos_password[0] = 0;
    s->arrays.cheevos_token[0] = 0;
    cheevos_state_get()->token[0] = 0;
}

// Identify, log in with the password, fetch the definitions and the unlock lists, post the
// activity: the token is kept and the password cleared, and no secret is ever in a URL.
struct LoadSequence : Integration, ::testing::WithParamInterface<bool>
{
};

// The same sequence with the task queue's handlers on the main thread and on its worker thread.
TEST_P(LoadSequence, AgainstTheFakeService)
{
    const bool threaded = GetParam();
    std::string rom_bytes(300000, '\0');
    for (size_t i = 0; i < rom_bytes.size(); i++)
        rom_bytes[i] = (char)(i * 7 + 3);
    std::string rom = write_home_file("game.n64", rom_bytes);
    std::string patch = write_home_file("patch.json", kPatch);
    FakeService service(rom, patch);
    ASSERT_GT(service.port, 0);
    settings_t *s = host_settings();
    snprintf(s->arrays.cheevos_request_url, sizeof(s->arrays.cheevos_request_url),
             "http://127.0.0.1:%d/", service.port);
    strcpy(s->arrays.cheevos_username, "player one");
    strcpy(s->arrays.cheevos_password, "hunter2 secret");
    s->arrays.cheevos_token[0] = 0;
    // Badges are cached below the thumbnails; one is there already.
    const char *h = getenv("QV_TEST_HOME");
    std::string thumbs = std::string(h ? h : "/tmp") + "/thumbs";
    std::string badges = thumbs + "/cheevos/badges/";
    ASSERT_EQ(system(("rm -rf '" + thumbs + "' && mkdir -p '" + badges + "'").c_str()), 0);
    std::ofstream(badges + "00014_lock.png") << "KEEP";
    snprintf(s->paths.thumbnails_directory, sizeof(s->paths.thumbnails_directory), "%s",
             thumbs.c_str());
    strcpy(s->arrays.cheevos_image_url, s->arrays.cheevos_request_url);
    task_queue_set_threaded(threaded);
    task_queue_init(threaded, nullptr);

    vexa_game_info info = {rom.c_str(), rom_bytes.data(), rom_bytes.size(), nullptr};
    ASSERT_TRUE(cheevos_load(&info));
    run_load();
    EXPECT_FALSE(cheevos_load_running());
    EXPECT_TRUE(cs->loaded);
    EXPECT_EQ(strlen(cs->hash), 32u);
    EXPECT_STREQ(s->arrays.cheevos_token, "TOKEN777");
    EXPECT_STREQ(cs->token, "TOKEN777");
    EXPECT_STREQ(s->arrays.cheevos_password, "");
    ASSERT_NE(ach(14), nullptr);
    EXPECT_EQ(ach(14)->active, 2); // the softcore list says it is unlocked
    EXPECT_FALSE(in_runtime(14));
    EXPECT_TRUE(in_runtime(11));

    std::vector<std::string> seen = service.requests();
    std::vector<std::string> expected = {
        "GET /dorequest.php?r=gameid&m=" + std::string(cs->hash),
        "POST /dorequest.php?r=login&u=player+one p=hunter2+secret",
        "POST /dorequest.php?r=patch&u=player+one&g=77 t=TOKEN777",
        "POST /dorequest.php?r=unlocks&u=player+one&g=77&h=0 t=TOKEN777",
        "POST /dorequest.php?r=unlocks&u=player+one&g=77&h=1 t=TOKEN777",
        "POST /dorequest.php?r=postactivity&u=player+one&a=3&m=77 t=TOKEN777",
        "GET /Badge/00000.png",
        "GET /Badge/00011.png",
        "GET /Badge/00011_lock.png",
        "GET /Badge/00013.png",
        "GET /Badge/00013_lock.png",
        "GET /Badge/00014.png",
    };
    EXPECT_EQ(seen, expected);
    for (const std::string &line : seen)
    {
        std::string url = line.substr(0, line.find(' ', 5));
        EXPECT_EQ(url.find("hunter2"), std::string::npos) << line;
        EXPECT_EQ(url.find("TOKEN777"), std::string::npos) << line;
    }
    auto slurp = [](const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    };
    // Pictures are stored; the web page and the picture that claims a huge size are not.
    std::string lock = slurp(badges + "00011_lock.png");
    EXPECT_EQ(lock.substr(0, 4), "\x89PNG");
    EXPECT_NE(lock.find("00011_lock.png"), std::string::npos);
    EXPECT_NE(slurp(badges + "00014.png").find("00014.png"), std::string::npos);
    EXPECT_FALSE(std::ifstream(badges + "00013.png").good());
    EXPECT_FALSE(std::ifstream(badges + "00013_lock.png").good());
    EXPECT_EQ(slurp(badges + "00014_lock.png"), "KEEP"); // never fetched again
    EXPECT_EQ(slurp(thumbs + "/cheevos/evil.png"), "");  // a name with ".." is not a file name

    // The ping carries the token and the rich presence text (the game's title without a script)
    // in its body.
    s->bools.cheevos_richpresence_enable = true;
    cs->next_ping = 0;
    cheevos_do_frame();
    EXPECT_GT(cs->next_ping, cpu_features_get_time_usec() + 100 * 1000000LL);
    int64_t give_up = cpu_features_get_time_usec() + hang_guard_usec;
    while (
        (service.requests().size() < expected.size() + 1 || task_queue_find(any_task, nullptr)) &&
        cpu_features_get_time_usec() < give_up)
    {
        task_queue_check();
        usleep(1000);
    }
    seen = service.requests();
    ASSERT_EQ(seen.size(), expected.size() + 1);
    EXPECT_EQ(seen.back(),
              "POST /dorequest.php?r=ping&u=player+one&g=77 t=TOKEN777&m=Playing+Game");
    s->bools.cheevos_richpresence_enable = false;

    cheevos_unload();
    EXPECT_STREQ(cs->token, "TOKEN777"); // kept while the setting holds it
    task_queue_shutdown(0, nullptr);
    s->arrays.cheevos_image_url[0] = 0;
    s->paths.thumbnails_directory[0] = 0;
    s->arrays.cheevos_request_url[0] = 0;
    s->arrays.cheevos_username[0] = 0;
    s->arrays.cheevos_token[0] = 0;
    cs->token[0] = 0;
}

INSTANTIATE_TEST_SUITE_P(QueueModes, LoadSequence, ::testing::Values(false, true));

// A service that takes the connection and closes it without an answer is not a game without
// achievements: the player is told that the server could not be reached.
TEST_F(Integration, AnUnansweredGameLookupIsSaidOnScreen)
{
    int port = 0;
    int listener = loopback_listener(16, &port);
    ASSERT_GE(listener, 0);
    std::atomic<bool> stop{false};
    std::thread closer(
        [&]
        {
            while (!stop)
            {
                pollfd p = {listener, POLLIN, 0};
                if (poll(&p, 1, 20) > 0)
                {
                    int c = accept(listener, nullptr, nullptr);
                    if (c >= 0)
                        close(c);
                }
            }
        });
    settings_t *s = host_settings();
    snprintf(s->arrays.cheevos_request_url, sizeof(s->arrays.cheevos_request_url),
             "http://127.0.0.1:%d/", port);
    strcpy(s->arrays.cheevos_username, "player");
    std::string rom = write_home_file("game3.n64", std::string(5000, 'y'));
    osd_msg_queue_init();
    task_queue_set_threaded(false);
    task_queue_init(false, nullptr);
    vexa_game_info info = {rom.c_str(), nullptr, 0, nullptr};
    ASSERT_TRUE(cheevos_load(&info));
    run_load();
    EXPECT_FALSE(cheevos_load_running());
    EXPECT_FALSE(cs->loaded);
    std::string shown;
    message_queue_entry entry;
    while (message_queue_extract(osd_msg_queue_get(), &entry))
        shown += std::string(entry.msg) + "\n";
    EXPECT_NE(shown.find("DedozAchievements: Error contacting server.\n"), std::string::npos)
        << shown;
    task_queue_shutdown(0, nullptr);
    osd_msg_queue_deinit();
    stop = true;
    closer.join();
    close(listener);
    s->arrays.cheevos_request_url[0] = 0;
    s->arrays.cheevos_username[0] = 0;
}

// Two achievements with the same badge: its pictures are fetched once each.
TEST_F(Integration, ASharedBadgeIsFetchedOnce)
{
    const char *patch_text =
        R"json({"Success":true,"PatchData":{"ID":77,"Title":"Game","ConsoleID":2,
    "Achievements":[
      {"ID":41,"MemAddr":"0xH0010=1","Title":"A","Description":"d","Points":5,"BadgeName":"00040","Flags":3},
      {"ID":42,"MemAddr":"0xH0011=1","Title":"B","Description":"d","Points":5,"BadgeName":"00040","Flags":3}
    ],"Leaderboards":[]}})json";
    std::string rom_bytes(4000, 'b');
    std::string rom = write_home_file("game4.n64", rom_bytes);
    std::string patch = write_home_file("patch4.json", patch_text);
    FakeService service(rom, patch);
    ASSERT_GT(service.port, 0);
    settings_t *s = host_settings();
    snprintf(s->arrays.cheevos_request_url, sizeof(s->arrays.cheevos_request_url),
             "http://127.0.0.1:%d/", service.port);
    strcpy(s->arrays.cheevos_image_url, s->arrays.cheevos_request_url);
    strcpy(s->arrays.cheevos_username, "player");
    strcpy(s->arrays.cheevos_password, "hunter2 secret");
    s->arrays.cheevos_token[0] = 0;
    const char *h = getenv("QV_TEST_HOME");
    std::string thumbs = std::string(h ? h : "/tmp") + "/thumbs4";
    ASSERT_EQ(system(("rm -rf '" + thumbs + "' && mkdir -p '" + thumbs + "'").c_str()), 0);
    snprintf(s->paths.thumbnails_directory, sizeof(s->paths.thumbnails_directory), "%s",
             thumbs.c_str());
    task_queue_set_threaded(false);
    task_queue_init(false, nullptr);
    vexa_game_info info = {rom.c_str(), rom_bytes.data(), rom_bytes.size(), nullptr};
    ASSERT_TRUE(cheevos_load(&info));
    run_load();
    EXPECT_TRUE(cs->loaded);
    std::vector<std::string> badge_requests;
    for (const std::string &line : service.requests())
        if (line.compare(0, 11, "GET /Badge/") == 0)
            badge_requests.push_back(line);
    EXPECT_EQ(badge_requests,
              (std::vector<std::string>{"GET /Badge/00000.png", "GET /Badge/00040.png",
                                        "GET /Badge/00040_lock.png"}));
    task_queue_shutdown(0, nullptr);
    s->arrays.cheevos_request_url[0] = 0;
    s->arrays.cheevos_image_url[0] = 0;
    s->arrays.cheevos_username[0] = 0;
    s->arrays.cheevos_token[0] = 0;
    s->paths.thumbnails_directory[0] = 0;
}

// Logins that load nothing, each against the fake service: a success answered with an empty token
// is refused and the password stays for the next attempt; a stored token the service refuses is
// cleared, so that the next content logs in with the password. Nothing is asked after the login.
TEST_F(Integration, RefusedLoginsLoadNothing)
{
    struct Case
    {
        const char *password;
        const char *stored_token;
        const char *login_request;
    };
    const Case cases[] = {
        {"no token", "", "POST /dorequest.php?r=login&u=player+one p=no+token"},
        {"", "STALE", "POST /dorequest.php?r=login&u=player+one t=STALE"},
    };
    std::string rom = write_home_file("game2.n64", std::string(5000, 'x'));
    std::string patch = write_home_file("patch2.json", kPatch);
    settings_t *s = host_settings();
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.login_request);
        FakeService service(rom, patch);
        ASSERT_GT(service.port, 0);
        snprintf(s->arrays.cheevos_request_url, sizeof(s->arrays.cheevos_request_url),
                 "http://127.0.0.1:%d/", service.port);
        strcpy(s->arrays.cheevos_username, "player one");
        strcpy(s->arrays.cheevos_password, c.password);
        strcpy(s->arrays.cheevos_token, c.stored_token);
        cs->token[0] = 0;
        task_queue_set_threaded(false);
        task_queue_init(false, nullptr);
        vexa_game_info info = {rom.c_str(), nullptr, 0, nullptr};
        ASSERT_TRUE(cheevos_load(&info));
        run_load();
        EXPECT_FALSE(cs->loaded);
        EXPECT_STREQ(s->arrays.cheevos_password, c.password);
        EXPECT_STREQ(s->arrays.cheevos_token, "");
        std::vector<std::string> seen = service.requests();
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[1], c.login_request);
        task_queue_shutdown(0, nullptr);
    }
    s->arrays.cheevos_request_url[0] = 0;
    s->arrays.cheevos_username[0] = 0;
    s->arrays.cheevos_password[0] = 0;
}

// The service's token is kept whole however long it is (up to the size every copy of it has):
// in the state and the setting, and in every request, percent-encoded; a stored one logs in
// again whole.
TEST_F(Integration, ALongTokenIsKeptAndSentWhole)
{
    std::string rom_bytes(4000, 't');
    std::string rom = write_home_file("game5.n64", rom_bytes);
    std::string patch = write_home_file("patch5.json", kPatch);
    FakeService service(rom, patch);
    ASSERT_GT(service.port, 0);
    settings_t *s = host_settings();
    snprintf(s->arrays.cheevos_request_url, sizeof(s->arrays.cheevos_request_url),
             "http://127.0.0.1:%d/", service.port);
    strcpy(s->arrays.cheevos_username, "player");
    strcpy(s->arrays.cheevos_password, "long token");
    s->arrays.cheevos_token[0] = 0;
    cs->token[0] = 0;
    const std::string sent = "t=Long%2bToken%2f%3d" + std::string(kLongToken + 12);
    task_queue_set_threaded(false);
    task_queue_init(false, nullptr);
    vexa_game_info info = {rom.c_str(), rom_bytes.data(), rom_bytes.size(), nullptr};
    for (bool stored : {false, true})
    {
        SCOPED_TRACE(stored ? "the stored token logs in" : "the password logs in");
        ASSERT_TRUE(cheevos_load(&info));
        run_load();
        EXPECT_TRUE(cs->loaded);
        EXPECT_STREQ(cs->token, kLongToken);
        EXPECT_STREQ(s->arrays.cheevos_token, kLongToken);
        std::vector<std::string> seen = service.requests();
        ASSERT_GE(seen.size(), 3u);
        EXPECT_EQ(seen[1], stored
                               ? "POST /dorequest.php?r=login&u=player " + sent
                               : std::string("POST /dorequest.php?r=login&u=player p=long+token"));
        EXPECT_EQ(seen[2], "POST /dorequest.php?r=patch&u=player&g=77 " + sent);
        // The next load logs in with the setting's token alone.
        cheevos_unload();
        cs->token[0] = 0;
        std::ofstream(service.log_path, std::ios::trunc).close();
    }
    task_queue_shutdown(0, nullptr);
    s->arrays.cheevos_request_url[0] = 0;
    s->arrays.cheevos_username[0] = 0;
    s->arrays.cheevos_password[0] = 0;
    s->arrays.cheevos_token[0] = 0;
}

// A request the service refuses (4xx) is final and sent once; "too many requests", a server
// error or no answer may be retried, up to five times. An answer longer than its kind of request
// takes (a login answer of 20 KB, patch data of 5 MB) is no answer: the login it carries is not
// taken.
TEST_F(Integration, ARefusedRequestIsNotRetried)
{
    struct Case
    {
        const char *refuse;
        const char *request;
        size_t sent;
    };
    const Case cases[] = {
        {"patch:404", "r=patch", 1}, {"patch:403", "r=patch", 1}, {"gameid:404", "r=gameid", 1},
        {"patch:429", "r=patch", 5}, {"patch:503", "r=patch", 5}, {"login:big", "r=login", 5},
        {"patch:big", "r=patch", 5},
    };
    std::string rom_bytes(4000, 'r');
    std::string rom = write_home_file("game6.n64", rom_bytes);
    std::string patch = write_home_file("patch6.json", kPatch);
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.refuse);
        FakeService service(rom, patch, c.refuse);
        ASSERT_GT(service.port, 0);
        load_as_player("http://127.0.0.1:" + std::to_string(service.port) + "/", rom, rom_bytes);
        EXPECT_FALSE(cs->loaded);
        size_t sent = 0;
        for (const std::string &line : service.requests())
            sent += line.find(c.request) != std::string::npos;
        EXPECT_EQ(sent, c.sent);
        // A game the service answered for is not a service that could not be reached.
        std::string shown = take_shown();
        if (std::strcmp(c.refuse, "gameid:404") == 0)
            EXPECT_EQ(shown.find("Error contacting server"), std::string::npos) << shown;
        if (std::strcmp(c.refuse, "login:big") == 0)
        {
            EXPECT_STREQ(cs->token, "");
        }
        end_player_load();
    }
}

// The log-in's messages name the service: a player without an account is told what to fill in,
// and with "cheevos_verbose_enable" a log-in shows whom it logged in.
TEST_F(Integration, TheLogInIsShownUnderTheServicesName)
{
    std::string rom_bytes(4000, 'l');
    std::string rom = write_home_file("game7.n64", rom_bytes);
    std::string patch = write_home_file("patch7.json", kPatch);
    settings_t *s = host_settings();
    const std::string logged_in = "DedozAchievements: Logged in as \"player\".\n";
    for (bool verbose : {false, true})
    {
        SCOPED_TRACE(verbose ? "verbose" : "quiet");
        FakeService service(rom, patch);
        ASSERT_GT(service.port, 0);
        s->bools.cheevos_verbose_enable = verbose;
        load_as_player("http://127.0.0.1:" + std::to_string(service.port) + "/", rom, rom_bytes);
        EXPECT_TRUE(cs->loaded);
        std::string shown = take_shown();
        EXPECT_EQ(shown.find(logged_in) != std::string::npos, verbose) << shown;
        end_player_load();
    }
    s->bools.cheevos_verbose_enable = false;

    // No user name: what to fill in.
    FakeService service(rom, patch);
    ASSERT_GT(service.port, 0);
    load_as_player("http://127.0.0.1:" + std::to_string(service.port) + "/", rom, rom_bytes, "");
    EXPECT_FALSE(cs->loaded);
    EXPECT_NE(take_shown().find("Missing DedozAchievements account information.\n"
                                "Please fill in your account information in Settings.\n"),
              std::string::npos);
    end_player_load();
}

// Over TLS, a server whose certificate is refused is asked once: the load ends at once and says
// why on screen, without the retries and their delays, and sends nothing more. Once the
// certificate is trusted the same server loads the game.
TEST_F(Integration, ARefusedCertificateEndsTheLoadAtOnce)
{
    const char *h = getenv("QV_TEST_HOME");
    const std::string tls_dir = std::string(h ? h : "/tmp") + "/cheevos_tls";
    ASSERT_TRUE(make_test_certificate(tls_dir));
    std::string rom_bytes(4000, 't');
    std::string rom = write_home_file("game7.n64", rom_bytes);
    std::string patch = write_home_file("patch7.json", kPatch);
    struct Case
    {
        std::string trust;
        bool loaded;
    };
    const Case cases[] = {{"/nonexistent", false}, {tls_dir + "/cert.pem", true}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.trust);
        FakeService service(rom, patch, "", tls_dir);
        ASSERT_GT(service.port, 0);
        setenv("SSL_CERT_FILE", c.trust.c_str(), 1);
        load_as_player("https://localhost:" + std::to_string(service.port) + "/", rom, rom_bytes);
        EXPECT_EQ(cs->loaded, c.loaded);
        std::vector<std::string> seen = service.requests();
        std::string shown = take_shown();
        const std::string refused = "DedozAchievements: the server's certificate was refused.\n";
        if (c.loaded)
        {
            EXPECT_EQ(shown.find(refused), std::string::npos) << shown;
            EXPECT_EQ(std::count(seen.begin(), seen.end(), "TLS connection"),
                      (long)(seen.size() / 2))
                << "every request over its own TLS connection";
        }
        else
        {
            EXPECT_EQ(seen, std::vector<std::string>{"TLS connection"});
            EXPECT_NE(shown.find(refused), std::string::npos) << shown;
            EXPECT_EQ(shown.find("Error contacting server"), std::string::npos) << shown;
        }
        end_player_load();
    }
    unsetenv("SSL_CERT_FILE");
}

std::vector<std::string> lines_of(const std::string &path)
{
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// The exit does not wait for the awards still on their way: they go to the offline queue (their
// queries, never the token), at most its bound, and nothing reaches the service. After the next
// login of the same player they are sent with the token of then; another player's stay queued,
// and a line that is no award is dropped.
TEST_F(Integration, AwardsNotYetSentAtExitWaitInTheOfflineQueue)
{
    FakeService service;
    ASSERT_GT(service.port, 0);
    settings_t *s = host_settings();
    snprintf(s->arrays.cheevos_request_url, sizeof(s->arrays.cheevos_request_url),
             "http://127.0.0.1:%d/", service.port);
    strcpy(s->arrays.cheevos_username, "player one");
    const std::string queue = host_data_dir() + std::string("/") + CHEEVOS_OFFLINE_QUEUE_FILE;
    std::remove(queue.c_str());
    task_queue_set_threaded(false);
    task_queue_init(false, nullptr);
    cheevos_send_begin();

    const unsigned total = CHEEVOS_OFFLINE_QUEUE_MAX + 25;
    for (unsigned id = 1; id <= total; id++)
    {
        cheevos_http_request_t req;
        ASSERT_EQ(ach_url_award_achievement(&req, cheevos_request_base(), "player one", "OLDTOKEN",
                                            id, false, ""),
                  0);
        ASSERT_TRUE(cheevos_send_request(&req, CHEEVOS_REQUEST_AWARD, id));
    }
    cheevos_http_request_t lb;
    ASSERT_EQ(
        ach_url_submit_lboard(&lb, cheevos_request_base(), "player one", "OLDTOKEN", 21, 4321), 0);
    ASSERT_TRUE(cheevos_send_request(&lb, CHEEVOS_REQUEST_LEADERBOARD, 21));

    EXPECT_EQ(cheevos_send_shutdown(), (size_t)CHEEVOS_OFFLINE_QUEUE_MAX);
    EXPECT_EQ(task_queue_shutdown(128, nullptr),
              0u); // the cancelled transfers ended at their next step
    EXPECT_TRUE(service.requests().empty()) << service.requests()[0];
    std::vector<std::string> kept = lines_of(queue);
    ASSERT_EQ(kept.size(), (size_t)CHEEVOS_OFFLINE_QUEUE_MAX);
    EXPECT_EQ(kept[0], "r=awardachievement&u=player+one&a=1&h=0");
    for (const std::string &line : kept)
        EXPECT_EQ(line.find("OLDTOKEN"), std::string::npos) << line;

    // The next start: a short queue of this player's, another player's line and a stray one.
    std::ofstream(queue, std::ios::trunc) << "r=awardachievement&u=player+one&a=7&h=1\n"
                                          << "r=submitlbentry&u=player+one&i=21&s=4321&v=abc\n"
                                          << "r=awardachievement&u=player+two&a=8&h=0\n"
                                          << "r=login&u=player+one\n"
                                          << "r=awardachievement&u=player+one&a=9&h=0&x=<script>\n";
    task_queue_init(false, nullptr);
    cheevos_send_begin();
    EXPECT_EQ(cheevos_send_offline_queue("player one", "NEWTOKEN"), 2u);
    int64_t give_up = cpu_features_get_time_usec() + hang_guard_usec;
    while (task_queue_find(any_task, nullptr) && cpu_features_get_time_usec() < give_up)
    {
        task_queue_check();
        usleep(2000);
    }
    task_queue_shutdown(0, nullptr);
    std::vector<std::string> seen = service.requests();
    // The first award is answered with a 500 and sent again.
    const std::string award =
        "POST /dorequest.php?r=awardachievement&u=player+one&a=7&h=1 t=NEWTOKEN";
    EXPECT_EQ(std::count(seen.begin(), seen.end(), award), 2);
    EXPECT_EQ(
        std::count(seen.begin(), seen.end(),
                   "POST /dorequest.php?r=submitlbentry&u=player+one&i=21&s=4321&v=abc t=NEWTOKEN"),
        1);
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(lines_of(queue),
              (std::vector<std::string>{"r=awardachievement&u=player+two&a=8&h=0"}));
    std::remove(queue.c_str());
    s->arrays.cheevos_request_url[0] = 0;
    s->arrays.cheevos_username[0] = 0;
}

} // namespace

// With the on-screen widgets running, an unlock is a pop-up with the achievement's title and a
// running leaderboard attempt a tracker that follows its value; without them the unlock is the
// plain message.
TEST_F(Integration, UnlocksAndLeaderboardsReachTheWidgets)
{
    settings_t *s = host_settings();
    s->bools.cheevos_hardcore_mode_enable = true;
    strcpy(s->arrays.cheevos_leaderboards_enable, "trackers");
    cheevos_apply_leaderboard_setting();
    frontend_state_t *st = frontend_state_get_ptr();
    st->widgets_active = true;
    achievement_popup_state_t *popup = widgets_achievement_popup_get();
    leaderboard_display_state_t *boards = widgets_leaderboard_get();
    auto popup_titles = [&]()
    {
        std::vector<std::string> titles;
        for (const achievement_popup_entry_t &e : popup->queue)
            if (e.title)
                titles.push_back(e.title);
        return titles;
    };
    auto tracker_of = [&](int32_t id) -> std::string
    {
        for (uint32_t i = 0; i < boards->tracker_count; i++)
            if (boards->trackers[i].id == id)
                return boards->trackers[i].text;
        return "(none)";
    };
    ASSERT_EQ(cheevos_activate_patchdata(cs, kPatch), 0);
    cheevos_do_frame();
    g_rdram[0x10] = 1;
    cheevos_do_frame();
    EXPECT_EQ(popup_titles(), std::vector<std::string>{"Eleven"});

    g_rdram[0x21] = 42;
    g_rdram[0x20] = 1;
    cheevos_do_frame();
    EXPECT_EQ(tracker_of(21), "42");
    g_rdram[0x21] = 43;
    cheevos_do_frame();
    EXPECT_EQ(tracker_of(21), "43");
    g_rdram[0x20] = 2;
    cheevos_do_frame();
    EXPECT_EQ(tracker_of(21), "(none)");

    // A tracker goes with its attempt: when hardcore pauses (the leaderboards stop), at a reset and
    // at an unload.
    auto start_attempt = [&]
    {
        g_rdram[0x20] = 0;
        cheevos_do_frame();
        g_rdram[0x20] = 1;
        cheevos_do_frame();
        return tracker_of(21) == "43";
    };
    ASSERT_TRUE(start_attempt());
    cheevos_toggle_hardcore(cs); // pause
    EXPECT_EQ(tracker_of(21), "(none)");
    cheevos_toggle_hardcore(cs); // resume
    ASSERT_TRUE(lboard_in_runtime(21));
    ASSERT_TRUE(start_attempt());
    cheevos_reset_game(true);
    EXPECT_EQ(tracker_of(21), "(none)");
    ASSERT_TRUE(start_attempt());

    // Without widgets: no pop-up is queued.
    st->widgets_active = false;
    g_rdram[0x12] = 1;
    for (int i = 0; i < 4; i++)
        cheevos_do_frame();
    EXPECT_EQ(ach(14)->active & 2, 0);
    EXPECT_EQ(popup_titles(), std::vector<std::string>{"Eleven"});
    for (achievement_popup_entry_t &e : popup->queue)
    {
        free(e.title);
        e.title = nullptr;
    }
    popup->read_index = -1;
    st->widgets_active = true;
    ASSERT_EQ(tracker_of(21), "43");
    cheevos_unload();
    EXPECT_EQ(tracker_of(21), "(none)");
    st->widgets_active = false;
}
