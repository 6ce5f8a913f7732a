/*
 * Drives the cheat manager against a fake core: cheat lists go in as file text, and come out as
 * calls to the core, bytes in memory, saved files, log lines or rumble. The fixture's callbacks
 * record into the globals below and offer one byte array as system RAM, so a test sets bytes
 * there, applies cheats or searches, and reads the bytes back. The manager is one shared object,
 * which the fixture frees before and after each test. Tests that hook the log or the on-screen
 * messages unhook them at their own end.
 */
#include "1_base/configuration/configuration.h"
#include "2_catalogues/content_aids/cheat_manager.h"

#include <gtest/gtest.h>
#include <log/log.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Index and code of each cheat handed to the core, in call order. The core's reset callback
// empties it, so it holds what was set since the last reset.
std::vector<std::pair<unsigned, std::string>> g_core_cheats;
// The whole memory the fake core offers: addresses 0 to 4095 are valid, which the wrap and
// out-of-range checks below count on.
uint8_t g_ram[4096];
std::vector<std::tuple<unsigned, unsigned, unsigned>> g_rumble;

// Has to agree with ram_data: for an id other than system RAM the size is 0 and the pointer null,
// so a caller sees no such memory at all.
size_t ram_size(unsigned id)
{
    return id == VEXA_MEMORY_SYSTEM_RAM ? sizeof(g_ram) : 0;
}
void *ram_data(unsigned id)
{
    return id == VEXA_MEMORY_SYSTEM_RAM ? g_ram : nullptr;
}

struct Cheats : ::testing::Test
{
    void SetUp() override
    {
        cheat_manager_free();
        cheat_core_iface_t *core = cheat_manager_core();
        // Zeroing first keeps a field that one test fills, such as library_name or memory_map,
        // from reaching the next one.
        std::memset(core, 0, sizeof(*core));
        // These lambdas capture nothing, so they convert to plain function pointers; what they
        // record therefore goes to globals and not to the fixture.
        core->cheat_reset = [] { g_core_cheats.clear(); };
        core->cheat_set = [](unsigned i, bool, const char *code)
        { g_core_cheats.emplace_back(i, code); };
        core->get_memory_size = ram_size;
        core->get_memory_data = ram_data;
        core->set_rumble = [](unsigned pad, unsigned effect, uint16_t strength)
        {
            g_rumble.emplace_back(pad, effect, strength);
            return true;
        };
        std::memset(g_ram, 0, sizeof(g_ram));
        g_rumble.clear();
    }
    void TearDown() override
    {
        cheat_manager_free();
    }
    // Passes the length along with the text. With append false a successful load replaces the
    // list, with true it puts the new cheats behind the old ones.
    static bool load(const std::string &text, bool append = false)
    {
        return cheat_manager_load_text(text.data(), text.size(), append);
    }
};
} // namespace

TEST_F(Cheats, FileCountsFieldsAndAppend)
{
    ASSERT_TRUE(load("cheats = \"1\"\ncheat0_desc = \"keep\"\n"));
    // Text without a "cheats" count is refused before the list is touched, so the cheat loaded
    // above is still there.
    EXPECT_FALSE(load("cheat0_desc = \"no count\"\n"));
    EXPECT_STREQ(cheat_manager_get_desc(0), "keep");

    // Numbers follow C prefixes: "0x1F" is 31 and "017" is octal, 8 + 7 = 15. "1" switches a cheat
    // on while "yes" does not. Index 5 lies beyond the count of 2 and "bogus" is no known field;
    // both are passed over without failing the load. Fields the text leaves out get defaults, here
    // type 1 and search size 3.
    ASSERT_TRUE(load(
        "cheats = \"2\"\ncheat0_value = \"0x1F\"\ncheat1_value = \"017\"\ncheat0_enable = \"1\"\n"
        "cheat1_enable = \"yes\"\ncheat5_desc = \"ignored\"\ncheat0_bogus = \"1\"\n"
        "cheat1_code = \"8000-0001\"\n"));
    ASSERT_EQ(cheat_manager_get_size(), 2u);
    cheat_manager_t *m = cheat_manager_get();
    EXPECT_EQ(m->cheats[0].value, 31u);
    EXPECT_EQ(m->cheats[1].value, 15u);
    EXPECT_TRUE(m->cheats[0].state);
    EXPECT_FALSE(m->cheats[1].state);
    EXPECT_EQ(m->cheats[0].cheat_type, 1u);
    EXPECT_EQ(m->cheats[0].memory_search_size, 3u);

    // Indexes in an appended file count from the end of the present list: its cheat 0 becomes
    // cheat 2, and 2 + 3 makes 5.
    ASSERT_TRUE(load("cheats = \"3\"\ncheat0_desc = \"third\"\n", true));
    ASSERT_EQ(cheat_manager_get_size(), 5u);
    EXPECT_STREQ(cheat_manager_get_desc(2), "third");

    // The count fits an unsigned 32-bit number but is cut to the maximum instead of failing the
    // load, so a file cannot ask for an unbounded list.
    EXPECT_TRUE(load("cheats = \"4000000000\"\ncheat0_desc = \"a\"\n"));
    EXPECT_EQ(cheat_manager_get_size(), (unsigned)CHEAT_MAX_COUNT);
}

