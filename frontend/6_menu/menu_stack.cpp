// The menu stack and its entries: creating and freeing the stack, appending and prepending
// entries with their callbacks records, popping and flushing, entry views, list titles, search
// terms, finding entries by text, alphabetical jump points and the entries request switch.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include <compat/strcasestr.h>
#include <compat/strl.h>
#include <log/log.h>
#include <string/stdstring.h>

#include "1_base/messages/messages.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_sys.h"
#include "4_platform/input/input_driver.h"
#include "6_menu/menu_driver.h"
#include "6_menu/menu_entry_types.h"

// Owns the single menu state and maintains its two kinds of list: the stack of opened menus and
// the selection list of entries shown for the top one. Adding an entry announces it to the active
// menu driver, attaches a callbacks record in its actiondata, looks up a setting and binds the
// callbacks; entry views, titles and searches later read that record. The title cache and search
// terms sit in the top stack item's record, so they disappear when that menu is popped. Changes to
// the stack are followed by a rebuild of the list only if a refresh is requested through
// menu_entries_request().
static menu_state_t g_menu_state;

// Copies at most size - 1 bytes and ends the result with a zero byte: "abcdef" into a buffer of 4
// becomes "abc". A null source gives an empty string, and memmove allows source and destination to
// overlap.
void menu_copy_text(char *dst, size_t size, const char *src)
{
    if (!dst || !size)
        return;
    size_t n = src ? std::strlen(src) : 0;
    if (n >= size)
        n = size - 1;
    if (n)
        std::memmove(dst, src, n);
    dst[n] = '\0';
}

menu_state_t *menu_state_get_ptr(void)
{
    return &g_menu_state;
}

// Key events reach the screensaver first: one that is not kept ends it, and every press outside it
// starts the idle time again.
static bool screensaver_shown(void)
{
    return g_menu_state.screensaver_active;
}

static void screensaver_wake(void)
{
    // The flag drops before the driver is told, so code run by the request already sees the
    // screensaver as ended.
    g_menu_state.screensaver_active = false;
    g_menu_state.input_last_time = host_time_usec();
    menu_env_request_t req = {nullptr, MENU_ENV_SCREENSAVER_OFF};
    menu_driver_request(MENU_REQ_ENVIRONMENT, &req);
}

static void key_pressed(void)
{
    g_menu_state.input_last_time = host_time_usec();
}

static const input_keyboard_menu_hooks keyboard_menu_hooks = {screensaver_shown, screensaver_wake,
                                                              key_pressed};
void menu_stack_install(void)
{
    input_keyboard_set_menu_hooks(&keyboard_menu_hooks);
}

static const menu_driver_t *active_driver(void)
{
    return menu_state_get_ptr()->menu_driver_ctx;
}

static void *active_userdata(void)
{
    return menu_state_get_ptr()->menu_userdata;
}

// ---- The stack -----------------------------------------------------------------------------

static void free_item_data(file_list_item *item)
{
    std::free(item->userdata);
    std::free(item->actiondata);
    item->userdata = nullptr;
    item->actiondata = nullptr;
}

static void menu_list_free_list(const menu_driver_t *driver, file_list *list)
{
    if (!list)
        return;
    for (size_t i = 0; i < list->size; i++)
    {
        // The driver's callback runs before the item's data is freed, so it can still read it.
        if (driver && driver->list_free)
            driver->list_free(list, i, list->size);
        free_item_data(&list->list[i]);
    }
    file_list_deinit(list);
    std::free(list);
}

// Accepts a list that is only partly built, with null arrays or null slots, because
// menu_list_new() uses it to clean up after a failed allocation.
void menu_list_free(const menu_driver_t *driver, menu_list_t *list)
{
    if (!list)
        return;
    for (size_t i = 0; list->menu_stack && i < list->menu_stack_size; i++)
        menu_list_free_list(driver, list->menu_stack[i]);
    for (size_t i = 0; list->selection_buf && i < list->selection_buf_size; i++)
        menu_list_free_list(driver, list->selection_buf[i]);
    std::free(list->menu_stack);
    std::free(list->selection_buf);
    std::free(list);
}

