// The achievements list of the menu: the loaded game's achievements grouped in sections (active
// challenges, recently unlocked, almost there, locked, unlocked), the hardcore pause menu, the
// value and sub-label texts of a row, and the badge textures.
#include "5_host/cheevos/cheevos.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <features/features_cpu.h>

#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include "1_base/services/host_config.h"
#include "1_base/services/host_log.h"
#include "1_base/services/paths.h"
#include "4_platform/gfx/drawing/menu_display.h"
#include "4_platform/gfx/video/video_driver.h"
#include "4_platform/gfx/widgets/gfx_widgets.h"

namespace
{
// Row i of the list gets the type base + i, where i indexes menu_items with section headers
// counted; the fourth row therefore gets 0x40003.
const unsigned k_entry_type_base = 0x40000u;
const unsigned k_locked_entry_id = 685;
// Ten minutes in microseconds, the unit of cpu_features_get_time_usec.
const int64_t k_recent_usec = 600LL * 1000000LL;

// A row's label id, and the label text the list shows for it: the id's key where the catalogue
// has one, else its text.
const char *label_text(uint32_t id)
{
    const char *key = msg_label_key_get(id);
    if (key && std::strcmp(key, "null") != 0)
        return key;
    return msg_text_get(id);
}

// Calls fn(achievement, from_unofficial) for the core list, then the unofficial list when asked.
template <typename Fn>
void for_each_cheevo(cheevos_state_t *state, bool unofficial, Fn fn)
{
    // A false from fn leaves the whole function, so stopping in the core list also skips the
    // unofficial one. A list pointer that is null counts as empty whatever its count says.
    for (uint32_t i = 0; state->patchdata.core && i < state->patchdata.core_count; i++)
        if (!fn(&state->patchdata.core[i], false))
            return;
    for (uint32_t i = 0;
         unofficial && state->patchdata.unofficial && i < state->patchdata.unofficial_count; i++)
        if (!fn(&state->patchdata.unofficial[i], true))
            return;
}

// Linear search by achievement id. A slot without a trigger is passed over, so a later slot with
// the same id can still match; null means that nothing is being tracked for this id.
const ach_trigger_t *find_trigger(const ach_runtime_t *rt, uint32_t id)
{
    for (uint32_t i = 0; i < rt->trigger_count; i++)
        if (rt->triggers[i].id == id && rt->triggers[i].trigger)
            return rt->triggers[i].trigger;
    return nullptr;
}

// Sorts one achievement by its active bits, then by its trigger. Bit 2 clear means unlocked in
// both modes, while bit 1 clear counts only outside hardcore: active == 2 is unlocked in softcore
// but still locked in hardcore. A missing memaddr is tested first and wins over any unlock.
void update_bucket(cheevos_state_t *state, cheevos_achievement_t *c, bool hardcore)
{
    if (!c->memaddr)
    {
        c->bucket = CHEEVOS_MENU_BUCKET_UNSUPPORTED;
        return;
    }
    if (!(c->active & 2) || (!hardcore && !(c->active & 1)))
    {
        c->bucket = CHEEVOS_MENU_BUCKET_UNLOCKED;
        return;
    }
    c->bucket = CHEEVOS_MENU_BUCKET_LOCKED;
    c->progress = 0;
    const ach_trigger_t *t = find_trigger(&state->runtime, c->id);
    if (!t)
        return;
    if (t->measured_value && t->measured_target)
    {
        // Capping the value at the target keeps the result within 0 to 100, so it fits the
        // uint8_t, and the product is formed in 64 bits. For example 50 of 60 gives 83, which
        // reaches the threshold of 80 below, while 45 of 60 gives 75 and stays locked.
        uint64_t v =
            t->measured_value < t->measured_target ? t->measured_value : t->measured_target;
        c->progress = (uint8_t)(v * 100u / t->measured_target);
    }
    // A primed trigger wins over progress, so a primed achievement at 90% is listed as an active
    // challenge and not as almost there.
    if (t->state == ACH_TRIGGER_STATE_PRIMED)
        c->bucket = CHEEVOS_MENU_BUCKET_ACTIVE_CHALLENGE;
    else if (c->progress >= 80)
        c->bucket = CHEEVOS_MENU_BUCKET_ALMOST_THERE;
}

// Adds a row at the end and returns it, or null when memory runs out. A null c marks a section
// header. The returned pointer holds only until the next push, because growing may move the array.
cheevos_menu_item_t *push_item(cheevos_state_t *state, cheevos_achievement_t *c)
{
    if (state->menu_count == state->menu_capacity)
    {
        uint32_t old = state->menu_capacity;
        uint32_t cap = state->menu_items ? old + 32 : 64;
        void *grown = std::realloc(state->menu_items, (size_t)cap * sizeof(cheevos_menu_item_t));
        if (!grown)
        {
            // A failed realloc leaves the old block intact, so the rows already stored stay valid
            // and menu_count is unchanged.
            log_error("[ACHIEVEMENTS]: could not allocate space for %u menu items\n", cap);
            state->menu_capacity = state->menu_items ? old : 0;
            return nullptr;
        }
        state->menu_items = (cheevos_menu_item_t *)grown;
        state->menu_capacity = cap;
    }
    cheevos_menu_item_t *item = &state->menu_items[state->menu_count++];
    item->cheevo = c;
    item->label = 0;
    return item;
}

void append_bucket(cheevos_state_t *state, const settings_t *settings, bool unofficial,
                   uint8_t bucket)
{
    // Start of this section's rows, just after its header if it has one; the sorting below never
    // moves a row in front of it.
    const uint32_t first = state->menu_count;
    for_each_cheevo(state, unofficial,
                    [&](cheevos_achievement_t *c, bool from_unofficial)
                    {
                        if (c->bucket != bucket)
                            return true;
                        cheevos_menu_item_t *item = push_item(state, c);
                        if (!item)
                            return false;
                        // In the unlocked sections, bit 2 still set means that only the softcore
                        // unlock exists (681), and clear gives 684. Elsewhere an unofficial
                        // achievement gets 693 whatever its bits are, and 681 marks one that is
                        // unlocked in softcore but still open in hardcore. The label is set before
                        // the sorting because the swaps can leave item pointing at another
                        // achievement's row.
                        if (bucket == CHEEVOS_MENU_BUCKET_UNLOCKED ||
                            bucket == CHEEVOS_MENU_BUCKET_RECENTLY_UNLOCKED)
                            item->label = (c->active & 2) ? 681 : 684;
                        else
                            item->label = from_unofficial ? 693 : ((c->active & 1) ? 687 : 681);

                        // Newest unlocks first, highest progress first; equal keys keep their
                        // order.
                        uint32_t at = state->menu_count - 1;
                        // Insertion step: the new row moves up while the row above has a smaller
                        // key. With 95 and 82 in place, a new 90 passes 82 and stops below 95.
                        // Other buckets break at once and keep the order of the definitions.
                        while (at > first)
                        {
                            cheevos_menu_item_t &prev = state->menu_items[at - 1];
                            bool before;
                            if (bucket == CHEEVOS_MENU_BUCKET_RECENTLY_UNLOCKED)
                                before = prev.cheevo->unlock_time < c->unlock_time;
                            else if (bucket == CHEEVOS_MENU_BUCKET_ALMOST_THERE)
                                before = prev.cheevo->progress < c->progress;
                            else
                                break;
                            if (!before)
                                break;
                            cheevos_menu_item_t tmp = state->menu_items[at];
                            state->menu_items[at] = prev;
                            prev = tmp;
                            at--;
                        }

                        // Runs once the bucket is final, since the bucket decides between the
                        // locked and the unlocked image.
                        if (c->badge && c->badge[0] && settings &&
                            settings->bools.cheevos_badges_enable)
                            cheevos_menu_update_badge(c);
                        return true;
                    });
}
} // namespace

