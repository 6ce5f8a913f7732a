/*
 * Checks how message ids and language values turn into texts, label keys and help, and that the
 * catalogue keeps its own rules. The lookups read one shared language value, which LanguageGuard
 * sets for a scope and then puts back to English; tests without a guard count on English being
 * current. The catalogue-wide tests include msg_table.def under macros of their own, so their row
 * lists follow the table. Help calls are sensitive to what the buffer already holds, which is why
 * buf[0] is cleared before calls that expect the no-information text in an empty buffer.
 */
#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Restores English rather than the previous value, so guards are used one after another in
// separate blocks and not nested.
struct LanguageGuard
{
    explicit LanguageGuard(uint32_t lang)
    {
        *msg_language_get_ptr() = lang;
    }
    ~LanguageGuard()
    {
        *msg_language_get_ptr() = MSG_LANGUAGE_ENGLISH;
    }
};

} // namespace

TEST(Messages, EnglishLookupTable)
{
    // The rows cover both ends of the id range and its odd spots: 1728 and 1761 share one key,
    // 2715 is an empty string, which differs from the "null" of an id without text, and 5000 is
    // the first id past the end. Ids 3316 to 3318 show an entry's layout: key, sub-label, text.
    struct
    {
        uint32_t id;
        const char *text;
    } const cases[] = {
        {0, "Unknown"},
        {3726, "null"},
        {399, "input_hotkey_binds_0"},
        {478, "input_hotkey_binds_79"},
        {479, "menu_scale_factor"},
        {1728, "quick_menu_show_start_recording"},
        {1761, "quick_menu_show_start_recording"},
        {2715, ""},
        {3316, "main_menu"},
        {3317, "null"},
        {3318, "Main Menu"},
        {3363, "ON"},
        {4360, "No Information Available"},
        {4999, "Scan complete: "},
        {5000, "null"},
        {0xFFFFFFFFu, "null"},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(msg_text_get(c.id), c.text) << c.id;
    // Ties the named constants to the numbers used in the table above, key first and text two
    // further on.
    EXPECT_EQ(static_cast<uint32_t>(MSG_ID_KEY_MAIN_MENU), 3316u);
    EXPECT_EQ(static_cast<uint32_t>(MSG_ID_TEXT_MAIN_MENU), 3318u);
}

// Every row of the catalogue sits inside the identifier space that the language tables index, so
// any text the frontend shows can be translated; an entry's two texts must fit as well.
TEST(Messages, EveryCatalogueRowInsideTheIdSpace)
{
    // last is the highest id that a row occupies: the id itself for a plain text or label, id + 2
    // for an entry. An entry at 4997 ends at 4999 and passes; one at 4998 would reach 5000 and
    // fail.
    struct row
    {
        uint32_t id, last;
        const char *name;
    };
    // The macros turn each catalogue row into an initializer, and #name keeps its name for the
    // failure message. They are undefined afterwards because the table is included again further
    // down with other meanings.
    static const row rows[] = {
#define MSG_TEXT(id, name, text) {id, id, #name},
#define MSG_LABEL(id, name, key) {id, id, #name},
#define MSG_ENTRY(id, name, key, sublabel, text) {id, (id) + 2, #name},
#include "1_base/messages/msg_table.def"
#undef MSG_TEXT
#undef MSG_LABEL
#undef MSG_ENTRY
    };
    // Without a lower bound, an empty or mostly missing table would pass the loop below with
    // nothing checked.
    ASSERT_GT(sizeof(rows) / sizeof(rows[0]), 2000u);
    for (const row &r : rows)
        EXPECT_LT(r.last, 5000u) << r.name << " at " << r.id;
    // MSG_ID_LAST is the exclusive end of the id loops in later tests, so it may equal 5000 but
    // not exceed it.
    EXPECT_LE(static_cast<uint32_t>(MSG_ID_LAST), 5000u);
    // Texts that used to sit past the end keep their names.
    EXPECT_STREQ(msg_text_get(MSG_ID_SAVING_STATE), "Saving state");
    EXPECT_STREQ(
        msg_text_get(MSG_ID_MISSING_ASSETS_IN_FOLDER),
        "Warning: Missing assets: put them in \"%s\", or use the Online Updater if available");
    // Ids just past the space must give the "null" marker rather than read beyond the tables.
    for (uint32_t id = 5000; id < 5400; id++)
        EXPECT_STREQ(msg_text_get(id), "null") << id;
}

// A text handed to the host's lookup without an identifier never reaches a translation, so every
// frontend source names its texts by catalogue id; the scan also catches a call split over lines.
TEST(Messages, NoFrontendTextBypassesTheCatalogue)
{
    // \s* also matches line breaks, which lets a split call be found, and the closing \b keeps a
    // longer identifier that merely starts with HOST_MSG_NO_ID from matching.
    const std::regex bypass(R"(host_msg\s*\(\s*HOST_MSG_NO_ID\b)");
    const std::filesystem::path root = std::filesystem::path(QV_SOURCE_DIR) / "frontend";
    // Stops here if the directory is missing, because the recursive iterator would otherwise
    // throw.
    ASSERT_TRUE(std::filesystem::is_directory(root)) << root;
    size_t scanned = 0;
    std::vector<std::string> offenders;
    for (const auto &e : std::filesystem::recursive_directory_iterator(root))
    {
        const std::string ext = e.path().extension().string();
        if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h"))
            continue;
        std::ifstream in(e.path());
        std::stringstream text;
        text << in.rdbuf();
        scanned++;
        // The regex iterators refer to this string while they advance, so it has to be a named
        // variable that outlives the loop. Holding the whole file in it is what allows a match
        // across lines.
        const std::string src = text.str();
        // The default-constructed end is the end-of-sequence marker. The reported position is a
        // byte offset in the file's text, not a line number.
        for (std::sregex_iterator m(src.begin(), src.end(), bypass), end; m != end; ++m)
            offenders.push_back(e.path().lexically_relative(root).string() + " at offset " +
                                std::to_string(m->position()));
    }
    // A scan that found hardly any sources would report no offenders and pass, so a minimum number
    // of files is required.
    EXPECT_GT(scanned, 200u);
    // Comparing whole vectors makes a failure print the complete list of offenders at once.
    EXPECT_EQ(offenders, std::vector<std::string>{});

    // The scan finds what it looks for.
    const std::string sample = "x = host_msg(\n    HOST_MSG_NO_ID, \"Text\");";
    EXPECT_TRUE(std::regex_search(sample, bypass));
}

// Every hotkey key is its own constant text, so a list of binds can hold all of them at once.
TEST(Messages, InputBindKeysAreConstant)
{
    // Both pointers are held before either is read. If the lookup built keys in one reused buffer,
    // the second call would change the first text.
    const char *first = msg_label_key_get(400);
    const char *second = msg_label_key_get(401);
    EXPECT_STREQ(first, "input_hotkey_binds_1");
    EXPECT_STREQ(second, "input_hotkey_binds_2");
    EXPECT_STREQ(msg_label_key_get(478), "input_hotkey_binds_79");
    // EXPECT_EQ on two char pointers compares addresses, not characters: asking again must return
    // the very same string.
    EXPECT_EQ(msg_label_key_get(400), first);
}

TEST(Messages, LanguageDispatchFallsBackToEnglish)
{
    {
        // German has tables of its own, yet label keys such as "main_menu" and "settings" come
        // back unchanged, since they are identifiers and not words to show.
        LanguageGuard g(MSG_LANGUAGE_GERMAN);
        EXPECT_STREQ(msg_text_get(MSG_ID_NO_INFORMATION_AVAILABLE),
                     "Keine Informationen verfügbar.");
        EXPECT_STREQ(msg_text_get(MSG_ID_KEY_MAIN_MENU), "main_menu");
        EXPECT_STREQ(msg_text_get(3546), "settings");
        EXPECT_STREQ(msg_text_get(3828), "Video"); // German keeps the English word
        // German has a text at 1059 although English has none there, as the Asturian block shows
        // with "null". Its neighbour 1058 has a text in neither.
        EXPECT_STREQ(msg_text_get(1059), "Tastatur-/Controller-Eingaben im Overlay anzeigen.");
        EXPECT_STREQ(msg_text_get(1058), "null");
        EXPECT_STREQ(msg_text_get(3578), "ToggleCheevosHardcore");
        // The first id past the end, 2^31 and the largest 32-bit value: the last two would turn
        // negative if an id were handled as a signed int.
        for (uint32_t id : {5000u, 2147483648u, 4294967295u})
        {
            EXPECT_STREQ(msg_text_get(id), "null") << id;
            EXPECT_STREQ(msg_text_lang(MSG_LANGUAGE_GERMAN, id), "null") << id;
        }
    }
    {
        LanguageGuard g(MSG_LANGUAGE_ESPERANTO);
        EXPECT_STREQ(msg_text_get(4629), "Forigi ludliston");
        EXPECT_STREQ(msg_text_get(MSG_ID_TEXT_MAIN_MENU), "Main Menu");
    }
    {
        // Asturian has no help table: help is English with the catalogue texts it embeds taken
        // from the Asturian table where it has them, and its own text for 55 wins over the key.
        LanguageGuard g(MSG_LANGUAGE_ASTURIAN);
        EXPECT_STREQ(msg_text_get(55), "Configuróse nel puertu:");
        EXPECT_STREQ(msg_text_get(79), msg_text_en(79)); // no text of its own: English's answer
        EXPECT_STREQ(msg_text_get(0), "Unknown");
        EXPECT_STREQ(msg_text_get(1059), "null");
        char buf[2048] = "";
        // The result -1 says that id 0 has no help, while the empty buffer still receives the
        // no-information text in the current language.
        EXPECT_EQ(msg_help_get(0, buf, sizeof(buf)), -1);
        EXPECT_STREQ(buf, "Nun hai información disponible");
        // Hotkey 399 also yields the no-information text, but with result 0. The buffer is emptied
        // first so that the text seen comes from this call.
        buf[0] = '\0';
        EXPECT_EQ(msg_help_get(399, buf, sizeof(buf)), 0);
        EXPECT_STREQ(buf, "Nun hai información disponible");
        // No reset is needed before this call, because real help overwrites whatever the buffer
        // holds.
        EXPECT_EQ(msg_help_get(4381, buf, sizeof(buf)), 0);
        // One sentence mixes languages: "Axustes" is in the Asturian table, while the overlay
        // label is not and stays English.
        EXPECT_NE(std::strstr(buf, "'Axustes' -> 'On-Screen Overlay'"), nullptr) << buf;
        EXPECT_EQ(msg_help_get(4385, buf, sizeof(buf)), 0);
        EXPECT_NE(std::strstr(buf, "'Axustes' -> 'Videu'"), nullptr) << buf;
    }
    {
        // Slovak has no no-information text of its own either, so that one stays English.
        LanguageGuard g(MSG_LANGUAGE_SLOVAK);
        EXPECT_STREQ(msg_text_get(3316), "main_menu");
        EXPECT_STREQ(msg_text_get(0), "Unknown");
        char buf[2048] = "";
        EXPECT_EQ(msg_help_get(0, buf, sizeof(buf)), -1);
        EXPECT_STREQ(buf, "No Information Available");
        EXPECT_EQ(msg_help_get(4381, buf, sizeof(buf)), 0);
        EXPECT_NE(std::strstr(buf, "'Nastavenia' -> 'On-Screen Overlay'"), nullptr) << buf;
    }
    // Language values without tables must be answered in English; the two large ones would be
    // negative as signed numbers.
    for (uint32_t lang : {24u, 2147483648u, 4294967295u})
    {
        LanguageGuard g(lang);
        EXPECT_STREQ(msg_text_get(MSG_ID_TEXT_MAIN_MENU), "Main Menu") << lang;
        EXPECT_STREQ(msg_text_get(MSG_ID_NO_INFORMATION_AVAILABLE), "No Information Available")
            << lang;
    }
    // The value is read afresh on every lookup.
    LanguageGuard g(MSG_LANGUAGE_ENGLISH);
    // The assignment that follows bypasses the guard on purpose of the check: the next lookup must
    // already be German. The guard's destructor still puts English back.
    EXPECT_STREQ(msg_text_get(0), "Unknown");
    *msg_language_get_ptr() = MSG_LANGUAGE_GERMAN;
    EXPECT_STREQ(msg_text_get(0), "Unbekannt");
}

TEST(Messages, PlantedTablesReplaceTheLanguagesOwn)
{
    // A lambda without captures converts to the plain function pointer that registration takes.
    // Only the text lookup is replaced; the help argument is null.
    msg_register_language(
        MSG_LANGUAGE_GERMAN, [](uint32_t) { return "planted"; }, nullptr);
    {
        LanguageGuard g(MSG_LANGUAGE_GERMAN);
        EXPECT_STREQ(msg_text_get(0), "planted");
    }
    // Registration outlives the scope, so the planted lookup must be taken out again or later
    // German lookups would still answer "planted". Null for both arguments brings the language's
    // own tables back.
    msg_register_language(MSG_LANGUAGE_GERMAN, nullptr, nullptr);
    LanguageGuard g(MSG_LANGUAGE_GERMAN);
    EXPECT_STREQ(msg_text_get(0), "Unbekannt");
}

TEST(Messages, HelpBuffersFallbacksAndLanguages)
{
    char buf[8192];
    buf[0] = '\0';
    EXPECT_EQ(msg_help_get(435, buf, sizeof(buf)), 0);
    EXPECT_STREQ(buf, "Toggles between fast-forwarding and \nnormal speed.");

    // Id 0 has no help. The English answer leaves a filled buffer as it is and writes the
    // no-information text only into an empty one, with -1 both times.
    std::strcpy(buf, "x");
    EXPECT_EQ(msg_help_get(0, buf, sizeof(buf)), -1);
    EXPECT_STREQ(buf, "x");
    buf[0] = '\0';
    EXPECT_EQ(msg_help_get(0, buf, sizeof(buf)), -1);
    EXPECT_STREQ(buf, "No Information Available");
    buf[0] = '\0';
    EXPECT_EQ(msg_help_get(399, buf, sizeof(buf)), 0);
    EXPECT_STREQ(buf, "No Information Available");

    // Filled with 'q' and not terminated, so an unwanted write shows. Size 0 has to be tried
    // first, since size 1 then replaces the first byte with the terminator.
    char small[2] = {'q', 'q'};
    EXPECT_EQ(msg_help_get(435, small, 0), 0);
    EXPECT_EQ(small[0], 'q');
    EXPECT_EQ(msg_help_get(435, small, 1), 0);
    EXPECT_EQ(small[0], '\0');

    char cut[64] = "";
    EXPECT_EQ(msg_help_get(4385, cut, sizeof(cut)), 0);
    // The entry is longer than the buffer: 63 bytes of text plus the terminator fill the 64.
    EXPECT_EQ(std::strlen(cut), 63u);
    EXPECT_EQ(std::string(cut).rfind("Quorvane relies on", 0), 0u);

    {
        LanguageGuard g(MSG_LANGUAGE_DUTCH);
        buf[0] = '\0';
        EXPECT_EQ(msg_help_get(2097, buf, sizeof(buf)), 0);
        EXPECT_STREQ(buf, "Welkom bij Quorvane\n");
        // The buffer still holds the welcome text here. Dutch writes its no-information text over
        // it, unlike English, which kept the "x" above.
        EXPECT_EQ(msg_help_get(0, buf, sizeof(buf)), -1);
        EXPECT_STREQ(buf, "Geen informatie beschikbaar.");
        // Dutch has no entry for 435, so the English help replaces the text left by the previous
        // call.
        EXPECT_EQ(msg_help_get(435, buf, sizeof(buf)), 0);
        EXPECT_STREQ(buf, "Toggles between fast-forwarding and \nnormal speed.");
    }
    {
        LanguageGuard g(MSG_LANGUAGE_ESPERANTO);
        buf[0] = '\0';
        EXPECT_EQ(msg_help_get(0, buf, sizeof(buf)), -1);
        EXPECT_STREQ(buf, "No Information Available");
    }
    {
        LanguageGuard g(MSG_LANGUAGE_GERMAN);
        buf[0] = '\0';
        EXPECT_EQ(msg_help_get(435, buf, sizeof(buf)), 0);
        EXPECT_STREQ(buf, "Zwischen Vorspulen und normaler \nGeschwindigkeit umschalten.");
        buf[0] = '\0';
        EXPECT_EQ(msg_help_get(0, buf, sizeof(buf)), -1);
        EXPECT_STREQ(buf, "Keine Informationen verfügbar.");
    }
}

TEST(Messages, SettingsDependentHelp)
{
    // The lookup reads the driver names from these live settings at each call, so changing the
    // string is enough to change the answer for the same id.
    settings_t *s = config_get_ptr();
    char buf[8192];
    std::strcpy(s->arrays.video_driver, "d3d11");
    buf[0] = '\0';
    EXPECT_EQ(msg_help_get(3067, buf, sizeof(buf)), 0);
    // "d3d11" has no description of its own and gets the general sentence, whereas "gl" gets an
    // entry that starts with its own heading.
    EXPECT_STREQ(buf, "Current Video driver.");
    std::strcpy(s->arrays.video_driver, "gl");
    EXPECT_EQ(msg_help_get(3067, buf, sizeof(buf)), 0);
    EXPECT_EQ(std::string(buf).rfind("OpenGL Driver.", 0), 0u);
    std::strcpy(s->arrays.audio_resampler, "sinc");
    EXPECT_EQ(msg_help_get(3061, buf, sizeof(buf)), 0);
    EXPECT_STREQ(buf, "Windowed SINC implementation.");
}

TEST(Messages, FileTypeCodesFromWordHashes)
{
    // The lookup sees only the hash, so spelling matters and colliding words share a code. djb2
    // starts at 5381 and, for each byte, multiplies by 33 and adds it. "No" gives (5381 * 33 + 78)
    // * 33 + 111 = 5862594, the same as "ON", hence FILE_TYPE_ON. "98" gives 5861846, the same as
    // "7z", hence FILE_TYPE_COMPRESSED. Case variants count only where listed: "png" and "PNG" are
    // known, "Png" is not.
    struct
    {
        const char *word;
        uint32_t code;
    } const cases[] = {
        {"png", FILE_TYPE_IMAGE_PNG},
        {"PNG", FILE_TYPE_IMAGE_PNG},
        {"Png", 0},
        {"", 0},
        {"(DIR)", FILE_TYPE_DIRECTORY},
        {"(dir)", 0},
        {"No", FILE_TYPE_ON},
        {"98", FILE_TYPE_COMPRESSED},
        {"Zip", 0},
        {"chd", FILE_TYPE_CHD},
        {"CHD", 0},
        {"jpeg", FILE_TYPE_IMAGE_JPEG},
    };
    for (const auto &c : cases)
        EXPECT_EQ(file_type_from_hash(msg_hash_djb2(c.word)), c.code) << c.word;
    // With no bytes to mix in, the hash is its start value, and no file type may claim it, as the
    // empty word above shows.
    EXPECT_EQ(msg_hash_djb2(""), 5381u);
}

namespace
{
// The first id of a catalogue entry with its label key. The sub-label and the text follow at id +
// 1 and id + 2.
struct entry_row
{
    uint32_t id;
    const char *key;
};

// MSG_TEXT and MSG_LABEL expand to nothing here, so only the three-part entries remain in the
// array.
constexpr entry_row g_entries[] = {
#define MSG_TEXT(id, name, text)
#define MSG_LABEL(id, name, key)
#define MSG_ENTRY(id, name, key, sublabel, text) {id, key},
#include "1_base/messages/msg_table.def"
#undef MSG_TEXT
#undef MSG_LABEL
#undef MSG_ENTRY
};

// A printf conversion or a positional "%1"/"%2" mark.
bool has_conversion_mark(const char *t)
{
    // Looks at every '%' in turn, since a harmless one may come before a real mark. With "%%", the
    // second sign is examined as a start too.
    for (const char *p = std::strchr(t, '%'); p; p = std::strchr(p + 1, '%'))
    {
        const char *q = p + 1;
        // Skips flags, width, precision and length, so "%08X" ends at 'X' and "%.*s" at 's'. The
        // test of *q must come first: strchr also finds the terminating zero, and the loop would
        // run past the end of the text.
        while (*q && std::strchr("-+ #0123456789.*lhz", *q))
            q++;
        // A space is a valid flag, so "% s" counts as a mark, just as printf would read it. In
        // "(%)." the sign is followed by ')' and does not count.
        if (*q && std::strchr("diouxXscpfeEgG", *q))
            return true;
        // Positional marks need their own test: in "Failed: %2" the digit is skipped as a width
        // and the text ends without a conversion letter.
        if (p[1] == '1' || p[1] == '2')
            return true;
    }
    return false;
}

// True only for the first id of an entry. Its sub-label and text are not exempt from the mark
// check.
bool is_entry_key(uint32_t id)
{
    for (const entry_row &e : g_entries)
        if (e.id == id)
            return true;
    return false;
}
} // namespace

// Only the templates that callers format hold conversion marks; a stray mark in any other
// text would make a caller read arguments that it never passed.
TEST(Messages, ConversionMarksOnlyInTemplates)
{
    // Texts are pinned in full, because the kind and order of the conversions must agree with the
    // arguments that callers pass: "%lu" takes an unsigned long, and "%.*s" takes a length and
    // then a pointer. A new template has to be added here, or the scan below reports it.
    static const struct
    {
        uint32_t id;
        const char *text;
    } templates[] = {
        {16, "You have joined as player %u"},
        {17, "You have joined with input devices %.*s"},
        {18, "Player %.*s has left the game"},
        {19, "%.*s has joined as player %u"},
        {20, "%.*s has joined with input devices %.*s"},
        {30, "\"%s\" has disconnected"},
        {37, "Netplay peer \"%s\" paused"},
        {4, "Netplay peer \"%s\" stopped taking data"},
        {38, "Your nickname changed to \"%s\""},
        {83, "Got connection from: \"%s\""},
        {84, "Got connection from: \"%s (%s)\""},
        {167, "Applying patch: %s"},
        {185, "Cheat: #%u [%s]: %s"},
        {260, "Loaded state from slot #%d."},
        {269, "Saved state to slot #%d."},
        {305, "Run-Ahead enabled. Latency frames removed: %u."},
        {306, "Run-Ahead enabled with Secondary Instance. Latency frames removed: %u."},
        {862, "(Key: %s)"},
        {997, "Port %u Controls"},
        {2279, "Nickname: %s"},
        {2282, "Nickname (LAN): %s"},
        {2749, "Add the %u Matches to Your List"},
        {2776, "Match Address: %08X Mask: %02X"},
        {2779, "Browse Address: %08X"},
        {2866, "Request Device %u"},
        {3229, "%u Items"},
        {3248, "Entry: %lu/%lu"},
        {3439, "User %d Network VexaPad"},
        {4000, "View the List of %u Matches"},
        {4631, "Are you sure you want to delete the playlist \"%1\"?"},
        {4632, "Are you sure you want to delete the item \"%1\"?"},
        {4685, "Succeeded: %1 Failed: %2"},
        {4687, "%1 items"},
        {4789, "Equal to %u (%X)"},
        {4796, "Equal to Before +%u (%X)"},
        {4797, "Equal to Before -%u (%X)"},
        {4801, "New match count = %u"},
        {4802, "Added %u matches"},
        {4882, "Your graphics driver is not compatible with the current video driver in Quorvane, "
               "falling back to the "
               "%s driver. Please restart Quorvane for the changes to take effect."},
        {4931, "Sent debug info to server successfully. Your ID number is %u."},
        {4944, "Drive %d"},
        {248, "Connecting to wireless network \"%s\"..."},
        {259,
         "Warning: Missing assets: put them in \"%s\", or use the Online Updater if available"},
    };
    for (const auto &t : templates)
        EXPECT_STREQ(msg_text_get(t.id), t.text) << t.id;
    // A bare percent sign followed by ')' is ordinary text and needs no row in the list.
    EXPECT_STREQ(msg_text_get(4698), "Set output volume (%).");

    for (uint32_t id = 0; id < MSG_ID_LAST; id++)
    {
        const char *text = msg_text_get(id);
        // Label keys are identifiers rather than texts to format, so they are left out of the
        // scan.
        if (!has_conversion_mark(text) || is_entry_key(id))
            continue;
        bool known = false;
        for (const auto &t : templates)
            known = known || t.id == id;
        EXPECT_TRUE(known) << id << ": " << text;
    }

    char buf[8192];
    for (uint32_t id = 0; id < MSG_ID_LAST; id++)
    {
        buf[0] = '\0';
        // The result is ignored since ids without help are visited too. Entries composed from a
        // format must arrive with their arguments already filled in, so no mark may be left.
        msg_help_get(id, buf, sizeof(buf));
        EXPECT_FALSE(has_conversion_mark(buf)) << id << ": " << buf;
    }
}

// Every setting entry that has an info screen explains itself, and its sub-label, where it has
// one, is a sentence of its own rather than a copy of its label key.
TEST(Messages, SettingEntriesHaveHelpAndSubLabels)
{
    // Ids whose help must be real. Listing them catches an entry that silently drops back to the
    // no-information text.
    static const uint32_t with_help[] = {
        805, 808, 811, 992, 998, 1001, 1013, 1016, 1019, 1031, 1034, 1037, 1043, 1049, 1052, 1088,
        1091, 1097, 1100, 1118, 1121, 1139, 1142, 1145, 1148, 1151, 1184, 1187, 1190, 1193, 1196,
        1199, 1205, 1208, 1211, 1232, 1235, 1241, 1247, 1250, 1253, 1259, 1277, 1280, 1286, 1289,
        1292, 1295, 1301, 1304, 1307, 1310, 1313, 1316, 1319, 1389, 1392, 1395, 1398, 1413, 1416,
        1467, 1596, 1599, 1605, 1791, 1797, 1824, 1825, 1826, 1827, 1828, 1829, 1835, 1838, 1839,
        1840, 1841, 1842, 1845, 1848, 1875, 1990, 2004, 2017, 2020, 2064, 2265, 2332, 2341, 2347,
        2374, 2377, 2383, 2386, 2400, 2430, 2448, 2454, 2457, 2460, 2466, 2472, 2481, 2484, 2490,
        2493, 2508, 2511, 2514, 2517, 2538, 2544, 2567, 2570, 2600, 2603, 2612, 2621, 2624, 2627,
        2639, 2666, 2669, 2672, 2675, 2714, 2717, 2720, 2723, 2726, 2735, 2738, 2741, 2744, 2747,
        2750, 2753, 2756, 2759, 2762, 2765, 2768, 2771, 2789, 2795, 2798, 2810, 2815, 2831, 2834,
        2837, 2840, 2843, 2846, 2849, 2852, 2855, 2858, 2861, 2897, 2900, 2903, 2906, 2921, 2924,
        2927, 2930, 2933, 2936, 2975, 2978, 2990, 2993, 2996, 2999, 3002, 3019, 3022, 3025, 3034,
        3046, 3067, 3070, 3073, 3088, 3091, 3094, 3097, 3100, 3121, 3127, 3268, 3269, 3270, 3408,
        3440, 3443, 3467, 3479, 3482, 3488, 3516, 3555, 3657, 3660, 3696, 3698, 3733, 3745, 3748,
        3751, 3754, 3757, 3760, 3763, 3766, 3775, 3796, 3799, 3805, 3808, 3811, 3814, 3817, 3868,
        3962, 3965, 3998, 4031, 4037, 4049, 4089, 4092, 4542, 4545, 4691, 4694, 4697,
        // hotkeys
        435, 436, 437, 438, 439, 440, 441, 442, 443, 444, 445, 446, 447, 448, 449, 450, 451, 452,
        453, 454, 455, 456, 457, 458, 459, 460, 461, 462, 463, 464, 465, 466, 467, 468, 469, 470,
        471, 473, 476};
    const std::string fallback = msg_text_get(MSG_ID_NO_INFORMATION_AVAILABLE);
    char buf[8192];
    for (uint32_t id : with_help)
    {
        buf[0] = '\0';
        EXPECT_EQ(msg_help_get(id, buf, sizeof(buf)), 0) << id;
        // Result 0 alone proves little, because a hotkey without an explanation returns it as
        // well. The comparison with a std::string goes by content.
        EXPECT_NE(buf, fallback) << id;
        // The search-result entries of the cheat finder deliberately explain nothing.
        static const uint32_t blank[] = {2723, 2726, 2735, 2738, 2747, 2750,
                                         2753, 2756, 2759, 2762, 2765, 3998};
        // Entries in the blank list must hold exactly one space, which keeps them apart from both
        // an empty answer and the no-information text. The others need more than one character.
        if (std::find(std::begin(blank), std::end(blank), id) == std::end(blank))
            EXPECT_GT(std::strlen(buf), 1u) << id;
        else
            EXPECT_STREQ(buf, " ") << id;
    }

    for (const entry_row &e : g_entries)
    {
        // A sub-label may be missing, which reads as "null", but it must not repeat the key. The
        // text two ids on must exist and not be empty.
        const std::string sub = msg_text_get(e.id + 1);
        EXPECT_NE(sub, e.key) << e.id;
        const std::string text = msg_text_get(e.id + 2);
        EXPECT_FALSE(text.empty()) << e.id;
        EXPECT_NE(text, "null") << e.id;
    }
    // Sub-labels of the entries users meet most.
    static const char *const keys[] = {
        "video_vsync",           "audio_latency",         "input_poll_type_behavior",
        "savestate_auto_save",   "rewind_enable",         "run_ahead_enabled",
        "fastforward_ratio",     "video_frame_delay",     "savefile_directory",
        "game_specific_options", "netplay_nat_traversal", "cheevos_hardcore_mode_enable"};
    // These entries are looked up by key, so the test does not depend on their ids.
    for (const char *key : keys)
    {
        bool found = false;
        for (const entry_row &e : g_entries)
            if (!std::strcmp(e.key, key))
            {
                found = true;
                EXPECT_STRNE(msg_text_get(e.id + 1), "null") << key;
            }
        // Without this, a key renamed in the catalogue would match nothing and its sub-label check
        // would be skipped unnoticed.
        EXPECT_TRUE(found) << key;
    }
}

// A hotkey and the menu entry of the same action explain it with one text.
TEST(Messages, HotkeysAndTheirEntriesShareHelp)
{
    // Pairs of ids whose help must match exactly. Editing the text of one side means editing the
    // other.
    static const uint32_t pairs[][2] = {
        {367, 473},  {438, 2396}, {446, 2618}, {449, 2535}, {450, 2395}, {452, 2532}, {457, 2472},
        {462, 2520}, {464, 2813}, {465, 2814}, {468, 3007}, {471, 3009}, {2559, 2566}};
    char a[1024];
    char b[1024];
    for (const auto &p : pairs)
    {
        // Both buffers are emptied so that text left from the previous pair cannot make two
        // answers look equal.
        a[0] = b[0] = '\0';
        EXPECT_EQ(msg_help_get(p[0], a, sizeof(a)), 0) << p[0];
        EXPECT_EQ(msg_help_get(p[1], b, sizeof(b)), 0) << p[1];
        EXPECT_STREQ(a, b) << p[0] << " and " << p[1];
    }
    a[0] = '\0';
    // 2395 is paired with hotkey 450 above, so this fixes the wording for both.
    msg_help_get(2395, a, sizeof(a));
    EXPECT_STREQ(a, "Reset the content.");
    a[0] = '\0';
    msg_help_get(2523, a, sizeof(a));
    EXPECT_STREQ(a, "Decrease cheat index.");
}
