// Readers of the achievements service's JSON answers.
#include "5_host/cheevos/cheevos_json.h"

#include <cstdlib>
#include <cstring>

#include <formats/json_reader.h>

#include "ach_runtime.h"

// Reads the service's answers through callbacks of a streaming JSON parser, without building a
// tree. Each reader keeps a small state struct: the key or array callbacks update it and the value
// callbacks act on it. Patch data takes two runs over the same text, the first counting the
// entries and the second filling arrays of those sizes, so both runs must judge entries by the
// same flags and ids. The filled texts are owned by the patch data until cheevos_free_patchdata
// releases them.
static const unsigned cheevos_json_options = JSON_READER_DROP_CR_ESCAPE | JSON_READER_TRAILING_DATA;

// These are cheevos_djb2 values of the exact key spelling, so case counts. For "ID": 5381 * 33 +
// 73 = 177646, then 177646 * 33 + 68 = 5862386, which is 0x005973F2.
#define KEY_ACHIEVEMENTS 0x69749AE1u
#define KEY_LEADERBOARDS 0xF1247D2Du
#define KEY_ID 0x005973F2u
#define KEY_CONSOLE_ID 0x071656E5u
#define KEY_TITLE 0x0E2A9A07u
#define KEY_DESCRIPTION 0xE61A1F69u
#define KEY_FLAGS 0x0D2E96B2u
#define KEY_POINTS 0xCA8FCE22u
#define KEY_BADGE 0x887685D9u
#define KEY_MEMADDR 0x1E76B53Fu
#define KEY_MEM 0x0B8807E4u
#define KEY_FORMAT 0xB341208Eu
#define KEY_RICHPRESENCE 0xF18DD230u

uint32_t cheevos_djb2(const char *text, size_t len)
{
    // The sum wraps at 32 bits as part of the hash. The cast below keeps bytes above 127 from
    // being added as negative numbers where char is signed.
    uint32_t h = 5381;
    for (size_t i = 0; i < len; i++)
        h = h * 33 + (uint8_t)text[i];
    return h;
}

// Returns a terminated copy that the caller frees, or null when memory runs out. In the patch data
// a null text counts as missing, so an entry that needs it fails the parse.
static char *cheevos_dup(const char *text, size_t len)
{
    char *s = (char *)malloc(len + 1);
    if (s)
    {
        memcpy(s, text, len);
        s[len] = 0;
    }
    return s;
}

/* ---- single-field lookup ---- */

struct cheevos_lookup_t
{
    uint32_t key_hash;
    char *dest;
    size_t size;
    // Whether the last key seen has the wanted hash. It holds until the next key, so it also
    // covers the items of an array under that key.
    bool matched;
    bool found;
};

static bool lookup_key(void *ctx, const char *text, size_t len)
{
    cheevos_lookup_t *l = (cheevos_lookup_t *)ctx;
    l->matched = cheevos_djb2(text, len) == l->key_hash;
    return true;
}

static bool lookup_scalar(void *ctx, const char *text, size_t len)
{
    cheevos_lookup_t *l = (cheevos_lookup_t *)ctx;
    // A value with no room for its terminator is passed over, not cut, and the search goes on: a
    // dest of 16 bytes takes at most 15 characters.
    if (!l->matched || len >= l->size)
        return true;
    memcpy(l->dest, text, len);
    l->dest[len] = 0;
    l->found = true;
    // Returning false stops the parser, which is what makes the first match win.
    return false;
}

static bool lookup_bool(void *ctx, bool value)
{
    cheevos_lookup_t *l = (cheevos_lookup_t *)ctx;
    const char *word = value ? "true" : "false";
    // Needs 5 bytes for "true" and 6 for "false", terminator included.
    if (!l->matched || l->size < strlen(word) + 1)
        return true;
    strcpy(l->dest, word);
    l->found = true;
    return false;
}

static bool lookup_null(void *ctx)
{
    cheevos_lookup_t *l = (cheevos_lookup_t *)ctx;
    if (!l->matched || l->size <= 4)
        return true;
    strcpy(l->dest, "null");
    l->found = true;
    return false;
}

int cheevos_json_get_value(const char *json, uint32_t key_hash, char *dest, size_t size)
{
    if (!dest || size == 0)
        return -1;
    // Emptied before json is checked, so that dest is a string on that failure too.
    dest[0] = 0;
    if (!json)
        return -1;
    cheevos_lookup_t l = {key_hash, dest, size, false, false};
    // The parser's own result is not used: a hit stops it early, so only the found flag tells
    // success, and the text after the hit is not examined.
    json_parse_string(json, &l, cheevos_json_options, lookup_key, lookup_scalar, lookup_scalar,
                      nullptr, nullptr, nullptr, nullptr, lookup_bool, lookup_null, nullptr);
    if (!l.found)
        dest[0] = 0;
    return l.found ? 0 : -1;
}

