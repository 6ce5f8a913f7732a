// The environment callback and its requests.
#include "5_host/session/environment.h"
#include "4_platform/input/input_overlay.h"
#include "5_host/cheevos/cheevos.h"
#include "5_host/netplay/netplay.h"

#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/host_log.h"
#include "1_base/services/host_msg.h"
#include "1_base/services/host_sys.h"
#include "1_base/services/osd_msg.h"
#include "1_base/services/paths.h"
#include "2_catalogues/content_aids/disk_control.h"
#include "3_core/core_impl.h"
#include "3_core/core_option_manager.h"
#include "3_core/core_options_file.h"
#include "3_core/hw_context.h"
#include "4_platform/audio/audio_driver.h"
#include "4_platform/gfx/video/video_driver.h"
#include "4_platform/gfx/widgets/gfx_widgets.h"
#include "5_host/content/task_content.h"
#include "5_host/drivers/drivers.h"
#include "5_host/drivers/recording.h"
#include "5_host/session/core_session.h"
#include "5_host/state/runahead.h"
#include "5_host/state/task_save.h"

// Answers the requests a core makes of the frontend, each a command number with a data pointer
// whose type depends on the command. core_environment_callback tries env_query first and then the
// group functions in turn; each reports through handled whether it knows the command, which keeps
// a refusal apart from an unknown request. core_environment_query_callback serves a second
// instance of the core: it shares env_query, but only acknowledges declarations without storing
// them. Answers and declarations go through shared state, namely the core environment, the system
// record, the session and the frontend state. Requests that change audio latency or picture timing
// also restart drivers through the session's command hooks.
#define VFS_SUPPORTED_VERSION 3

// Gives the log text for an optional bool. Null reads as "no", in line with the callers, which
// store false for a null pointer.
static const char *env_yes_no(const void *data)
{
    return (data && *(const bool *)data) ? "yes" : "no";
}

// The log function handed to the core by GET_LOG_INTERFACE. It filters by the configured level and
// writes the line with a tag for its level.
void core_log_printf(enum vexa_log_level level, const char *fmt, ...)
{
    // Errors are noted before the filter below, so they reach the note even when logging is turned
    // off. That call uses up its va_list, which is why the write further down starts a new one.
    if (level == VEXA_LOG_ERROR)
    {
        va_list ap;
        va_start(ap, fmt);
        host_log_core_error_note(fmt, ap);
        va_end(ap);
    }
    settings_t *settings = host_settings();
    // The cast turns a negative level into a huge number, so the last test keeps the index into
    // tags within 0 to 3. With a configured level of 2, levels 0 and 1 are dropped while 2 and 3
    // are written.
    if ((unsigned)level < settings->uints.vantric_log_level || !host_log_verbose() ||
        (unsigned)level > 3)
        return;
    static const char *tags[4] = {"[vantric DEBUG]", "[vantric INFO]", "[vantric WARN]",
                                  "[vantric ERROR]"};
    va_list ap;
    va_start(ap, fmt);
    host_log_write_va(tags[level], fmt, ap);
    va_end(ap);
}

// Given to the core by GET_CLEAR_ALL_THREAD_WAITS_CB: true starts the audio driver, false stops
// it. A failed start is not passed on to the core; audio is marked inactive and the answer is
// still true.
bool clear_thread_waits_cb(bool starting, void *)
{
    if (starting)
    {
        if (!audio_driver_start_for_thread_waits())
        {
            log_error("%s\n",
                      host_msg(79, "Failed to start audio driver. Will continue without audio."));
            audio_state_get_ptr()->audio_active = false;
        }
    }
    else
        audio_driver_stop_if_alive();
    return true;
}

// Sets every bit below the highest set bit, so 0x90 becomes 0xFF and 0 stays 0. Each shift doubles
// the length of the filled run, and the six of them together cover all 64 bits.
static uint64_t mm_fill_down(uint64_t x)
{
    x |= x >> 1;
    x |= x >> 2;
    x |= x >> 4;
    x |= x >> 8;
    x |= x >> 16;
    x |= x >> 32;
    return x;
}

// Keeps only the highest set bit: 0x90 fills to 0xFF, and 0xFF ^ 0x7F leaves 0x80. Zero gives
// zero, so callers need no test of their own.
static uint64_t mm_highest_bit(uint64_t x)
{
    x = mm_fill_down(x);
    return x ^ (x >> 1);
}

// Opens a gap in a at each bit position set in mask and moves the higher bits up. With a = 0b1111
// and mask = 0b0100, the low part 0b011 stays and 0b1100 moves to 0b11000, giving 0b11011.
static uint64_t mm_insert_zeros(uint64_t a, uint64_t mask)
{
    while (mask)
    {
        // Isolates the lowest mask bit. The mask positions refer to the finished result, so the
        // gaps must be opened from the lowest up: a later gap then only moves bits above those
        // already placed.
        uint64_t bit = mask & (~mask + 1);
        uint64_t low = a & (bit - 1);
        a = low | ((a & ~(bit - 1)) << 1);
        mask &= mask - 1;
    }
    return a;
}

// The reverse of mm_insert_zeros: takes out the bits at the mask positions and closes the gaps.
// With a = 0b11011 and mask = 0b0100 the result is 0b1111 again.
static uint64_t mm_remove_bits(uint64_t a, uint64_t mask)
{
    while (mask)
    {
        uint64_t bit = mask & (~mask + 1);
        uint64_t low = a & (bit - 1);
        a = low | ((a >> 1) & ~(bit - 1));
        mask &= mask - 1;
        // Taking out one bit moves all higher ones down by one place, so the remaining mask
        // positions have to follow. A mask of 0b0110 becomes 0b0010 after its first round.
        mask >>= 1;
    }
    return a;
}

// Works out the select, len and disconnect fields of a core's memory descriptors in place. The
// first pass finds the address range they share, the second completes and checks each one against
// it. On a false return the entries before the refused one are already rewritten and the ones
// after it are untouched.
bool mmap_preprocess_descriptors(vexa_memory_descriptor *first, unsigned count)
{
    // Collects the address bits in use by all descriptors, so it must be complete before the
    // second pass starts. Beginning at 1 keeps it from ever being zero.
    uint64_t top = 1;
    for (unsigned i = 0; i < count; i++)
    {
        const vexa_memory_descriptor *d = &first[i];
        top |= d->select ? d->select : d->start + d->len - 1;
    }
    top = mm_fill_down(top);

    for (unsigned i = 0; i < count; i++)
    {
        vexa_memory_descriptor *d = &first[i];
        if (d->select == 0)
        {
            // Without a select mask, the mask is derived from the length, which only works when
            // len - 1 is an unbroken run of low bits. 0x2000 passes, 0x3000 does not, and a zero
            // length leaves nothing to derive from.
            if (d->len == 0 || (d->len & (d->len - 1)) != 0)
                return false;
            // Selects the address bits that the length does not cover. A single descriptor with
            // start 0x8000, len 0x2000 and no disconnect bits ends at 0x9FFF, so top is 0xFFFF and
            // select becomes 0xFFFF & ~0x1FFF = 0xE000. Disconnected bits are left out of select
            // by the zeros inserted for them.
            d->select = top & ~mm_insert_zeros(mm_fill_down(d->len - 1), d->disconnect);
        }
        // The length follows from the address bits that are neither selected nor disconnected.
        // With top 0xFFFF and select 0xE000 it is 0x2000; with 0x1000 disconnected as well, 0x0FFF
        // remains and it is 0x1000.
        if (d->len == 0)
            d->len = mm_fill_down(mm_remove_bits(top & ~d->select, d->disconnect)) + 1;
        // A start bit outside select would never take part in the address match, so such a
        // descriptor contradicts itself.
        if (d->start & ~d->select)
            return false;
        // Bounded by the 64 bits of the address: each round adds one disconnect bit.
        for (int guard = 0;
             guard < 64 && (mm_remove_bits(top & ~d->select, d->disconnect) >> 1) > d->len - 1;
             guard++)
        {
            // Candidates for the next disconnect bit are the address bits neither selected nor
            // disconnected yet, taken from the top. Once none is left, another round could not
            // change anything, so the loop ends early.
            uint64_t free_bits = top & ~d->select & ~d->disconnect;
            if (!free_bits)
                break;
            d->disconnect |= mm_highest_bit(free_bits);
        }
        uint64_t m = mm_fill_down(d->len - 1);
        // Only disconnect bits within the length count from here on. The loop below then strips an
        // unbroken run of them at the top: with len 0x2000 and disconnect 0x1800, first 0x1000 and
        // then 0x800 go and 0 remains. A lone 0x800 stays, because the connected bit 0x1000 lies
        // above it.
        d->disconnect &= m;
        while (m && (d->disconnect & mm_highest_bit(m)))
        {
            uint64_t hb = mm_highest_bit(m);
            m &= ~hb;
            d->disconnect &= ~hb;
        }
    }
    return true;
}