// Builds one stack level and one selection list, both empty. The caller owns the result and
// releases it with menu_list_free(); on failure nothing is left allocated.
menu_list_t *menu_list_new(const menu_driver_t *driver)
{
    menu_list_t *list = (menu_list_t *)std::calloc(1, sizeof(*list));
    if (!list)
        return nullptr;
    list->menu_stack = (file_list **)std::calloc(1, sizeof(file_list *));
    list->selection_buf = (file_list **)std::calloc(1, sizeof(file_list *));
    if (list->menu_stack)
    {
        // The size is set before the slot is filled. If the inner calloc fails, the slot is null
        // and the cleanup passes over it.
        list->menu_stack_size = 1;
        list->menu_stack[0] = (file_list *)std::calloc(1, sizeof(file_list));
    }
    if (list->selection_buf)
    {
        list->selection_buf_size = 1;
        list->selection_buf[0] = (file_list *)std::calloc(1, sizeof(file_list));
    }
    // The arrays are tested before their first slots, so the short circuit keeps a null array from
    // being indexed.
    if (!list->menu_stack || !list->selection_buf || !list->menu_stack[0] ||
        !list->selection_buf[0])
    {
        menu_list_free(driver, list);
        return nullptr;
    }
    return list;
}

file_list *menu_entries_get_menu_stack_ptr(void)
{
    menu_list_t *l = g_menu_state.menu_list;
    // Slot 0 is read without a check because menu_list_new() returns no list in which it is null.
    return l ? l->menu_stack[0] : nullptr;
}

file_list *menu_entries_get_selection_buf_ptr(void)
{
    menu_list_t *l = g_menu_state.menu_list;
    return l ? l->selection_buf[0] : nullptr;
}

size_t menu_entries_get_stack_size(void)
{
    file_list *s = menu_entries_get_menu_stack_ptr();
    return s ? s->size : 0;
}

size_t menu_entries_get_size(void)
{
    file_list *s = menu_entries_get_selection_buf_ptr();
    return s ? s->size : 0;
}

// The text belongs to the top stack item and is valid only until that item is popped or the stack
// changes. Null means there is no stack or it is empty.
const char *menu_entries_get_label(void)
{
    file_list *s = menu_entries_get_menu_stack_ptr();
    if (!s || !s->size)
        return nullptr;
    return s->list[s->size - 1].label;
}

// The record may be null even when the stack has items, since an item stays in its list when its
// record could not be allocated.
static menu_entry_callbacks_t *top_record(void)
{
    file_list *s = menu_entries_get_menu_stack_ptr();
    if (!s || !s->size)
        return nullptr;
    return (menu_entry_callbacks_t *)s->list[s->size - 1].actiondata;
}

// ---- The list builder and the settings, as the stack reaches them ---------------------------

static const menu_list_builder_hooks *g_list_builder = nullptr;
static const menu_entry_setting_hooks *g_entry_settings = nullptr;

void menu_list_set_builder_hooks(const menu_list_builder_hooks *hooks)
{
    g_list_builder = hooks;
}

bool menu_list_build_and_process(unsigned kind, menu_list_info_t *info, settings_t *settings)
{
    // Nothing is processed unless the build succeeded. Before the builder hooks are set, each call
    // returns false.
    if (!g_list_builder || !info || !info->list || !g_list_builder->build(kind, info, settings))
        return false;
    return g_list_builder->process(info);
}

void menu_list_info_free(menu_list_info_t *info)
{
    if (!info)
        return;
    // Holds the addresses of the fields and not their values, so each field can be nulled after
    // its free and a second call does no harm.
    char **owned[] = {&info->extensions, &info->path_secondary, &info->query, &info->label,
                      &info->path};
    for (char **p : owned)
    {
        std::free(*p);
        *p = nullptr;
    }
}

void menu_stack_set_setting_hooks(const menu_entry_setting_hooks *hooks)
{
    g_entry_settings = hooks;
}

