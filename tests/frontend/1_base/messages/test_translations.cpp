// Every language table against the English catalogue: which ids it answers, that callers can
// format each row with the English arguments, and that what it holds is translated text.
#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include "1_base/messages/msg_lang.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Sets a language for one scope. The destructor goes back to English, not to the language that was
// set before, so an inner guard would not bring back an outer one's language.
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

std::string fixture(const char *name)
{
    // A file that cannot be opened raises no error here and yields no text. The tests notice
    // through their own checks, such as the one for a filled "ref text" set or for a row count
    // above zero.
    std::ifstream f(std::string(QV_SOURCE_DIR) + "/tests/fixtures/translations/" + name);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// "1-6, 8, 10-12" -> the ids.
std::set<uint32_t> parse_ids(const std::string &list)
{
    std::set<uint32_t> ids;
    std::stringstream ss(list);
    std::string part;
    while (std::getline(ss, part, ','))
    {
        unsigned a = 0, b = 0;
        // The range form is tried first, because a single "%u" would also accept "10-12" and read
        // it as 10. The blank in the format skips the space after a comma. A reversed range adds
        // nothing, and a piece with no number in it is ignored.
        if (std::sscanf(part.c_str(), " %u-%u", &a, &b) == 2)
            for (unsigned i = a; i <= b; i++)
                ids.insert(i);
        else if (std::sscanf(part.c_str(), " %u", &a) == 1)
            ids.insert(a);
    }
    return ids;
}

// Finds the ids with English help by asking for each one: a return of 0 means the id has an entry.
std::set<uint32_t> english_help_ids()
{
    std::set<uint32_t> ids;
    char buf[8192];
    for (uint32_t id = 0; id < MSG_TABLE_IDS; id++)
    {
        buf[0] = '\0';
        if (msg_help_en(id, buf, sizeof(buf)) == 0)
            ids.insert(id);
    }
    return ids;
}

// Id sets of the fixture by "<language> <table>".
std::map<std::string, std::set<uint32_t>> id_sets()
{
    std::map<std::string, std::set<uint32_t>> sets;
    std::stringstream ss(fixture("id_sets.txt"));
    std::string line;
    const std::set<uint32_t> en_help = english_help_ids();
    while (std::getline(ss, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        // A line reads language, table, base, then an optional id list with its "except" and
        // "plus" parts. The remainder keeps its leading blank, which lets " except " or " plus "
        // match even directly behind the base word.
        std::stringstream ls(line);
        std::string lang, table, base;
        ls >> lang >> table >> base;
        std::string rest;
        std::getline(ls, rest);
        if (table == "rules")
        {
            // Form rules of a language: the words are kept as pseudo-ids in a set of their own.
            std::set<uint32_t> &rules = sets[lang + " rules"];
            // The numbers 1 to 4 are only markers, and the text table test reads them back with
            // count(1) to count(4), so both places must change together. The set is taken by
            // reference, so several rule lines for one language add up.
            if (base == "no_newline")
                rules.insert(1);
            else if (base == "no_leading_blank")
                rules.insert(2);
            else if (base == "ascii_punctuation")
                rules.insert(3);
            else if (base == "cyrillic")
                rules.insert(4);
            continue;
        }
        std::set<uint32_t> ids;
        // Splits the remainder at a word: returns what follows it and shortens the remainder to
        // what stood before it.
        auto cut = [&](const char *word)
        {
            size_t at = rest.find(word);
            std::string tail = at == std::string::npos ? "" : rest.substr(at + std::strlen(word));
            if (at != std::string::npos)
                rest = rest.substr(0, at);
            return tail;
        };
        // "plus" is cut first, so in the file it must stand after "except". With "ids 1-6 except 3
        // plus 9" the tails are "9" and "3", the remainder is "1-6", and the result is 1, 2, 4, 5,
        // 6 and 9.
        std::string plus = cut(" plus ");
        std::string except = cut(" except ");
        // Copies the reference set as read so far, so its line must come before any line that
        // builds on it. Otherwise the lookup creates an empty set.
        if (base == "ref")
            ids = sets["ref text"];
        else if (base == "en_help")
            ids = en_help;
        else if (base == "ids")
            ids = parse_ids(rest);
        for (uint32_t id : parse_ids(except))
            ids.erase(id);
        // Additions come after removals, so an id named in both parts ends up in the set.
        for (uint32_t id : parse_ids(plus))
            ids.insert(id);
        // Assigns instead of merging: a second line for the same language and table replaces the
        // first.
        sets[lang + " " + table] = ids;
    }
    return sets;
}

// The printf conversions and "%1"/"%2" marks of a text, in order, each with its flags, width,
// precision and length; "%%" is not a conversion.
std::vector<std::string> conversions(const char *t)
{
    // Two texts with equal results can be formatted with the same arguments. "%1 of %2" gives
    // "%1", "%2"; "%5.1f%%" gives only "%5.1f".
    std::vector<std::string> out;
    for (const char *p = std::strchr(t, '%'); p; p = std::strchr(p, '%'))
    {
        const char *q = p + 1;
        if (*q == '%')
        {
            // Steps over both signs; otherwise the second one would be taken as the start of a
            // conversion.
            p = q + 1;
            continue;
        }
        if (*q == '1' || *q == '2')
        {
            out.emplace_back(p, 2);
            p = q + 1;
            continue;
        }
        // The test for the terminator is needed because strchr also finds the zero that ends its
        // search string. Without it the scan would run on past the end of the text.
        while (*q && std::strchr("-+ #0123456789.*", *q))
            q++;
        while (*q && std::strchr("hlLqjzt", *q))
            q++;
        if (*q && std::strchr("diouxXcsfFeEgGaAp", *q))
        {
            out.emplace_back(p, q + 1 - p);
            p = q + 1;
        }
        else
        {
            // A percent sign with no conversion behind it is recorded as a bare "%", so a stray
            // one in a translation shows up as a difference from English. "50%" gives one entry,
            // "%".
            out.emplace_back("%");
            p = p + 1;
        }
    }
    return out;
}

bool valid_utf8(const char *s)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(s);
    while (*p)
    {
        // The lead byte tells how many continuation bytes must follow: 0xC3 one, 0xE2 two, 0xF0
        // three. A continuation byte in lead position, such as 0x80, gives -1 and is rejected.
        int n = *p < 0x80 ? 0 : (*p >> 5) == 6 ? 1 : (*p >> 4) == 14 ? 2 : (*p >> 3) == 30 ? 3 : -1;
        if (n < 0)
            return false;
        p++;
        // A sequence cut short by the end of the text fails here, since the terminating zero is
        // not a continuation byte, and the loop never steps past it.
        for (int i = 0; i < n; i++, p++)
            if ((*p & 0xC0) != 0x80)
                return false;
    }
    return true;
}

// The letters and digits of a text, lower-cased: texts that differ only in case, blanks or
// punctuation reduce to the same string.
std::string letters(const char *s)
{
    std::string out;
    // The bytes are read as unsigned because the character functions are undefined for negative
    // values. Bytes from 0x80 up are kept, so accented and non-Latin letters still count as a
    // difference.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(s); *p; p++)
        if (std::isalnum(*p) || *p >= 0x80)
            out += static_cast<char>(std::tolower(*p));
    return out;
}

// Undoes the quoting of a fixture row. The first and last characters are dropped as the quotes, so
// a blank behind the closing quote would shift the cut. A backslash before anything but n or t
// stands for that character itself.
std::string unescape(const std::string &q)
{
    std::string out;
    for (size_t i = 1; i + 1 < q.size(); i++)
    {
        if (q[i] != '\\')
        {
            out += q[i];
            continue;
        }
        char c = q[++i];
        out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
    }
    return out;
}

// The code points of valid UTF-8 text.
std::vector<uint32_t> code_points(const char *s)
{
    std::vector<uint32_t> out;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(s);
    while (*p)
    {
        uint32_t c = *p++;
        // The mask keeps the payload bits of the lead byte. For the bytes C3 A9, n is 1 and the
        // mask 0x1F, which leaves 3; shifted by six and joined with 0x29 that makes 0xE9.
        int n = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        if (n)
            c &= 0x3F >> n;
        for (int i = 0; i < n && *p; i++)
            c = c << 6 | (*p++ & 0x3F);
        out.push_back(c);
    }
    return out;
}

// Ids every table must answer with "null". The last two would turn negative if a lookup converted
// them to a signed 32-bit index.
const uint32_t g_probe_ids[] = {5000u, 2147483648u, 4294967295u};
} // namespace