// Turns a two-bit exponent from the descriptor flags into the digit of its power of two, from 0
// for '1' to 3 for '8'.
static char mm_size_digit(uint64_t bits)
{
    switch (bits)
    {
        case 3:
            return '8';
        case 2:
            return '4';
        case 1:
            return '2';
        default:
            return '1';
    }
}

// The parts of the save RAM that a save file of one of their sizes fills (the first eight; the
// load of a save file takes only a part that lies inside the save RAM).
static bool env_set_save_ram_parts(const vexa_save_ram_parts *list)
{
    core_system_t *sys = core_system_get();
    // The old list is emptied before the request is checked, so a refused request also leaves no
    // parts behind.
    sys->num_save_ram_parts = 0;
    // A null array is accepted only together with a count of zero, which serves as a way to clear
    // the list.
    if (!list || (!list->parts && list->num_parts))
        return false;
    for (unsigned i = 0; i < list->num_parts && sys->num_save_ram_parts < 8; i++)
    {
        const vexa_save_ram_part *p = &list->parts[i];
        // An empty part is skipped before a slot is taken, so it does not use up one of the eight.
        if (p->size == 0)
            continue;
        core_save_ram_part *out = &sys->save_ram_parts[sys->num_save_ram_parts++];
        out->offset = p->offset;
        out->size = p->size;
        // The name is copied and cut to the size of the field, so the core's string need not
        // outlive this call.
        std::snprintf(out->name, sizeof(out->name), "%s", p->name ? p->name : "save memory");
        log_info("[Environ]: SET_SAVE_RAM_PARTS: %s, %zu bytes at %zu.\n", out->name, out->size,
                 out->offset);
    }
    return true;
}

// Replaces the stored memory map with a copy of the core's, since the preprocessing writes into
// the descriptors and the core's record is const here. The copy is shallow: ptr and addrspace
// still point at the core's own memory and must stay valid. A null map just clears the old one and
// counts as success.
static bool env_set_memory_maps(const vexa_memory_map *map)
{
    core_system_t *sys = core_system_get();
    log_info("[Environ]: SET_MEMORY_MAPS.\n");
    std::free(sys->memory_map.descriptors);
    sys->memory_map.descriptors = nullptr;
    sys->memory_map.num_descriptors = 0;
    if (!map || !map->descriptors)
        return true;
    // For an empty list one element is allocated all the same. calloc may return null for a size
    // of zero, and that would be taken for a failed allocation.
    vexa_memory_descriptor *copy = (vexa_memory_descriptor *)std::calloc(
        map->num_descriptors ? map->num_descriptors : 1, sizeof(*copy));
    if (!copy)
        return false;
    sys->memory_map.descriptors = copy;
    sys->memory_map.num_descriptors = map->num_descriptors;
    std::memcpy(copy, map->descriptors, sizeof(*copy) * map->num_descriptors);
    mmap_preprocess_descriptors(copy, map->num_descriptors);

    log_info(
        "   ndx flags  ptr              offset   start    select   disconn  len      addrspace\n");
    for (unsigned i = 0; i < map->num_descriptors; i++)
    {
        const vexa_memory_descriptor *d = &copy[i];
        // Builds a compact text such as M2A1bC. The digit after M comes from bits 24 and 25 of the
        // flags and the one after A from bits 16 and 17; a capital B means big endian and a
        // capital C constant memory.
        char flags[7];
        flags[0] = 'M';
        flags[1] = mm_size_digit((d->flags >> 24) & 3);
        flags[2] = 'A';
        flags[3] = mm_size_digit((d->flags >> 16) & 3);
        flags[4] = (d->flags & VEXA_MEMDESC_BIGENDIAN) ? 'B' : 'b';
        flags[5] = (d->flags & VEXA_MEMDESC_CONST) ? 'C' : 'c';
        flags[6] = '\0';
        log_info("   %03u %s %p %08X %08X %08X %08X %08X %s\n", i + 1, flags, d->ptr,
                 (unsigned)d->offset, (unsigned)d->start, (unsigned)d->select,
                 (unsigned)d->disconnect, (unsigned)d->len, d->addrspace ? d->addrspace : "");
    }
    return true;
}

// Shows an extended message through the plain on-screen queue, which has no place for a progress
// value. env_set_message_ext uses it for the types it has no special handling for, and as the
// fallback when widgets are off.
bool core_message_ext_to_queue(const vexa_system_av_info *av, const vexa_message_ext *msg)
{
    double fps = (av && av->timing.fps > 0.0) ? av->timing.fps : 60.0;
    // The core gives milliseconds while the queue counts frames. 3000 ms at 60 fps makes 180
    // frames, and adding 0.5 rounds to the nearest one. Without a usable rate from the core, 60 is
    // assumed.
    unsigned frames = (unsigned)((float)msg->duration * fps / 1000.0 + 0.5);
    unsigned category = msg->level == VEXA_LOG_ERROR ? 1u : msg->level == VEXA_LOG_WARN ? 2u : 0u;
    osd_msg_push(msg->msg, msg->priority, frames, false, nullptr, 0, category);
    return true;
}

// Sends a message to the log, the screen or both, depending on its target, and then picks the kind
// of display by its type. A null message is accepted and does nothing.
static bool env_set_message_ext(const vexa_message_ext *msg)
{
    frontend_state_t *st = frontend_state_get_ptr();
    settings_t *settings = host_settings();
    core_env_state *env = core_env_get();
    if (!msg)
        return true;
    if (msg->target != VEXA_MESSAGE_TARGET_OSD)
    {
        switch (msg->level)
        {
            case VEXA_LOG_DEBUG:
                // A debug message is written only when the frontend's own log level is 0. The
                // other levels go straight to the matching log function.
                if (settings->uints.frontend_log_level == 0)
                    log_info("[Environ]: SET_MESSAGE_EXT: %s\n", msg->msg ? msg->msg : "");
                break;
            case VEXA_LOG_WARN:
                log_warn("[Environ]: SET_MESSAGE_EXT: %s\n", msg->msg ? msg->msg : "");
                break;
            case VEXA_LOG_ERROR:
                log_error("[Environ]: SET_MESSAGE_EXT: %s\n", msg->msg ? msg->msg : "");
                break;
            default:
                log_info("[Environ]: SET_MESSAGE_EXT: %s\n", msg->msg ? msg->msg : "");
                break;
        }
    }
    if (msg->target == VEXA_MESSAGE_TARGET_LOG)
        return true;
    switch (msg->type)
    {
        case VEXA_MESSAGE_TYPE_NOTIFICATION_ALT:
            // The widget takes the duration in milliseconds as it stands; only the fallback needs
            // the conversion to frames.
            if (st->widgets_active)
                widgets_core_message_set(widgets_state_get(), msg->msg, msg->duration);
            else
                core_message_ext_to_queue(&st->av_info, msg);
            break;
        case VEXA_MESSAGE_TYPE_PROGRESS:
            if (st->widgets_active)
                widgets_progress_message_set(widgets_state_get(), msg->msg, msg->duration,
                                             msg->priority, msg->progress);
            else
                core_message_ext_to_queue(&st->av_info, msg);
            break;
        case VEXA_MESSAGE_TYPE_STATUS:
            // The lock is held over the test and all four fields, so another thread that takes it
            // never sees a new text with an old priority.
            osd_msg_lock();
            // A status is replaced only by one of the same or a higher priority: while a status of
            // 5 is set, a message of 3 is ignored and another 5 takes over. The same goes for an
            // empty text, which clears the status but cannot clear a more important one.
            if (!(env->status_set && env->status_prio > msg->priority))
            {
                if (!msg->msg || !*msg->msg)
                {
                    env->status_msg[0] = '\0';
                    env->status_prio = 0;
                    env->status_duration = 0.0f;
                    env->status_set = false;
                }
                else
                {
                    std::snprintf(env->status_msg, sizeof(env->status_msg), "%s", msg->msg);
                    env->status_prio = msg->priority;
                    env->status_duration = (float)msg->duration;
                    env->status_set = true;
                }
            }
            osd_msg_unlock();
            break;
        default:
            core_message_ext_to_queue(&st->av_info, msg);
            break;
    }
    return true;
}