static const setting_entry_t *setting_of_id(unsigned enum_idx)
{
    // Until the hooks are set, entries are still added but carry a null setting.
    return g_entry_settings ? g_entry_settings->find_by_msg_id(enum_idx) : nullptr;
}

static const setting_entry_t *setting_of_name(const char *label)
{
    return g_entry_settings ? g_entry_settings->find_by_name(label) : nullptr;
}

// ---- Appending entries ---------------------------------------------------------------------

// Label ids whose entries never edit a setting, even where a setting shares the id.
static bool label_id_has_no_setting(unsigned enum_idx)
{
    return enum_idx == MSG_ID_KEY_PLAYLIST_COLLECTION_ENTRY || enum_idx == MSG_ID_KEY_VDB_ENTRY ||
           enum_idx == MSG_ID_KEY_PLAYLIST_ENTRY || enum_idx == MSG_ID_KEY_EXPLORE_ITEM;
}

// Announces item idx of list to the driver, then gives it a fresh callbacks record. False when
// the record cannot be allocated (the item is left without one).
static menu_entry_callbacks_t *attach_record(file_list *list, size_t idx, const char *path,
                                             const char *label, unsigned enum_idx, unsigned type)
{
    const menu_driver_t *driver = active_driver();
    if (driver && driver->list_insert)
    {
        const char *menu_label = menu_entries_get_label();
        // The driver gets its own copy of the label, freed right after the call, so it must not
        // keep the pointer. An empty label or a failed copy reaches it as null.
        char *copy = menu_label && *menu_label ? strdup(menu_label) : nullptr;
        driver->list_insert(active_userdata(), list, path, copy, label, idx, type);
        std::free(copy);
    }
    // Fetched after the driver call, so that a change to the list's storage made there cannot
    // leave a stale pointer.
    file_list_item *item = &list->list[idx];
    std::free(item->actiondata);
    item->actiondata = nullptr;
    // Zeroed memory matters here: it means no callbacks, empty title and sublabel caches and no
    // search terms.
    menu_entry_callbacks_t *cbs = (menu_entry_callbacks_t *)std::calloc(1, sizeof(*cbs));
    if (!cbs)
        return nullptr;
    cbs->label_msg_id = enum_idx;
    item->actiondata = cbs;
    return cbs;
}

// The label may be empty but not null. False does not always mean that nothing was added: if only
// the record fails, the item remains in the list without one, which menu_entry_get() handles.
bool menu_entries_append(file_list *list, const char *path, const char *label, unsigned enum_idx,
                         unsigned type, size_t directory_ptr, size_t entry_idx)
{
    if (!list || !label)
        return false;
    if (!file_list_append(list, path, label, type, directory_ptr, entry_idx))
        return false;
    size_t idx = list->size - 1;
    menu_entry_callbacks_t *cbs = attach_record(list, idx, path, label, enum_idx, type);
    if (!cbs)
        return false;
    if (!label_id_has_no_setting(enum_idx))
        cbs->setting = setting_of_id(enum_idx);
    menu_entry_bind_callbacks(&g_menu_state, active_driver(), nullptr, cbs, path, label, type, idx);
    return true;
}

void menu_entries_append_by_name(file_list *list, const char *path, const char *label,
                                 unsigned type)
{
    if (!list || !label)
        return;
    if (!file_list_append(list, path, label, type, 0, 0))
        return;
    size_t idx = list->size - 1;
    // The message id is 0 because this variant finds its setting by the label text and not by an
    // id.
    menu_entry_callbacks_t *cbs = attach_record(list, idx, path, label, 0, type);
    if (!cbs)
        return;
    cbs->setting = setting_of_name(label);
    menu_entry_bind_callbacks(&g_menu_state, active_driver(), list, cbs, path, label, type, idx);
}

