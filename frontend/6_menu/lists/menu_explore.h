// The explore view: an index of every playlist entry that a game database knows, filed under the
// values of ten categories, and the list that browses it by category, value and name.
#ifndef MENU_MENU_EXPLORE_H
#define MENU_MENU_EXPLORE_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include <lists/file_list.h>

struct settings_t;
struct playlist_t;
struct playlist_entry;

enum
{
    EXPLORE_CAT_DEVELOPER = 0,
    EXPLORE_CAT_PUBLISHER,
    EXPLORE_CAT_RELEASEYEAR,
    EXPLORE_CAT_USERS,
    EXPLORE_CAT_GENRE,
    EXPLORE_CAT_ORIGIN,
    EXPLORE_CAT_REGION,
    EXPLORE_CAT_FRANCHISE,
    EXPLORE_CAT_TAGS,
    EXPLORE_CAT_SYSTEM,
    EXPLORE_CAT_COUNT
};

// One distinct value of a category: its position in the category's sorted list, and its text.
struct explore_string_t
{
    uint32_t index;
    std::string text;
};

// One matched content item.
struct explore_entry_t
{
    const playlist_entry *entry;
    playlist_t *playlist;
    size_t playlist_index;
    explore_string_t *by_category[EXPLORE_CAT_COUNT];
    // Further values of the split categories.
    std::vector<explore_string_t *> extra_values;
};

struct explore_state_t
{
    std::deque<explore_string_t> strings;
    std::vector<explore_string_t *> by_category[EXPLORE_CAT_COUNT];
    std::vector<explore_entry_t> entries;
    std::vector<playlist_t *> playlists;
    std::string entry_label;
    int top_depth;
    int show_icons;
    // One texture per value of the system category, 0 where none.
    std::vector<uintptr_t> icons;
    char title[1024];
    char find_string[1024];
    bool has_unknown[EXPLORE_CAT_COUNT];
};

// The value hash: FNV-1 over the bytes from "0" up, A-Z folded to lower case; 0 becomes 1.
uint32_t explore_value_hash(const char *text);
// Builds a new index from the playlists of `playlist_directory` and the databases of
// `content_database_path`.
explore_state_t *explore_build_index(const settings_t *settings);
// The index of the view (built on its first list), and its release.
explore_state_t *explore_state_get(void);
void explore_free(void);
// Fills the explore list for the current menu stack; the number of entries.
int explore_list_build(file_list *list, settings_t *settings);
// (Re)loads the system icons of the index from the menu driver's icon folder (nothing without an
// index), and unloads them (the index stays).
void explore_load_icons(void);
void explore_unload_icons(void);
// The icon of an entry of the current explore list, or 0.
uintptr_t explore_get_entry_icon(unsigned type);

#endif
