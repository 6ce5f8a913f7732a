/*
 * Puts null-checked helpers in front of the disk callbacks a core registers, and keeps a record of
 * the selected image so it can be asked for again. Callbacks are set first;
 * disk_control_set_initial then loads the record and requests its image, and
 * disk_control_verify_initial_index reads back what the core really selected. Later changes go
 * through disk_control_set_index, which updates the record in memory, and
 * disk_control_save_image_index stores it. An image must be selected with the tray open, and an
 * index at or above the image count means that no disk is inserted.
 */
#include "2_catalogues/content_aids/disk_control.h"

#include "1_base/configuration/config_paths.h"
#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include <log/log.h>

#include <cstdio>
#include <cstring>

// Static storage starts zeroed, so every callback is null and recording is off until something is
// set.
static disk_control_interface_t g_disk_control;

disk_control_interface_t *disk_control_get(void)
{
    return &g_disk_control;
}

// Replaces the whole table, and a null cb leaves it empty, which turns disk control off. The
// function pointers are copied, so the caller's struct may go away afterwards. cb must not point
// at dc->cb, because that is cleared before the copy.
void disk_control_set_callback(disk_control_interface_t *dc,
                               const vexa_disk_control_ext_callback *cb)
{
    if (!dc)
        return;
    std::memset(&dc->cb, 0, sizeof(dc->cb));
    if (cb)
        dc->cb = *cb;
}

// Fills only the callbacks that both interfaces share. The clearing first matters: the initial
// image, path and label callbacks stay null, which disables the record and the labels instead of
// leaving another core's pointers behind.
void disk_control_set_basic_callback(disk_control_interface_t *dc,
                                     const vexa_disk_control_callback *cb)
{
    if (!dc)
        return;
    std::memset(&dc->cb, 0, sizeof(dc->cb));
    if (!cb)
        return;
    dc->cb.set_eject_state = cb->set_eject_state;
    dc->cb.get_eject_state = cb->get_eject_state;
    dc->cb.get_image_index = cb->get_image_index;
    dc->cb.set_image_index = cb->set_image_index;
    dc->cb.get_num_images = cb->get_num_images;
    dc->cb.replace_image_index = cb->replace_image_index;
    dc->cb.add_image_index = cb->add_image_index;
}

// Checks just the callbacks needed to switch disks. Adding and replacing images are left out, so
// disk_control_append_image tests for those itself.
bool disk_control_enabled(const disk_control_interface_t *dc)
{
    return dc && dc->cb.set_eject_state && dc->cb.get_eject_state && dc->cb.get_image_index &&
           dc->cb.set_image_index && dc->cb.get_num_images;
}

bool disk_control_image_label_enabled(const disk_control_interface_t *dc)
{
    return dc && dc->cb.get_image_label;
}

bool disk_control_get_eject_state(const disk_control_interface_t *dc)
{
    return dc && dc->cb.get_eject_state && dc->cb.get_eject_state();
}

unsigned disk_control_get_num_images(const disk_control_interface_t *dc)
{
    return dc && dc->cb.get_num_images ? dc->cb.get_num_images() : 0;
}

// Returns 0 when there is no callback, which is also the index of the first image, so check
// disk_control_enabled where the difference matters.
unsigned disk_control_get_image_index(const disk_control_interface_t *dc)
{
    return dc && dc->cb.get_image_index ? dc->cb.get_image_index() : 0;
}

void disk_control_get_image_label(const disk_control_interface_t *dc, unsigned index, char *label,
                                  size_t len)
{
    if (!label || len == 0)
        return;
    label[0] = '\0';
    // A callback that fails may already have written part of a label, so the buffer is emptied
    // again.
    if (!dc || !dc->cb.get_image_label || !dc->cb.get_image_label(index, label, len))
        label[0] = '\0';
    // Ends the text inside the buffer even if the callback filled all len bytes.
    label[len - 1] = '\0';
}