// Records the core's names for its buttons and axes by port. Only the pointers are stored, so the
// strings must stay valid as long as the core runs. The list ends at the first entry without a
// description.
static void env_set_input_descriptors(const vexa_input_descriptor *desc)
{
    core_system_t *sys = core_system_get();
    frontend_state_t *st = frontend_state_get_ptr();
    settings_t *settings = host_settings();
    // A new list replaces the former one as a whole, so inputs it does not mention lose their
    // text.
    std::memset(sys->input_desc_text, 0, sizeof(sys->input_desc_text));
    for (; desc && desc->description; desc++)
    {
        // Ports and ids beyond 15 do not fit the table. Such an entry is passed over and the rest
        // of the list is still read.
        if (desc->port >= 16 || desc->id >= 16)
            continue;
        // Only the low byte of the device is compared, so a variant that a core marks in the
        // higher bits is still matched by its base type.
        if ((desc->device & 0xff) == VEXA_DEVICE_JOYPAD)
            sys->input_desc_text[desc->port][desc->id] = desc->description;
        else if ((desc->device & 0xff) == VEXA_DEVICE_ANALOG && desc->index <= 1 && desc->id <= 1)
        {
            // Axes follow the 16 buttons, two slots for each. Stick index 1 with axis id 1 gives
            // 16 + 4 + 2 = 22, and its text goes into 22 and 23. The largest slot is thus 23,
            // which the limits on index and id above ensure.
            unsigned slot = 16 + desc->index * 4 + desc->id * 2;
            sys->input_desc_text[desc->port][slot] = desc->description;
            sys->input_desc_text[desc->port][slot + 1] = desc->description;
        }
    }
    log_info("[Environ]: SET_INPUT_DESCRIPTORS:\n");
    if (settings->uints.vantric_log_level == 0)
    {
        static const char *labels[16] = {"B (bottom)", "Y (left)",   "Select",     "Start",
                                         "D-Pad Up",   "D-Pad Down", "D-Pad Left", "D-Pad Right",
                                         "A (right)",  "X (up)",     "L",          "R",
                                         "L2",         "R2",         "L3",         "R3"};
        unsigned users = host_input_max_users();
        for (unsigned p = 0; p < users && p < 16; p++)
            for (unsigned b = 0; b < 16; b++)
                if (sys->input_desc_text[p][b])
                    log_info("\tVexaPad, Port %u, Button \"%s\" => \"%s\"\n", p + 1, labels[b],
                             sys->input_desc_text[p][b]);
    }
    st->core.has_input_descriptors = true;
}

// Keeps a copy of the special game types a core offers, as an array ended by an entry without
// ident. Only the top-level records are copied; their strings and content lists remain the core's
// and must stay valid. If the allocation fails, the former list is already gone.
static bool env_set_subsystem_info(const vexa_subsystem_info *info)
{
    core_system_t *sys = core_system_get();
    frontend_state_t *st = frontend_state_get_ptr();
    settings_t *settings = host_settings();
    unsigned count = 0;
    while (info && info[count].ident)
        count++;
    if (settings->uints.vantric_log_level == 0)
    {
        log_info("[Environ]: SET_SUBSYSTEM_INFO.\n");
        for (unsigned i = 0; i < count; i++)
        {
            log_info("Special game type: %s\n  Ident: %s\n  ID: %u\n  Content:\n",
                     info[i].desc ? info[i].desc : "", info[i].ident, info[i].id);
            for (unsigned j = 0; j < info[i].num_roms; j++)
                log_info("    %s (%s)\n", info[i].roms[j].desc ? info[i].roms[j].desc : "",
                         info[i].roms[j].required ? "required" : "optional");
        }
    }
    std::free(sys->subsystems);
    sys->subsystems = nullptr;
    sys->num_subsystems = 0;
    // With an empty list nothing is allocated, and the null pointer and zero count set above
    // stand.
    if (count)
    {
        sys->subsystems = (vexa_subsystem_info *)std::calloc(count, sizeof(*sys->subsystems));
        if (!sys->subsystems)
            return false;
        std::memcpy(sys->subsystems, info, sizeof(*info) * count);
        sys->num_subsystems = count;
    }
    st->core.has_subsystems = true;
    return true;
}

// Keeps a copy of the controller types for each port, counting entries up to the first one without
// types. The types arrays themselves stay in the core's memory, because only the pointers to them
// are copied.
static bool env_set_controller_info(const vexa_controller_info *info)
{
    core_system_t *sys = core_system_get();
    settings_t *settings = host_settings();
    log_info("[Environ]: SET_CONTROLLER_INFO.\n");
    unsigned count = 0;
    while (info && info[count].types)
    {
        if (settings->uints.vantric_log_level == 0)
        {
            log_info("Controller port: %u\n", count + 1);
            for (unsigned t = 0; t < info[count].num_types; t++)
                log_info("   %s (ID: %u)\n",
                         info[count].types[t].desc ? info[count].types[t].desc : "",
                         info[count].types[t].id);
        }
        count++;
    }
    std::free(sys->controller_info);
    sys->controller_info = nullptr;
    sys->num_controller_info = 0;
    // One element is allocated even for an empty list, so that a null result can only mean a
    // failed allocation.
    sys->controller_info =
        (vexa_controller_info *)std::calloc(count ? count : 1, sizeof(*sys->controller_info));
    if (!sys->controller_info)
        return false;
    if (count)
        std::memcpy(sys->controller_info, info, sizeof(*info) * count);
    sys->num_controller_info = count;
    return true;
}

// Answers true only with a value: without options, or for a key no option has, the value is null
// and the answer false.
static bool env_get_variable(vexa_variable *var, bool from_second_instance)
{
    settings_t *settings = host_settings();
    if (!var)
        return false;
    // Cleared before anything else can fail, so the core never mistakes an old value in its record
    // for an answer.
    var->value = nullptr;
    core_option_manager_t *opts = core_host_state_get_ptr()->core_options;
    if (!opts)
    {
        log_info("[Environ]: GET_VARIABLE %s: not implemented.\n", var->key ? var->key : "");
        return false;
    }
    // Reading a variable counts as having taken up the change. The first instance passes the news
    // on to run-ahead and then lowers the flag, so GET_VARIABLE_UPDATE answers false until an
    // option changes again. A read by the second instance leaves the flag alone, or the first one
    // could miss the change.
    if (!from_second_instance)
    {
        if (opts->updated)
            runahead_option_updated();
        opts->updated = false;
    }
    if (var->key)
    {
        for (size_t i = 0; i < opts->count; i++)
        {
            if (opts->options[i].key && std::strcmp(opts->options[i].key, var->key) == 0)
            {
                var->value = core_options_get_value_text(opts, i);
                break;
            }
        }
    }
    if (settings->uints.vantric_log_level == 0)
    {
        char buf[128];
        // The buffer only limits the log line: a long value is cut there, while the core still
        // gets the whole text.
        std::snprintf(buf, sizeof(buf), "[Environ]: GET_VARIABLE %s:\n\t%s\n",
                      var->key ? var->key : "", var->value ? var->value : host_msg(2300, "N/A"));
        log_info("%s", buf);
    }
    return var->value != nullptr;
}

// Gives up the present options before a new set is built. An empty options path is passed on as
// null, and without any options there is nothing to do. The requests that declare options call
// this first.
static void env_core_options_replace(void)
{
    frontend_state_t *st = frontend_state_get_ptr();
    if (core_host_state_get_ptr()->core_options)
        core_options_deinit(*st->path_core_options ? st->path_core_options : nullptr);
}