void menu_entries_prepend(file_list *list, const char *path, const char *label, unsigned enum_idx,
                          unsigned type)
{
    if (!list || !label)
        return;
    if (!file_list_prepend(list, path, label, type, 0, 0))
        return;
    // The new entry is at index 0 and the older ones have moved up by one. This function does not
    // move selection_ptr along with them.
    menu_entry_callbacks_t *cbs = attach_record(list, 0, path, label, enum_idx, type);
    if (!cbs)
        return;
    cbs->setting = setting_of_id(enum_idx);
    menu_entry_bind_callbacks(&g_menu_state, active_driver(), list, cbs, path, label, type, 0);
}

// ---- Popping and flushing ------------------------------------------------------------------

bool menu_list_pop_stack(const menu_driver_t *driver, void *userdata, menu_list_t *list,
                         size_t level, size_t *selection)
{
    if (!list || level >= list->menu_stack_size || !list->menu_stack[level])
        return false;
    file_list *stack = list->menu_stack[level];
    if (stack->size)
    {
        size_t last = stack->size - 1;
        if (driver && driver->list_free)
            driver->list_free(stack, last, last);
        // Must come before file_list_pop(), while the item can still be reached through the list.
        free_item_data(&stack->list[last]);
        file_list_pop(stack, selection);
        // Called after the pop, so the driver sees the shortened stack.
        if (driver && driver->list_set_selection)
            driver->list_set_selection(userdata, stack);
    }
    return true;
}

void menu_list_flush_stack(const menu_driver_t *driver, void *userdata, menu_state_t *state,
                           menu_list_t *list, const char *label, unsigned type)
{
    // This is the argument for the refresh request and not a refresh switch: false selects
    // entries_need_refresh, true would select the nonblocking flag.
    bool blocking = false;
    menu_entries_request(MENU_ENTRIES_SET_REFRESH, &blocking);
    if (!list || !list->menu_stack || !list->menu_stack[0])
        return;
    file_list *stack = list->menu_stack[0];
    // An empty stack counts as a match, which keeps the code below from reading index size - 1 of
    // nothing. A given label decides alone; the type is compared only when the label is null.
    auto matches = [&]()
    {
        if (!stack->size)
            return true;
        const file_list_item &top = stack->list[stack->size - 1];
        if (label)
            return top.label && std::strcmp(top.label, label) == 0;
        return top.type == type;
    };
    // The bottom menu is kept even if it does not match. From main, settings, video, the label
    // "main" pops two levels, and a label that is nowhere in the stack ends at main as well.
    while (!matches() && stack->size > 1)
    {
        // Starts as the current selection, so selection_ptr keeps its value if the pop does not
        // write a new one.
        size_t selection = state->selection_ptr;
        if (driver && driver->list_cache)
            driver->list_cache(userdata, 0, 0);
        menu_list_pop_stack(driver, userdata, list, 0, &selection);
        menu_entries_request(MENU_ENTRIES_SET_REFRESH, &blocking);
        state->selection_ptr = selection;
    }
}

void menu_entries_pop_stack(size_t *selection, bool animate)
{
    menu_list_t *list = g_menu_state.menu_list;
    // The bottom menu is never popped from here; with a stack of one the call does nothing and
    // leaves selection untouched.
    if (!list || menu_entries_get_stack_size() <= 1)
        return;
    const menu_driver_t *driver = active_driver();
    bool blocking = false;
    // The driver caches the old list before the pop removes the item. With animate false both this
    // and the refresh request are skipped, so the caller has to ask for a refresh itself.
    if (animate && driver && driver->list_cache)
        driver->list_cache(active_userdata(), 0, 0);
    menu_list_pop_stack(driver, active_userdata(), list, 0, selection);
    if (animate)
        menu_entries_request(MENU_ENTRIES_SET_REFRESH, &blocking);
}

// ---- Entry views ---------------------------------------------------------------------------

// What a password entry's view shows while it holds a value: a fixed mask, so the view never
// tells the length of the secret.
static const char k_password_mask[] = "********";