TEST(Translations, EveryTableAgainstEnglish)
{
    const auto sets = id_sets();
    // Other sets are derived from this one, so the test stops here if it came out empty.
    ASSERT_FALSE(sets.at("ref text").empty());
    // Runs one step past the last language, so a lookup with MSG_LANGUAGE_LAST itself is covered
    // too.
    for (uint32_t lang = 0; lang < MSG_LANGUAGE_LAST + 1; lang++)
    {
        const msg_language_desc *d = msg_language_desc_get(lang);
        // A language without a text table must still give the "null" answer that sends its callers
        // to English.
        if (!d || !d->texts)
        {
            for (uint32_t id : {0u, 1u, 4360u})
                EXPECT_STREQ(msg_text_lang(lang, id), "null") << lang;
            continue;
        }
        SCOPED_TRACE(d->code);
        auto set = sets.find(std::string(d->code) + " text");
        // Each language with a text table needs its line in the fixture. The iterator is used for
        // every row below, so the test cannot go on without it.
        ASSERT_NE(set, sets.end()) << "no id set for " << d->code;
        // Rows whose line breaks the language's own rules set apart from English.
        const auto exceptions = sets.find(std::string(d->code) + " newline_exceptions");
        const std::set<uint32_t> newline_exceptions =
            exceptions == sets.end() ? std::set<uint32_t>{} : exceptions->second;
        const auto latin = sets.find(std::string(d->code) + " latin_names");
        const std::set<uint32_t> allowed_latin =
            latin == sets.end() ? std::set<uint32_t>{} : latin->second;
        const auto rules_it = sets.find(std::string(d->code) + " rules");
        const bool no_newline = rules_it != sets.end() && rules_it->second.count(1);
        const bool no_leading_blank = rules_it != sets.end() && rules_it->second.count(2);
        const bool ascii_punctuation = rules_it != sets.end() && rules_it->second.count(3);
        const bool cyrillic = rules_it != sets.end() && rules_it->second.count(4);
        for (uint32_t id = 0; id < MSG_TABLE_IDS; id++)
        {
            // An empty slot is an id the language leaves to English, so there is nothing to
            // compare.
            const char *t = d->texts->texts[id];
            if (!t)
                continue;
            const char *en = msg_text_en(id);
            if (no_newline)
                EXPECT_EQ(std::strchr(t, '\n'), nullptr) << id << ": " << t;
            if (no_leading_blank)
                EXPECT_NE(t[0], ' ') << id << ": " << t;
            // The script rules are checked on whole code points, as one letter outside ASCII takes
            // several bytes.
            const std::vector<uint32_t> cps = code_points(t);
            // Rejects the no-break space, the angle quotes 0xAB and 0xBB, and the General
            // Punctuation block, which holds the curly quotes, long dashes and the ellipsis.
            if (ascii_punctuation)
                for (uint32_t c : cps)
                    EXPECT_FALSE(c == 0xA0 || c == 0xAB || c == 0xBB ||
                                 (c >= 0x2000 && c <= 0x206F))
                        << id << ": " << t;
            // A row with letters holds letters of the language's script; names stay in Latin.
            if (cyrillic && std::any_of(cps.begin(), cps.end(),
                                        [](uint32_t c) { return c < 0x80 && std::isalpha(c); }))
                EXPECT_TRUE(std::any_of(cps.begin(), cps.end(),
                                        [](uint32_t c) { return c >= 0x400 && c <= 0x4FF; }) ||
                            allowed_latin.count(id))
                    << id << ": " << t;
            EXPECT_TRUE(set->second.count(id)) << id << " is outside the table's ids: " << t;
            EXPECT_TRUE(valid_utf8(t)) << id;
            // A row that literally read "null" could not be told apart from a missing one.
            EXPECT_STRNE(t, "null") << id;
            if (std::strcmp(en, "null") != 0)
            {
                // The order counts as well as the number: callers pass the arguments in the
                // English order, so swapping a "%s" and a "%d" would make the formatter read the
                // wrong types.
                EXPECT_EQ(conversions(t), conversions(en)) << id << ": " << t;
                // This id is left out of the comparison because the check after the loop expects
                // the same "ToggleCheevosHardcore" from each table.
                if (id != 3578)
                {
                    EXPECT_STRNE(t, en) << id;
                    // Stricter than the line above: an English text with only its case, blanks or
                    // punctuation changed is not a translation.
                    EXPECT_NE(letters(t), letters(en)) << id << ": " << t;
                }
                // A language under the no-newline rule was already held to zero line breaks, which
                // could never match an English row that has some.
                if (!newline_exceptions.count(id) && !no_newline)
                    EXPECT_EQ(std::count(t, t + std::strlen(t), '\n'),
                              std::count(en, en + std::strlen(en), '\n'))
                        << id << ": " << t;
            }
            else
                EXPECT_TRUE(conversions(t).empty()) << id << ": " << t;
        }
        for (uint32_t id : g_probe_ids)
            EXPECT_STREQ(msg_text_lang(lang, id), "null") << id;
        // Tables that ask the label keys first answer them; the others leave them to English.
        EXPECT_STREQ(msg_text_lang(lang, 3546), d->keys_first ? "settings" : "null");
        EXPECT_STREQ(msg_text_lang(lang, 399), d->keys_first ? "input_hotkey_binds_0" : "null");
        EXPECT_STREQ(msg_text_lang(lang, 3578), "ToggleCheevosHardcore");
    }
}