// Decides whether the core may draw with the hardware context it asks for. The request is copied,
// logged and checked against the configured driver. env->hw_render and the core's own record
// change only after the checks have passed, so a refused request leaves both as they were.
static bool env_set_hw_render(unsigned cmd, vexa_hw_render_callback *cb)
{
    settings_t *settings = host_settings();
    core_env_state *env = core_env_get();
    if (!cb)
    {
        log_error("[Environ]: SET_HW_RENDER - No valid callback passed, returning...\n");
        return false;
    }
    // The older record ends after 'depth': read only that much of it.
    vexa_hw_render_callback req;
    // Zeroed first, so that with the shorter record the fields after depth have a defined value of
    // zero.
    std::memset(&req, 0, sizeof(req));
    size_t size = cmd == VEXA_ENVIRONMENT_SET_HW_RENDER
                      ? sizeof(req)
                      : offsetof(vexa_hw_render_callback, depth) + sizeof(req.depth);
    std::memcpy(&req, cb, size);

    // The name is needed only for the log line, so a missing query table does not stop the
    // request.
    const core_video_context_query *contexts = core_video_context_query_get();
    const char *name =
        contexts ? contexts->driver_for(req.context_type, req.version_major) : nullptr;
    if (!name)
        name = "N/A";
    log_info("[Environ]: SET_HW_RENDER, context type: %s.\n", name);

    if (!hw_render_context_log_request(req.context_type, req.version_major))
    {
        log_error("[Environ]: SET_HW_RENDER - Dynamic request HW context failed.\n");
        return false;
    }
    if (!hw_render_context_matches_driver(settings->arrays.video_driver,
                                          settings->bools.driver_switch_enable, req.context_type,
                                          req.version_major))
    {
        log_error("[Environ]: SET_HW_RENDER: Dynamic verify HW context failed.\n");
        return false;
    }
    // The frontend's two functions go into the core's record, which is how the core receives them,
    // and into the copy as well, so that env->hw_render matches what the core holds.
    cb->get_current_framebuffer = video_driver_get_current_framebuffer;
    cb->get_proc_address = video_driver_get_proc_address;
    req.get_current_framebuffer = cb->get_current_framebuffer;
    req.get_proc_address = cb->get_proc_address;
    env->hw_render = req;
    video_state_get_ptr()->hw_render_context_type = req.context_type;
    log_info("Reached end of SET_HW_RENDER.\n");
    return true;
}

// The driver set starts again with these DRIVERS_* flags (the commands do it).
static void env_reinit_drivers(unsigned flags)
{
    if (const core_session_command_hooks *commands = core_session_command_hooks_get())
        commands->reinit_drivers(flags);
}

// Drivers were set up again: a running recording starts anew with them.
static void env_restart_recording(void)
{
    if (!recording_state_get_ptr()->recording_data)
        return;
    osd_msg_push(host_msg(239, "Restarting recording due to driver reinit."), 2, 180, false,
                 nullptr, 0, 0);
    if (const core_session_command_hooks *commands = core_session_command_hooks_get())
        commands->restart_recording();
}

// Sets the lowest audio latency the core can work with. The latency in effect is the larger of
// this request and the user's setting. With a setting of 64, a request for 128 gives 128 and
// restarts the drivers, while a first request for 32 logs a warning, stays at 64 and restarts
// nothing. Null counts as 0, which withdraws an earlier request.
static bool env_set_minimum_audio_latency(const unsigned *data)
{
    settings_t *settings = host_settings();
    core_env_state *env = core_env_get();
    unsigned latency = settings->uints.audio_latency;
    // The value in effect so far has to be worked out before audio_latency_min is overwritten
    // below, or there would be nothing to compare with.
    unsigned old = env->audio_latency_min > latency ? env->audio_latency_min : latency;
    log_info("[Environ]: VEXA_ENVIRONMENT_SET_MINIMUM_AUDIO_LATENCY.\n");
    unsigned req = data ? *data : 0;
    if (req > 512)
    {
        log_warn("[Environ]: Requested audio latency of %u ms - limiting to maximum of 512 ms.\n",
                 req);
        req = 512;
    }
    // The capped request is stored, not the effective value, so the next call compares it with
    // whatever the setting is by then.
    env->audio_latency_min = req;
    unsigned now = req;
    if (req < latency)
    {
        now = latency;
        if (req != 0)
            log_warn("[Environ]: Requested audio latency of %u ms is less than frontend default of "
                     "%u ms. Using frontend default...\n",
                     req, latency);
    }
    // Restarting drivers interrupts sound, so it is done only when the effective latency has
    // really changed.
    if (now == old)
        return true;
    log_info("[Environ]: Setting audio latency to %u ms.\n", now);
    // The same flags that env_set_system_av_info uses when its video part may keep running. The
    // aspect ratio and a running recording are then brought up to date in the same order as there.
    env_reinit_drivers(0x7D9);
    video_driver_set_aspect_ratio();
    env_restart_recording();
    return true;
}

// Takes over new geometry and timing in the middle of a session and restarts the drivers for them.
// Unlike SET_GEOMETRY, this request may change the maximum size and the rates. The recording
// restarts after the drivers, and the frame limit comes last.
static bool env_set_system_av_info(const vexa_system_av_info *info)
{
    frontend_state_t *st = frontend_state_get_ptr();
    if (!info)
        return false;
    // The maximum size is compared before the new record overwrites the old one. If it stays the
    // same and CRT resolution switching is off, a smaller restart is enough; with switching on,
    // the full driver set is always restarted.
    bool no_video_reinit = host_settings()->uints.crt_switch_resolution == 0 &&
                           info->geometry.max_width == st->av_info.geometry.max_width &&
                           info->geometry.max_height == st->av_info.geometry.max_height;
    log_info("[Environ]: SET_SYSTEM_AV_INFO.\n");
    st->av_info = *info;
    env_reinit_drivers(no_video_reinit ? 0x7D9u : (unsigned)DRIVERS_ALL);
    // Called only on the smaller restart, where the new geometry would otherwise leave the aspect
    // ratio as it was.
    if (no_video_reinit)
        video_driver_set_aspect_ratio();
    env_restart_recording();
    // A core's new frame rate also changes the frame limit.
    core_set_frame_limit(
        st, core_get_fastforward_ratio(host_settings(), &session_state_get_ptr()->ff_override));
    return true;
}

// Lets the core switch fast-forwarding and set its own ratio. A null pointer only asks whether the
// request is supported, so it returns true and changes nothing.
static bool env_set_fastforwarding_override(const vexa_fastforwarding_override *ff)
{
    session_state_t *ses = session_state_get_ptr();
    frontend_state_t *st = frontend_state_get_ptr();
    settings_t *settings = host_settings();
    if (!ff)
        return true;
    // The ratio is read before the override is stored and again at the end. Only a real difference
    // sets a new frame limit, which also covers a ratio that changes while fast-forwarding itself
    // stays as it is.
    float before = core_get_fastforward_ratio(settings, &ses->ff_override);
    ses->ff_override = *ff;
    if (ff->fastforward != st->fastmotion)
    {
        // Both flags are set before driver_set_nonblock_state, so that the call finds the new mode
        // already in place. Leaving fast-forward has some extra steps: the after-frames mark, the
        // optional reset of the frame time counter and the widget's own flag.
        st->fastmotion = ff->fastforward;
        st->input_nonblock = ff->fastforward;
        if (!ff->fastforward)
            st->fastforward_after_frames = 1;
        driver_set_nonblock_state();
        if (!ff->fastforward && settings->bools.frame_time_counter_reset_after_fastforwarding)
            video_state_get_ptr()->frame_time_count = 0;
        if (!ff->fastforward && st->widgets_active)
            widgets_state_get()->fast_forward = false;
    }
    float after = core_get_fastforward_ratio(settings, &ses->ff_override);
    if (after != before)
        core_set_frame_limit(st, after);
    return true;
}

// Picks the directory for a core's system files. The configured one wins unless it is empty or
// system files are to be kept with the content; then the content's folder is used. The result
// points into the settings or the frontend state, so the core gets no copy of its own.
static const char *env_system_directory(void)
{
    frontend_state_t *st = frontend_state_get_ptr();
    settings_t *settings = host_settings();
    const char *sysdir = settings->paths.system_directory;
    if (*sysdir && !settings->bools.systemfiles_in_content_dir)
        return sysdir;
    // Without content nothing is derived, and the function returns whatever dir_system already
    // holds.
    if (*st->path_content)
    {
        if (!*sysdir)
            log_warn("[Environ]: SYSTEM DIR is empty, assume CONTENT DIR %s\n", st->path_content);
        char tmp[QV_PATH_MAX];
        std::snprintf(tmp, sizeof(tmp), "%s", st->path_content);
        char *slash = std::strrchr(tmp, '/');
        char *bslash = std::strrchr(tmp, '\\');
        char *sep = slash > bslash ? slash : bslash;
        // Cutting after the separator keeps it: /games/a/game.zip gives /games/a/. A bare game.zip
        // has no separator and gives ./ instead.
        if (sep)
            sep[1] = '\0';
        else
            std::snprintf(tmp, sizeof(tmp), "./");
        std::snprintf(st->dir_system, sizeof(st->dir_system), "%s", tmp);
    }
    return st->dir_system;
}