// Fills only the parts whose enabled flags the caller has set, so the caller must zero the view
// and set those flags first. A null list means the current selection list. With an index past the
// end the view is left untouched, which is why old contents must not remain in it.
void menu_entry_get(menu_entry_t *entry, size_t level, size_t i, file_list *list,
                    bool use_representation)
{
    (void)level;
    if (!entry)
        return;
    if (!list)
        list = menu_entries_get_selection_buf_ptr();
    if (!list || i >= list->size)
        return;
    const file_list_item &item = list->list[i];
    entry->entry_idx = item.entry_idx;
    entry->idx = (unsigned)i;
    entry->type = item.type;
    if (entry->label_enabled)
        menu_copy_text(entry->label, sizeof(entry->label), item.label);

    menu_entry_callbacks_t *cbs = (menu_entry_callbacks_t *)item.actiondata;
    bool path_enabled = entry->path_enabled;
    char scratch[256];
    scratch[0] = '\0';
    const char *menu_label = menu_entries_get_label();
    if (cbs)
    {
        entry->enum_idx = cbs->label_msg_id;
        entry->checked = cbs->check_mark;
        if (entry->rich_label_enabled && cbs->cb_label)
        {
            cbs->cb_label(list, item.type, (unsigned)i, menu_label, item.path, entry->rich_label,
                          sizeof(entry->rich_label));
            // Without a rich label the path is filled in even if it was not asked for, so the view
            // still has a text to show.
            if (!entry->rich_label[0])
                path_enabled = true;
        }
        if ((path_enabled || entry->value_enabled) && use_representation && cbs->cb_value_text)
        {
            // One callback yields both the value and the path text. The part that is not wanted
            // gets a size of 0, so each value callback has to accept a zero size and write nothing
            // there.
            cbs->cb_value_text(list, &entry->spacing, item.type, (unsigned)i, menu_label,
                               entry->value, entry->value_enabled ? sizeof(entry->value) : 0,
                               item.path, scratch, path_enabled ? sizeof(scratch) - 1 : 0);
            if (entry->value_enabled && entry->value[0] &&
                cbs->label_msg_id == MSG_ID_KEY_CHEEVOS_PASSWORD)
                menu_copy_text(entry->password_value, sizeof(entry->password_value),
                               k_password_mask);
        }
        if (entry->sublabel_enabled)
        {
            // The sublabel is computed once per record and then reused. Text that depends on
            // changing state stays as it first was until the cache is emptied or the list is
            // rebuilt.
            if (cbs->sublabel_cache[0])
                menu_copy_text(entry->sublabel, sizeof(entry->sublabel), cbs->sublabel_cache);
            else if (cbs->cb_sublabel &&
                     cbs->cb_sublabel(list, item.type, (unsigned)i, menu_label, item.path,
                                      entry->sublabel, sizeof(entry->sublabel)) > 0)
                menu_copy_text(cbs->sublabel_cache, sizeof(cbs->sublabel_cache), entry->sublabel);
        }
    }

    if (!path_enabled)
        return;
    const setting_entry_t *setting = cbs ? (const setting_entry_t *)cbs->setting : nullptr;
    const char *setting_text =
        setting && g_entry_settings ? g_entry_settings->path_text(setting) : nullptr;
    // Order of preference: the item's raw path when no representation is wanted, then the
    // setting's text, then what the value callback wrote. With use_representation set the raw path
    // is never copied here, and without it scratch is empty because the callback did not run.
    if (item.path && *item.path && !use_representation)
        menu_copy_text(entry->path, sizeof(entry->path), item.path);
    else if (setting_text)
        menu_copy_text(entry->path, sizeof(entry->path), setting_text);
    else if (scratch[0])
        menu_copy_text(entry->path, sizeof(entry->path), scratch);
}

// ---- Titles and search terms ---------------------------------------------------------------