// Builds the message for a disk change and picks how long to show it. Indexes are shown from 1:
// index 1 of 3 images gives "2/3". An index at or above num_images is worded as removing the disk,
// which with num_images 0 covers every index.
void disk_control_get_index_label(const disk_control_interface_t *dc, unsigned num_images,
                                  unsigned index, bool success, unsigned *duration, char *out,
                                  size_t len)
{
    if (!out || len == 0)
        return;
    out[0] = '\0';
    if (index < num_images)
    {
        char label[128];
        disk_control_get_image_label(dc, index, label, sizeof(label));
        const char *prefix =
            msg_text_get(success ? MSG_ID_SETTING_DISK_IN_TRAY : MSG_ID_FAILED_TO_SET_DISK);
        if (label[0])
            std::snprintf(out, len, "%s: %u/%u - %s", prefix, index + 1, num_images, label);
        else
            std::snprintf(out, len, "%s: %u/%u", prefix, index + 1, num_images);
        // Success lasts 60, or 90 when there is a label to read as well; failure lasts 180.
        if (duration)
            *duration = success ? (label[0] ? 90 : 60) : 180;
    }
    else
    {
        std::snprintf(out, len, "%s",
                      msg_text_get(success ? MSG_ID_REMOVED_DISK_FROM_TRAY
                                           : MSG_ID_FAILED_TO_REMOVE_DISK_FROM_TRAY));
        if (duration)
            *duration = success ? 60 : 180;
    }
}

// Success is logged and reaches the screen only when verbose is set, whereas failure is shown
// regardless.
bool disk_control_set_eject_state(disk_control_interface_t *dc, bool eject, bool verbose)
{
    if (!dc || !dc->cb.set_eject_state)
        return false;
    bool ok = dc->cb.set_eject_state(eject);
    char msg[256];
    if (ok)
    {
        std::snprintf(msg, sizeof(msg), "%s %s",
                      msg_text_get(eject ? MSG_ID_DISK_EJECTED : MSG_ID_DISK_CLOSED),
                      msg_text_get(MSG_ID_VIRTUAL_DISK_TRAY));
        log_info("%s\n", msg);
        if (verbose)
            config_osd_push(msg, 1, 60, true);
    }
    else
    {
        std::snprintf(
            msg, sizeof(msg), "%s %s %s", msg_text_get(MSG_ID_FAILED_TO),
            msg_text_get(eject ? MSG_ID_VIRTUAL_DISK_TRAY_EJECT : MSG_ID_VIRTUAL_DISK_TRAY_CLOSE),
            msg_text_get(MSG_ID_VIRTUAL_DISK_TRAY));
        log_error("%s\n", msg);
        config_osd_push(msg, 1, 180, true);
    }
    return ok;
}

bool disk_control_set_index(disk_control_interface_t *dc, unsigned index, bool verbose)
{
    if (!dc || !dc->cb.get_eject_state || !dc->cb.get_num_images || !dc->cb.set_image_index)
        return false;
    // A closed tray is refused without a message, so callers have to eject first.
    if (!dc->cb.get_eject_state())
        return false;
    unsigned num = dc->cb.get_num_images();
    // The index is not range-checked here, because a value at or above num is how a caller asks
    // for an empty tray.
    bool ok = dc->cb.set_image_index(index);
    char msg[4096];
    unsigned duration = 0;
    disk_control_get_index_label(dc, num, index, ok, &duration, msg, sizeof(msg));
    if (ok)
        log_info("%s\n", msg);
    else
        log_error("%s\n", msg);
    if (verbose || !ok)
        config_osd_push(msg, 1, duration, true);

    // The index is read back from the core, so the record holds what was really selected. Without
    // a path, the record falls back to image 0 with an empty path, since an index alone could not
    // be checked later.
    if (ok && dc->record_enabled && dc->cb.get_image_index && dc->cb.get_image_path)
    {
        char path[4096] = "";
        unsigned current = dc->cb.get_image_index();
        if (dc->cb.get_image_path(current, path, sizeof(path)))
        {
            path[sizeof(path) - 1] = '\0';
            disk_index_file_set(&dc->index_record, current, path);
        }
        else
            disk_index_file_set(&dc->index_record, 0, "");
    }
    return ok;
}