// Tells the core which of its output is needed for the coming frame, so that it can leave out the
// rest. The order counts, because the later netplay tests overrule the bits set above them.
static int env_av_enable_bits(void)
{
    int bits = 0;
    if (audio_state_get_ptr()->audio_active && !runahead_audio_suspended())
        bits |= VEXA_AV_ENABLE_AUDIO;
    if (video_state_get_ptr()->video_active && !video_driver_is_null())
        bits |= VEXA_AV_ENABLE_VIDEO;
    if (runahead_fast_state_request())
        bits |= VEXA_AV_ENABLE_FAST_SAVESTATES;
    if (runahead_secondary_audio_off())
        bits |= VEXA_AV_ENABLE_HARD_DISABLE_AUDIO;
    // While netplay replays frames, picture and sound are switched off whatever the drivers say.
    // The bits for fast savestates and disabled audio are kept.
    if (netplay_ctl(NETPLAY_CTL_IS_REPLAYING, nullptr))
        bits &= ~(VEXA_AV_ENABLE_VIDEO | VEXA_AV_ENABLE_AUDIO);
    if (netplay_ctl(NETPLAY_CTL_IS_ENABLED, nullptr))
        bits |= VEXA_AV_ENABLE_FAST_SAVESTATES;
    return bits;
}

// Requests that only read: both instances of a core may ask them.
static bool env_query(unsigned cmd, void *data, bool second, bool *handled)
{
    core_host_state_t *chs = core_host_state_get_ptr();
    frontend_state_t *st = frontend_state_get_ptr();
    settings_t *settings = host_settings();
    *handled = true;
    // Where a case tests data for null, a core may probe for support: it gets the same return
    // value and nothing is written.
    switch (cmd)
    {
        case VEXA_ENVIRONMENT_GET_OVERSCAN:
        {
            // The core asks whether to keep the overscan area, which is the opposite of the crop
            // setting.
            bool answer = !settings->bools.video_crop_overscan;
            if (data)
                *(bool *)data = answer;
            log_info("[Environ]: GET_OVERSCAN: %u\n", (unsigned)answer);
            return true;
        }
        case VEXA_ENVIRONMENT_GET_CAN_DUPE:
            if (data)
                *(bool *)data = true;
            log_info("[Environ]: GET_CAN_DUPE: true\n");
            return true;
        case VEXA_ENVIRONMENT_SYSTEM_DIRECTORY:
        {
            // The pointer leads into frontend memory. When the directory is derived from the
            // content, a later request rewrites the same buffer.
            const char *dir = env_system_directory();
            if (data)
                *(const char **)data = dir;
            log_info("[Environ]: SYSTEM_DIRECTORY: \"%s\".\n", settings->paths.system_directory);
            return true;
        }
        case VEXA_ENVIRONMENT_GET_SAVE_DIRECTORY:
            if (data)
                *(const char **)data = st->dir_current_savefile;
            log_info("[Environ]: GET_SAVE_DIRECTORY.\n");
            return true;
        case VEXA_ENVIRONMENT_CORE_ASSETS_DIRECTORY:
            // An empty setting is reported as null, so the core can tell "not configured" from a
            // real path. The user name below is handled the same way.
            if (data)
                *(const char **)data = *settings->paths.core_assets_directory
                                           ? settings->paths.core_assets_directory
                                           : nullptr;
            log_info("[Environ]: CORE_ASSETS_DIRECTORY: \"%s\".\n",
                     settings->paths.core_assets_directory);
            return true;
        case VEXA_ENVIRONMENT_GET_VANTRIC_PATH:
            if (data)
                *(const char **)data = st->path_core;
            log_info("[Environ]: GET_VANTRIC_PATH.\n");
            return true;
        case VEXA_ENVIRONMENT_GET_USERNAME:
            if (data)
                *(const char **)data =
                    *settings->paths.netplay_nickname ? settings->paths.netplay_nickname : nullptr;
            log_info("[Environ]: GET_USERNAME: \"%s\".\n", settings->paths.netplay_nickname);
            return true;
        case VEXA_ENVIRONMENT_GET_LANGUAGE:
        {
            unsigned lang = host_user_language();
            if (data)
                *(unsigned *)data = lang;
            log_info("[Environ]: GET_LANGUAGE: \"%u\".\n", lang);
            return true;
        }
        case VEXA_ENVIRONMENT_GET_INPUT_BITMASKS:
            // Nothing is written here; the return value alone is the answer.
            return true;
        case VEXA_ENVIRONMENT_GET_CLEAR_ALL_THREAD_WAITS_CB:
            if (data)
                *(vexa_clear_thread_waits_cb_t *)data = clear_thread_waits_cb;
            return true;
        case VEXA_ENVIRONMENT_GET_GAME_INFO_EXT:
            log_info("[Environ]: VEXA_ENVIRONMENT_GET_GAME_INFO_EXT.\n");
            if (!data)
                return false;
            if (content_game_info_ext())
            {
                *(const void **)data = content_game_info_ext();
                return true;
            }
            log_error("[Environ]: Failed to retrieve extended game info\n");
            *(const void **)data = nullptr;
            return false;
        case VEXA_ENVIRONMENT_GET_TARGET_REFRESH_RATE:
        {
            float rate = video_driver_get_refresh_rate();
            // The configured rate steps in only when the driver reports none. If both are zero,
            // the core gets 0.
            if (rate == 0.0f && settings->floats.video_refresh_rate != 0.0f)
                rate = settings->floats.video_refresh_rate;
            if (data)
                *(float *)data = rate;
            return true;
        }
        case VEXA_ENVIRONMENT_GET_AUDIO_VIDEO_ENABLE:
            if (data)
                *(int *)data = env_av_enable_bits();
            return true;
        case VEXA_ENVIRONMENT_GET_PREFERRED_HW_RENDER:
        {
            const char *drv = settings->arrays.video_driver;
            log_info("[Environ]: GET_PREFERRED_HW_RENDER, video driver name: %s.\n", drv);
            const core_video_context_query *contexts = core_video_context_query_get();
            // Without a query table there is no preference to report, so the answer is NONE.
            unsigned answer = contexts ? contexts->preferred(drv) : (unsigned)VEXA_HW_CONTEXT_NONE;
            const char *name = "NONE";
            switch (answer)
            {
                case VEXA_HW_CONTEXT_OPENGL_CORE:
                    name = "OPENGL_CORE";
                    break;
                case VEXA_HW_CONTEXT_OPENGL:
                    name = "OPENGL";
                    break;
                case VEXA_HW_CONTEXT_VULKAN:
                    name = "VULKAN";
                    break;
                case VEXA_HW_CONTEXT_DIRECT3D:
                    name = "DIRECT3D";
                    break;
                default:
                    break;
            }
            if (data)
                *(unsigned *)data = answer;
            log_info("[Environ]: GET_PREFERRED_HW_RENDER - Context callback set to "
                     "VEXA_HW_CONTEXT_%s.\n",
                     name);
            // The preferred context has already been written by now. False tells the core that the
            // driver will not be switched for it, so it cannot count on getting that context.
            if (!settings->bools.driver_switch_enable)
            {
                log_info("[Environ]: Driver switching disabled, GET_PREFERRED_HW_RENDER will be "
                         "ignored.\n");
                return false;
            }
            return true;
        }
        case VEXA_ENVIRONMENT_GET_FASTFORWARDING:
            if (data)
                *(bool *)data = st->fastmotion;
            return true;
        case VEXA_ENVIRONMENT_GET_INPUT_MAX_USERS:
            if (data)
                *(unsigned *)data = host_input_max_users();
            return true;
        case VEXA_ENVIRONMENT_GET_CORE_OPTIONS_VERSION:
            if (data)
                *(unsigned *)data = 1;
            log_info("[Environ]: GET_CORE_OPTIONS_VERSION.\n");
            return true;
        case VEXA_ENVIRONMENT_GET_VARIABLE:
            return env_get_variable((vexa_variable *)data, second);
        case VEXA_ENVIRONMENT_GET_VARIABLE_UPDATE:
            // Only looks at the flag. It is lowered in env_get_variable when the first instance
            // reads a value, so asking repeatedly gives the same answer until then. Without
            // options the answer is false.
            if (data)
                *(bool *)data = chs->core_options ? chs->core_options->updated : false;
            return true;
        case VEXA_ENVIRONMENT_GET_MESSAGE_INTERFACE_VERSION:
            if (data)
                *(unsigned *)data = 1;
            log_info("[Environ]: GET_MESSAGE_INTERFACE_VERSION.\n");
            return true;
        case VEXA_ENVIRONMENT_GET_DISK_CONTROL_INTERFACE_VERSION:
            if (data)
                *(unsigned *)data = 1;
            log_info("[Environ]: GET_DISK_CONTROL_INTERFACE_VERSION.\n");
            return true;
        case VEXA_ENVIRONMENT_GET_LOG_INTERFACE:
            if (data)
                ((vexa_log_callback *)data)->log = core_log_printf;
            log_info("[Environ]: GET_LOG_INTERFACE.\n");
            return true;
        case VEXA_ENVIRONMENT_GET_INPUT_DEVICE_CAPABILITIES:
            log_info("[Environ]: GET_INPUT_DEVICE_CAPABILITIES.\n");
            return input_driver_get_capabilities((uint64_t *)data);
        case VEXA_ENVIRONMENT_GET_VFS_INTERFACE:
        {
            vexa_vfs_interface_info *vfs = (vexa_vfs_interface_info *)data;
            if (!vfs)
                return false;
            // A core states the lowest version it needs. For 1, 2 or 3 it is told 3 and given the
            // interface; for 4 the request is refused and its record is left unchanged.
            if (vfs->required_interface_version <= VFS_SUPPORTED_VERSION)
            {
                log_info("Core requested VFS version >= v%d, providing v%d\n",
                         (int)vfs->required_interface_version, VFS_SUPPORTED_VERSION);
                vfs->required_interface_version = VFS_SUPPORTED_VERSION;
                vfs->iface = host_vfs_interface();
                // Noted for the first instance only, so a second one cannot change what is
                // recorded about the core.
                if (!second)
                    core_system_get()->supports_vfs = true;
                return true;
            }
            log_warn("Core requested VFS version v%d which is higher than what we support (v%d)\n",
                     (int)vfs->required_interface_version, VFS_SUPPORTED_VERSION);
            return false;
        }
        default:
            break;
    }
    *handled = false;
    // With handled set to false this value is no answer; the callers test handled before they use
    // it.
    return false;
}