int menu_entries_get_title(char *s, size_t len)
{
    file_list *stack = menu_entries_get_menu_stack_ptr();
    menu_entry_callbacks_t *cbs = top_record();
    if (!stack || !cbs)
        return -1;
    if (!cbs->cb_title)
        return 0;
    if (cbs->title_cache[0])
    {
        menu_copy_text(s, len, cbs->title_cache);
        return 0;
    }
    const file_list_item &top = stack->list[stack->size - 1];
    int ret = cbs->cb_title(top.path, top.label, top.type, s, len);
    // Only a result of 1 marks a title that may be reused; after any other result the callback
    // runs again on the next request.
    if (ret == 1)
        menu_copy_text(cbs->title_cache, sizeof(cbs->title_cache), s);
    return ret;
}

void menu_entries_append_title_path(char *s, size_t len)
{
    const menu_entry_callbacks_t *terms = menu_search_terms_get();
    // strlcat needs a terminated string to append to, so a buffer with no zero byte within len is
    // refused.
    if (!terms || !s || !len || !std::memchr(s, '\0', len))
        return;
    for (size_t i = 0; i < terms->search_term_count; i++)
    {
        // With the title "Games" and the terms "race" and "blue" the result is "Games > race >
        // blue", cut at len if it does not fit.
        strlcat(s, " > ", len);
        strlcat(s, terms->search_terms[i], len);
    }
}

bool menu_search_terms_push(const char *text)
{
    menu_entry_callbacks_t *cbs = top_record();
    if (!cbs || !text || !*text || cbs->search_term_count >= MENU_SEARCH_TERMS_MAX)
        return false;
    char term[MENU_SEARCH_TERM_SIZE];
    // The text is cut to the stored length before it is compared. Two long texts that differ only
    // past the cut therefore count as the same term, and the second is refused.
    menu_copy_text(term, sizeof(term), text);
    for (size_t i = 0; i < cbs->search_term_count; i++)
        if (std::strcmp(cbs->search_terms[i], term) == 0)
            return false;
    std::memcpy(cbs->search_terms[cbs->search_term_count], term, sizeof(term));
    cbs->search_term_count++;
    return true;
}

menu_entry_callbacks_t *menu_search_terms_get(void)
{
    menu_entry_callbacks_t *cbs = top_record();
    // Null stands for no active search, so a caller can test the pointer and need not look at the
    // count.
    return cbs && cbs->search_term_count ? cbs : nullptr;
}

// ---- Finding entries -----------------------------------------------------------------------

bool menu_entries_find(const char *text, size_t *idx)
{
    file_list *stack = menu_entries_get_menu_stack_ptr();
    file_list *list = menu_entries_get_selection_buf_ptr();
    if (!stack || !list || !text || !*text)
        return false;
    // A single letter is compared with the first character of each entry only, because a search
    // anywhere in the text would match nearly every one.
    bool letter = text[1] == '\0' && char_is_alpha(text[0]);
    char folded = (char)std::tolower((unsigned char)text[0]);
    bool found = false;
    for (size_t i = 0; i < list->size; i++)
    {
        unsigned type = list->list[i].type;
        if (type == ENTRY_TYPE_PARENT_DIRECTORY || type == ENTRY_TYPE_USE_DIRECTORY ||
            type == ENTRY_TYPE_SCAN_DIRECTORY || type == ENTRY_TYPE_SCAN_DIRECTORY_ALT)
            continue;
        menu_entry_t entry;
        // The view is zeroed and asks for the rich label and the path, so the search runs over the
        // text the user sees and not over the stored path.
        std::memset(&entry, 0, sizeof(entry));
        entry.path_enabled = true;
        entry.rich_label_enabled = true;
        menu_entry_get(&entry, 0, i, list, true);
        const char *shown = entry.rich_label[0] ? entry.rich_label : entry.path;
        if (!*shown)
            continue;
        if (letter)
        {
            if (std::tolower((unsigned char)shown[0]) == folded)
            {
                if (idx)
                    *idx = i;
                return true;
            }
            continue;
        }
        const char *at = strcasestr_vexa__(shown, text);
        if (!at)
            continue;
        if (idx)
            *idx = i;
        if (at == shown)
            return true;
        found = true;
    }
    return found;
}