/* ---- patch data: the counting pass ---- */

struct cheevos_patch_counts_t
{
    // Both list flags are set by the key itself, not by the start of its array, and are cleared by
    // the end of whichever array closes next.
    bool in_achievements;
    bool in_leaderboards;
    bool error_seen;
    uint32_t last_key;
    uint32_t core_count;
    uint32_t unofficial_count;
    uint32_t leaderboard_count;
};

static bool count_key(void *ctx, const char *text, size_t len)
{
    cheevos_patch_counts_t *c = (cheevos_patch_counts_t *)ctx;
    c->last_key = cheevos_djb2(text, len);
    if (c->last_key == KEY_ACHIEVEMENTS)
        c->in_achievements = true;
    else if (c->last_key == KEY_LEADERBOARDS)
        c->in_leaderboards = true;
    else if (c->last_key == CHEEVOS_JSON_KEY_ERROR)
        c->error_seen = true;
    return true;
}

static bool count_number(void *ctx, const char *text, size_t len)
{
    cheevos_patch_counts_t *c = (cheevos_patch_counts_t *)ctx;
    (void)len;
    if (c->in_achievements)
    {
        if (c->last_key == KEY_FLAGS)
        {
            // Only flags 3 and 5 get a slot. An entry with another value is counted nowhere, and
            // the filling pass drops it.
            long flags = strtol(text, nullptr, 10);
            if (flags == 3)
                c->core_count++;
            else if (flags == 5)
                c->unofficial_count++;
        }
    }
    else if (c->in_leaderboards && c->last_key == KEY_ID)
        c->leaderboard_count++;
    return true;
}

static bool count_array_end(void *ctx)
{
    cheevos_patch_counts_t *c = (cheevos_patch_counts_t *)ctx;
    c->in_achievements = c->in_leaderboards = false;
    return true;
}

/* ---- patch data: the filling pass ---- */

struct cheevos_patch_reader_t
{
    bool in_achievements;
    bool in_leaderboards;
    // An id key was seen in the leaderboard object being read. Without one the object is dropped
    // instead of failing the parse.
    bool lboard_pending;
    uint32_t core_index, unofficial_index, lboard_index;
    int32_t flags;
    // The format's name is kept apart from the entry, which stores only the number parsed from it.
    char *format;
    // Where the next value goes. patch_key sets at most one of the three targets and the value
    // callbacks clear them, so one key takes one value.
    char **string_target;
    uint32_t *number_target;
    int32_t *flags_target;
    // The entries being built own their texts until a finish function moves them into the patch
    // arrays or frees them.
    cheevos_achievement_t ach;
    cheevos_leaderboard_t lb;
    cheevos_patchdata_t *patch;
};

static bool patch_key(void *ctx, const char *text, size_t len)
{
    cheevos_patch_reader_t *r = (cheevos_patch_reader_t *)ctx;
    uint32_t h = cheevos_djb2(text, len);
    // Cleared first, so that the value of an unknown key cannot land in the field of the key
    // before it.
    r->string_target = nullptr;
    r->number_target = nullptr;
    r->flags_target = nullptr;
    // Achievement context wins when both are set.
    bool ach = r->in_achievements;
    bool lb = !ach && r->in_leaderboards;
    switch (h)
    {
        case KEY_ACHIEVEMENTS:
            r->in_achievements = true;
            break;
        case KEY_LEADERBOARDS:
            r->in_leaderboards = true;
            break;
        case KEY_ID:
            if (ach)
                r->number_target = &r->ach.id;
            else if (lb)
            {
                r->number_target = &r->lb.id;
                r->lboard_pending = true;
            }
            else
                r->number_target = &r->patch->game_id;
            break;
        case KEY_CONSOLE_ID:
            r->number_target = &r->patch->console_id;
            break;
        case KEY_TITLE:
            // The same key names an achievement, a leaderboard or the game itself, depending on
            // which list is open.
            r->string_target = ach ? &r->ach.title : lb ? &r->lb.title : &r->patch->title;
            break;
        case KEY_DESCRIPTION:
            if (ach)
                r->string_target = &r->ach.description;
            else if (lb)
                r->string_target = &r->lb.description;
            break;
        case KEY_FLAGS:
            if (ach)
                r->flags_target = &r->flags;
            break;
        case KEY_POINTS:
            if (ach)
                r->number_target = &r->ach.points;
            break;
        case KEY_BADGE:
            if (ach)
                r->string_target = &r->ach.badge;
            break;
        case KEY_MEMADDR:
            if (ach)
                r->string_target = &r->ach.memaddr;
            break;
        case KEY_MEM:
            if (lb)
                r->string_target = &r->lb.mem;
            break;
        case KEY_FORMAT:
            if (lb)
                r->string_target = &r->format;
            break;
        case KEY_RICHPRESENCE:
            r->string_target = &r->patch->richpresence_script;
            break;
        default:
            break;
    }
    return true;
}

