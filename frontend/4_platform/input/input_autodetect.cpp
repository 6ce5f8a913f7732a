// Joypad autoconfiguration: a background task finds the profile of a pad that appeared (profile
// files, the built-in profile, a fallback name), and its completion installs the profile's binds
// as the pad's autoconfigured binds; a second task handles a pad that went away.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <file/config_file.h>
#include <file/file_path.h>
#include <lists/dir_list.h>
#include <queues/task_queue.h>

#include "1_base/messages/messages.h"
#include "1_base/services/host_config.h"
#include "1_base/services/host_log.h"
#include "4_platform/input/input_drivers.h"

#include "1_base/configuration/configuration.h"

// Each connect or disconnect request travels in one heap handle attached to a queued task. The
// entry points check the port, drop the request if a task of the same kind is already queued for
// that port, copy the caller's strings and settings into the handle and push it. The handler does
// the lookup and builds the message from that handle, and the completion callback writes the
// outcome to the shared device records and binds. The cleanup callback frees the handle, so
// ownership passes to the queue once the push has succeeded.
struct autoconfig_handle_t
{
    // Heap copies of the profile folder and of its subfolder named after the driver. Either may be
    // null, which try_files tests.
    char *dir;
    char *driver_dir;
    // Owned by the handle once a lookup succeeds. It must outlive the handler, because
    // connect_done reads the binds from it.
    config_file_t *profile;
    unsigned port;
    uint16_t vid;
    uint16_t pid;
    char driver[32];
    char name[256];
    char display_name[256];
    // Stays empty unless a profile file was chosen; connect_done uses that to decide how the
    // config path is recorded.
    char profile_path[4096];
    char profile_name[4096];
    bool autoconfigured;
    bool suppress_notification;
    bool autodetect_enabled;
};

// Holds no vendor or product id, so it can match by name alone. Each line needs its own newline,
// since adjacent literals join into one text. The Y axis lines carry the opposite sign from the X
// lines: plus is "+0" for left X but "-1" for left Y.
static const char builtin_profile[] = "input_device = \"XInput Controller\"\n"
                                      "input_driver = \"xinput\"\n"
                                      "input_a_btn = \"1\"\n"
                                      "input_b_btn = \"0\"\n"
                                      "input_x_btn = \"3\"\n"
                                      "input_y_btn = \"2\"\n"
                                      "input_start_btn = \"6\"\n"
                                      "input_select_btn = \"7\"\n"
                                      "input_up_btn = \"h0up\"\n"
                                      "input_down_btn = \"h0down\"\n"
                                      "input_left_btn = \"h0left\"\n"
                                      "input_right_btn = \"h0right\"\n"
                                      "input_l_btn = \"4\"\n"
                                      "input_r_btn = \"5\"\n"
                                      "input_l3_btn = \"8\"\n"
                                      "input_r3_btn = \"9\"\n"
                                      "input_menu_toggle_btn = \"10\"\n"
                                      "input_l2_axis = \"+4\"\n"
                                      "input_r2_axis = \"+5\"\n"
                                      "input_l_x_plus_axis = \"+0\"\n"
                                      "input_l_x_minus_axis = \"-0\"\n"
                                      "input_l_y_plus_axis = \"-1\"\n"
                                      "input_l_y_minus_axis = \"+1\"\n"
                                      "input_r_x_plus_axis = \"+2\"\n"
                                      "input_r_x_minus_axis = \"-2\"\n"
                                      "input_r_y_plus_axis = \"-3\"\n"
                                      "input_r_y_minus_axis = \"+3\"\n";

// The text has static storage, so the caller must not free it.
const char *input_autoconfigure_builtin_profile(void)
{
    return builtin_profile;
}

// Accepts null and a partly filled handle: calloc zeroes the handle, so pointers that were not
// reached are null.
static void handle_free(autoconfig_handle_t *h)
{
    if (!h)
        return;
    std::free(h->dir);
    std::free(h->driver_dir);
    if (h->profile)
        config_file_free(h->profile);
    std::free(h);
}