TEST_F(Cheats, SaveWritesCodeAsMissingDescriptionAndReadsBack)
{
    // QV_TEST_HOME has to be set, since a path cannot be built from a null pointer.
    std::string dir = (std::filesystem::path(std::getenv("QV_TEST_HOME")) / "cheats").string();
    std::filesystem::create_directories(dir);
    // Cheat 0 has a code but no description and cheat 1 the reverse, so the save has to fill in
    // just the first description.
    ASSERT_TRUE(load("cheats = \"2\"\ncheat0_code = \"ABCD\"\ncheat1_desc = "
                     "\"Lives\"\ncheat1_address = \"16\"\n"));
    ASSERT_TRUE(cheat_manager_save("game", dir.c_str(), true));
    std::ifstream in(dir + "/game.cht");
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_NE(ss.str().find("cheat0_desc = \"ABCD\""), std::string::npos);
    // Empties the list, so that the values checked next can come only from the file.
    cheat_manager_free();
    ASSERT_TRUE(cheat_manager_load((dir + "/game.cht").c_str(), false));
    EXPECT_EQ(cheat_manager_get_size(), 2u);
    EXPECT_EQ(cheat_manager_get()->cheats[1].address, 16u);
    EXPECT_STREQ(cheat_manager_get_desc(1), "Lives");
}

// A double quote or a line break cannot stand inside a value of the file: the text is kept with an
// apostrophe and a blank in their place instead of being dropped while the save reports success.
TEST_F(Cheats, SaveKeepsTextsWithQuotesAndLineBreaks)
{
    std::string dir =
        (std::filesystem::path(std::getenv("QV_TEST_HOME")) / "cheats_quotes").string();
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(load("cheats = \"2\"\ncheat1_desc = \"plain\"\n"));
    cheat_manager_t *m = cheat_manager_get();
    // Heap copies, because the manager keeps the pointers and the test does not free them. The
    // text loaded above gave cheat 0 neither a description nor a code, so no string from it is
    // overwritten here.
    m->cheats[0].desc = strdup("Press \"L\" to fly # high\nnow");
    m->cheats[0].code = strdup("8012-3456\r\n\"");
    ASSERT_TRUE(cheat_manager_save("quotes", dir.c_str(), true));
    cheat_manager_free();
    ASSERT_TRUE(cheat_manager_load((dir + "/quotes.cht").c_str(), false));
    ASSERT_EQ(cheat_manager_get_size(), 2u);
    EXPECT_STREQ(cheat_manager_get_desc(0), "Press 'L' to fly # high now");
    // Characters are replaced one for one: carriage return and line feed become two blanks and the
    // quote an apostrophe, so the length stays the same. The test still uses m from before the
    // free, which needs the manager itself to stay in place while its list is renewed.
    EXPECT_STREQ(m->cheats[0].code, "8012-3456  '");
    EXPECT_STREQ(cheat_manager_get_desc(1), "plain");
}

// Filled by the two message hooks of the next test, which cannot capture locals; emptied before
// each of its cases.
std::vector<std::string> g_log_lines, g_osd;