TEST(Translations, EveryHelpTableAgainstEnglish)
{
    const auto sets = id_sets();
    for (uint32_t lang = 0; lang < MSG_LANGUAGE_LAST; lang++)
    {
        const msg_language_desc *d = msg_language_desc_get(lang);
        // English help has an index of its own, while the other languages reach theirs through
        // their descriptor. A language without help entries is skipped.
        const msg_help_index *help = lang == MSG_LANGUAGE_ENGLISH ? &msg_help_en_index()
                                     : d                          ? d->help
                                                                  : nullptr;
        if (!help)
            continue;
        SCOPED_TRACE(d ? d->code : "en");
        // With no descriptor there is no fixture set to look up, so the membership checks apply
        // only to languages that have one.
        auto set = d ? sets.find(std::string(d->code) + " help") : sets.end();
        for (uint32_t id = 0; id < MSG_TABLE_IDS; id++)
        {
            const msg_help_row *r = help->rows[id];
            if (!r)
                continue;
            if (d)
                EXPECT_TRUE(set != sets.end() && set->second.count(id))
                    << id << " is outside the help ids";
            // The argument list ends at the first zero id, or at MSG_HELP_ARGS when all places are
            // used.
            size_t nargs = 0;
            while (nargs < MSG_HELP_ARGS && r->args[nargs])
                nargs++;
            for (int i = 0; i < 8; i++)
            {
                // Unused text slots are null and may lie between used ones, so the loop goes on
                // instead of stopping.
                const char *t = r->t[i];
                if (!t)
                    continue;
                EXPECT_TRUE(valid_utf8(t)) << id;
                // Only these texts are used as format strings: each one of a composed entry, and
                // the second one of a lead entry.
                const bool format = r->kind == msg_help_kind::composed ||
                                    (r->kind == msg_help_kind::lead && i == 1);
                const auto conv = conversions(t);
                // A format must hold exactly one plain "%s" per argument, so two arguments require
                // "%s", "%s". The other texts may hold no percent sign at all; the extra strchr is
                // there because conversions() passes over "%%".
                if (format)
                    EXPECT_EQ(conv, std::vector<std::string>(nargs, "%s")) << id << ": " << t;
                else
                    EXPECT_TRUE(conv.empty() && !std::strchr(t, '%')) << id << ": " << t;
            }
            if (r->kind == msg_help_kind::lead)
            {
                // Its formatted part must fit the 500 bytes it is given, whatever the language.
                LanguageGuard g(lang);
                // Far larger than the limit, so a part that is too long is measured at its real
                // length and not cut to fit.
                char part[8192];
                const char *a[MSG_HELP_ARGS];
                // The arguments are fetched in the current language, which is why the guard is set
                // first. Unused places get an empty string, so each pointer passed on is valid.
                for (size_t i = 0; i < MSG_HELP_ARGS; i++)
                    a[i] = r->args[i] ? msg_text_get(r->args[i]) : "";
                // Stops the build if the argument count changes, since the call below spells out
                // its six texts by hand.
                static_assert(MSG_HELP_ARGS == 6, "the check passes six texts");
                std::snprintf(part, sizeof(part), r->t[1], a[0], a[1], a[2], a[3], a[4], a[5]);
                // The limit counts bytes, not characters: a Cyrillic letter takes two of them, a
                // Japanese one usually three.
                EXPECT_LE(std::strlen(part), 500u);
            }
        }
        // And every id of the set has its entry.
        if (d && set != sets.end())
            for (uint32_t id : set->second)
                EXPECT_TRUE(id < MSG_TABLE_IDS && help->rows[id]) << id << " has no help entry";
    }
}