// Returns true when the whole value is a number, and leaves out untouched otherwise. Base 0
// accepts both notations: "0x45e" and "1118" give 1118, while a leading 0 means octal.
static bool read_id(const config_file_t *conf, const char *key, unsigned *out)
{
    struct config_entry_list *e = config_get_entry(conf, key);
    if (!e || !e->value || !*e->value)
        return false;
    char *end = nullptr;
    unsigned long v = std::strtoul(e->value, &end, 0);
    // With no digits, end stays at the start; with trailing text, it stops before the terminator.
    // So "12ab" is refused instead of being read as 12.
    if (end == e->value || *end)
        return false;
    *out = (unsigned)v;
    return true;
}

// Returns 5 for ids and name, 3 for ids alone, 2 for the name alone and 0 for no match, so ids
// outweigh a name. A profile with the right name but other ids still scores 2.
int input_autoconfigure_score(const config_file_t *conf, const char *name, unsigned vid,
                              unsigned pid)
{
    if (!conf)
        return 0;
    unsigned cv = 0, cp = 0;
    bool ids_read = read_id(conf, "input_vendor_id", &cv);
    // The call stands left of the && so that it runs even when the vendor id could not be read.
    ids_read = read_id(conf, "input_product_id", &cp) && ids_read;
    // An id of 0 on the pad's side counts as unknown, so a profile that holds zeros cannot match
    // on ids.
    bool ids = ids_read && vid && pid && cv == vid && cp == pid;
    struct config_entry_list *dev = config_get_entry(conf, "input_device");
    bool named = dev && dev->value && *dev->value && name && std::strcmp(dev->value, name) == 0;
    return ids && named ? 5 : ids ? 3 : named ? 2 : 0;
}

// Takes the best profile file of a folder listing: a full match at once, else the highest score.
static bool scan_profiles(autoconfig_handle_t *h, struct string_list *list)
{
    // At most one candidate is kept; each loser is freed as soon as it is beaten, and the winner
    // passes to the handle.
    config_file_t *best = nullptr;
    int best_score = 0;
    const char *best_path = nullptr;
    for (size_t i = 0; i < list->size; i++)
    {
        config_file_t *conf = config_file_new_from_path_to_string(list->elems[i].data);
        if (!conf)
            continue;
        int score = input_autoconfigure_score(conf, h->name, h->vid, h->pid);
        // Strictly greater, so a score of 0 is refused and the earlier file wins a tie: scores 2,
        // 3, 3 keep the second file.
        if (score > best_score)
        {
            if (best)
                config_file_free(best);
            best = conf;
            best_score = score;
            best_path = list->elems[i].data;
            if (score == 5)
                break;
        }
        else
            config_file_free(conf);
    }
    if (!best)
        return false;
    h->profile = best;
    // best_path points into the listing, which try_files frees after this call, so the path is
    // copied.
    std::snprintf(h->profile_path, sizeof(h->profile_path), "%s", best_path);
    return true;
}

// The root folder is read when the driver folder is missing or lists no cfg file. A driver folder
// whose files all fail to match does not lead to a search of the root.
static bool try_files(autoconfig_handle_t *h)
{
    struct string_list *list = nullptr;
    if (h->driver_dir && path_is_directory(h->driver_dir))
        list = dir_list_new(h->driver_dir, "cfg", false, false, false, false);
    if ((!list || list->size == 0) && h->dir)
    {
        if (list)
            dir_list_free(list);
        list = dir_list_new(h->dir, "cfg", false, false, false, false);
    }
    if (!list)
        return false;
    // Sorting comes before the scan because ties go to the earlier entry; the result then does not
    // hang on directory order.
    dir_list_sort(list, false);
    bool found = scan_profiles(h, list);
    dir_list_free(list);
    return found;
}

// Uses the same score as the files. On a match the handle takes over the parsed profile, otherwise
// it is freed here.
static bool try_builtin(autoconfig_handle_t *h)
{
    config_file_t *conf = config_file_new_from_string(builtin_profile, nullptr);
    if (!conf)
        return false;
    if (input_autoconfigure_score(conf, h->name, h->vid, h->pid) > 0)
    {
        h->profile = conf;
        h->profile_path[0] = '\0';
        return true;
    }
    config_file_free(conf);
    return false;
}

// Returns null for a driver without a fallback, and connect_handler then makes no second attempt.
static const char *fallback_name(const char *driver)
{
    if (!std::strcmp(driver, "android"))
        return "Android Gamepad";
    if (!std::strcmp(driver, "xinput"))
        return "XInput Controller";
    if (!std::strcmp(driver, "sdl2"))
        return "Standard Gamepad";
    return nullptr;
}