bool disk_control_set_index_next(disk_control_interface_t *dc, bool verbose)
{
    if (!dc || !dc->cb.get_num_images || !dc->cb.get_image_index)
        return false;
    unsigned num = dc->cb.get_num_images();
    // Zero has to be stopped here, as num - 1 below would wrap to the largest unsigned value.
    if (num == 0 || num == 0xFFFFFFFFu)
    {
        log_error("%s.\n", msg_text_get(MSG_ID_GOT_INVALID_DISK_INDEX));
        return false;
    }
    unsigned index = dc->cb.get_image_index();
    // Stops at the last image instead of wrapping round. With 3 images, 0 becomes 1 and 2 stays 2;
    // an empty tray at index 3 also goes to 2.
    if (index < num - 1)
        index++;
    else
        index = num - 1;
    return disk_control_set_index(dc, index, verbose);
}

bool disk_control_set_index_prev(disk_control_interface_t *dc, bool verbose)
{
    if (!dc || !dc->cb.get_num_images || !dc->cb.get_image_index)
        return false;
    unsigned num = dc->cb.get_num_images();
    if (num == 0)
    {
        log_error("%s.\n", msg_text_get(MSG_ID_GOT_INVALID_DISK_INDEX));
        return false;
    }
    unsigned index = dc->cb.get_image_index();
    // Brings any empty-tray index down to num so that one step back lands on the last image: with
    // 3 images, 7 becomes 3 and then 2. Index 0 stays at 0.
    if (index > num)
        index = num;
    index = index > 0 ? index - 1 : 0;
    return disk_control_set_index(dc, index, verbose);
}

// Adds an image slot, puts the file in it and selects it, opening the tray for the purpose if
// needed. On failure it tries to go back to the previous image. A tray that was open at the start
// is left open; one that was closed is closed again.
bool disk_control_append_image(disk_control_interface_t *dc, const char *path)
{
    if (!dc || !dc->cb.get_image_index || !dc->cb.get_num_images || !dc->cb.add_image_index ||
        !dc->cb.replace_image_index || !dc->cb.get_eject_state || !path || !*path)
        return false;
    const char *base = config_path_basename(path);
    if (!*base)
        return false;
    bool was_open = dc->cb.get_eject_state();
    unsigned previous = dc->cb.get_image_index();
    bool ok = was_open || disk_control_set_eject_state(dc, true, false);
    if (ok)
    {
        ok = dc->cb.add_image_index();
        unsigned num = ok ? dc->cb.get_num_images() : 0;
        // The new slot is the last one: with 3 images before, the count becomes 4 and the file
        // goes into index 3. Selecting it must come before the tray is closed, since
        // disk_control_set_index refuses a closed tray.
        if (ok && num > 0)
        {
            vexa_game_info info{};
            info.path = path;
            ok = dc->cb.replace_image_index(num - 1, &info) &&
                 disk_control_set_index(dc, num - 1, false);
        }
        else
            ok = false;
        if (ok && !was_open)
            ok = disk_control_set_eject_state(dc, false, false);
    }
    char msg[4096];
    if (ok)
    {
        std::snprintf(msg, sizeof(msg), "%s: %s", msg_text_get(MSG_ID_APPENDED_DISK), base);
        log_info("%s\n", msg);
        config_osd_push(msg, 0, 120, true);
        return true;
    }
    // The tray may be closed at this point, for example if ejecting failed, and reselecting the
    // previous image needs it open. The results of these steps are ignored; the function reports
    // failure either way.
    if (!dc->cb.get_eject_state())
        disk_control_set_eject_state(dc, true, false);
    disk_control_set_index(dc, previous, false);
    if (!was_open)
        disk_control_set_eject_state(dc, false, false);
    std::snprintf(msg, sizeof(msg), "%s: %s", msg_text_get(MSG_ID_FAILED_TO_APPEND_DISK), base);
    log_error("%s\n", msg);
    config_osd_push(msg, 0, 180, true);
    return false;
}