// Recomputes the buckets from scratch and never yields the recently unlocked one, so an earlier
// mark of that kind falls back to unlocked until the list is populated again. Without unofficial,
// the buckets of that list stay as they were.
void cheevos_menu_update_buckets(bool unofficial)
{
    cheevos_state_t *state = cheevos_state_get();
    bool hardcore = cheevos_hardcore_active();
    for_each_cheevo(state, unofficial,
                    [&](cheevos_achievement_t *c, bool)
                    {
                        update_bucket(state, c, hardcore);
                        return true;
                    });
}

// Classifies and counts the achievements, builds menu_items section by section, and only then
// hands the finished rows to append. When no row results, a single status row is shown instead.
void cheevos_menu_populate(file_list *list, cheevos_menu_append_t append)
{
    cheevos_state_t *state = cheevos_state_get();
    const settings_t *settings = host_settings();
    bool unofficial = settings && settings->bools.cheevos_test_unofficial;
    uint32_t count[7] = {0};

    if (state->loaded)
    {
        const int64_t cutoff = cpu_features_get_time_usec() - k_recent_usec;
        if (settings && settings->bools.cheevos_enable &&
            settings->bools.cheevos_hardcore_mode_enable)
        {
            bool active = cheevos_hardcore_active();
            append(list, msg_text_get(active ? 3587 : 3590), msg_text_get(3578), 3576,
                   active ? 171 : 172, 0, 0);
        }
        cheevos_menu_update_buckets(unofficial);
        for_each_cheevo(state, unofficial,
                        [&](cheevos_achievement_t *c, bool)
                        {
                            // The test for a non-zero unlock_time is needed because the cutoff is
                            // negative while the clock reads less than ten minutes, and an unset
                            // time of 0 would then pass as recent.
                            if (c->bucket == CHEEVOS_MENU_BUCKET_UNLOCKED && c->unlock_time &&
                                c->unlock_time >= cutoff)
                                c->bucket = CHEEVOS_MENU_BUCKET_RECENTLY_UNLOCKED;
                            if (c->bucket < 7)
                                count[c->bucket]++;
                            return true;
                        });
        // Sized for every achievement plus the section headers. The buffer is kept for later
        // calls, and push_item grows it if the list becomes longer or this allocation failed.
        if (!state->menu_items)
        {
            uint32_t cap = state->patchdata.core_count + 6 +
                           (unofficial ? state->patchdata.unofficial_count : 0);
            state->menu_items =
                (cheevos_menu_item_t *)std::calloc(cap, sizeof(cheevos_menu_item_t));
            state->menu_capacity = state->menu_items ? cap : 0;
        }
    }

    // Also done when no game is loaded, so rows of an earlier list can no longer be reached
    // through the index functions below.
    state->menu_count = 0;
    struct section
    {
        uint32_t msg;
        uint8_t bucket;
        bool always;
    };
    // Table order is display order. Locked and unlocked get a header only when rows precede them,
    // so a game with nothing but locked achievements shows a plain list. Unsupported achievements
    // have no section and thus no row.
    static const section sections[] = {
        {696, CHEEVOS_MENU_BUCKET_ACTIVE_CHALLENGE, true},
        {694, CHEEVOS_MENU_BUCKET_RECENTLY_UNLOCKED, true},
        {695, CHEEVOS_MENU_BUCKET_ALMOST_THERE, true},
        {687, CHEEVOS_MENU_BUCKET_LOCKED, false},
        {681, CHEEVOS_MENU_BUCKET_UNLOCKED, false},
    };
    for (const section &s : sections)
    {
        if (!count[s.bucket])
            continue;
        if (s.always || state->menu_count > 0)
        {
            cheevos_menu_item_t *header = push_item(state, nullptr);
            if (header)
                header->label = s.msg;
        }
        append_bucket(state, settings, unofficial, s.bucket);
    }

    if (state->menu_count > 0)
    {
        for (uint32_t i = 0; i < state->menu_count; i++)
        {
            const cheevos_menu_item_t &item = state->menu_items[i];
            if (item.cheevo)
            {
                append(list, item.cheevo->title ? item.cheevo->title : "",
                       item.cheevo->description ? item.cheevo->description : "", k_locked_entry_id,
                       k_entry_type_base + i, 0, 0);
            }
            else
            {
                char text[256];
                std::snprintf(text, sizeof(text), "----- %s -----", msg_text_get(item.label));
                append(list, text, "", k_locked_entry_id, k_entry_type_base + i, 0, 0);
            }
        }
        return;
    }

    // Missing core support takes precedence over the login token. The visible text sits two ids
    // above the chosen one, so 1890 shows text 1892.
    uint32_t id = !state->core_supports_achievements ? 1896 : (state->token[0] ? 1890 : 1893);
    append(list, msg_text_get(id + 2), label_text(id), id, 0, 0, 0);
}