// Help entries whose language the tables list: English copies equal the English help table's
// text byte for byte, native and mixed ones hold letters of the language's own script (precomposed,
// no combining marks), reworded ones are English of a wording unlike the English table's.
TEST(Translations, HelpEntriesInTheirListedLanguage)
{
    const auto sets = id_sets();
    const struct
    {
        const char *code;
        uint32_t language;
        // Tells whether a code point belongs to the language's own writing: kana and the common
        // ideographs for Japanese, letters with diacritics for Vietnamese.
        bool (*own)(uint32_t);
    } langs[] = {
        {"ja", MSG_LANGUAGE_JAPANESE,
         [](uint32_t c) { return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x4E00 && c <= 0x9FFF); }},
        {"vi", MSG_LANGUAGE_VIETNAMESE,
         [](uint32_t c) { return (c >= 0xC0 && c <= 0x1B0) || (c >= 0x1EA0 && c <= 0x1EF9); }},
    };
    // Uses EXPECT because a fatal assertion needs a function that returns nothing, and this lambda
    // returns the text.
    auto help_text = [](const msg_help_index &h, uint32_t id)
    {
        char buf[8192] = "";
        EXPECT_EQ(msg_help_run(h, id, buf, sizeof(buf)), 0) << id;
        return std::string(buf);
    };
    for (const auto &l : langs)
    {
        SCOPED_TRACE(l.code);
        const msg_language_desc *d = msg_language_desc_get(l.language);
        ASSERT_TRUE(d && d->help);
        // Counts the entries checked over the four kinds. A kind may be missing for a language,
        // but if all were, the loops would do nothing and still pass.
        size_t listed = 0;
        for (const std::string kind :
             {"help_english", "help_native", "help_mixed", "help_reworded"})
        {
            const auto it = sets.find(std::string(l.code) + " " + kind);
            if (it == sets.end())
                continue;
            for (uint32_t id : it->second)
            {
                listed++;
                // Fatal, as the next line reads through this pointer.
                ASSERT_TRUE(d->help->rows[id]) << kind << " " << id;
                EXPECT_EQ(d->help->rows[id]->kind, msg_help_kind::plain) << id;
                // Both texts come out of the same run function, so the comparison is between
                // finished help texts, not stored rows.
                const std::string t = help_text(*d->help, id),
                                  en = help_text(msg_help_en_index(), id);
                const std::vector<uint32_t> cps = code_points(t.c_str());
                if (kind == "help_english")
                    EXPECT_EQ(t, en) << id;
                else if (kind == "help_reworded")
                {
                    // Reworded entries stay in English, so they must be pure ASCII and still
                    // differ in more than case or punctuation.
                    EXPECT_NE(letters(t.c_str()), letters(en.c_str())) << id << ": " << t;
                    EXPECT_TRUE(
                        std::all_of(cps.begin(), cps.end(), [](uint32_t c) { return c < 0x80; }))
                        << id << ": " << t;
                }
                else
                {
                    // Native and mixed entries get the same checks; one letter of the language's
                    // own is enough for either.
                    EXPECT_NE(t, en) << id;
                    EXPECT_TRUE(std::any_of(cps.begin(), cps.end(), l.own)) << id << ": " << t;
                    // Accented letters must be stored as single code points: 0x1EBF, for example,
                    // and not a plain "e" followed by separate marks.
                    EXPECT_TRUE(std::none_of(cps.begin(), cps.end(),
                                             [](uint32_t c) { return c >= 0x300 && c <= 0x36F; }))
                        << id << ": combining mark in " << t;
                }
            }
        }
        EXPECT_GT(listed, 0u);
    }
}