// What the core declares of itself and asks of the session: shutdown, its needs, its content and
// its memory.
static bool env_core_traits(unsigned cmd, void *data, bool *handled)
{
    session_state_t *ses = session_state_get_ptr();
    frontend_state_t *st = frontend_state_get_ptr();
    core_env_state *env = core_env_get();
    core_system_t *sys = core_system_get();
    *handled = true;
    switch (cmd)
    {
        case VEXA_ENVIRONMENT_SHUTDOWN:
            log_info("[Environ]: SHUTDOWN.\n");
            // The play time is flushed before the flags go up. Nothing is unloaded here, because
            // the request comes from inside a call into the core, which still has to return.
            if (const core_session_command_hooks *commands = core_session_command_hooks_get())
                commands->flush_runtime_log();
            st->shutdown_requested = true;
            ses->core_shutdown_requested = true;
            return true;
        case VEXA_ENVIRONMENT_PERFORMANCE_LEVEL:
            if (data)
                sys->performance_level = *(const unsigned *)data;
            log_info("[Environ]: PERFORMANCE_LEVEL: %u.\n", sys->performance_level);
            return true;
        case VEXA_ENVIRONMENT_SET_SUPPORT_NO_GAME:
            // Kept both in the environment and in the system record, so the two must change
            // together. Null counts as false.
            env->supports_no_game = data && *(const bool *)data;
            sys->supports_no_game = env->supports_no_game;
            log_info("[Environ]: SET_SUPPORT_NO_GAME: %s.\n", env_yes_no(data));
            return true;
        case VEXA_ENVIRONMENT_SET_SERIALIZATION_QUIRKS:
            // Stored in the core's entry table, so it disappears together with the entry points
            // when the library is unloaded.
            if (data)
                st->core.serialization_quirks = *(const uint64_t *)data;
            log_info("[Environ]: SET_SERIALIZATION_QUIRKS.\n");
            return true;
        case VEXA_ENVIRONMENT_SET_SUPPORT_ACHIEVEMENTS:
            env->supports_achievements = data && *(const bool *)data;
            // Only ever raises the achievements flag. A core that declares no support changes the
            // environment's own flag and leaves this one as it was.
            if (env->supports_achievements)
                cheevos_state_get()->core_supports_achievements = true;
            log_info("[Environ]: SET_SUPPORT_ACHIEVEMENTS: %s.\n", env_yes_no(data));
            return true;
        case VEXA_ENVIRONMENT_SET_SAVE_STATE_IN_BACKGROUND:
            env->save_state_in_background = data && *(const bool *)data;
            log_info("[Environ]: SET_SAVE_STATE_IN_BACKGROUND: %s.\n", env_yes_no(data));
            return true;
        case VEXA_ENVIRONMENT_POLL_TYPE_OVERRIDE:
            // Holds until the content is unloaded, when core_unload_game sets it back to 0. A null
            // pointer changes nothing.
            if (data)
                env->poll_type_override = *(const unsigned *)data;
            return true;
        case VEXA_ENVIRONMENT_SET_CONTENT_INFO_OVERRIDE:
            log_info("[Environ]: VEXA_ENVIRONMENT_SET_CONTENT_INFO_OVERRIDE.\n");
            if (!data)
                return true;
            return content_file_override_set(data);
        case VEXA_ENVIRONMENT_SET_SUBSYSTEM_INFO:
            return env_set_subsystem_info((const vexa_subsystem_info *)data);
        case VEXA_ENVIRONMENT_SET_MEMORY_MAPS:
            return env_set_memory_maps((const vexa_memory_map *)data);
        case VEXA_ENVIRONMENT_SET_SAVE_RAM_PARTS:
            return env_set_save_ram_parts((const vexa_save_ram_parts *)data);
        default:
            break;
    }
    *handled = false;
    return false;
}

// The picture: rotation, pixel format, geometry and timing, the hardware renderer.
static bool env_video(unsigned cmd, void *data, bool *handled)
{
    video_driver_state_t *vst = video_state_get_ptr();
    frontend_state_t *st = frontend_state_get_ptr();
    settings_t *settings = host_settings();
    core_env_state *env = core_env_get();
    core_system_t *sys = core_system_get();
    *handled = true;
    switch (cmd)
    {
        case VEXA_ENVIRONMENT_SET_ROTATION:
        {
            unsigned rot = data ? *(const unsigned *)data : 0;
            log_info("[Environ]: SET_ROTATION: %u\n", rot);
            // If the user does not allow rotation, the request still counts as accepted, but
            // neither the stored rotation nor the driver changes.
            if (!settings->bools.video_allow_rotate)
                return true;
            sys->rotation = rot;
            return video_driver_set_rotation(rot);
        }
        case VEXA_ENVIRONMENT_SET_PIXEL_FORMAT:
        {
            if (!data)
                return false;
            unsigned fmt = *(const unsigned *)data;
            static const char *names[3] = {"0RGB1555", "XRGB8888", "RGB565"};
            // Checked before the value is stored or used as an index into names. After a refusal
            // the former format stays, at first the 0RGB1555 that core_init sets.
            if (fmt > 2)
                return false;
            env->pixel_format = fmt;
            log_info("[Environ]: SET_PIXEL_FORMAT: %s.\n", names[fmt]);
            return true;
        }
        case VEXA_ENVIRONMENT_SET_GEOMETRY:
        {
            const vexa_game_geometry *geom = (const vexa_game_geometry *)data;
            if (!geom)
                return true;
            vexa_game_geometry *cur = &st->av_info.geometry;
            // Only the base size and the aspect ratio are compared and taken over. The maximum
            // size in the request is ignored; it changes through SET_SYSTEM_AV_INFO, which
            // restarts drivers, while this request does not.
            if (geom->base_width == cur->base_width && geom->base_height == cur->base_height &&
                geom->aspect_ratio == cur->aspect_ratio)
            {
                log_info("[Environ]: SET_GEOMETRY.\n");
                return true;
            }
            cur->base_width = geom->base_width;
            cur->base_height = geom->base_height;
            cur->aspect_ratio = geom->aspect_ratio;
            log_info("[Environ]: SET_GEOMETRY: %ux%u, aspect: %.3f.\n", cur->base_width,
                     cur->base_height, cur->aspect_ratio);
            video_driver_set_aspect_ratio();
            return true;
        }
        case VEXA_ENVIRONMENT_SET_SYSTEM_AV_INFO:
            return env_set_system_av_info((const vexa_system_av_info *)data);
        case VEXA_ENVIRONMENT_SET_HW_RENDER:
        case VEXA_ENVIRONMENT_SET_HW_RENDER | VEXA_ENVIRONMENT_EXPERIMENTAL:
            // The command is passed along because it tells how much of the core's record may be
            // read.
            return env_set_hw_render(cmd, (vexa_hw_render_callback *)data);
        case VEXA_ENVIRONMENT_SET_HW_RENDER_CONTEXT_NEGOTIATION_INTERFACE:
            // Only the address is kept, so the core's record has to remain valid after this call.
            env->hw_negotiation = data;
            log_info("[Environ]: SET_HW_RENDER_CONTEXT_NEGOTIATION_INTERFACE.\n");
            return true;
        case VEXA_ENVIRONMENT_SET_HW_SHARED_CONTEXT:
            env->hw_shared_context = true;
            log_info("[Environ]: SET_HW_SHARED_CONTEXT.\n");
            return true;
        case VEXA_ENVIRONMENT_GET_CURRENT_SOFTWARE_FRAMEBUFFER:
        case VEXA_ENVIRONMENT_GET_HW_RENDER_INTERFACE:
        {
            // The running driver's record (the Direct3D 11 device and context for a Direct3D 11
            // core).
            const video_poke_interface_t *poke = vst->poke;
            if (!data || !vst->video_data || !poke || !poke->get_hw_render_interface)
                return false;
            return poke->get_hw_render_interface(vst->video_data,
                                                 (const vexa_hw_render_interface **)data);
        }
        default:
            break;
    }
    *handled = false;
    return false;
}