// Adds two rows, or none unless the hardcore setting is on and a game is loaded. The second row
// uses the same types, 171 when active and 172 when not, as the row in cheevos_menu_populate.
void cheevos_menu_add_hardcore_entries(file_list *list, cheevos_menu_append_t append)
{
    cheevos_state_t *state = cheevos_state_get();
    const settings_t *settings = host_settings();
    if (!settings || !settings->bools.cheevos_hardcore_mode_enable || !state->loaded)
        return;
    if (cheevos_hardcore_active())
    {
        append(list, msg_text_get(3581), label_text(3580), 3579, 150, 0, 0);
        append(list, msg_text_get(3587), label_text(3585), 3585, 171, 0, 0);
    }
    else
    {
        append(list, msg_text_get(3584), label_text(3583), 3582, 150, 0, 0);
        append(list, msg_text_get(3590), label_text(3588), 3588, 172, 0, 0);
    }
}

// Takes an index into menu_items, not a position on screen. Headers and indexes out of range give
// an empty string and false; zero progress leaves out the percentage.
bool cheevos_menu_get_state(unsigned index, char *buffer, size_t size)
{
    if (!buffer || !size)
        return false;
    const cheevos_state_t *state = cheevos_state_get();
    if (index < state->menu_count && state->menu_items[index].cheevo)
    {
        const cheevos_menu_item_t &item = state->menu_items[index];
        const char *label = msg_text_get(item.label);
        if (item.cheevo->progress)
            std::snprintf(buffer, size, "%s - %d%%", label, (int)item.cheevo->progress);
        else
            std::snprintf(buffer, size, "%s", label);
        return true;
    }
    buffer[0] = 0;
    return false;
}