bool disk_control_set_initial(disk_control_interface_t *dc, const char *content_path,
                              const char *dir)
{
    if (!dc)
        return false;
    // Switched off first, so that an early return cannot leave a record from earlier content in
    // use.
    dc->record_enabled = false;
    if (!content_path || !*content_path || !dc->cb.set_initial_image || !dc->cb.get_num_images ||
        !dc->cb.get_image_index || !dc->cb.get_image_path)
        return false;
    // Without a usable record there is no image to ask for, so this counts as success while
    // recording stays off.
    if (!disk_index_file_init(&dc->index_record, content_path, dir))
        return true;
    dc->record_enabled = true;
    const disk_index_file_t *rec = &dc->index_record;
    // Index 0 is not sent to the core. After a refusal recording stays enabled, so
    // disk_control_verify_initial_index can still compare and reset the record.
    if (rec->image_index != 0 && !dc->cb.set_initial_image(rec->image_index, rec->image_path))
    {
        log_error("Failed to set initial disk index: [%u] %s\n", rec->image_index, rec->image_path);
        return false;
    }
    return true;
}

bool disk_control_verify_initial_index(disk_control_interface_t *dc, bool verbose)
{
    if (!dc || !dc->record_enabled || !dc->cb.set_initial_image || !dc->cb.get_num_images ||
        !dc->cb.get_image_index || !dc->cb.get_image_path)
        return false;
    disk_index_file_t *rec = &dc->index_record;
    // disk_control_save_image_index relies on this count, so verification has to run before a save
    // can succeed.
    dc->initial_num_images = dc->cb.get_num_images();
    unsigned current = dc->cb.get_image_index();
    char path[4096] = "";
    bool have_path = dc->cb.get_image_path(current, path, sizeof(path));
    path[sizeof(path) - 1] = '\0';
    bool success = false;
    // Both index and path must match, so a changed disk list is noticed even when the index is the
    // same. A fresh record, index 0 with an empty path, is accepted and takes its path from the
    // core.
    if (have_path && current == rec->image_index &&
        (!std::strcmp(path, rec->image_path) || (rec->image_index == 0 && !rec->image_path[0])))
    {
        if (!rec->image_path[0])
            disk_index_file_set(rec, current, path);
        success = true;
    }
    else
    {
        log_error("Failed to set initial disk index:\n> Expected [%u] %s\n> Detected [%u] %s\n",
                  rec->image_index + 1, rec->image_path, current + 1, path);
        config_osd_push(msg_text_get(MSG_ID_FAILED_TO_SET_INITIAL_DISK), 0, 60, true);
        // The record that did not match is reset and stored at once, so the same image is not
        // requested again on the next start.
        disk_index_file_set(rec, 0, "");
        disk_index_file_save(rec);
    }
    if (dc->initial_num_images > 1)
    {
        char msg[4096];
        unsigned duration = 0;
        disk_control_get_index_label(dc, dc->initial_num_images, current, true, &duration, msg,
                                     sizeof(msg));
        log_info("%s\n", msg);
        if (verbose)
            config_osd_push(msg, 0, duration, false);
    }
    return success;
}

// Saves only for content that began with several images, and only an index within that first
// count. With 3 images at the start, indexes 0 to 2 are saved, but an image appended as index 3 is
// not.
bool disk_control_save_image_index(disk_control_interface_t *dc)
{
    if (!dc || !dc->record_enabled || dc->initial_num_images <= 1 ||
        dc->index_record.image_index >= dc->initial_num_images)
        return false;
    return disk_index_file_save(&dc->index_record);
}