// The type alone can qualify a menu, even with a null label. Otherwise the label must equal one of
// the names exactly, case included.
bool menu_list_supports_search(const char *menu_label, unsigned type)
{
    if (type == ENTRY_TYPE_PLAYLIST_COLLECTION || (type >= 110 && type <= 114) || type == 170)
        return true;
    if (!menu_label || !*menu_label)
        return false;
    static const char *const labels[] = {
        "load_recent", "deferred_favorites_list", "deferred_images_list", "deferred_music_list",
        "deferred_video_list", "core_updater", "favorites", "video_shader_preset",
        "video_shader_pass", "cheat_file_load", "cheat_file_load_append", "input_overlay",
        "deferred_core_manager_list",
        // The folder browsers of Import Content filter as Load
        // Content's browser does, rather than jump.
        "scan_directory", "scan_file", "manual_content_scan_dir"};
    for (const char *l : labels)
        if (std::strcmp(menu_label, l) == 0)
            return true;
    return false;
}

// ---- Selection and small state -------------------------------------------------------------

size_t menu_selection_get(void)
{
    return g_menu_state.selection_ptr;
}

void menu_selection_set(size_t idx)
{
    // The index is not checked against the list here; building the jump points later pulls it back
    // if it lies past the end.
    g_menu_state.selection_ptr = idx;
}

const char *menu_pending_selection_get(void)
{
    return g_menu_state.pending_selection;
}

void menu_pending_selection_set(const char *text)
{
    menu_copy_text(g_menu_state.pending_selection, sizeof(g_menu_state.pending_selection), text);
}

bool menu_screensaver_supported_get(void)
{
    return g_menu_state.screensaver_supported;
}

// ---- Jump points ---------------------------------------------------------------------------

static int scroll_key(const file_list_item &item)
{
    // The alternative text is preferred over the path. Letters are folded to lower case, and
    // everything else falls on one of the two neighbours of the alphabet: '`' comes just before
    // 'a' and '{' just after 'z'. So "Zoo" gives 'z', "7th" gives '`' and "~x" gives '{'.
    const char *text = item.alt && *item.alt ? item.alt : item.path;
    if (!text || !*text)
        return '`';
    // The signed type makes bytes of 0x80 and above negative, so a name starting with a non-ASCII
    // UTF-8 character sorts with the digits and signs before 'a'.
    signed char c = (signed char)text[0];
    if (c >= 'A' && c <= 'Z')
        c = (signed char)(c - 'A' + 'a');
    if (c < 'a')
        return '`';
    if (c > 'z')
        return '{';
    return c;
}

// At most 56 points count; once they are all used, later points overwrite the last one, so the
// end of the list is always the last counted point.
static void scroll_index_add(size_t at)
{
    menu_state_t *ms = &g_menu_state;
    const unsigned most = MENU_SCROLL_INDICES_MAX - 1;
    if (ms->scroll.index_size < most)
        ms->scroll.index_list[ms->scroll.index_size++] = at;
    else
        ms->scroll.index_list[most - 1] = at;
}

static void build_scroll_indices(file_list *list)
{
    menu_state_t *ms = &g_menu_state;
    if (list->size)
    {
        ms->scroll.index_list[0] = 0;
        ms->scroll.index_size = 1;
        int prev = scroll_key(list->list[0]);
        for (size_t i = 1; i < list->size; i++)
        {
            int key = scroll_key(list->list[i]);
            // A point is also set where the directories end, because the first file often has a
            // lower letter than the last directory and would not count as a rise. Directories
            // "art", "music" followed by files "a.txt", "b.txt" give the points 0, 1, 2, 3 and
            // then 3 again for the end of the list.
            bool leaves_dirs = list->list[i - 1].type == ENTRY_TYPE_DIRECTORY &&
                               list->list[i].type != ENTRY_TYPE_DIRECTORY;
            if (leaves_dirs || key > prev)
                scroll_index_add(i);
            prev = key;
        }
        // The end is added without a check, so the last point can appear twice.
        scroll_index_add(list->size - 1);
    }
    // The selection is checked against the list on display, which need not be the list passed in.
    file_list *current = menu_entries_get_selection_buf_ptr();
    if (!menu_entries_get_menu_stack_ptr() || !current || !current->size)
        ms->selection_ptr = 0;
    else if (ms->selection_ptr >= current->size)
    {
        // An index past the end moves to the last entry: 9 in a list of 5 becomes 4. The driver is
        // told only in this case, not when an empty list resets the index to 0.
        ms->selection_ptr = current->size - 1;
        const menu_driver_t *driver = active_driver();
        if (driver && driver->navigation_set)
            driver->navigation_set(active_userdata(), true);
    }
}

