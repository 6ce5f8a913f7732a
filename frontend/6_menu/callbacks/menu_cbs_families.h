// The entry callback families that describe and step an entry: titles, rich labels, scan, value
// texts, sub-labels, and left and right. Each binder fills one field of the record and answers 0
// when it bound something of its own, -1 when the family's default stayed (or there is no record).
#ifndef MENU_CALLBACKS_MENU_CBS_FAMILIES_H
#define MENU_CALLBACKS_MENU_CBS_FAMILIES_H

#include <cstddef>
#include <cstdint>

#include "6_menu/menu_driver.h"

// Binders, in the order menu_entry_bind_callbacks runs them.
int menu_entry_bind_scan(menu_entry_callbacks_t *cbs, unsigned type);
int menu_entry_bind_left(menu_entry_callbacks_t *cbs, const char *label, unsigned type,
                         size_t unused, const char *menu_label);
int menu_entry_bind_right(menu_entry_callbacks_t *cbs, const char *label, unsigned type,
                          size_t unused, const char *menu_label);
int menu_entry_bind_left_by_label(menu_entry_callbacks_t *cbs, const char *label,
                                  const char *menu_label);
int menu_entry_bind_right_by_label(menu_entry_callbacks_t *cbs, const char *label,
                                   const char *menu_label);
int menu_entry_bind_left_by_type(menu_entry_callbacks_t *cbs, unsigned type,
                                 const char *menu_label);
int menu_entry_bind_right_by_type(menu_entry_callbacks_t *cbs, unsigned type,
                                  const char *menu_label);
int menu_entry_bind_value_text(menu_entry_callbacks_t *cbs, const char *label, unsigned type);
int menu_entry_bind_value_text_by_label(menu_entry_callbacks_t *cbs);
int menu_entry_bind_value_text_by_type(menu_entry_callbacks_t *cbs, unsigned type);
int menu_entry_bind_title(menu_entry_callbacks_t *cbs, const char *label, unsigned type);
int menu_entry_bind_title_by_label(menu_entry_callbacks_t *cbs, const char *label);
int menu_entry_bind_label(menu_entry_callbacks_t *cbs);
int menu_entry_bind_sublabel(menu_entry_callbacks_t *cbs, const char *path, const char *label,
                             unsigned type, size_t idx);
// The text that explains an entry (its sub-label and its information screen) when the entry
// borrows the label key of something it is not: "Run" among a playlist entry's actions carries the
// key of the playlist collection, "Close Content" the key of unloading the core. 0 for every other
// entry, whose help is that of its label id.
uint32_t menu_entry_help_text_id(uint32_t label_id, unsigned type);

// Defaults the binders start from; other families and the drivers may bind them too.
int entry_title_default(const char *path, const char *label, unsigned type, char *s, size_t len);
int entry_left_default(unsigned type, const char *label, bool wraparound, size_t idx);
int entry_right_default(unsigned type, const char *label, bool wraparound, size_t idx);
int entry_left_scroll(unsigned type, const char *label, bool wraparound, size_t idx);
int entry_right_scroll(unsigned type, const char *label, bool wraparound, size_t idx);
int entry_sublabel_none(file_list *list, unsigned type, unsigned i, const char *menu_label,
                        const char *path, char *s, size_t len);

// The completion of a database scan: asks the driver to rebuild its horizontal list.
bool menu_cb_reset_horizontal_list(void);

// A catalogue text used as a printf format: the current language's text when its conversions are
// those of the English text, else the English text, so a translation can never make a caller
// read arguments it did not pass.
const char *menu_cbs_format_text(uint32_t id);
// True when both formats hold the same conversions in the same order.
bool menu_cbs_format_conversions_match(const char *a, const char *b);

// ---- Shared by the families ------------------------------------------------------------------

struct video_shader_t;

// Bounded copy into s (nothing for a zero size; a null text writes "").
void menu_cbs_put(char *s, size_t len, const char *text);
// The name a playlist file is shown by: "History" and "Favorites" for the two content playlists,
// else the file name without its "vpl" extension (any other file keeps its whole name). False,
// writing nothing, when the path has no file name.
bool menu_cbs_playlist_name(const char *path, char *s, size_t len);
// The shader the video driver runs now (its poke interface's get_current_shader), or null.
video_shader_t *menu_cbs_current_shader(void);
// The button ids in the order the remap lists show them.
extern const unsigned menu_cbs_remap_order[24];

#endif
