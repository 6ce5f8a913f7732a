/*
 * Drives the emulator's glue, its audio and input back ends, its core API and its helper functions
 * through one fake frontend. The environment callback answers from maps and vectors in this
 * program, so a test sets options, calls the code and then reads back globals, messages or batch
 * sizes. Back ends reach the frontend through a record that is handed in first and withdrawn at
 * the end. The code under test keeps its state in globals, so tests put back callbacks, records
 * and many settings before they finish, and CoreStartup is paired with CoreShutdown.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "api/callbacks.h"
#include "api/config.h"
#include "api/debugger.h"
#include "api/frontend.h"
#include "backends/backends.h"
#include "custom/audio/audio_backend_vantric.h"
#include "custom/input/input_plugin.h"
#include "device/rcp/vi/vi_controller.h"
#include "device/rdram/rdram.h"
#include "main/main.h"
#include "main/rom.h"
#include "main/util.h"
#include "plugin/audio_plugin_compat.h"
#include "plugin/plugin.h"
#include "vantric/libco/co.h"
#include "vantric/options.h"
#include "vantric/vantric_glue.h"
#include <ctime>

namespace
{

// Option values the fake frontend offers. A key that is absent here is answered with false, as a
// frontend does for an option it doesn't know.
std::map<std::string, std::string> options;
const char *system_dir = nullptr;
std::vector<std::string> messages;
std::vector<unsigned> poll_overrides;

// Stands in for the frontend's environment call. Variables are answered from the options map, poll
// requests and messages are recorded for the test to inspect, and any other command is refused
// with false.
bool environment(unsigned cmd, void *data)
{
    if (cmd == VEXA_ENVIRONMENT_GET_VARIABLE)
    {
        vexa_variable *var = static_cast<vexa_variable *>(data);
        auto it = options.find(var->key);
        if (it == options.end())
        {
            return false;
        }
        // The caller gets a pointer into the map's own string. It stays good until that entry is
        // assigned or the map is replaced, so tests change options between calls to
        // update_variables and not during one.
        var->value = it->second.c_str();
        return true;
    }
    if (cmd == VEXA_ENVIRONMENT_POLL_TYPE_OVERRIDE)
    {
        poll_overrides.push_back(*static_cast<const unsigned *>(data));
        return true;
    }
    if (cmd == VEXA_ENVIRONMENT_SET_MESSAGE)
    {
        // The text is copied into a std::string here, so the test can compare it after the
        // sender's buffer is gone.
        messages.push_back(static_cast<const vexa_message *>(data)->msg);
        return true;
    }
    if (cmd == VEXA_ENVIRONMENT_SYSTEM_DIRECTORY)
    {
        *static_cast<const char **>(data) = system_dir;
        return system_dir != nullptr;
    }
    return false;
}

// Frame count of each call made to one of the three sinks below. Its length tells how many times
// the back end called, its sum how much was offered.
std::vector<size_t> batches;
size_t take_all(const int16_t *, size_t frames)
{
    batches.push_back(frames);
    return frames;
}
// Rounds up so that progress is made even on the last frame: 5 offered takes 3, and 1 offered
// takes 1. Rounding down would take 0 of 1 and turn this into take_nothing.
size_t take_half(const int16_t *, size_t frames)
{
    batches.push_back(frames);
    return (frames + 1) / 2;
}
// Models a stalled frontend. A caller that loops until everything is taken would spin forever on
// this answer.
size_t take_nothing(const int16_t *, size_t frames)
{
    batches.push_back(frames);
    return 0;
}

} // namespace

// Checks the older option format, where description and choices share one string, and then the way
// option texts turn into settings when a game starts.
TEST(Options, LegacyListAndValues)
{
    vexa_variable *vars = build_legacy_variables(option_defs_us);
    ASSERT_NE(vars, nullptr);
    std::map<std::string, std::string> byKey;
    size_t n = 0;
    for (; vars[n].key != nullptr; ++n)
    {
        // A std::string can't be built from a null pointer, so an entry without a value is stored
        // as an empty text.
        byKey[vars[n].key] = vars[n].value != nullptr ? vars[n].value : "";
    }
    // The list ends at the first null key, so n counts the entries without that terminator. Adding
    // or removing an option changes this number.
    EXPECT_EQ(n, 58u);
    EXPECT_EQ(byKey["kolvinar-cpucore"],
              "CPU Core; dynamic_recompiler|pure_interpreter|cached_interpreter");
    EXPECT_EQ(byKey["kolvinar-FXAA"], "FXAA; 0|1");
    // The list belongs to the caller and is released with its own function. byKey holds copies, so
    // the order is free here.
    free_legacy_variables(vars);

    environ_cb = environment;
    options = {{"kolvinar-txFilterIgnoreBG", "True"},
               {"kolvinar-astick-deadzone", "15"},
               {"kolvinar-43screensize", "320x240"},
               {"kolvinar-aspect", "4:3"},
               {"kolvinar-Framerate", "Fullspeed"},
               {"kolvinar-CountPerOp", "3"},
               {"kolvinar-cpucore", "pure_interpreter"},
               {"kolvinar-pak2", "rumble"},
               {"kolvinar-virefresh", "2200"}};
    // The argument true means a game start, where every option is read afresh; false, used further
    // down, means an update while the game runs.
    update_variables(true);
    EXPECT_EQ(txFilterIgnoreBG, 1u) << "\"True\" leaves background textures unfiltered";
    // The option is a percentage of the stick's 16-bit range: 15 hundredths of 32768 is 4915.2,
    // and the fraction is dropped.
    EXPECT_EQ(astick_deadzone, 4915);
    EXPECT_EQ(vexa_screen_width, 320u);
    EXPECT_EQ(EnableNativeResFactor, 1u);
    EXPECT_EQ(CountPerOp, 1u) << "full speed forces one count per instruction";
    EXPECT_EQ(r4300_emumode, 0u);
    // Pads are numbered from 1 in the option keys and from 0 in the array, so kolvinar-pak2 lands
    // in element 1.
    EXPECT_EQ(pad_pak_types[1], 5);
    EXPECT_EQ(CountPerScanlineOverride, 2200u);
    // Setting the opposite value shows that the text is really read on the second start and that
    // the 1 above wasn't just left standing.
    options["kolvinar-txFilterIgnoreBG"] = "False";
    update_variables(true);
    EXPECT_EQ(txFilterIgnoreBG, 0u);
    // These globals outlive the test, so they go back to 0 before another one reads them.
    CountPerScanlineOverride = 0;
    CountPerOp = 0;
    environ_cb = nullptr;
}

// While the game runs, the stick and C-button options apply at once; a change to any other
// option waits for the next start, and the player is told so once.
// The option texts spell their words right, and the plug-in options' help names only plug-ins
// that the option offers.
TEST(Options, HelpTextsNameOnlyWhatCanBeChosen)
{
    const char *plugins[] = {"Ferrow", "Tandrel", "SKARN", "Lumenar64", "HLE"};
    for (const vexa_core_option_definition *d = option_defs_us; d->key != nullptr; ++d)
    {
        std::string info = d->info != nullptr ? d->info : "";
        EXPECT_EQ(info.find("compability"), std::string::npos) << d->key;
        EXPECT_EQ(std::string(d->desc).find("compability"), std::string::npos) << d->key;
        // The spelling checks above cover the whole table; the plug-in names are looked for only
        // in the help of these two options.
        if (std::strcmp(d->key, "kolvinar-rdp-plugin") != 0 &&
            std::strcmp(d->key, "kolvinar-rsp-plugin") != 0)
            continue;
        for (const char *name : plugins)
        {
            if (info.find(name) == std::string::npos)
                continue;
            bool offered = false;
            // The help text is searched for the name as a substring, but the label must equal it
            // exactly. A value may have no label, and strcmp must not see a null.
            for (const vexa_core_option_value *v = d->values; v->value != nullptr; ++v)
                offered = offered || (v->label != nullptr && std::strcmp(v->label, name) == 0);
            EXPECT_TRUE(offered) << d->key << " names " << name;
        }
    }
}

// The table last passed to options_environment. Only the pointer is kept, so the test depends on
// the glue's table living on after vexa_set_environment returns.
const vexa_core_option_definition *offered_defs = nullptr;

// Claims version 1 of the core options interface, so that the glue hands over its full definition
// table, whose address is caught here.
bool options_environment(unsigned cmd, void *data)
{
    if (cmd == VEXA_ENVIRONMENT_GET_CORE_OPTIONS_VERSION)
    {
        *static_cast<unsigned *>(data) = 1;
        return true;
    }
    if (cmd == VEXA_ENVIRONMENT_SET_CORE_OPTIONS)
    {
        offered_defs = static_cast<const vexa_core_option_definition *>(data);
        return true;
    }
    return false;
}

// The options a running game reads only at its next start say so in their help, which the menu
// shows on the option itself; the options that apply at once do not, and nothing else changes.
TEST(Options, TheHelpOfOptionsReadAtStartSaysWhenTheyTakeEffect)
{
    offered_defs = nullptr;
    vexa_set_environment(options_environment);
    // Dropped as soon as the table has been caught, so that nothing later asks this stub for
    // option values.
    environ_cb = nullptr;
    ASSERT_NE(offered_defs, nullptr);
    const std::string note = "Takes effect when the game starts again.";
    size_t i = 0;
    for (; option_defs_us[i].key != nullptr; ++i)
    {
        const vexa_core_option_definition &d = offered_defs[i];
        const std::string key = option_defs_us[i].key;
        // Stops the test if the offered table ends before the source table; the lines below would
        // otherwise read past its terminator.
        ASSERT_NE(d.key, nullptr) << key;
        EXPECT_EQ(key, d.key);
        EXPECT_STREQ(d.desc, option_defs_us[i].desc);
        EXPECT_STREQ(d.default_value, option_defs_us[i].default_value);
        // Both sides are char pointers, so this compares addresses: the offered table must share
        // the value strings of the source table, not merely hold equal text.
        EXPECT_EQ(d.values[0].value, option_defs_us[i].values[0].value);
        const std::string info = d.info != nullptr ? d.info : "";
        // rfind with position 0 is a prefix test. So kolvinar-pak2 and kolvinar-astick-deadzone
        // match by their beginning, kolvinar-r-cbutton by the word inside it, and kolvinar-alt-map
        // by its full name. A new option that applies at once has to be added here.
        const bool at_once = key.rfind("kolvinar-pak", 0) == 0 ||
                             key.find("cbutton") != std::string::npos ||
                             key.rfind("kolvinar-astick-", 0) == 0 || key == "kolvinar-alt-map";
        // A suffix test. The size comparison must come first, because for a shorter text the
        // unsigned subtraction would wrap and compare would throw out_of_range.
        const bool noted = info.size() >= note.size() &&
                           info.compare(info.size() - note.size(), note.size(), note) == 0;
        EXPECT_EQ(noted, !at_once) << key << ": " << info;
        // The note is appended, so the original help must still be the beginning of the offered
        // one.
        if (noted && option_defs_us[i].info != nullptr && *option_defs_us[i].info)
            EXPECT_EQ(info.rfind(option_defs_us[i].info, 0), 0u) << key;
    }
    // After the loop i is the length of the source table, so a terminator at this index proves
    // that both tables are equally long.
    EXPECT_EQ(offered_defs[i].key, nullptr);
    EXPECT_EQ(std::string(offered_defs[0].key), "kolvinar-cpucore");
    EXPECT_EQ(std::string(offered_defs[0].info), std::string(option_defs_us[0].info) + ". " + note);
}

// Walks one game through start, live changes, deferred changes and the next start. The order
// matters: each message depends on which differences from the starting values have already been
// reported.
TEST(Options, ChangesWhileTheGameRuns)
{
    // Options read at start, with the value the game starts with and another.
    const struct
    {
        const char *key, *start, *other;
    } read_at_start[] = {{"kolvinar-ThreadedRenderer", "False", "True"},
                         {"kolvinar-BilinearMode", "3point", "standard"},
                         {"kolvinar-HybridFilter", "True", "False"},
                         {"kolvinar-FXAA", "0", "1"},
                         {"kolvinar-MultiSampling", "0", "2"}};
    environ_cb = environment;
    options = {{"kolvinar-cpucore", "pure_interpreter"},
               {"kolvinar-astick-deadzone", "15"},
               {"kolvinar-r-cbutton", "C1"},
               {"kolvinar-aspect", "4:3"}};
    for (const auto &o : read_at_start)
        options[o.key] = o.start;
    messages.clear();
    update_variables(true);
    // An update in which nothing has changed must stay silent.
    update_variables(false);
    EXPECT_TRUE(messages.empty());

    options["kolvinar-astick-deadzone"] = "30";
    options["kolvinar-r-cbutton"] = "C2";
    update_variables(false);
    // 30 hundredths of 32768 is 9830.4, cut to 9830. Together with the C-button below this shows
    // that live options change without a restart or a message.
    EXPECT_EQ(astick_deadzone, 9830);
    EXPECT_EQ(r_cbutton, 1);
    EXPECT_TRUE(messages.empty());

    // Two options changed together (one visit of Core Options): one message names both, since
    // the frontend shows one message at a time.
    options["kolvinar-cpucore"] = "cached_interpreter";
    options["kolvinar-aspect"] = "16:9";
    update_variables(false);
    // The second call sees the same pending differences again. Since they have been reported once,
    // the message count below must still be 1.
    update_variables(false);
    // The running game keeps the interpreter and aspect it started with, although the options
    // already hold the new texts.
    EXPECT_EQ(r4300_emumode, 0u);
    EXPECT_FLOAT_EQ(vexa_screen_aspect, 4.0f / 3.0f);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0],
              "CPU Core, Aspect Ratio: the changes take effect when the game starts again");

    // Back to the value the game started with, then away again: said again, alone.
    options["kolvinar-cpucore"] = "pure_interpreter";
    // Returning to the starting value sends nothing but forgets the earlier report. The next
    // change is therefore news again, while the aspect ratio, still pending and already reported,
    // isn't named a second time.
    update_variables(false);
    options["kolvinar-cpucore"] = "dynamic_recompiler";
    update_variables(false);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1], "CPU Core: the change takes effect when the game starts again");

    // More names than a line holds: their count.
    for (const auto &o : read_at_start)
        options[o.key] = o.other;
    update_variables(false);
    ASSERT_EQ(messages.size(), 3u);
    // Seven options now differ from the start, but the processor and aspect options were reported
    // before, so only the five new ones are counted.
    EXPECT_EQ(messages[2], "5 options: the changes take effect when the game starts again");
    for (const auto &o : read_at_start)
        options[o.key] = o.start;

    // A start takes over what was pending: the processor setting goes from 0 to 2 and the aspect
    // ratio from 4:3 to 16:9. The five renderer options were put back first, so this start doesn't
    // pick up their other values.
    update_variables(true);
    EXPECT_EQ(r4300_emumode, 2u) << "the next start takes the new value";
    EXPECT_FLOAT_EQ(vexa_screen_aspect, 16.0f / 9.0f);
    r_cbutton = 8;
    astick_deadzone = 0;
    r4300_emumode = 0;
    AspectRatio = 1;
    vexa_screen_aspect = 4.0f / 3.0f;
    environ_cb = nullptr;
}

// The first start with the threaded renderer asks the frontend to poll before each frame (the
// machine's thread never polls); without it nothing is asked.
TEST(Options, ThreadedRendererAsksForEarlyPollingAtTheFirstStart)
{
    environ_cb = environment;
    // Begins with the renderer off whatever earlier tests left behind, so that the switch to True
    // below counts as its first start.
    EnableThreadedRenderer = 0;
    options = {{"kolvinar-ThreadedRenderer", "False"}};
    poll_overrides.clear();
    update_variables(true);
    EXPECT_TRUE(poll_overrides.empty());
    options["kolvinar-ThreadedRenderer"] = "True";
    update_variables(true);
    ASSERT_EQ(poll_overrides.size(), 1u);
    // environment stored the number the glue passed, so this checks the requested poll type itself
    // and not just that a request was made.
    EXPECT_EQ(poll_overrides[0], 1u);
    EnableThreadedRenderer = 0;
    environ_cb = nullptr;
}

TEST(AudioBackend, ChunksLeavesRdramAloneAndNeverHangs)
{
    // The record comes before the back end is used: with no record the samples pushed below would
    // go nowhere.
    backends_set_frontend(kolvinar_glue_backends_frontend());
    init_audio_vantric(2048);
    // One 32-bit word is one stereo frame of two 16-bit samples, so 4000 words are 4000 frames,
    // and the push below gives their size as 16000 bytes.
    std::vector<uint32_t> block(4000, 0x12345678);
    audio_batch_cb = take_all;
    set_audio_format_via_vantric(nullptr, 33600, 16);
    batches.clear();
    push_audio_samples_via_vantric(nullptr, block.data(), block.size() * 4);
    EXPECT_EQ(block[0], 0x12345678u) << "the game's samples are not rewritten";
    size_t total = 0;
    for (size_t b : batches)
    {
        total += b;
        EXPECT_LE(b, 2048u);
    }
    // Output runs at 44100 Hz, so 4000 frames at 33600 Hz become 4000 * 44100 / 33600 = 5250. The
    // tolerance of 4 leaves room for rounding at chunk borders. With at most 2048 frames a batch,
    // this takes three calls or more.
    EXPECT_NEAR(double(total), 4000.0 * 44100 / 33600, 4.0);

    // A frontend that takes part of each batch is called until all is taken.
    audio_batch_cb = take_half;
    batches.clear();
    push_audio_samples_via_vantric(nullptr, block.data(), 400 * 4);
    // 400 frames become about 525. Taken by halves they go 263, 131, 66 and so on, so a back end
    // that offered the remainder only once would fail here.
    EXPECT_GT(batches.size(), 2u);

    // Rates far below what one chunk can hold, and a frontend that takes nothing, still finish.
    for (int rate : {1, 20, 0})
    {
        // At rate 1 a single input frame stretches to 44100 output frames, and at rate 20 to 2205,
        // both more than the 2048 a chunk holds. Rate 0 gives no usable ratio at all. Nothing is
        // compared here: returning from the call is the result.
        set_audio_format_via_vantric(nullptr, static_cast<unsigned>(rate), 16);
        audio_batch_cb = take_nothing;
        push_audio_samples_via_vantric(nullptr, block.data(), 64 * 4);
    }
    audio_batch_cb = nullptr;
    deinit_audio_vantric();
    backends_set_frontend(nullptr);
}

namespace
{
// Where co_entry switches back to. The test must set it before the first switch.
cothread_t main_co = nullptr;
int co_steps = 0;
uint32_t co_mxcsr = 0;
// Entry of the second thread. It loops because a libco entry function must not return: each switch
// into it counts one step, loads its own float control word and hands control back.
void co_entry(void)
{
    for (;;)
    {
        ++co_steps;
        __asm__ volatile("ldmxcsr %0" : : "m"(co_mxcsr)); // a rounding mode of its own
        co_switch(main_co);
    }
}
} // namespace

// The input and audio back ends reach the frontend's callbacks only through the record handed in:
// without one no pad is read and no sound goes out, whatever the glue holds.
TEST(BackEnds, TheFrontendsCallbacksComeFromTheRecordHandedIn)
{
    // Answers both ways of asking, by mask or button by button, so the test doesn't depend on
    // which one the back end currently uses. Start is id 3, and so bit 3 of the mask.
    input_cb = [](unsigned, unsigned device, unsigned, unsigned id) -> int16_t
    {
        if (device != VEXA_DEVICE_JOYPAD)
        {
            return 0;
        }
        return id == VEXA_DEVICE_ID_JOYPAD_MASK ? 1 << 3 : id == 3; // Start
    };
    audio_batch_cb = take_all;
    std::vector<uint32_t> block(400, 0x12345678);
    BUTTONS keys;

    backends_set_frontend(nullptr);
    inputGetKeys_default(0, &keys);
    // keys was left uninitialised, so a zero here also proves that the call writes the whole value
    // when there is no frontend to ask.
    EXPECT_EQ(keys.Value, 0u);
    init_audio_vantric(2048);
    set_audio_format_via_vantric(nullptr, 33600, 16);
    batches.clear();
    push_audio_samples_via_vantric(nullptr, block.data(), block.size() * 4);
    EXPECT_TRUE(batches.empty());

    backends_set_frontend(kolvinar_glue_backends_frontend());
    inputGetKeys_default(0, &keys);
    EXPECT_TRUE(keys.START_BUTTON);
    // The format isn't set again: the one given while no record was present still applies, and the
    // record alone makes the difference between silence and sound.
    push_audio_samples_via_vantric(nullptr, block.data(), block.size() * 4);
    EXPECT_FALSE(batches.empty());

    deinit_audio_vantric();
    backends_set_frontend(nullptr);
    input_cb = nullptr;
    audio_batch_cb = nullptr;
}

TEST(CoThread, SwitchesBackAndForthKeepingTheHostFloatState)
{
    main_co = co_active();
    EXPECT_EQ(co_active(), main_co);
    uint32_t host = 0;
    __asm__ volatile("stmxcsr %0" : "=m"(host));
    // Bits 13 and 14 of MXCSR select the rounding mode, and both set means toward zero. A host
    // word of 0x1F80 gives 0x7F80. It is set before the first switch because co_entry loads it on
    // entry.
    co_mxcsr = (host & ~0x6000u) | 0x6000u; // round toward zero
    cothread_t t = co_create(64 * 1024, co_entry);
    ASSERT_NE(t, nullptr);
    for (int i = 1; i <= 3; ++i)
    {
        co_switch(t);
        EXPECT_EQ(co_steps, i);
        uint32_t now = 0;
        __asm__ volatile("stmxcsr %0" : "=m"(now));
        // The thread has just loaded its own word, so the host reads its old one only if co_switch
        // saves and restores MXCSR. The whole register is compared, not just the rounding bits.
        EXPECT_EQ(now, host);
    }
    // The thread is deleted while suspended inside its loop, from the host's side; a thread can't
    // free the stack it is running on.
    co_delete(t);
}

TEST(CoreApi, CommandsAndPaths)
{
    // The checks follow the life of the core: before the start, a refused start, a real start, a
    // second start, commands without a ROM, and shutdown.
    EXPECT_EQ(CoreDoCommand(KV64CMD_NOP, 0, nullptr), KV64ERR_NOT_INIT);
    EXPECT_EQ(CoreStartup(0x30000, ".", nullptr, nullptr, nullptr, nullptr, nullptr),
              KV64ERR_INCOMPATIBLE);
    // The refused version must have left the core unstarted, otherwise this call would answer that
    // it is already initialised.
    ASSERT_EQ(CoreStartup(0x20102, ".", nullptr, nullptr, nullptr, nullptr, nullptr),
              KV64ERR_SUCCESS);
    EXPECT_EQ(CoreStartup(0x20102, ".", nullptr, nullptr, nullptr, nullptr, nullptr),
              KV64ERR_ALREADY_INIT);
    std::vector<uint8_t> rom(4095, 0);
    EXPECT_EQ(CoreDoCommand(KV64CMD_ROM_OPEN, 4095, rom.data()), KV64ERR_INPUT_ASSERT);
    EXPECT_EQ(CoreDoCommand(KV64CMD_STATE_SET_SLOT, 10, nullptr), KV64ERR_INPUT_INVALID);
    EXPECT_EQ(CoreDoCommand(static_cast<kv64p_command>(21), 0, nullptr), KV64ERR_INPUT_INVALID);
    // Opening the 4095-byte image was refused, so there is no ROM and the header request fails on
    // the state, not on its arguments.
    EXPECT_EQ(CoreDoCommand(KV64CMD_ROM_GET_HEADER, 64, rom.data()), KV64ERR_INVALID_STATE);
    EXPECT_EQ(CoreDoCommand(KV64CMD_STOP, 0, nullptr), KV64ERR_INVALID_STATE);
    // A later test calls CoreStartup again and expects success, so the core can't be left running.
    EXPECT_EQ(CoreShutdown(), KV64ERR_SUCCESS);

    // The machine finds the system folder through the glue's host record, as after vexa_init.
    machine_set_host(kolvinar_glue_host());
    environ_cb = environment;
    system_dir = "/games/system";
    EXPECT_STREQ(ConfigGetSharedDataFilepath("kolvinar.ini"),
                 "/games/system/Kolvinar/kolvinar.ini");
    system_dir = "C:\\sys\\";
    // A folder that already ends in a separator, here a backslash, gets no second one before
    // Kolvinar.
    EXPECT_STREQ(ConfigGetSharedDataFilepath("x"), "C:\\sys\\Kolvinar/x");
    system_dir = nullptr;
    // With system_dir null the environment call returns false, and the path falls back to the
    // current folder.
    EXPECT_STREQ(ConfigGetSharedDataFilepath("x"), "./Kolvinar/x");
    std::string longname(3000, 'a');
    EXPECT_STREQ(ConfigGetSharedDataFilepath(longname.c_str()), "") << "no cut paths";
    environ_cb = nullptr;
    machine_set_host(nullptr);
}

namespace
{
// Debug messages as level and text in one string, so that a level of 1 with the text "x" is stored
// as "1 x".
std::vector<std::string> g_config_log;
int g_config_callbacks = 0;
void config_log(void *, int level, const char *message)
{
    g_config_log.push_back(std::to_string(level) + " " + message);
}
void config_section(void *, const char *)
{
    g_config_callbacks++;
}
void config_parameter(void *, const char *, kv64p_type)
{
    g_config_callbacks++;
}
} // namespace

// The parameter store is never initialised, ConfigInit included: every operation answers that,
// and none runs a callback, writes an output or hands out a handle.
TEST(CoreApi, ConfigurationStoreAnswersNotInitialisedAndChangesNothing)
{
    EXPECT_EQ(ConfigInit(nullptr, nullptr), KV64ERR_SUCCESS);
    g_config_log.clear();
    g_config_callbacks = 0;
    SetDebugCallback(config_log, nullptr);

    // Starts as a valid address so that the reset to null can be seen; a null start value would
    // hide a call that leaves the handle alone.
    void *handle = &g_config_callbacks;
    EXPECT_EQ(ConfigOpenSection("Core", &handle), KV64ERR_NOT_INIT);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(ConfigListSections(nullptr, config_section), KV64ERR_NOT_INIT);
    EXPECT_EQ(ConfigListParameters(nullptr, nullptr, config_parameter), KV64ERR_NOT_INIT);
    EXPECT_EQ(g_config_callbacks, 0);

    kv64p_type type = KV64TYPE_STRING;
    EXPECT_EQ(ConfigGetParameterType(nullptr, "R4300Emulator", &type), KV64ERR_NOT_INIT);
    EXPECT_EQ(type, KV64TYPE_STRING);
    // A recognisable text in the output buffer: the call is given its real size and could write to
    // it, so an unchanged "keep" proves that it didn't.
    char value[8] = "keep";
    EXPECT_EQ(ConfigGetParameter(nullptr, "R4300Emulator", KV64TYPE_STRING, value, sizeof(value)),
              KV64ERR_NOT_INIT);
    EXPECT_STREQ(value, "keep");
    EXPECT_EQ(ConfigGetParameterHelp(nullptr, "R4300Emulator"), nullptr);

    int one = 1;
    // A braced list is evaluated from left to right, so the calls run in the order written. The
    // index printed on a failure points to the row.
    const kv64p_error writes[] = {
        ConfigShutdown(),
        ConfigDeleteSection("Core"),
        ConfigSaveFile(),
        ConfigSaveSection("Core"),
        ConfigRevertChanges("Core"),
        ConfigSetParameter(nullptr, "R4300Emulator", KV64TYPE_INT, &one),
        ConfigSetParameterHelp(nullptr, "R4300Emulator", "help"),
        ConfigSetDefaultInt(nullptr, "R4300Emulator", 1, "help"),
        ConfigSetDefaultFloat(nullptr, "Speed", 1.5f, "help"),
        ConfigSetDefaultBool(nullptr, "OnScreenDisplay", 1, "help"),
        ConfigSetDefaultString(nullptr, "ScreenshotPath", "/tmp", "help"),
    };
    for (size_t i = 0; i < sizeof(writes) / sizeof(writes[0]); i++)
        EXPECT_EQ(writes[i], KV64ERR_NOT_INIT) << i;
    // gtest evaluates the streamed part only when the check fails, so front() isn't called on an
    // empty log.
    EXPECT_TRUE(g_config_log.empty()) << g_config_log.front();

    // What was "set" above reads back as nothing, and the readers say why.
    EXPECT_EQ(ConfigHasUnsavedChanges("Core"), 0);
    EXPECT_EQ(ConfigGetParamInt(nullptr, "R4300Emulator"), 0);
    EXPECT_EQ(ConfigGetParamBool(nullptr, "OnScreenDisplay"), 0);
    EXPECT_EQ(ConfigGetParamFloat(nullptr, "Speed"), 0.0f);
    EXPECT_STREQ(ConfigGetParamString(nullptr, "ScreenshotPath"), "");
    EXPECT_STREQ(ConfigGetUserConfigPath(), "");
    EXPECT_STREQ(ConfigGetUserDataPath(), "");
    EXPECT_STREQ(ConfigGetUserCachePath(), "");
    // Messages in the order of the calls above. The three path readers return an empty text
    // without logging, so they have no entry here.
    const std::vector<std::string> expected = {
        "1 ConfigHasUnsavedChanges(): Core config not initialized!",
        "1 ConfigGetParamInt(): Input assertion!", "1 ConfigGetParamBool(): Input assertion!",
        "1 ConfigGetParamFloat(): Input assertion!", "1 ConfigGetParamString(): Input assertion!"};
    EXPECT_EQ(g_config_log, expected);
    SetDebugCallback(nullptr, nullptr);
}

TEST(Utilities, IniLinesNumbersAndPaths)
{
    // One line and what the parser should make of it. A null name or value means that this field
    // isn't checked.
    struct Case
    {
        const char *line;
        ini_line_type type;
        const char *name;
        const char *value;
    };
    // Blanks around name and value are trimmed, and a lone equals sign is still a property with
    // two empty parts. An opening bracket without its partner is a property if an equals sign
    // follows, as in "[x=1", and trash otherwise.
    for (const Case &c :
         {Case{"  key = value  ", INI_PROPERTY, "key", "value"}, Case{"=", INI_PROPERTY, "", ""},
          Case{"[sec]", INI_SECTION, "sec", nullptr}, Case{"[x", INI_TRASH, nullptr, nullptr},
          Case{"[x=1", INI_PROPERTY, "[x", "1"}, Case{"; c", INI_COMMENT, nullptr, "c"},
          Case{"", INI_BLANK, nullptr, nullptr}})
    {
        // The parser works on a writable buffer and moves p past the line break. The added "next"
        // shows where it stops, and buf must live as long as the name and value are read.
        std::string buf = std::string(c.line) + "\nnext";
        char *p = buf.data();
        ini_line l = ini_parse_line(&p);
        EXPECT_EQ(l.type, c.type) << c.line;
        if (c.name != nullptr)
        {
            EXPECT_STREQ(l.name, c.name) << c.line;
        }
        if (c.value != nullptr)
        {
            EXPECT_STREQ(l.value, c.value) << c.line;
        }
        EXPECT_STREQ(p, "next");
    }
    int v = 0;
    // The whole text must be a number: a leading blank, an empty text and a trailing letter are
    // each refused.
    EXPECT_FALSE(string_to_int(" 1", &v));
    EXPECT_FALSE(string_to_int("", &v));
    EXPECT_FALSE(string_to_int("1a", &v));
    EXPECT_TRUE(string_to_int("-12", &v));
    EXPECT_EQ(v, -12);
    unsigned char out[16];
    // 16 bytes need exactly 32 hex digits. One fewer and one more are both refused, and capitals
    // are accepted.
    EXPECT_FALSE(parse_hex(std::string(31, 'a').c_str(), out, 16));
    EXPECT_FALSE(parse_hex(std::string(33, 'a').c_str(), out, 16));
    EXPECT_TRUE(parse_hex(std::string(32, 'A').c_str(), out, 16));
    // Separators at the joint collapse into one, whichever side they come from. The result is
    // allocated with the C allocator, so the caller releases it with free.
    char *joined = combinepath("a//", "//b");
    EXPECT_STREQ(joined, "a/b");
    std::free(joined);
    joined = combinepath("//", "/");
    EXPECT_STREQ(joined, "/");
    std::free(joined);
}

TEST(CoreApi, BackEndsAndFixedAnswers)
{
    time_t now = std::time(nullptr);
    int64_t delta = -3600;
    // The offset is in seconds and a null pointer counts as no offset. Two seconds of tolerance
    // cover a clock that ticks between the two readings.
    EXPECT_NEAR(double(ctime_plus_delta_get_time(&delta)), double(now - 3600), 2.0);
    EXPECT_NEAR(double(ctime_plus_delta_get_time(nullptr)), double(now), 2.0);

    const video_capture_backend_interface *dummy = get_video_capture_backend(nullptr);
    ASSERT_NE(dummy, nullptr);
    // A null name selects a default back end, while an unknown name gives null and doesn't fall
    // back to it.
    EXPECT_EQ(get_video_capture_backend("nonesuch"), nullptr);
    void *data = nullptr;
    ASSERT_EQ(dummy->init(&data, nullptr), KV64ERR_SUCCESS);
    dummy->open(data, 128, 112);
    // A picture of 128 by 112 pixels with 3 bytes each is 43008 bytes. The extra byte is a guard:
    // the last picture byte must become 0 and the guard must keep 0x5A.
    std::vector<uint8_t> picture(43008 + 1, 0x5A);
    EXPECT_EQ(dummy->grab_image(data, picture.data()), KV64ERR_SUCCESS);
    EXPECT_EQ(picture[43007], 0);
    EXPECT_EQ(picture[43008], 0x5A);
    dummy->release(data);

    EXPECT_EQ(DebugMemGetPointer(7), nullptr);
    kv64p_video_extension_functions table{};
    table.Functions = 10;
    EXPECT_EQ(OverrideVideoFunctions(&table), KV64ERR_INPUT_INVALID);
    EXPECT_EQ(OverrideVideoFunctions(nullptr), KV64ERR_INPUT_ASSERT);
    EXPECT_EQ(DebugSetRunState(0), KV64ERR_UNSUPPORTED);
    // Plug-ins are bound by the glue: the API does not claim to attach or detach one.
    EXPECT_EQ(CoreAttachPlugin(KV64PLUGIN_INPUT, nullptr), KV64ERR_UNSUPPORTED);
    EXPECT_EQ(CoreDetachPlugin(KV64PLUGIN_INPUT), KV64ERR_UNSUPPORTED);

    kv64p_plugin_type type = KV64PLUGIN_NULL;
    // caps starts at -1 because the expected answer is 0, which would otherwise look the same as
    // an untouched variable.
    int version = 0, api = 0, caps = -1;
    const char *name = nullptr;
    ASSERT_EQ(inputPluginGetVersion(&type, &version, &api, &name, &caps), KV64ERR_SUCCESS);
    EXPECT_EQ(type, KV64PLUGIN_INPUT);
    EXPECT_EQ(version, 0x020000);
    EXPECT_EQ(api, 0x020100);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "Kolvinar-Input");
    EXPECT_EQ(caps, 0);
    // Each output is optional, and a null pointer for it is skipped.
    EXPECT_EQ(inputPluginGetVersion(nullptr, nullptr, nullptr, nullptr, nullptr), KV64ERR_SUCCESS);
}

// The debugger's entry points say that the core has none, each under its own name, and answer
// fixed values; the video extension's answer success and do nothing; a host's table of video
// functions is stored only whole.
TEST(CoreApi, DebuggerAndVideoExtensionAnswers)
{
    g_config_log.clear();
    SetDebugCallback(config_log, nullptr);
    // Marks for the calls that take output pointers. If one of these calls writes to them, its row
    // below returns 1 instead of the expected 0.
    uint32_t flags = 7, accessed = 9;
    char op[8] = "op", args[8] = "args";
    // The calls have different signatures, so each is wrapped to return a 64-bit number. For the
    // memory writes that number is a constant, and their check is the logged message alone.
    const struct
    {
        const char *name;
        std::function<int64_t()> call;
        int64_t answer;
    } debugger[] = {
        {"DebugGetState", [] { return DebugGetState(1); }, 0},
        {"DebugMemGetRecompInfo",
         [] { return int64_t(DebugMemGetRecompInfo(1, 0x80000000u, 0) != nullptr); }, 0},
        {"DebugMemGetMemInfo", [] { return DebugMemGetMemInfo(1, 0x80000000u); }, 0},
        {"DebugMemRead64", [] { return int64_t(DebugMemRead64(0x80000000u)); }, 0},
        {"DebugMemRead32", [] { return int64_t(DebugMemRead32(0x80000000u)); }, 0},
        {"DebugMemRead16", [] { return int64_t(DebugMemRead16(0x80000000u)); }, 0},
        {"DebugMemRead8", [] { return int64_t(DebugMemRead8(0x80000000u)); }, 0},
        {"DebugDecodeOp",
         [&]
         {
             DebugDecodeOp(0x24020001u, op, args, 0x80000000);
             return int64_t(std::strcmp(op, "op") || std::strcmp(args, "args"));
         },
         0},
        {"DebugMemWrite64", [] { return DebugMemWrite64(0x80000000u, ~0ull), int64_t(0); }, 0},
        {"DebugMemWrite32", [] { return DebugMemWrite32(0x80000000u, ~0u), int64_t(0); }, 0},
        {"DebugMemWrite16", [] { return DebugMemWrite16(0x80000000u, 0xFFFF), int64_t(0); }, 0},
        {"DebugMemWrite8", [] { return DebugMemWrite8(0x80000000u, 0xFF), int64_t(0); }, 0},
        {"DebugBreakpointTriggeredBy",
         [&]
         {
             DebugBreakpointTriggeredBy(&flags, &accessed);
             return int64_t(flags != 7 || accessed != 9);
         },
         0},
        {"DebugBreakpointLookup", [] { return int64_t(DebugBreakpointLookup(0, 4, 1)); }, -1},
        {"DebugBreakpointCommand", [] { return int64_t(DebugBreakpointCommand(1, 0, nullptr)); },
         -1},
        {"DebugVirtualToPhysical", [] { return int64_t(DebugVirtualToPhysical(0x80001234u)); },
         0x80001234},
    };
    for (const auto &d : debugger)
    {
        // Cleared for each row so that the comparison below demands exactly one message, carrying
        // the name of the function just called. A virtual address such as 0x80001234 comes back
        // unchanged.
        g_config_log.clear();
        EXPECT_EQ(d.call(), d.answer) << d.name;
        const std::vector<std::string> said = {
            std::string("1 Bug: ") + d.name +
            "() called, but Debugger not supported in Core library"};
        EXPECT_EQ(g_config_log, said);
    }
    g_config_log.clear();
    DebuggerCallback(1, 2);
    EXPECT_EQ(DebuggerCallbacksAreSet(), 0);
    // Unlike the calls in the table, these two give their answer without logging anything.
    EXPECT_TRUE(g_config_log.empty());

    EXPECT_EQ(VidExt_InFullscreenMode(), 1);
    EXPECT_EQ(VidExt_VideoRunning(), 0);
    int modes = 5;
    for (kv64p_error e : {VidExt_Init(), VidExt_Quit(), VidExt_ListFullscreenModes(nullptr, &modes),
                          VidExt_SetVideoMode(640, 480, 32, 3, 0), VidExt_SetCaption("x"),
                          VidExt_ToggleFullScreen(), VidExt_ResizeWindow(640, 480),
                          VidExt_GL_SetAttribute(1, 1), VidExt_GL_SwapBuffers()})
        EXPECT_EQ(e, KV64ERR_SUCCESS);
    EXPECT_EQ(modes, 5);

    // A host's table, through the API once it has started.
    static int marks[12];
    kv64p_video_extension_functions whole{};
    whole.Functions = 11;
    // The table is walked as an array of twelve pointers starting at its first function. This
    // relies on those members having one type and lying directly one after another.
    void **f = &whole.VidExtFuncInit;
    for (int i = 0; i < 12; ++i)
        f[i] = &marks[i];
    EXPECT_EQ(CoreOverrideVidExt(&whole), KV64ERR_NOT_INIT);
    // An override before CoreStartup must not only be refused but also leave the stored table
    // alone.
    EXPECT_NE(video_extension_functions()->VidExtFuncInit, &marks[0]);
    ASSERT_EQ(CoreStartup(0x20102, ".", nullptr, nullptr, config_log, nullptr, nullptr),
              KV64ERR_SUCCESS);
    EXPECT_EQ(CoreOverrideVidExt(&whole), KV64ERR_SUCCESS);
    EXPECT_EQ(video_extension_functions()->VidExtFuncInit, &marks[0]);
    // The declared count is 11, yet the twelfth pointer, at index 11, is stored as well.
    EXPECT_EQ(video_extension_functions()->VidExtFuncGLGetDefaultFramebuffer, &marks[11]);
    kv64p_video_extension_functions short_table = whole;
    short_table.Functions = 10;
    // The refused table also differs in its first function, so a partial copy would show up in the
    // check below.
    short_table.VidExtFuncInit = nullptr;
    EXPECT_EQ(CoreOverrideVidExt(&short_table), KV64ERR_INPUT_INVALID);
    EXPECT_EQ(video_extension_functions()->VidExtFuncInit, &marks[0]) << "a refusal keeps it";
    EXPECT_EQ(CoreOverrideVidExt(nullptr), KV64ERR_INPUT_ASSERT);
    // A table with the right count but one function absent is accepted, and the outcome is that
    // all twelve stored pointers are null. A host's functions are thus used together or not at
    // all.
    kv64p_video_extension_functions gap = whole;
    gap.VidExtFuncSetCaption = nullptr;
    EXPECT_EQ(CoreOverrideVidExt(&gap), KV64ERR_SUCCESS);
    const kv64p_video_extension_functions *kept = video_extension_functions();
    EXPECT_EQ(kept->Functions, 11u);
    void *const *k = &kept->VidExtFuncInit;
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(k[i], nullptr) << "function " << i;
    EXPECT_EQ(CoreShutdown(), KV64ERR_SUCCESS);
    SetDebugCallback(nullptr, nullptr);
}

// A storage read to a size of its own: what the file holds, zeros past a short file with the
// reader's error, the opener's error for a missing file; close frees what any of them left.
TEST(CoreApi, FileStorageOfAGivenSize)
{
    // The process id in the file name keeps test runs that share a folder from overwriting each
    // other's file.
    const std::string dir = std::getenv("QV_TEST_HOME") ? std::getenv("QV_TEST_HOME") : "/tmp";
    const std::string path = dir + "/storage_" + std::to_string(getpid()) + ".bin";
    {
        std::FILE *out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite("0123456789", 1, 10, out);
        std::fclose(out);
    }
    file_storage fs;
    ASSERT_EQ(open_file_storage(&fs, 4, path.c_str()), file_ok);
    EXPECT_EQ(fs.size, 4u);
    // The data has no terminating zero, so the string is built with an explicit length.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(fs.data), 4), "0123");
    EXPECT_STREQ(fs.filename, path.c_str());
    EXPECT_EQ(file_storage_data(&fs), fs.data);
    close_file_storage(&fs);
    EXPECT_EQ(fs.data, nullptr);

    // 16 bytes are asked of a 10-byte file. The error comes with a full-size block, holding the
    // ten bytes and then zeros, and the caller still has to close it.
    EXPECT_EQ(open_file_storage(&fs, 16, path.c_str()), file_read_error);
    ASSERT_NE(fs.data, nullptr);
    EXPECT_EQ(file_storage_size(&fs), 16u);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(fs.data), 10), "0123456789");
    EXPECT_EQ(fs.data[15], 0);
    close_file_storage(&fs);

    EXPECT_EQ(open_file_storage(&fs, 8, (path + ".none").c_str()), file_open_error);
    close_file_storage(&fs);
    std::remove(path.c_str());

    // The development-kit disk record reads the storage and writes nothing.
    uint8_t bytes[4] = {1, 2, 3, 4};
    // The record wraps an array on the stack and has no file name. It isn't passed to
    // close_file_storage, which would free memory that was never allocated.
    file_storage disk{bytes, sizeof(bytes), nullptr};
    EXPECT_EQ(g_ifile_storage_dd_sdk_dump.data(&disk), bytes);
    EXPECT_EQ(g_ifile_storage_dd_sdk_dump.size(&disk), 4u);
    ASSERT_NE(g_ifile_storage_dd_sdk_dump.save, nullptr);
    g_ifile_storage_dd_sdk_dump.save(&disk);
}

namespace
{
// The plug-in hooks are plain function pointers, so their lambdas can't capture anything. They
// leave what they saw in these globals and reach the AI through g_watched_ai.
uint32_t g_seen_dacrate, g_seen_address, g_seen_length;
int g_seen_system = -1;
ai_controller *g_watched_ai = nullptr;
} // namespace

// The audio plug-in reads a format change and a block from the AI's registers while it is told of
// them; the registers then hold what the game left there again. A block outside RDRAM is dropped.
TEST(BackEnds, AudioPluginBridgeLendsTheAisRegisters)
{
    std::vector<uint32_t> dram(0x1000, 0);
    rdram ram{};
    ram.dram = dram.data();
    // The size is in bytes: 0x1000 words make 0x4000. The limits tested below follow from it.
    ram.dram_size = dram.size() * 4;
    ri_controller ri{};
    ri.rdram = &ram;
    vi_controller vi{};
    vi.clock = vi_clock_from_tv_standard(0);
    ai_controller ai{};
    ai.ri = &ri;
    ai.vi = &vi;
    // Three different marks, so that a register restored from the wrong saved value would be
    // noticed.
    ai.regs[AI_DACRATE_REG] = 111;
    ai.regs[AI_DRAM_ADDR_REG] = 222;
    ai.regs[AI_LEN_REG] = 333;
    g_watched_ai = &ai;

    // The plug-in table is shared by the whole program, so the full struct is copied and put back
    // at the end.
    const audio_plugin_functions saved = audio;
    audio.aiDacrateChanged = [](int system)
    {
        g_seen_system = system;
        g_seen_dacrate = g_watched_ai->regs[AI_DACRATE_REG];
    };
    audio.aiLenChanged = []
    {
        g_seen_address = g_watched_ai->regs[AI_DRAM_ADDR_REG];
        g_seen_length = g_watched_ai->regs[AI_LEN_REG];
    };
    const int system = ROM_PARAMS.systemtype;
    ROM_PARAMS.systemtype = 1;

    g_iaudio_out_backend_plugin_compat.set_format(&ai, 32000, 16);
    // The hardware rate is the video clock divided by the register plus one, so the register must
    // hold the divisor less one.
    EXPECT_EQ(g_seen_dacrate, vi.clock / 32000 - 1);
    EXPECT_EQ(g_seen_system, 1);
    EXPECT_EQ(ai.regs[AI_DACRATE_REG], 111u);

    const uint8_t *base = reinterpret_cast<const uint8_t *>(dram.data());
    g_iaudio_out_backend_plugin_compat.push_samples(&ai, base + 0x800, 0x400);
    // The pointer is turned back into an offset from the start of RDRAM, as the game itself would
    // have written it.
    EXPECT_EQ(g_seen_address, 0x800u);
    EXPECT_EQ(g_seen_length, 0x400u);
    EXPECT_EQ(ai.regs[AI_DRAM_ADDR_REG], 222u);
    EXPECT_EQ(ai.regs[AI_LEN_REG], 333u);

    g_seen_length = 0;
    // 0x3C00 + 0x800 = 0x4400, past the 0x4000 bytes of RDRAM although the block starts inside.
    // The second call passes an address that isn't in RDRAM at all. The length was zeroed first,
    // so a hook that ran would show.
    g_iaudio_out_backend_plugin_compat.push_samples(&ai, base + 0x3C00, 0x800);
    g_iaudio_out_backend_plugin_compat.push_samples(&ai, &ai, 4);
    EXPECT_EQ(g_seen_length, 0u) << "a block past the end of RDRAM is not handed on";

    ROM_PARAMS.systemtype = system;
    audio = saved;
    g_watched_ai = nullptr;
}

// The input plug-in's start reads all buttons in one call where the frontend offers that, and its
// shutdown goes back to one call a button.
TEST(BackEnds, InputPluginStartupTakesButtonMasks)
{
    // Static because captureless lambdas can reach them that way, and the frontend callbacks must
    // be plain function pointers.
    static int button_calls, mask_calls;
    static bool offer_masks;
    input_cb = [](unsigned, unsigned device, unsigned, unsigned id) -> int16_t
    {
        if (device != VEXA_DEVICE_JOYPAD)
        {
            return 0;
        }
        if (id == VEXA_DEVICE_ID_JOYPAD_MASK)
        {
            ++mask_calls;
            return 1 << 3; // Start
        }
        ++button_calls;
        return id == 3;
    };
    environ_cb = [](unsigned cmd, void *data) -> bool
    {
        if (cmd == VEXA_ENVIRONMENT_GET_INPUT_BITMASKS)
        {
            // The frontend's answer to the mask question can be switched between two starts; other
            // commands go on to the shared environment.
            return offer_masks;
        }
        return environment(cmd, data);
    };
    backends_set_frontend(kolvinar_glue_backends_frontend());
    BUTTONS keys;
    // The order matters: the second start must drop the mask mode that the first one turned on.
    for (bool offered : {true, false})
    {
        offer_masks = offered;
        button_calls = mask_calls = 0;
        EXPECT_EQ(inputPluginStartup(nullptr, nullptr, nullptr), KV64ERR_SUCCESS);
        inputGetKeys_default(0, &keys);
        EXPECT_TRUE(keys.START_BUTTON) << offered;
        EXPECT_EQ(mask_calls, offered ? 1 : 0);
        // Without masks the back end asks for each of the 16 joypad ids in turn, and with masks
        // for none of them.
        EXPECT_EQ(button_calls, offered ? 0 : 16);
    }
    // Masks are turned on again first, so that the shutdown has something to undo. The frontend
    // goes on offering them, which shows that the later 16 calls come from the shutdown and not
    // from the frontend's answer.
    offer_masks = true;
    inputPluginStartup(nullptr, nullptr, nullptr);
    EXPECT_EQ(inputPluginShutdown(), KV64ERR_SUCCESS);
    button_calls = mask_calls = 0;
    inputGetKeys_default(0, &keys);
    EXPECT_EQ(mask_calls, 0);
    EXPECT_EQ(button_calls, 16);

    backends_set_frontend(nullptr);
    environ_cb = nullptr;
    input_cb = nullptr;
}
