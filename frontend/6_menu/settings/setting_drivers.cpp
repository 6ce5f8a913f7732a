// Adjusters that step through something other than a number: the drivers of a class, the relay
// locations, the CRT super resolutions and the device-name lists.
#include "6_menu/settings/setting_entry.h"

#include <cstring>

#include <lists/string_list.h>
#include <log/log.h>

#include "5_host/drivers/drivers.h"

// ---- Driver choices --------------------------------------------------------------------------

static bool is_null_skipping(const setting_entry_t *e)
{
    // In these classes the "null" driver is passed over while stepping; in any other class it can
    // be chosen like the rest.
    static const char *const classes[] = {"input_driver", "input_joypad_driver", "menu_driver",
                                          "video_driver"};
    for (const char *c : classes)
        if (std::strcmp(e->name, c) == 0)
            return true;
    return false;
}

// Expects a non-null ident; the action handlers check the value pointer before it gets here.
static bool is_null(const char *ident)
{
    return std::strcmp(ident, "null") == 0;
}

// One step back; false (with the message) at the first driver or for an unknown ident.
static bool driver_step_back(const char *cls, char *ident, size_t size)
{
    // Index 0 has no predecessor, and a negative index would count as not found, so both fall
    // through to the warning. ident is rewritten only on success; the loops in the callers depend
    // on that to stop.
    int i = driver_find_index(cls, ident);
    if (i > 0)
    {
        driver_find_handle(cls, i - 1, ident, size);
        return true;
    }
    log_warn("Couldn't find any previous driver (current one: \"%s\").\n", ident);
    return false;
}

// Shared ending of both driver actions: the change handler is optional, and the result is 0
// whether or not the ident differs from before.
static int driver_done(setting_entry_t *e)
{
    if (e->change_handler)
        e->change_handler(e);
    return 0;
}

int setting_driver_action_left(setting_entry_t *e, size_t, bool)
{
    // The entry's name doubles as the driver class looked up, so it is needed as much as the value
    // buffer.
    if (!e || !e->name || !e->value.string || e->size == 0)
        return -1;
    const char *cls = e->name;
    // This is the setting's own buffer, so each step below changes the setting at once and the
    // next step starts from the new ident.
    char *ident = e->value.string;
    size_t size = e->size;
    bool skip_null = is_null_skipping(e);

    bool ok = driver_step_back(cls, ident, size);
    // ok has to be tested first: a failed step leaves ident as it was, so with "null" at index 0 a
    // test of ident alone would loop forever. With the drivers a, null, b, LEFT on b takes two
    // steps and ends on a.
    while (ok && skip_null && is_null(ident))
        ok = driver_step_back(cls, ident, size);
    if (ok)
        return driver_done(e);

    if (setting_wraparound_enabled())
    {
        driver_find_last(cls, ident, size);
        // The last driver may itself be "null", so this walks back to a real one, or stops at the
        // front when there is none.
        while (skip_null && is_null(ident) && driver_step_back(cls, ident, size))
        {
        }
    }
    else if (skip_null)
    {
        // LEFT on the first driver of such a class, without wrap-around, goes on to the next one.
        while (driver_find_next(cls, ident, size) && is_null(ident))
        {
        }
    }
    return driver_done(e);
}

int setting_driver_action_right(setting_entry_t *e, size_t, bool)
{
    if (!e || !e->name || !e->value.string || e->size == 0)
        return -1;
    const char *cls = e->name;
    char *ident = e->value.string;
    size_t size = e->size;
    bool skip_null = is_null_skipping(e);

    bool ok = driver_find_next(cls, ident, size);
    // Unlike LEFT, which walks past it, RIGHT treats "null" as the end of the list. ident already
    // holds "null" here, and the branches below move it on.
    if (ok && skip_null && is_null(ident))
        ok = false;
    if (ok)
        return driver_done(e);

    if (setting_wraparound_enabled())
        driver_find_handle(cls, 0, ident, size);
    else if (skip_null)
    {
        // With the drivers a, b, null and b selected, the step above put "null" in ident and this
        // one brings it back to b. The change handler still runs.
        bool back = driver_step_back(cls, ident, size);
        while (back && is_null(ident))
            back = driver_step_back(cls, ident, size);
    }
    return driver_done(e);
}

// ---- Relay locations -------------------------------------------------------------------------

const setting_relay_location setting_relay_locations[4] = {{"nyc", "New York City, USA"},
                                                           {"madrid", "Madrid, Spain"},
                                                           {"montreal", "Montreal, Canada"},
                                                           {"saopaulo", "Sao Paulo, Brazil"}};

const char *setting_relay_location_description(const char *code)
{
    if (!code)
        return nullptr;
    for (const auto &r : setting_relay_locations)
        if (std::strcmp(r.code, code) == 0)
            return r.description;
    return nullptr;
}

// Gives -1 for a null or unknown code, which both relay actions turn into a valid row.
static int relay_find(const char *code)
{
    for (int i = 0; i < 4; i++)
        if (code && std::strcmp(setting_relay_locations[i].code, code) == 0)
            return i;
    return -1;
}