// Right-to-left texts are stored as plain letters in reading order; shaping and placing them is
// the drawing side's work, so a direction mark, a presentation form or a full stop stored first
// (visual order) is a fault. Every row holds a letter of the language's own block, save the
// listed pattern and key names.
TEST(Translations, RightToLeftTextsInReadingOrder)
{
    const auto sets = id_sets();
    const struct
    {
        const char *code;
        uint32_t first, last; // the script's block
        bool ascii_digits;    // digits written as ASCII, never in the script's own forms
    } scripts[] = {
        {"ar", 0x600, 0x6FF, true}, {"fa", 0x600, 0x6FF, false}, {"he", 0x590, 0x5FF, true}};
    // Counts the tables that matched a script, so a changed language code cannot quietly skip its
    // checks.
    size_t checked = 0;
    for (uint32_t lang = 0; lang < MSG_LANGUAGE_LAST + 1; lang++)
    {
        const msg_language_desc *d = msg_language_desc_get(lang);
        if (!d || !d->texts)
            continue;
        for (const auto &s : scripts)
        {
            if (std::strcmp(d->code, s.code) != 0)
                continue;
            SCOPED_TRACE(d->code);
            checked++;
            if (std::strcmp(s.code, "he") == 0)
                EXPECT_NE(d->texts->texts[60], nullptr) << "Hebrew 60 is missing";
            const auto latin = sets.find(std::string(d->code) + " latin_names");
            const std::set<uint32_t> allowed_latin =
                latin == sets.end() ? std::set<uint32_t>{} : latin->second;
            for (uint32_t id = 0; id < MSG_TABLE_IDS; id++)
            {
                const char *t = d->texts->texts[id];
                if (!t)
                    continue;
                // A copy the checks may change, as the Hebrew exception below removes its last
                // code point.
                std::vector<uint32_t> cps = code_points(t);
                // The one bidirectional control character: the right-to-left mark that closes
                // Hebrew 60 after its bracket.
                if (std::strcmp(s.code, "he") == 0 && id == 60)
                {
                    // Reading the last element of an empty vector is undefined, so this has to be
                    // fatal. The size test two lines down likewise keeps the index from wrapping
                    // around for a single code point.
                    ASSERT_FALSE(cps.empty());
                    EXPECT_EQ(cps.back(), 0x200Fu) << t;
                    EXPECT_EQ(cps.size() > 1 ? cps[cps.size() - 2] : 0u, uint32_t(')')) << t;
                    // Takes the permitted mark off before the general check, which would report it
                    // as a direction mark.
                    cps.pop_back();
                }
                for (uint32_t c : cps)
                {
                    // Covers the left-to-right, right-to-left and Arabic letter marks, the
                    // embeddings and overrides, and the isolates.
                    EXPECT_FALSE(c == 0x200E || c == 0x200F || c == 0x061C ||
                                 (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069))
                        << id << ": direction mark in " << t;
                    EXPECT_FALSE((c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF))
                        << id << ": presentation form in " << t;
                    // Persian writes keheh and Farsi yeh, never the Arabic kaf and yeh.
                    if (std::strcmp(s.code, "fa") == 0)
                        EXPECT_FALSE(c == 0x643 || c == 0x64A) << id << ": Arabic letter in " << t;
                    if (s.ascii_digits)
                    {
                        // Both digit sets are refused, the Arabic-Indic one and the extended one
                        // that Persian uses.
                        EXPECT_FALSE((c >= 0x660 && c <= 0x669) || (c >= 0x6F0 && c <= 0x6F9))
                            << id << ": " << t;
                    }
                }
                // Full stop and colon, then the Arabic comma, semicolon and question mark.
                for (uint32_t stop : {uint32_t('.'), uint32_t(':'), 0x60Cu, 0x61Bu, 0x61Fu})
                {
                    EXPECT_TRUE(cps.empty() || cps[0] != stop)
                        << id << ": punctuation stored first in " << t;
                }
                const bool own =
                    std::any_of(cps.begin(), cps.end(),
                                [&](uint32_t c) { return c >= s.first && c <= s.last; });
                // Works both ways: an unlisted row without a native letter fails, and so does a
                // listed row that has one, which keeps the list exact.
                EXPECT_EQ(own, !allowed_latin.count(id)) << id << ": " << t;
            }
        }
    }
    EXPECT_EQ(checked, 3u);
}

