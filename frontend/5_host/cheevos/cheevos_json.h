// The achievements service's JSON answers: a single-field lookup by key hash, the patch data of
// one game, and unlock lists. Keys are compared by their djb2 hash only.
#ifndef QUORVANE_CHEEVOS_JSON_H
#define QUORVANE_CHEEVOS_JSON_H

#include <cstddef>
#include <cstdint>

#define CHEEVOS_JSON_KEY_ERROR 0x0D2011CFu
#define CHEEVOS_JSON_KEY_TOKEN 0x0E2DBD26u
#define CHEEVOS_JSON_KEY_GAMEID 0xB4960EECu

struct cheevos_achievement_t
{
    char *title;
    char *description;
    char *badge;
    char *memaddr; // null once the definition is unsupported
    uint32_t id;
    uint32_t points;
    int64_t unlock_time;
    // 1 locked in softcore, 2 locked in hardcore, 4 unofficial.
    uint8_t active;
    // Menu section (CHEEVOS_MENU_BUCKET_*), measured progress in percent (0 unknown), which
    // image badge_texture holds (0 unlocked, 1 locked, 2 and above the placeholder) and the
    // loaded badge texture (0 none).
    uint8_t bucket;
    uint8_t progress;
    uint8_t badge_kind;
    uintptr_t badge_texture;
};

struct cheevos_leaderboard_t
{
    char *title;
    char *description;
    char *mem; // null once the definition is unsupported
    uint32_t id;
    int format;
};

struct cheevos_patchdata_t
{
    char *title;
    cheevos_achievement_t *core;
    cheevos_achievement_t *unofficial;
    cheevos_leaderboard_t *leaderboards;
    char *richpresence_script;
    uint32_t game_id;
    uint32_t console_id;
    uint32_t core_count;
    uint32_t unofficial_count;
    uint32_t leaderboard_count;
};

uint32_t cheevos_djb2(const char *text, size_t len);

// The first scalar that follows a key of this hash, at any depth: 0 found, -1 not found. dest
// always ends up a string (empty when nothing was found).
int cheevos_json_get_value(const char *json, uint32_t key_hash, char *dest, size_t size);

// 0 with the patch data filled, -1 (patch data left empty) for a document that cannot be read,
// carries an error text or holds an achievement or leaderboard with a missing text.
int cheevos_json_parse_patchdata(const char *json, cheevos_patchdata_t *patch);
void cheevos_free_patchdata(cheevos_patchdata_t *patch);

// Calls back with every number found directly inside an array; false when the text is no JSON.
typedef void (*cheevos_unlock_cb)(uint32_t id, void *userdata);
bool cheevos_json_parse_unlocks(const char *json, cheevos_unlock_cb callback, void *userdata);

#endif