// The game's cheats are written when its content closes; a write that fails says so in the log and
// on screen, and one that works says nothing on screen.
TEST_F(Cheats, GameCheatsSavedAtCloseReportAFailedWrite)
{
    std::filesystem::path base =
        std::filesystem::path(std::getenv("QV_TEST_HOME")) / "cheats_at_close";
    // A Game.cht left by an earlier run would satisfy the good case without any write.
    std::filesystem::remove_all(base);
    std::filesystem::create_directories(base / "good");
    std::filesystem::create_directories(base / "bad");
    // A regular file with the folder's name makes creating the folder fail whatever rights the
    // tests run with, which a read-only folder would not do for an administrator.
    std::ofstream(base / "bad" / "kolvinar") << "a file where the core's folder should be";
    cheat_core_iface_t *core = cheat_manager_core();
    // The two names form the saved path: folder, then library name, then content name with ".cht".
    core->library_name = "kolvinar";
    core->content_name = "Game";
    // The failure is looked for in the log, so logging is switched on for the test and put back to
    // its former state at the end.
    bool verbose = verbosity_is_enabled();
    verbosity_enable();
    log_set_debugger_output([](const char *text) { g_log_lines.emplace_back(text); });
    config_set_osd_handler([](const char *msg, unsigned, unsigned, bool)
                           { g_osd.emplace_back(msg); });
    struct
    {
        const char *folder;
        bool written;
    } cases[] = {{"good", true}, {"bad", false}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.folder);
        g_log_lines.clear();
        g_osd.clear();
        ASSERT_TRUE(load("cheats = \"1\"\ncheat0_desc = \"Lives\"\ncheat0_code = \"8000-0001\"\n"));
        cheat_manager_save_game_specific_cheats((base / c.folder).c_str());
        EXPECT_EQ(std::filesystem::is_regular_file(base / c.folder / "kolvinar" / "Game.cht"),
                  c.written);
        // Both texts have to stand in the same line, so the message must name the file it is
        // about.
        bool logged = false;
        for (const std::string &line : g_log_lines)
            logged |= line.find("Failed to save") != std::string::npos &&
                      line.find("Game.cht") != std::string::npos;
        EXPECT_EQ(logged, !c.written);
        // An assertion that stops the test, because g_osd[0] is read below and must exist. A
        // failed write gives exactly one message.
        ASSERT_EQ(g_osd.size(), c.written ? 0u : 1u);
        if (!c.written)
        {
            EXPECT_NE(g_osd[0].find("Game.cht"), std::string::npos) << g_osd[0];
        }
    }
    log_set_debugger_output(nullptr);
    config_set_osd_handler(nullptr);
    if (!verbose)
        verbosity_disable();
}

TEST_F(Cheats, CoreIndexesHotkeysAndShrunkList)
{
    // Cheat 1 is on but has no code and cheat 3 is off, so neither reaches the core. Cheat 2 keeps
    // its list index 2 there and does not move up to 1.
    ASSERT_TRUE(load(
        "cheats = \"4\"\ncheat0_enable = \"true\"\ncheat0_code = \"A\"\ncheat1_enable = \"true\"\n"
        "cheat2_enable = \"true\"\ncheat2_code = \"C\"\n"));
    cheat_manager_apply_cheats();
    ASSERT_EQ(g_core_cheats.size(), 2u);
    EXPECT_EQ(g_core_cheats[0], (std::pair<unsigned, std::string>(0, "A")));
    EXPECT_EQ(g_core_cheats[1], (std::pair<unsigned, std::string>(2, "C")));

    cheat_manager_get()->ptr = 0;
    // Stepping back from the first of four cheats wraps to the last, index 3.
    cheat_manager_index_prev();
    EXPECT_EQ(cheat_manager_get()->ptr, 3u);
    // The list shrinks under the current index: the toggle stays inside the list.
    ASSERT_TRUE(cheat_manager_realloc(2, CHEAT_HANDLER_TYPE_EMU));
    // The index is still 3 while the list now ends at 1, so it is pulled back to 1 before the
    // switch. Cheat 1 was loaded as on and is therefore off afterwards.
    cheat_manager_toggle();
    EXPECT_EQ(cheat_manager_get()->ptr, 1u);
    EXPECT_FALSE(cheat_manager_get()->cheats[1].state);
}