int setting_mitm_server_action_left(setting_entry_t *e, size_t, bool)
{
    if (!e || !e->value.string)
        return -1;
    int k = relay_find(e->value.string);
    // The first row and an unknown code both go to row 3, so LEFT on "nyc" gives "saopaulo".
    int to = k > 0 ? k - 1 : 3;
    setting_copy_text(e->value.string, e->size, setting_relay_locations[to].code);
    return 0;
}

int setting_mitm_server_action_right(setting_entry_t *e, size_t, bool)
{
    if (!e || !e->value.string)
        return -1;
    int k = relay_find(e->value.string);
    // The last row and an unknown code both go to row 0, so RIGHT on "saopaulo" gives "nyc".
    int to = k >= 0 && k < 3 ? k + 1 : 0;
    setting_copy_text(e->value.string, e->size, setting_relay_locations[to].code);
    return 0;
}

// ---- CRT super resolution --------------------------------------------------------------------

static const uint32_t super_resolutions[] = {0, 1, 1920, 2560, 3840};

// Steps through the table with wrap-around in both directions, whatever the menu's wrap-around
// choice. Adding n before subtracting 1 keeps the unsigned index from going below zero: back from
// i = 0 gives (0 + 5 - 1) % 5 = 4, which is 3840. A value that is not in the table stays
// unchanged, and the result is still 0.
static int super_resolution_step(setting_entry_t *e, bool forward)
{
    if (!e || !e->value.unsigned_integer)
        return -1;
    const unsigned n = sizeof(super_resolutions) / sizeof(super_resolutions[0]);
    for (unsigned i = 0; i < n; i++)
        if (super_resolutions[i] == *e->value.unsigned_integer)
        {
            *e->value.unsigned_integer = super_resolutions[forward ? (i + 1) % n : (i + n - 1) % n];
            // Needed for correctness: the value has just become the next table entry, so going on
            // forward would match it again and step once more.
            break;
        }
    return 0;
}

int setting_crt_super_resolution_action_left(setting_entry_t *e, size_t, bool)
{
    return super_resolution_step(e, false);
}

int setting_crt_super_resolution_action_right(setting_entry_t *e, size_t, bool)
{
    return super_resolution_step(e, true);
}

// ---- Device names ----------------------------------------------------------------------------

struct string_list *setting_audio_device_list;
struct string_list *setting_midi_input_list;
struct string_list *setting_midi_output_list;

// Callers check the list before calling. A null value or a name not listed gives -1, and elements
// without text are skipped.
static int list_find(const struct string_list *list, const char *value)
{
    for (size_t i = 0; value && i < list->size; i++)
        if (list->elems[i].data && std::strcmp(list->elems[i].data, value) == 0)
            return static_cast<int>(i);
    return -1;
}

static int audio_device_step(setting_entry_t *e, bool forward)
{
    const struct string_list *list = setting_audio_device_list;
    if (!e || !e->value.string || !list)
        return -1;
    // An empty list counts as handled; going on would index element 0 or -1.
    if (list->size == 0)
        return 0;
    int n = static_cast<int>(list->size);
    int k = list_find(list, e->value.string);
    // Wraps both ways and takes an unlisted name as lying outside the list. With three devices,
    // RIGHT from index 2 or -1 goes to 0, and LEFT from 0 or -1 goes to 2.
    int to = forward ? (k < 0 || k == n - 1 ? 0 : k + 1) : (k <= 0 ? n - 1 : k - 1);
    setting_copy_text(e->value.string, e->size, list->elems[to].data);
    return 0;
}

int setting_audio_device_action_left(setting_entry_t *e, size_t, bool)
{
    return audio_device_step(e, false);
}

int setting_audio_device_action_right(setting_entry_t *e, size_t, bool)
{
    return audio_device_step(e, true);
}

// Stops at the ends instead of wrapping: a step past either end returns -1 and leaves the value
// alone. An unlisted name moves to the first entry on RIGHT and is refused on LEFT. Lists with
// fewer than two entries are refused outright.
static int midi_step(setting_entry_t *e, const struct string_list *list, bool forward)
{
    if (!e || !e->value.string || !list || list->size < 2)
        return -1;
    int n = static_cast<int>(list->size);
    int k = list_find(list, e->value.string);
    int to;
    if (forward)
    {
        if (k == n - 1)
            return -1;
        to = k < 0 ? 0 : k + 1;
    }
    else
    {
        if (k <= 0)
            return -1;
        to = k - 1;
    }
    setting_copy_text(e->value.string, e->size, list->elems[to].data);
    return 0;
}

int setting_midi_input_action_left(setting_entry_t *e, size_t, bool)
{
    return midi_step(e, setting_midi_input_list, false);
}

int setting_midi_input_action_right(setting_entry_t *e, size_t, bool)
{
    return midi_step(e, setting_midi_input_list, true);
}

int setting_midi_output_action_left(setting_entry_t *e, size_t, bool)
{
    return midi_step(e, setting_midi_output_list, false);
}

int setting_midi_output_action_right(setting_entry_t *e, size_t, bool)
{
    return midi_step(e, setting_midi_output_list, true);
}