TEST(Translations, QuotedRowsReadExactly)
{
    std::stringstream ss(fixture("quoted_rows.txt"));
    std::string line;
    int rows = 0;
    while (std::getline(ss, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::stringstream ls(line);
        std::string code, table;
        uint32_t id = 0;
        ls >> code >> table >> id;
        std::string quoted;
        // The blanks between the id and the opening quote are skipped first, because unescape()
        // takes the very first character for the quote.
        std::getline(ls >> std::ws, quoted);
        const std::string want = unescape(quoted);
        // Starts as an impossible language, so a code that no descriptor carries is caught by the
        // assertion after the loop.
        uint32_t lang = MSG_LANGUAGE_LAST;
        for (uint32_t l = 0; l < MSG_LANGUAGE_LAST; l++)
            if (msg_language_desc_get(l) && code == msg_language_desc_get(l)->code)
                lang = l;
        ASSERT_LT(lang, MSG_LANGUAGE_LAST) << line;
        // Both getters read the current language. The guard lives for one row, so each row starts
        // again from English.
        LanguageGuard g(lang);
        if (table == "text")
            EXPECT_EQ(msg_text_get(id), want) << line;
        else
        {
            char buf[8192] = "";
            EXPECT_EQ(msg_help_get(id, buf, sizeof(buf)), 0) << line;
            EXPECT_EQ(buf, want) << line;
        }
        rows++;
    }
    // Fails when the fixture is missing or holds only comments, where the loop would otherwise
    // pass without comparing anything.
    EXPECT_GT(rows, 0);
}