// ---- Requests ------------------------------------------------------------------------------

bool menu_entries_request(unsigned request, void *data)
{
    switch (request)
    {
        case MENU_ENTRIES_GET_SETTINGS_LIST:
            if (!data)
                return false;
            *(setting_entry_t **)data = g_menu_state.settings_list;
            return true;
        case MENU_ENTRIES_SET_REFRESH:
        case MENU_ENTRIES_UNSET_REFRESH:
        {
            // Null data means the blocking flag.
            bool nonblocking = data && *(const bool *)data;
            bool value = request == MENU_ENTRIES_SET_REFRESH;
            if (nonblocking)
                g_menu_state.entries_nonblocking_refresh = value;
            else
                g_menu_state.entries_need_refresh = value;
            return true;
        }
        case MENU_ENTRIES_NEEDS_REFRESH:
            // The nonblocking flag hides the blocking one without clearing it. With both set the
            // answer is false, and once the nonblocking flag is unset it becomes true again.
            return g_menu_state.entries_need_refresh && !g_menu_state.entries_nonblocking_refresh;
        case MENU_ENTRIES_SET_START:
            if (!data)
                return false;
            g_menu_state.begin = (size_t) * (const uint64_t *)data;
            return true;
        case MENU_ENTRIES_GET_START:
            if (!data)
                return false;
            *(uint64_t *)data = g_menu_state.begin;
            return true;
        case MENU_ENTRIES_BUILD_SCROLL_INDICES:
            if (!data)
                return false;
            build_scroll_indices((file_list *)data);
            return true;
        case MENU_ENTRIES_LIST_DEINIT:
        {
            file_list *list = (file_list *)data;
            if (!list)
                return false;
            const menu_driver_t *driver = active_driver();
            // The driver clears its part first, while the records are still attached to the items.
            if (driver && driver->list_clear)
                driver->list_clear(list);
            for (size_t i = 0; i < list->size; i++)
            {
                std::free(list->list[i].actiondata);
                list->list[i].actiondata = nullptr;
            }
            // Only the contents go; the file_list itself stays allocated, ready to be filled
            // again, unlike in menu_list_free_list().
            file_list_clear(list);
            return true;
        }
        case MENU_ENTRIES_STACK_IS_DEEP:
            // True exactly when menu_entries_pop_stack() would have something to pop.
            return menu_entries_get_stack_size() > 1;
        default:
            break;
    }
    return true;
}

// ---- Entry type families -------------------------------------------------------------------

uint32_t menu_entry_type_member(uint32_t base, uint32_t width, uint32_t n, const char *family)
{
    // With base 1000 and width 10, member 9 becomes 1009 and member 10 is refused with
    // ENTRY_TYPE_NONE, so one family never runs into the numbers of the next.
    if (n < width)
        return base + n;
    // One line per family and process, however many members are refused.
    static const char *logged[32];
    static size_t nlogged;
    for (size_t i = 0; i < nlogged; i++)
        if (logged[i] == family)
            return ENTRY_TYPE_NONE;
    // Once all 32 slots are taken a further family is not remembered, so its line is logged at
    // each refusal.
    if (nlogged < sizeof(logged) / sizeof(logged[0]))
        logged[nlogged++] = family;
    log_warn("[Menu] More %s entries than the %u the menu can number; the rest are left out.\n",
             family ? family : "numbered", (unsigned)width);
    return ENTRY_TYPE_NONE;
}