static bool patch_string(void *ctx, const char *text, size_t len)
{
    cheevos_patch_reader_t *r = (cheevos_patch_reader_t *)ctx;
    if (r->string_target)
    {
        // A key given twice keeps its last text; the earlier copy is freed here so that it does
        // not leak.
        free(*r->string_target);
        *r->string_target = cheevos_dup(text, len);
        r->string_target = nullptr;
    }
    // A number written as a string is not a number.
    r->number_target = nullptr;
    r->flags_target = nullptr;
    return true;
}

static bool patch_number(void *ctx, const char *text, size_t len)
{
    cheevos_patch_reader_t *r = (cheevos_patch_reader_t *)ctx;
    (void)len;
    long v = strtol(text, nullptr, 10);
    if (r->number_target)
        *r->number_target = (uint32_t)v;
    else if (r->flags_target)
        *r->flags_target = (int32_t)v;
    r->number_target = nullptr;
    r->flags_target = nullptr;
    // A number where a text is expected does not fill the text. If it stays null, the finish
    // function refuses an entry that needs it.
    r->string_target = nullptr;
    return true;
}

static void free_achievement_texts(cheevos_achievement_t *a)
{
    free(a->title);
    free(a->description);
    free(a->badge);
    free(a->memaddr);
    // Zeroed so that the id and points do not carry over to the next entry and a second call frees
    // only nulls.
    memset(a, 0, sizeof(*a));
}

static void free_leaderboard_texts(cheevos_leaderboard_t *l)
{
    free(l->title);
    free(l->description);
    free(l->mem);
    memset(l, 0, sizeof(*l));
}

// Moves the built entry into the next core or unofficial slot. Returns false, which stops the
// parse, when the flags ask for a slot but a text is missing or the counted slots are used up. An
// entry with other flags is freed and the parse goes on.
static bool finish_achievement(cheevos_patch_reader_t *r)
{
    cheevos_achievement_t *slot = nullptr;
    cheevos_patchdata_t *p = r->patch;
    if (r->flags == 3 && r->core_index < p->core_count)
        slot = &p->core[r->core_index++];
    else if (r->flags == 5 && r->unofficial_index < p->unofficial_count)
        slot = &p->unofficial[r->unofficial_index++];
    bool had_slot = r->flags == 3 || r->flags == 5;
    // Reset so that a following object without flags is not filed under this one's.
    r->flags = 0;
    cheevos_achievement_t *a = &r->ach;
    if (slot && a->title && a->description && a->badge && a->memaddr)
    {
        *slot = *a;
        // The slot owns the texts now. Clearing the source keeps the next entry and the final
        // cleanup from freeing them a second time.
        memset(a, 0, sizeof(*a));
        return true;
    }
    free_achievement_texts(a);
    return !had_slot;
}

// Works like finish_achievement, with the id key deciding whether a slot is wanted. A missing
// format is no failure and is stored as 0.
static bool finish_leaderboard(cheevos_patch_reader_t *r)
{
    cheevos_leaderboard_t *slot = nullptr;
    cheevos_patchdata_t *p = r->patch;
    if (r->lboard_pending && r->lboard_index < p->leaderboard_count)
        slot = &p->leaderboards[r->lboard_index++];
    bool had_slot = r->lboard_pending;
    r->lboard_pending = false;
    cheevos_leaderboard_t *l = &r->lb;
    bool ok = true;
    if (slot && l->title && l->description && l->mem)
    {
        l->format = r->format ? ach_parse_format(r->format) : 0;
        *slot = *l;
        memset(l, 0, sizeof(*l));
    }
    else
    {
        free_leaderboard_texts(l);
        ok = !had_slot;
    }
    // Freed on both paths, so that one leaderboard's format does not reach the next.
    free(r->format);
    r->format = nullptr;
    return ok;
}

static bool patch_object_end(void *ctx)
{
    cheevos_patch_reader_t *r = (cheevos_patch_reader_t *)ctx;
    r->string_target = nullptr;
    r->number_target = nullptr;
    r->flags_target = nullptr;
    // An object that closes inside a list is taken as one whole entry. Achievements are tested
    // first, as in patch_key, so that an entry is finished as the kind it was read as.
    if (r->in_achievements)
        return finish_achievement(r);
    if (r->in_leaderboards)
        return finish_leaderboard(r);
    return true;
}