bool cheevos_menu_get_sublabel(unsigned index, char *buffer, size_t size)
{
    if (!buffer || !size)
        return false;
    const cheevos_state_t *state = cheevos_state_get();
    if (index < state->menu_count && state->menu_items[index].cheevo)
    {
        const char *d = state->menu_items[index].cheevo->description;
        std::snprintf(buffer, size, "%s", d ? d : "");
        return true;
    }
    buffer[0] = 0;
    return false;
}

// False means that there is no such row; a header returns true with a zero texture.
bool cheevos_menu_entry_badge(unsigned index, uintptr_t *texture)
{
    *texture = 0;
    const cheevos_state_t *state = cheevos_state_get();
    if (!state || !state->menu_items || index >= state->menu_count)
        return false;
    cheevos_achievement_t *c = state->menu_items[index].cheevo;
    if (!c)
        return true;
    // From 2 upwards badge_kind marks the placeholder image and counts the calls made since.
    // Starting at 2, the 62nd call reaches 64, resets it and tries the real badge again, so a file
    // that arrives late is picked up without a disk access on each call.
    if (c->badge_kind >= 2 && ++c->badge_kind >= 64)
    {
        c->badge_kind = 2;
        cheevos_menu_update_badge(c);
    }
    *texture = c->badge_texture;
    return true;
}