// The frame-time and audio callbacks, the audio latency and fast-forwarding.
static bool env_audio_timing(unsigned cmd, void *data, bool *handled)
{
    session_state_t *ses = session_state_get_ptr();
    core_env_state *env = core_env_get();
    *handled = true;
    switch (cmd)
    {
        case VEXA_ENVIRONMENT_SET_FRAME_TIME_CALLBACK:
            if (netplay_state_get_ptr()->netplay_enabled)
                return false;
            log_info("[Environ]: SET_FRAME_TIME_CALLBACK.\n");
            if (data)
            {
                // The whole record goes to the environment, and the callback and its reference
                // time go to the session for the run loop. core_unload_library clears both the
                // record and the session's callback.
                env->frame_time = *(const vexa_frame_time_callback *)data;
                ses->frame_time_cb = env->frame_time.callback;
                ses->frame_time_reference = env->frame_time.reference;
            }
            return true;
        case VEXA_ENVIRONMENT_SET_AUDIO_CALLBACK:
            // Refused while netplay is on or a recording runs. Otherwise a null pointer is
            // accepted but leaves a callback set earlier in place.
            if (netplay_state_get_ptr()->netplay_enabled ||
                recording_state_get_ptr()->recording_data)
                return false;
            log_info("[Environ]: SET_AUDIO_CALLBACK.\n");
            if (data)
                env->audio_callback = *(const vexa_audio_callback *)data;
            return true;
        case VEXA_ENVIRONMENT_SET_AUDIO_BUFFER_STATUS_CALLBACK:
            log_info("[Environ]: SET_AUDIO_BUFFER_STATUS_CALLBACK.\n");
            // Here null does remove the callback, unlike in the two requests above, which ignore
            // it.
            ses->audio_buffer_status_cb =
                data ? ((const vexa_audio_buffer_status_callback *)data)->callback : nullptr;
            return true;
        case VEXA_ENVIRONMENT_SET_MINIMUM_AUDIO_LATENCY:
            return env_set_minimum_audio_latency((const unsigned *)data);
        case VEXA_ENVIRONMENT_SET_FASTFORWARDING_OVERRIDE:
            return env_set_fastforwarding_override((const vexa_fastforwarding_override *)data);
        default:
            break;
    }
    *handled = false;
    return false;
}

// The core's options and their display.
static bool env_core_options(unsigned cmd, void *data, bool *handled)
{
    core_host_state_t *chs = core_host_state_get_ptr();
    *handled = true;
    switch (cmd)
    {
        case VEXA_ENVIRONMENT_SET_VARIABLES:
            log_info("[Environ]: SET_VARIABLES.\n");
            // The old options go first in all three ways of declaring options, so the new set
            // never mixes with entries from an earlier one.
            env_core_options_replace();
            core_options_init_from_variables((const vexa_variable *)data);
            return true;
        case VEXA_ENVIRONMENT_SET_CORE_OPTIONS:
            log_info("[Environ]: SET_CORE_OPTIONS.\n");
            env_core_options_replace();
            core_options_init_from_definitions((const vexa_core_option_definition *)data);
            return true;
        case VEXA_ENVIRONMENT_SET_CORE_OPTIONS_INTL:
        {
            log_info("[Environ]: VEXA_ENVIRONMENT_SET_CORE_OPTIONS_INTL.\n");
            // The translated texts are merged into one list of definitions, which belongs to this
            // case and is freed once the options are built. If there is no merged list, the old
            // options are still dropped and no new ones are built.
            vexa_core_option_definition *merged =
                core_option_definitions_merge_intl((const vexa_core_options_intl *)data);
            env_core_options_replace();
            if (merged)
            {
                core_options_init_from_definitions(merged);
                std::free(merged);
            }
            return true;
        }
        case VEXA_ENVIRONMENT_SET_CORE_OPTIONS_DISPLAY:
        {
            log_debug("[Environ]: VEXA_ENVIRONMENT_SET_CORE_OPTIONS_DISPLAY.\n");
            const vexa_core_option_display *disp = (const vexa_core_option_display *)data;
            // Changes only whether an option is shown, not its value. A key that no option has is
            // ignored and the answer is still true, as it is before any options exist.
            if (chs->core_options && disp && disp->key && *disp->key)
            {
                for (size_t i = 0; i < chs->core_options->count; i++)
                {
                    if (chs->core_options->options[i].key &&
                        !std::strcmp(chs->core_options->options[i].key, disp->key))
                    {
                        chs->core_options->options[i].visible = disp->visible;
                        break;
                    }
                }
            }
            return true;
        }
        default:
            break;
    }
    *handled = false;
    return false;
}

// The core's messages on screen and the performance counters.
static bool env_messages(unsigned cmd, void *data, bool *handled)
{
    frontend_state_t *st = frontend_state_get_ptr();
    *handled = true;
    switch (cmd)
    {
        case VEXA_ENVIRONMENT_SET_MESSAGE:
        {
            const vexa_message *msg = (const vexa_message *)data;
            if (!msg)
                return true;
            log_info("[Environ]: SET_MESSAGE: %s\n", msg->msg ? msg->msg : "");
            // The widget wants milliseconds, and the frames are converted at a fixed 60 per
            // second: 180 frames become 3000 ms. The queue takes the frame count as it is.
            if (st->widgets_active)
                widgets_core_message_set(
                    widgets_state_get(), msg->msg,
                    (unsigned)std::roundf((float)msg->frames / 60.0f * 1000.0f));
            else
                osd_msg_push(msg->msg, 3, msg->frames, true, nullptr, 0, 0);
            return true;
        }
        case VEXA_ENVIRONMENT_SET_MESSAGE_EXT:
            return env_set_message_ext((const vexa_message_ext *)data);
        case VEXA_ENVIRONMENT_GET_PERF_INTERFACE:
        {
            vexa_perf_callback *cb = (vexa_perf_callback *)data;
            log_info("[Environ]: GET_PERF_INTERFACE.\n");
            if (cb)
                host_perf_interface_fill(cb);
            return true;
        }
        default:
            break;
    }
    *handled = false;
    return false;
}