static bool patch_array_end(void *ctx)
{
    cheevos_patch_reader_t *r = (cheevos_patch_reader_t *)ctx;
    r->in_achievements = r->in_leaderboards = false;
    return true;
}

void cheevos_free_patchdata(cheevos_patchdata_t *patch)
{
    if (!patch)
        return;
    // The counts are set before the arrays are known to exist, so after a failed allocation a
    // count can stand beside a null array.
    for (uint32_t i = 0; patch->core && i < patch->core_count; i++)
        free_achievement_texts(&patch->core[i]);
    for (uint32_t i = 0; patch->unofficial && i < patch->unofficial_count; i++)
        free_achievement_texts(&patch->unofficial[i]);
    for (uint32_t i = 0; patch->leaderboards && i < patch->leaderboard_count; i++)
        free_leaderboard_texts(&patch->leaderboards[i]);
    free(patch->core);
    free(patch->unofficial);
    free(patch->leaderboards);
    free(patch->title);
    free(patch->richpresence_script);
    memset(patch, 0, sizeof(*patch));
}

int cheevos_json_parse_patchdata(const char *json, cheevos_patchdata_t *patch)
{
    // Whatever patch held is overwritten without being freed, so a filled one must go through
    // cheevos_free_patchdata first.
    memset(patch, 0, sizeof(*patch));
    if (!json)
        return -1;
    cheevos_patch_counts_t counts = {};
    if (!json_parse_string(json, &counts, cheevos_json_options, count_key, nullptr, count_number,
                           nullptr, nullptr, nullptr, count_array_end, nullptr, nullptr, nullptr) ||
        counts.error_seen)
        return -1;
    patch->core_count = counts.core_count;
    patch->unofficial_count = counts.unofficial_count;
    patch->leaderboard_count = counts.leaderboard_count;
    // The extra element keeps the size above zero, so a null result means out of memory even for a
    // game with no entries.
    patch->core =
        (cheevos_achievement_t *)calloc(counts.core_count + 1, sizeof(cheevos_achievement_t));
    patch->unofficial =
        (cheevos_achievement_t *)calloc(counts.unofficial_count + 1, sizeof(cheevos_achievement_t));
    patch->leaderboards = (cheevos_leaderboard_t *)calloc(counts.leaderboard_count + 1,
                                                          sizeof(cheevos_leaderboard_t));
    if (!patch->core || !patch->unofficial || !patch->leaderboards)
    {
        cheevos_free_patchdata(patch);
        return -1;
    }
    cheevos_patch_reader_t r = {};
    r.patch = patch;
    bool ok = json_parse_string(json, &r, cheevos_json_options, patch_key, patch_string,
                                patch_number, nullptr, patch_object_end, nullptr, patch_array_end,
                                nullptr, nullptr, nullptr);
    // Frees what an unfinished entry still holds, after success and failure alike. Entries already
    // moved to a slot were zeroed in the reader, so their texts are not touched.
    free_achievement_texts(&r.ach);
    free_leaderboard_texts(&r.lb);
    free(r.format);
    if (!ok)
    {
        cheevos_free_patchdata(patch);
        return -1;
    }
    return 0;
}

/* ---- unlock lists ---- */

struct cheevos_unlocks_t
{
    // A single flag, not a depth. For {"Ids":[4,7],"N":2} the array start lets 4 and 7 through,
    // and the array end shuts the gate before 2.
    bool in_array;
    cheevos_unlock_cb callback;
    void *userdata;
};

static bool unlocks_number(void *ctx, const char *text, size_t len)
{
    cheevos_unlocks_t *u = (cheevos_unlocks_t *)ctx;
    (void)len;
    if (u->in_array && u->callback)
        u->callback((uint32_t)strtol(text, nullptr, 10), u->userdata);
    return true;
}

static bool unlocks_array_start(void *ctx)
{
    ((cheevos_unlocks_t *)ctx)->in_array = true;
    return true;
}

static bool unlocks_other(void *ctx)
{
    ((cheevos_unlocks_t *)ctx)->in_array = false;
    return true;
}

// Ids reach the callback while the text is still being parsed, so some may already have been
// delivered when the result is false.
bool cheevos_json_parse_unlocks(const char *json, cheevos_unlock_cb callback, void *userdata)
{
    if (!json)
        return false;
    cheevos_unlocks_t u = {false, callback, userdata};
    return json_parse_string(json, &u, cheevos_json_options, nullptr, nullptr, unlocks_number,
                             unlocks_other, unlocks_other, unlocks_array_start, unlocks_other,
                             nullptr, nullptr, nullptr);
}