TEST_F(Cheats, MemorySearchCountsModesAndMatchLimit)
{
    cheat_manager_new(0);
    cheat_manager_t *m = cheat_manager_get();
    // The size is a code, not a number of bits. Over 4096 bytes, code 2 yields 8192 elements, two
    // per byte, and code 4 yields 2048, one per two bytes. A fresh search counts every element as
    // a match.
    m->search_bit_size = 2;
    ASSERT_TRUE(cheat_manager_search_init(true, true));
    EXPECT_EQ(m->num_matches, 8192u);
    m->search_bit_size = 4;
    ASSERT_TRUE(cheat_manager_search_init(true, true));
    EXPECT_EQ(m->num_matches, 2048u);

    m->search_bit_size = 3;
    g_ram[10] = 5;
    g_ram[20] = 250;
    // Starting the search records the memory as it is now; the values set after it are compared
    // with this copy.
    ASSERT_TRUE(cheat_manager_search_init(true, true));
    g_ram[10] = 4;
    g_ram[20] = 4; // 250 + 10 wraps only in 32 bits, never for a byte
    // Mode 8 keeps elements that equal their former value minus this number. Byte 10 went from 5
    // to 4 and stays; byte 20 would need 249 but holds 4, and the untouched zeros would need one
    // less than zero.
    m->search_eqminus_value = 1;
    ASSERT_TRUE(cheat_manager_search(8));
    EXPECT_EQ(m->num_matches, 1u);
    unsigned address = 0, mask = 0, prev = 0, curr = 0;
    // Action 0 only reports: it fills the pointers with the place and the values of the match
    // whose index is given.
    cheat_manager_match_action(0, 0, &address, &mask, &prev, &curr);
    EXPECT_EQ(address, 10u);
    EXPECT_EQ(curr, 4u);

    // Makes one memory cheat per match. When the matches exceed what the list can take, as after
    // the restart below, it fails.
    ASSERT_TRUE(cheat_manager_add_matches());
    EXPECT_EQ(cheat_manager_get_size(), 1u);
    EXPECT_EQ(m->cheats[0].handler, (unsigned)CHEAT_HANDLER_TYPE_QUORVANE);
    ASSERT_TRUE(cheat_manager_search_init(true, true));
    EXPECT_FALSE(cheat_manager_add_matches()); // 4096 matches do not fit
}