// Input and the devices: descriptors, controllers, rumble, sensors, location, camera, LEDs, MIDI,
// the keyboard.
static bool env_devices(unsigned cmd, void *data, bool *handled)
{
    core_host_state_t *chs = core_host_state_get_ptr();
    frontend_state_t *st = frontend_state_get_ptr();
    settings_t *settings = host_settings();
    core_env_state *env = core_env_get();
    core_system_t *sys = core_system_get();
    *handled = true;
    switch (cmd)
    {
        case VEXA_ENVIRONMENT_SET_INPUT_DESCRIPTORS:
            env_set_input_descriptors((const vexa_input_descriptor *)data);
            return true;
        case VEXA_ENVIRONMENT_SET_CONTROLLER_INFO:
            return env_set_controller_info((const vexa_controller_info *)data);
        case VEXA_ENVIRONMENT_GET_RUMBLE_INTERFACE:
            log_info("[Environ]: GET_RUMBLE_INTERFACE.\n");
            if (data)
                ((vexa_rumble_interface *)data)->set_rumble_state = input_driver_set_rumble;
            return true;
        case VEXA_ENVIRONMENT_GET_SENSOR_INTERFACE:
            log_info("[Environ]: GET_SENSOR_INTERFACE.\n");
            // With sensors turned off in the settings the core gets a refusal, and its record
            // stays untouched.
            if (!settings->bools.input_sensors_enable)
                return false;
            if (data)
            {
                ((vexa_sensor_interface *)data)->set_sensor_state = input_driver_set_sensor_state;
                ((vexa_sensor_interface *)data)->get_sensor_input = input_driver_get_sensor_input;
            }
            return true;
        case VEXA_ENVIRONMENT_GET_LOCATION_INTERFACE:
            log_info("[Environ]: GET_LOCATION_INTERFACE.\n");
            if (data)
            {
                // The frontend's functions are filled in first and the record is copied
                // afterwards, so the stored copy holds them next to what the core supplied itself.
                vexa_location_callback *cb = (vexa_location_callback *)data;
                location_interface_fill(cb);
                sys->location_callback = *cb;
            }
            env->location_active = false;
            return true;
        case VEXA_ENVIRONMENT_GET_CAMERA_INTERFACE:
            log_info("[Environ]: GET_CAMERA_INTERFACE.\n");
            if (data)
            {
                vexa_camera_callback *cb = (vexa_camera_callback *)data;
                camera_interface_fill(cb);
                env->camera = *cb;
                // A core that names no capabilities gets the functions, but no camera is marked as
                // wanted for it.
                env->camera_wanted = cb->caps != 0;
            }
            return true;
        case VEXA_ENVIRONMENT_GET_LED_INTERFACE:
            if (data)
                ((vexa_led_interface *)data)->set_led_state = led_driver_set_led;
            return true;
        case VEXA_ENVIRONMENT_GET_MIDI_INTERFACE:
            if (data)
                midi_interface_fill((vexa_midi_interface *)data);
            return true;
        case VEXA_ENVIRONMENT_SET_KEYBOARD_CALLBACK:
            log_info("[Environ]: SET_KEYBOARD_CALLBACK.\n");
            if (data)
            {
                env->keyboard_callback = *(const vexa_keyboard_callback *)data;
                // While the menu is up it holds the key events; the core's callback takes over when
                // the menu closes (it restores the saved one).
                if (st->menu_alive)
                    chs->key_event_cb_saved = env->keyboard_callback.callback;
                else
                    chs->key_event_cb = env->keyboard_callback.callback;
                env->has_keyboard_callback = true;
            }
            return true;
        default:
            break;
    }
    *handled = false;
    return false;
}

// The disk control interfaces.
static bool env_disk_control(unsigned cmd, void *data, bool *handled)
{
    core_system_t *sys = core_system_get();
    *handled = true;
    switch (cmd)
    {
        case VEXA_ENVIRONMENT_SET_DISK_CONTROL_INTERFACE:
            log_info("[Environ]: SET_DISK_CONTROL_INTERFACE.\n");
            // The stored record is of the extended type and the basic one copied here is shorter,
            // so zeroing first leaves the additional functions null instead of keeping those of an
            // earlier interface. The copy relies on the extended record starting with the basic
            // one's members.
            std::memset(&sys->disk_control, 0, sizeof(sys->disk_control));
            if (data)
                std::memcpy(&sys->disk_control, data, sizeof(vexa_disk_control_callback));
            disk_control_set_basic_callback(disk_control_get(),
                                            (const vexa_disk_control_callback *)data);
            return true;
        case VEXA_ENVIRONMENT_SET_DISK_CONTROL_EXT_INTERFACE:
            log_info("[Environ]: SET_DISK_CONTROL_EXT_INTERFACE.\n");
            // Here the copy covers the full record. Zeroing still matters for a null pointer,
            // which leaves no functions stored.
            std::memset(&sys->disk_control, 0, sizeof(sys->disk_control));
            if (data)
                std::memcpy(&sys->disk_control, data, sizeof(sys->disk_control));
            disk_control_set_callback(disk_control_get(),
                                      (const vexa_disk_control_ext_callback *)data);
            return true;
        default:
            break;
    }
    *handled = false;
    return false;
}

// The entry point core_init hands to the first instance of the core. Each request ends with the
// first function that claims it, and that function's result goes back to the core unchanged.
bool core_environment_callback(unsigned cmd, void *data)
{
    core_env_state *env = core_env_get();

    // While this flag is set, every request is refused, plain queries included, and nothing the
    // core declares is stored.
    if (env->ignore_environment)
        return false;

    bool handled = false;
    bool result = env_query(cmd, data, false, &handled);
    if (handled)
        return result;

    using env_group = bool (*)(unsigned, void *, bool *);
    // The groups are tried in this order until one sets handled. A command missing from their
    // switches ends in the UNSUPPORTED line below, and so would all those of a new group that is
    // not added here.
    static const env_group groups[] = {env_core_traits,  env_video,    env_audio_timing,
                                       env_core_options, env_messages, env_devices,
                                       env_disk_control};
    for (env_group group : groups)
    {
        result = group(cmd, data, &handled);
        if (handled)
            return result;
    }
    log_info("[Environ]: UNSUPPORTED (#%u).\n", cmd);
    return false;
}

// The callback for a second instance of the same core. Queries get the same answers as for the
// first, with true passed along so that reading a variable or the file interface does not touch
// the first one's flags.
bool core_environment_query_callback(unsigned cmd, void *data)
{
    core_env_state *env = core_env_get();
    if (env->ignore_environment)
        return false;
    bool handled = false;
    bool result = env_query(cmd, data, true, &handled);
    if (handled)
        return result;

    // Declarations are accepted without effect so that the second instance sees the success the
    // first one saw; a refusal could make it start up differently.
    switch (cmd)
    {
        // Declarations the first instance made already: acknowledged, nothing is stored.
        case VEXA_ENVIRONMENT_SET_PIXEL_FORMAT:
            // The same range as in env_video: an unknown format is refused here too, although
            // nothing is stored.
            return data && *(const unsigned *)data <= 2;
        case VEXA_ENVIRONMENT_SET_ROTATION:
        case VEXA_ENVIRONMENT_PERFORMANCE_LEVEL:
        case VEXA_ENVIRONMENT_SET_SUPPORT_NO_GAME:
        case VEXA_ENVIRONMENT_SET_SERIALIZATION_QUIRKS:
        case VEXA_ENVIRONMENT_SET_SUPPORT_ACHIEVEMENTS:
        case VEXA_ENVIRONMENT_SET_SAVE_STATE_IN_BACKGROUND:
        case VEXA_ENVIRONMENT_SET_GEOMETRY:
        case VEXA_ENVIRONMENT_SET_VARIABLES:
        case VEXA_ENVIRONMENT_SET_CORE_OPTIONS:
        case VEXA_ENVIRONMENT_SET_CORE_OPTIONS_INTL:
        case VEXA_ENVIRONMENT_SET_CORE_OPTIONS_DISPLAY:
        case VEXA_ENVIRONMENT_SET_INPUT_DESCRIPTORS:
        case VEXA_ENVIRONMENT_SET_SUBSYSTEM_INFO:
        case VEXA_ENVIRONMENT_SET_CONTROLLER_INFO:
        case VEXA_ENVIRONMENT_SET_MEMORY_MAPS:
        case VEXA_ENVIRONMENT_SET_SAVE_RAM_PARTS:
        case VEXA_ENVIRONMENT_SET_MESSAGE:
        case VEXA_ENVIRONMENT_SET_MESSAGE_EXT:
            return true;
        default:
            break;
    }
    // Everything that hands the frontend a callback, a pointer or a service request belongs to
    // the first instance only.
    return false;
}

// Pairs the callback of the first instance with the one for the second; swapping them would let
// the second change the session. The table is static because its address is handed over and has to
// stay valid after core_environment_install returns.
static const core_environment_callbacks environment_callbacks = {core_environment_callback,
                                                                 core_environment_query_callback};
void core_environment_install(void)
{
    core_set_environment_callbacks(&environment_callbacks);
}