// Brings the texture in line with the bucket. badge_kind is 0 for the unlocked image, 1 for the
// locked one and 2 or more for the placeholder, so an unlock changes wanted from 1 to 0 and forces
// a reload.
void cheevos_menu_update_badge(cheevos_achievement_t *c)
{
    if (!c)
        return;
    bool locked = c->bucket == CHEEVOS_MENU_BUCKET_LOCKED ||
                  c->bucket == CHEEVOS_MENU_BUCKET_UNSUPPORTED ||
                  c->bucket == CHEEVOS_MENU_BUCKET_ACTIVE_CHALLENGE ||
                  c->bucket == CHEEVOS_MENU_BUCKET_ALMOST_THERE;
    uint8_t wanted = locked ? 1 : 0;
    if (c->badge_texture && c->badge_kind == wanted)
        return;
    uintptr_t tex = 0;
    if (cheevos_get_badge_texture(c->badge, locked, &tex) && tex)
    {
        if (c->badge_texture)
            video_driver_texture_unload(&c->badge_texture);
        c->badge_texture = tex;
        c->badge_kind = wanted;
        return;
    }
    // The placeholder is already showing, so it stays and its retry count goes on. An image for
    // the wrong lock state is dropped below and replaced.
    if (c->badge_kind >= 2 && c->badge_texture)
        return;
    if (c->badge_texture)
        video_driver_texture_unload(&c->badge_texture);
    c->badge_texture = 0;
    if (cheevos_get_badge_texture("00000", false, &tex) && tex)
    {
        c->badge_texture = tex;
        c->badge_kind = 2;
    }
}

bool cheevos_get_badge_texture(const char *badge, bool locked, uintptr_t *texture)
{
    if (texture)
        *texture = 0;
    // The badge becomes a file name inside one folder, so separators and ".." are refused.
    if (!texture || !badge || !badge[0] || std::strchr(badge, '/') || std::strchr(badge, '\\') ||
        std::strstr(badge, ".."))
        return false;
    // Room for the longest name the load task downloads plus "_lock.png"; a longer name is
    // refused rather than cut, since a cut name would never match the file on disk.
    char file[CHEEVOS_BADGE_NAME_MAX + 10];
    // snprintf returns the length the full name needs, so a result of at least the buffer size
    // means it was cut. Badge "12345" when locked gives "12345_lock.png".
    int n = std::snprintf(file, sizeof(file), "%s%s%s", badge, locked ? "_lock" : "", ".png");
    if (n < 0 || (size_t)n >= sizeof(file))
        return false;
    char dir[4096];
    fill_pathname_app_special(dir, sizeof(dir), 18);
    if (!display_load_texture_file(file, dir, texture, 2, nullptr, nullptr))
    {
        *texture = 0;
        return false;
    }
    return *texture != 0;
}

// The widgets show the badges of the achievements they announce.
void cheevos_menu_install(void)
{
    widgets_set_badge_source(cheevos_get_badge_texture);
}

// Passes true so that unofficial badges are released even if that setting has since been turned
// off. The handles are kept in the achievement records, so this has to run while both lists still
// exist. Clearing the handle makes the next update load the image again.
void cheevos_menu_free_badges(void)
{
    cheevos_state_t *state = cheevos_state_get();
    for_each_cheevo(state, true,
                    [](cheevos_achievement_t *c, bool)
                    {
                        if (c->badge_texture)
                            video_driver_texture_unload(&c->badge_texture);
                        c->badge_texture = 0;
                        c->badge_kind = 0;
                        return true;
                    });
}