// Tries files, then the built-in profile under the pad's own name, then the built-in profile under
// the driver's fallback name. For example, an "xinput" pad with an unknown name gets the built-in
// binds as "XInput Controller".
static void connect_handler(queued_task *task)
{
    autoconfig_handle_t *h = (autoconfig_handle_t *)task->state;
    if (h && h->name[0] && h->autodetect_enabled)
    {
        bool matched = try_files(h) || try_builtin(h);
        bool fallback = false;
        const char *fb = matched ? nullptr : fallback_name(h->driver);
        // A pad that already bears the fallback name has been through try_builtin, so it is not
        // tried twice.
        if (fb && std::strcmp(fb, h->name) != 0)
        {
            // try_builtin scores against h->name, so the fallback stands in for the call and the
            // pad's real name is then restored for the message and the device record.
            char saved[sizeof(h->name)];
            std::memcpy(saved, h->name, sizeof(saved));
            std::snprintf(h->name, sizeof(h->name), "%s", fb);
            fallback = try_builtin(h);
            std::memcpy(h->name, saved, sizeof(saved));
        }
        if (h->profile)
        {
            std::snprintf(h->profile_name, sizeof(h->profile_name), "%s",
                          h->profile_path[0] ? path_basename(h->profile_path) : "");
            struct config_entry_list *disp =
                config_get_entry(h->profile, "input_device_display_name");
            if (disp && disp->value)
                std::snprintf(h->display_name, sizeof(h->display_name), "%.255s", disp->value);
            h->autoconfigured = true;
        }
        const char *name = h->display_name[0] ? h->display_name
                           : h->name[0]       ? h->name
                                              : msg_text_get(2300);
        char text[640];
        text[0] = '\0';
        if (matched && !h->suppress_notification)
            std::snprintf(text, sizeof(text), "%s %s #%u", name, msg_text_get(55), h->port + 1);
        else if (!matched)
            std::snprintf(text, sizeof(text), "%s (%u/%u) %s", name, (unsigned)h->vid,
                          (unsigned)h->pid, msg_text_get(fallback ? 57 : 56));
        if (text[0])
        {
            log_info("[Autoconf]: %s\n", text);
            // The old title is released before it is replaced, and the new one is a heap copy
            // because text lives on this stack.
            task_free_title(task);
            task_set_title(task, strdup(text));
        }
    }
    // Outside the condition, so a request without a name or with autodetection off finishes too
    // and its completion can still record the pad.
    task_set_finished(task, true);
}

// Records the pad even when no profile was found; autoconfigured is then false and the port is
// left with its autoconfigured binds reset.
static void connect_done(queued_task *task, void *, void *, const char *)
{
    autoconfig_handle_t *h = (autoconfig_handle_t *)task->state;
    input_device_info_t *dev = h ? input_device_info_get(h->port) : nullptr;
    if (!dev)
        return;
    std::snprintf(dev->name, sizeof(dev->name), "%s", h->name);
    std::snprintf(dev->display_name, sizeof(dev->display_name), "%s",
                  h->display_name[0] ? h->display_name : h->name);
    std::snprintf(dev->joypad_driver, sizeof(dev->joypad_driver), "%s", h->driver);
    dev->vid = h->vid;
    dev->pid = h->pid;
    if (h->profile_path[0])
        input_config_set_device_config_path(h->port, h->profile_path);
    else
        std::snprintf(dev->config_path, sizeof(dev->config_path), "%s", msg_text_get(2300));
    std::snprintf(dev->config_name, sizeof(dev->config_name), "%s",
                  h->profile_name[0] ? h->profile_name : msg_text_get(2300));
    dev->autoconfigured = h->autoconfigured;
    input_config_set_device_name_indexes();
    // The reset precedes the read, so binds of the port's former pad do not survive where the new
    // profile sets none.
    input_config_reset_autoconf_binds(h->port);
    if (h->autoconfigured && h->profile)
        input_config_read_autoconf_binds(h->port, h->profile);
}

static void handle_cleanup(queued_task *task)
{
    handle_free((autoconfig_handle_t *)task->state);
    task->state = nullptr;
}

struct port_query
{
    task_handler_t handler;
    unsigned port;
};

// The handler is compared before the state is read, since a task of another kind may keep another
// type there.
static bool find_port_task(queued_task *task, void *user)
{
    const port_query *q = (const port_query *)user;
    const autoconfig_handle_t *h = (const autoconfig_handle_t *)task->state;
    return task->handler == q->handler && h && h->port == q->port;
}