// The match map belongs to the element size the search started with: choosing another size
// without restarting neither narrows nor adds matches by the wrong elements (here 50 bytes would
// have become 400 one-bit cheats behind a count of 50), and going back to the size carries on.
TEST_F(Cheats, SearchKeepsToTheSizeItStartedWith)
{
    cheat_manager_new(0);
    cheat_manager_t *m = cheat_manager_get();
    for (int i = 0; i < 50; i++)
        g_ram[i] = 7;
    // The size is left at the manager's own starting value. Code 3 set near the end is that same
    // size, which is why the search can go on there.
    ASSERT_TRUE(cheat_manager_search_init(true, true));
    m->search_exact_value = 7;
    // Mode 0 keeps elements equal to search_exact_value: the 50 bytes set to 7, while the rest of
    // the memory is zero.
    ASSERT_TRUE(cheat_manager_search(0));
    ASSERT_EQ(m->num_matches, 50u);
    for (unsigned size : {0u, 4u, 5u})
    {
        SCOPED_TRACE(size);
        m->search_bit_size = size;
        EXPECT_FALSE(cheat_manager_search(5));
        EXPECT_FALSE(cheat_manager_add_matches());
        // Null pointers are passed because no values are wanted back. The return value is not
        // looked at; the list and the match count have to stay as they were.
        cheat_manager_match_action(2, 0, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(cheat_manager_get_size(), 0u);
        EXPECT_EQ(m->num_matches, 50u);
    }
    m->search_bit_size = 3;
    // The memory has not changed since the last step, so mode 5 keeps all 50 matches.
    ASSERT_TRUE(cheat_manager_search(5));
    EXPECT_EQ(m->num_matches, 50u);
    ASSERT_TRUE(cheat_manager_add_matches());
    EXPECT_EQ(cheat_manager_get_size(), 50u);
}

// Regions of the core's memory map start at their offset into the block they point at: two
// regions of one block are searched and written where they lie, not both from its start.
TEST_F(Cheats, MapRegionsStartAtTheirOffset)
{
    // Cheat addresses run through the searched regions one after another: the first covers 0 to 15
    // and the last 16 to 31. The unflagged region between them takes up no addresses, although it
    // points into the same block.
    vexa_memory_descriptor d[3] = {};
    d[0].flags = VEXA_MEMDESC_SYSTEM_RAM;
    d[0].ptr = g_ram;
    d[0].offset = 1024;
    d[0].len = 16;
    d[1].flags = 0; // not searched
    d[1].ptr = g_ram;
    d[1].len = 1024;
    d[2].flags = VEXA_MEMDESC_SYSTEM_RAM;
    d[2].ptr = g_ram;
    d[2].offset = 2048;
    d[2].len = 16;
    vexa_memory_map map{d, 3};
    // The map lives on this test's stack, so the pointer is cleared at the end, before TearDown
    // works with the manager again.
    cheat_manager_core()->memory_map = &map;
    g_ram[1024 + 3] = 0x5A;
    g_ram[2048 + 7] = 0x5A;
    cheat_manager_new(0);
    cheat_manager_t *m = cheat_manager_get();
    ASSERT_TRUE(cheat_manager_search_init(true, true));
    EXPECT_EQ(m->total_memory_size, 32u);
    m->search_exact_value = 0x5A;
    ASSERT_TRUE(cheat_manager_search(0));
    ASSERT_EQ(m->num_matches, 2u);
    unsigned address = 0, mask = 0, prev = 0, curr = 0;
    cheat_manager_match_action(0, 1, &address, &mask, &prev, &curr);
    EXPECT_EQ(address, 16u + 7u);

    // Address 24 is byte 8 of the second searched region, hence g_ram[2056]. Counted from the
    // start of the block it would have hit g_ram[24], which has to stay 0.
    ASSERT_TRUE(cheat_manager_add_new_code(3, 16 + 8, 0xFF, false, 0x33));
    m->cheats[0].state = true;
    cheat_manager_apply_memory_cheats();
    EXPECT_EQ(g_ram[2048 + 8], 0x33);
    EXPECT_EQ(g_ram[16 + 8], 0);
    cheat_manager_core()->memory_map = nullptr;
}

TEST_F(Cheats, MemoryCheatsGateByteOrderRepeatAndWrap)
{
    // Cheat 0 is a gate: type 4 lets the next cheat run only if the memory equals its value. Here
    // 5 is not 3, so cheat 1 is skipped, and only that one. Cheat 3 writes 4660 = 0x1234 as two
    // bytes, high byte first. Cheat 4 writes 254, 255, 0 and 1 from address 4094 on, so both the
    // value and the address wrap.
    ASSERT_TRUE(
        load("cheats = \"5\"\n"
             "cheat0_handler = \"1\"\ncheat0_enable = \"true\"\ncheat0_cheat_type = \"4\"\n"
             "cheat0_address = \"0\"\ncheat0_value = \"3\"\n"
             "cheat1_handler = \"1\"\ncheat1_enable = \"true\"\ncheat1_address = "
             "\"3\"\ncheat1_value = \"7\"\n"
             "cheat2_handler = \"1\"\ncheat2_enable = \"true\"\ncheat2_address = "
             "\"2\"\ncheat2_value = \"8\"\n"
             "cheat3_handler = \"1\"\ncheat3_enable = \"true\"\ncheat3_memory_search_size = \"4\"\n"
             "cheat3_big_endian = \"true\"\ncheat3_address = \"8\"\ncheat3_value = \"4660\"\n"
             "cheat4_handler = \"1\"\ncheat4_enable = \"true\"\ncheat4_address = \"4094\"\n"
             "cheat4_value = \"254\"\ncheat4_repeat_count = \"4\"\ncheat4_repeat_add_to_value = "
             "\"1\"\n"));
    // Cheats run in list order, so the gate reads this 5 before cheat 4 wraps round and puts 0 in
    // its place.
    g_ram[0] = 5;
    cheat_manager_apply_memory_cheats();
    EXPECT_EQ(g_ram[3], 0); // skipped by the failed gate
    EXPECT_EQ(g_ram[2], 8);
    EXPECT_EQ(g_ram[8], 0x12);
    EXPECT_EQ(g_ram[9], 0x34);
    EXPECT_EQ(g_ram[4094], 254);
    EXPECT_EQ(g_ram[4095], 255);
    EXPECT_EQ(g_ram[0], 0); // continued at address 0
    EXPECT_EQ(g_ram[1], 1);

    // An address outside the memory is skipped instead of written.
    cheat_manager_get()->cheats[2].address = 999999;
    cheat_manager_apply_memory_cheats();

    // A repeat count from a file far beyond the memory's elements ends after one round of it.
    ASSERT_TRUE(load(
        "cheats = \"1\"\ncheat0_handler = \"1\"\ncheat0_enable = \"true\"\ncheat0_address = \"0\"\n"
        "cheat0_value = \"0\"\ncheat0_repeat_count = \"4294967295\"\ncheat0_repeat_add_to_value = "
        "\"1\"\n"));
    // The filler shows up any byte the round missed. The value grows by one per byte, so byte i
    // holds its low eight bits; steps of 511 sample 0, 255, 254 and so on down to 248, none of
    // them 0xEE.
    std::memset(g_ram, 0xEE, sizeof(g_ram));
    cheat_manager_apply_memory_cheats();
    for (unsigned i = 0; i < sizeof(g_ram); i += 511)
        EXPECT_EQ(g_ram[i], i & 0xFF) << i;
}

// A 16-bit cheat reads the value it changes or compares in its own byte order: the search's byte
// order (here left little-endian) has nothing to do with a cheat loaded from a file.
TEST_F(Cheats, MemoryCheatsReadInTheirOwnByteOrder)
{
    // Type 2 adds to the value in memory, so cheat 0 turns 0x0100 into 0x0101. Read low byte first
    // it would be 1 and become 2. Cheat 1 compares the sum within the same pass, and only a match
    // lets cheat 2 write its 9.
    ASSERT_TRUE(
        load("cheats = \"3\"\n"
             "cheat0_handler = \"1\"\ncheat0_enable = \"true\"\ncheat0_memory_search_size = \"4\"\n"
             "cheat0_big_endian = \"true\"\ncheat0_cheat_type = \"2\"\ncheat0_address = \"16\"\n"
             "cheat0_value = \"1\"\n"
             "cheat1_handler = \"1\"\ncheat1_enable = \"true\"\ncheat1_memory_search_size = \"4\"\n"
             "cheat1_big_endian = \"true\"\ncheat1_cheat_type = \"4\"\ncheat1_address = \"16\"\n"
             "cheat1_value = \"0x0101\"\n"
             "cheat2_handler = \"1\"\ncheat2_enable = \"true\"\ncheat2_address = \"32\"\n"
             "cheat2_value = \"9\"\n"));
    ASSERT_FALSE(cheat_manager_get()->big_endian);
    g_ram[16] = 0x01;
    g_ram[17] = 0x00; // 0x0100, most significant byte first
    cheat_manager_apply_memory_cheats();
    EXPECT_EQ(g_ram[16], 0x01);
    EXPECT_EQ(g_ram[17], 0x01); // 0x0100 + 1
    EXPECT_EQ(g_ram[32], 9) << "0x0101 = 0x0101 opens the gate";
}

TEST_F(Cheats, RumbleWarmsUpAndNeedsAValidJoypad)
{
    ASSERT_TRUE(load("cheats = \"1\"\ncheat0_handler = \"1\"\ncheat0_enable = "
                     "\"true\"\ncheat0_cheat_type = \"0\"\n"
                     "cheat0_rumble_type = \"1\"\ncheat0_rumble_port = "
                     "\"0\"\ncheat0_rumble_primary_strength = \"9\"\n"
                     "cheat0_rumble_primary_duration = \"100\"\n"));
    config_get_ptr()->uints.input_joypad_index[0] = 0;
    // The byte changes on every pass, yet nothing may rumble during these first 301. The last
    // frame, 300, leaves 300 - 256 = 44 in it.
    for (int frame = 0; frame < 301; frame++)
    {
        g_ram[0] = static_cast<uint8_t>(frame);
        cheat_manager_apply_memory_cheats();
    }
    EXPECT_TRUE(g_rumble.empty());
    // Any value other than 44 counts as a change; the warm-up is over, so this one rumbles with
    // the primary strength.
    g_ram[0] = 200;
    cheat_manager_apply_memory_cheats();
    ASSERT_FALSE(g_rumble.empty());
    EXPECT_EQ(std::get<2>(g_rumble.front()), 9u);

    g_rumble.clear();
    // First the joypad mapped to port 0 is out of range, then the port itself. The byte changes
    // before each pass, to 201 and 202, so the silence cannot come from an unchanged value.
    config_get_ptr()->uints.input_joypad_index[0] = 16;
    g_ram[0] = 201;
    cheat_manager_apply_memory_cheats();
    EXPECT_TRUE(g_rumble.empty());
    cheat_manager_get()->cheats[0].rumble_port = 16;
    g_ram[0] = 202;
    cheat_manager_apply_memory_cheats();
    EXPECT_TRUE(g_rumble.empty());
    // The configuration is shared by the whole test program, so the bad joypad number must not
    // stay in it.
    config_get_ptr()->uints.input_joypad_index[0] = 0;
}