void input_autoconfigure_connect(const char *name, const char *, const char *driver, unsigned port,
                                 unsigned vid, unsigned pid)
{
    if (port >= INPUT_MAX_PORTS)
        return;
    // Matches a queued connect for this port, not a queued disconnect, which has a different
    // handler.
    port_query q{connect_handler, port};
    if (task_queue_find(find_port_task, &q))
        return;
    settings_t *settings = host_settings();
    autoconfig_handle_t *h = (autoconfig_handle_t *)std::calloc(1, sizeof(*h));
    if (!h)
        return;
    h->port = port;
    h->vid = (uint16_t)vid;
    h->pid = (uint16_t)pid;
    std::snprintf(h->name, sizeof(h->name), "%.255s", name ? name : "");
    std::snprintf(h->driver, sizeof(h->driver), "%.30s", driver ? driver : "");
    h->autodetect_enabled = settings->bools.input_autodetect_enable;
    h->suppress_notification = !settings->bools.notification_show_autoconfig;
    if (*settings->paths.joypad_autoconfig_dir)
    {
        h->dir = strdup(settings->paths.joypad_autoconfig_dir);
        char joined[4096];
        fill_pathname_join(joined, settings->paths.joypad_autoconfig_dir, h->driver,
                           sizeof(joined));
        h->driver_dir = strdup(joined);
    }
    // A pad that is already autoconfigured on this port under the same name and ids is configured
    // again without the success message.
    const input_device_info_t *dev = input_device_info_get(port);
    if (!h->suppress_notification && dev->autoconfigured && std::strcmp(dev->name, h->name) == 0 &&
        dev->vid == h->vid && dev->pid == h->pid)
        h->suppress_notification = true;

    queued_task *task = task_init();
    if (!task)
    {
        handle_free(h);
        return;
    }
    task->handler = connect_handler;
    task->state = h;
    task->callback = connect_done;
    task->cleanup = handle_cleanup;
    // After a failed push the handle and the task still belong to this function, so both are
    // released here.
    if (!task_queue_push(task))
    {
        handle_free(h);
        std::free(task);
    }
}

// Ports are shown counting from 1: port 0 appears as #1.
static void disconnect_handler(queued_task *task)
{
    autoconfig_handle_t *h = (autoconfig_handle_t *)task->state;
    if (h && !h->suppress_notification)
    {
        char text[640];
        if (h->name[0])
            std::snprintf(text, sizeof(text), "%s #%u (%s)", msg_text_get(58), h->port + 1,
                          h->name);
        else
            std::snprintf(text, sizeof(text), "%s #%u", msg_text_get(58), h->port + 1);
        log_info("[Autoconf]: %s\n", text);
        task_free_title(task);
        task_set_title(task, strdup(text));
    }
    task_set_finished(task, true);
}

// The record is cleared first, so the name indexes are then set without the pad that left.
static void disconnect_done(queued_task *task, void *, void *, const char *)
{
    autoconfig_handle_t *h = (autoconfig_handle_t *)task->state;
    if (!h || h->port >= INPUT_MAX_PORTS)
        return;
    input_config_clear_device(h->port);
    input_config_set_device_name_indexes();
    input_config_reset_autoconf_binds(h->port);
}

// True means that the task was queued, not that the port is already clear: disconnect_done does
// that later.
bool input_autoconfigure_disconnect(unsigned port, const char *name)
{
    if (port >= INPUT_MAX_PORTS)
        return false;
    port_query q{disconnect_handler, port};
    if (task_queue_find(find_port_task, &q))
        return false;
    autoconfig_handle_t *h = (autoconfig_handle_t *)std::calloc(1, sizeof(*h));
    if (!h)
        return false;
    h->port = port;
    std::snprintf(h->name, sizeof(h->name), "%.255s", name ? name : "");
    h->suppress_notification = !host_settings()->bools.notification_show_autoconfig;
    queued_task *task = task_init();
    if (!task)
    {
        handle_free(h);
        return false;
    }
    task->handler = disconnect_handler;
    task->state = h;
    task->callback = disconnect_done;
    task->cleanup = handle_cleanup;
    if (!task_queue_push(task))
    {
        handle_free(h);
        std::free(task);
        return false;
    }
    return true;
}
