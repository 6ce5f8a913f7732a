// Menu driver records, the request switch, menu creation and teardown, the animation clock and
// the choice of the menu drawing driver.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <clocale>
#include <ctime>
#include <iconv.h>
#include <langinfo.h>

#include <string>

#include <file/file_path.h>
#include <formats/image.h>
#include <log/log.h>
#include <time/vtime.h>

#include "1_base/messages/messages.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/host_sys.h"
#include "1_base/services/ui_notice.h"
#include "1_base/tasks/task_decompress.h"
#include "1_base/tasks/task_powerstate.h"
#include "2_catalogues/content_aids/cheat_manager.h"
#include "4_platform/gfx/drawing/menu_animation.h"
#include "4_platform/gfx/drawing/menu_display.h"
#include "4_platform/gfx/video/video_driver.h"
#include "4_platform/gfx/widgets/gfx_widgets.h"
#include "5_host/commands/command.h"
#include "5_host/content/task_pl_thumbnail_download.h"
#include "5_host/content/thumbnail.h"
#include "5_host/drivers/drivers.h"
#include "5_host/runloop/runloop.h"
#include "6_menu/input/menu_input.h"
#include "6_menu/lists/menu_explore.h"
#include "6_menu/lists/menu_lists.h"
#include "6_menu/menu_driver.h"
#include "6_menu/menu_shader.h"
#include "6_menu/menu_state.h"
#include "6_menu/settings/setting_entry.h"

// ---- Driver records -------------------------------------------------------------------------

static void *menu_zero_handle_init(void **userdata, bool)
{
    if (userdata)
        *userdata = nullptr;
    return std::calloc(1, sizeof(menu_handle_t));
}

static int menu_null_bind_init(menu_entry_callbacks_t *, const char *, const char *, unsigned,
                               size_t)
{
    return 0;
}

const menu_driver_t menu_driver_null = []
{
    menu_driver_t d{};
    d.init = menu_zero_handle_init;
    d.bind_init = menu_null_bind_init;
    d.ident = "null";
    return d;
}();

// The list of the drivers is their folder's own (6_menu/drivers/menu_drivers.cpp).

menu_handle_t *menu_handle_get(void)
{
    return (menu_handle_t *)menu_state_get_ptr()->menu_handle;
}

// ---- Clock and driver kind --------------------------------------------------------------------

static int64_t (*g_time_source)(void);
static unsigned g_driver_kind;

int64_t menu_time_usec(void)
{
    return g_time_source ? g_time_source() : host_time_usec();
}

void menu_time_set_source(int64_t (*source)(void))
{
    g_time_source = source;
}

unsigned menu_driver_kind_of_ident(const char *ident)
{
    if (!ident)
        return 0;
    static const struct
    {
        const char *ident;
        unsigned kind;
    } kinds[] = {{"bitgui", 1}, {"zuviv", 2}, {"ziva", 3}, {"vev", 4}, {"ravavez", 6}};
    for (const auto &k : kinds)
        if (std::strcmp(ident, k.ident) == 0)
            return k.kind;
    return 0;
}

unsigned menu_driver_kind_get(void)
{
    return g_driver_kind;
}

const char *menu_driver_ident_get(void)
{
    menu_state_t *ms = menu_state_get_ptr();
    frontend_state_t *st = frontend_state_get_ptr();
    if (!st->menu_alive || !ms->menu_driver_ctx)
        return nullptr;
    return ms->menu_driver_ctx->ident;
}

bool menu_driver_list_cache(menu_list_info_t *)
{
    menu_state_t *ms = menu_state_get_ptr();
    const menu_driver_t *driver = ms->menu_driver_ctx;
    if (!driver || !driver->list_cache)
        return false;
    driver->list_cache(ms->menu_userdata, 0, 0);
    return true;
}

void menu_driver_navigation_set(bool scroll)
{
    menu_state_t *ms = menu_state_get_ptr();
    if (ms->menu_driver_ctx && ms->menu_driver_ctx->navigation_set)
        ms->menu_driver_ctx->navigation_set(ms->menu_userdata, scroll);
}

bool menu_driver_list_push(menu_list_info_t *info, unsigned kind)
{
    menu_state_t *ms = menu_state_get_ptr();
    const menu_driver_t *driver = ms->menu_driver_ctx;
    return driver && driver->list_push &&
           driver->list_push(menu_handle_get(), ms->menu_userdata, info, kind) == 0;
}

// ---- Header texts ---------------------------------------------------------------------------

static const char *const k_time_formats[26] = {"%Y-%m-%d %H:%M:%S",
                                               "%Y-%m-%d %H:%M",
                                               "%Y-%m-%d",
                                               "%Y-%m",
                                               "%m-%d-%Y %H:%M:%S",
                                               "%m-%d-%Y %H:%M",
                                               "%m-%d %H:%M",
                                               "%m-%d-%Y",
                                               "%m-%d",
                                               "%d-%m-%Y %H:%M:%S",
                                               "%d-%m-%Y %H:%M",
                                               "%d-%m %H:%M",
                                               "%d-%m-%Y",
                                               "%d-%m",
                                               "%H:%M:%S",
                                               "%H:%M",
                                               "%Y-%m-%d %I:%M:%S %p",
                                               "%Y-%m-%d %I:%M %p",
                                               "%m-%d-%Y %I:%M:%S %p",
                                               "%m-%d-%Y %I:%M %p",
                                               "%m-%d %I:%M %p",
                                               "%d-%m-%Y %I:%M:%S %p",
                                               "%d-%m-%Y %I:%M %p",
                                               "%d-%m %I:%M %p",
                                               "%I:%M:%S %p",
                                               "%I:%M %p"};

// The format of a style with its date separator applied; "" for an unknown style.
static void time_format(char *out, size_t len, unsigned style, unsigned separator)
{
    out[0] = '\0';
    if (style >= 26 || !len)
        return;
    char sep = separator == 1 ? '/' : separator == 2 ? '.' : '-';
    size_t n = 0;
    for (const char *p = k_time_formats[style]; *p && n + 1 < len; p++)
        out[n++] = *p == '-' ? sep : *p;
    out[n] = '\0';
}

void menu_clock_text_update(menu_datetime_t *datetime)
{
    menu_state_t *ms = menu_state_get_ptr();
    if (!datetime)
        return;
    if (ms->current_time - ms->clock_update_time > 999999)
    {
        ms->clock_update_time = ms->current_time;
        char fmt[64];
        time_format(fmt, sizeof(fmt), datetime->time_mode, datetime->date_separator);
        ms->datetime_cache[0] = '\0';
        if (fmt[0])
        {
            time_t now = time(nullptr);
            struct tm tm_now;
            char local[255];
            local[0] = '\0';
            if (vtime_localtime(&now, &tm_now))
            {
                if (datetime->time_mode >= 16)
                    setlocale(LC_TIME, "");
                if (!strftime(local, sizeof(local), fmt, &tm_now))
                    local[0] = '\0';
            }
            if (datetime->time_mode >= 16)
            {
                // The locale's AM/PM texts come in its own code page.
                iconv_t cd = iconv_open("UTF-8", nl_langinfo(CODESET));
                if (cd != (iconv_t)-1)
                {
                    char *in = local, *out = ms->datetime_cache;
                    size_t in_left = std::strlen(local), out_left = sizeof(ms->datetime_cache) - 1;
                    if (iconv(cd, &in, &in_left, &out, &out_left) == (size_t)-1)
                        out = ms->datetime_cache;
                    *out = '\0';
                    iconv_close(cd);
                }
                else
                    std::snprintf(ms->datetime_cache, sizeof(ms->datetime_cache), "%s", local);
            }
            else
                std::snprintf(ms->datetime_cache, sizeof(ms->datetime_cache), "%s", local);
        }
    }
    if (datetime->s && datetime->len)
        std::snprintf(datetime->s, datetime->len, "%s", ms->datetime_cache);
}

void menu_power_state_set(unsigned state, int percent)
{
    frontend_power_state_store((int)state, percent);
}

void menu_battery_text_update(menu_battery_t *battery)
{
    menu_state_t *ms = menu_state_get_ptr();
    if (!battery)
        return;
    battery->percent = 0;
    // The platform is asked again at most every 30 seconds, by a background task whose completion
    // stores the state read here.
    if (ms->current_time - ms->battery_check_time > 29999999)
    {
        ms->battery_check_time = ms->current_time;
        task_push_power_state();
    }
    int percent = 0;
    const int state = frontend_power_state_get(&percent);
    if (state >= 2 && state <= 4)
    {
        battery->battery_enabled = true;
        battery->charging = state == 2;
        battery->percent = percent > 0 ? (unsigned)percent : 0;
        if (battery->s && battery->len)
            std::snprintf(battery->s, battery->len, "%u%%", battery->percent);
    }
    else
    {
        battery->battery_enabled = false;
        battery->charging = false;
    }
}

void menu_remember_content_path(const char *path)
{
    menu_handle_t *menu = menu_handle_get();
    settings_t *settings = host_settings();
    if (!menu)
        return;
    menu->last_start_directory[0] = '\0';
    menu->last_start_file[0] = '\0';
    if (!settings || !settings->bools.use_last_start_directory || !path || !*path)
        return;
    std::snprintf(menu->last_start_directory, sizeof(menu->last_start_directory), "%s", path);
    path_parent_dir(menu->last_start_directory);
    char name[4096];
    name[0] = '\0';
    if (const char *delim = path_get_archive_delim(path))
    {
        size_t n = (size_t)(delim - path);
        std::string archive(path, n);
        size_t slash = archive.find_last_of("/\\");
        std::snprintf(name, sizeof(name), "%s",
                      slash == std::string::npos ? archive.c_str() : archive.c_str() + slash + 1);
    }
    else
        std::snprintf(name, sizeof(name), "%s", path_basename_noarchive(path));
    if (name[0])
        std::snprintf(menu->last_start_file, sizeof(menu->last_start_file), "%s", name);
}

static void image_loaded(void *image, void *user_data, menu_image_kind_t kind)
{
    menu_state_t *ms = menu_state_get_ptr();
    const menu_driver_t *driver = ms->menu_driver_ctx;
    texture_image *img = (texture_image *)image;
    if (img && driver && driver->load_image)
        driver->load_image(ms->menu_userdata, img, kind);
    if (img)
    {
        std::free(img->pixels);
        img->pixels = nullptr;
        img->width = img->height = 0;
        std::free(img);
    }
    std::free(user_data);
}

void menu_thumbnail_loaded(queued_task *, void *image, void *user_data, const char *)
{
    image_loaded(image, user_data, MENU_IMAGE_THUMBNAIL);
}

void menu_left_thumbnail_loaded(queued_task *, void *image, void *user_data, const char *)
{
    image_loaded(image, user_data, MENU_IMAGE_LEFT_THUMBNAIL);
}

void menu_wallpaper_loaded(queued_task *, void *image, void *user_data, const char *)
{
    image_loaded(image, user_data, MENU_IMAGE_WALLPAPER);
}

// ---- Creation and teardown ------------------------------------------------------------------

// The asset extraction's completion: the version extracted is recorded (and saved), and the
// extract dialog, which waits for this, closes. An extraction cut short (the program quit, a full
// disk) records nothing, so that the next start tries again; one whose archive can never be read
// whole is recorded with its message, and not tried again for this version.
static void menu_assets_extracted_cb(queued_task *, void *task_data, void *, const char *err)
{
    // The record is the task's own (its cleanup frees it).
    const decompress_task_data *result = (const decompress_task_data *)task_data;
    bool lasting = err && result && result->lasting_failure;
    if (err)
        log_error("%s\n", err);
    if (lasting)
        log_warn("[Menu]: The assets of this version are not extracted again.\n");
    else if (err)
        log_warn("[Menu]: The assets were not all extracted; the next start tries again.\n");
    // The drivers start again on the new assets.
    if (result && !err)
        command_dispatch(COMMAND_REINIT, nullptr);
    settings_t *settings = host_settings();
    if (settings && (!err || lasting))
    {
        settings->uints.bundle_assets_extract_last_version =
            settings->uints.bundle_assets_extract_version_current;
        settings->modified = true;
    }
    menu_assets_extracted_set(true);
    command_dispatch(COMMAND_SAVE_CONFIG, nullptr);
}

// Asset extraction at the first start of a new version: the extract dialog shows (pushed at the
// menu's next frame) until the archive task reports back.
static void menu_assets_extract_check(settings_t *settings)
{
    if (!settings || !settings->bools.bundle_assets_extract_enable ||
        !settings->arrays.bundle_assets_src_path[0] ||
        !settings->arrays.bundle_assets_dst_path[0] ||
        settings->uints.bundle_assets_extract_version_current ==
            settings->uints.bundle_assets_extract_last_version)
        return;
    menu_dialog_t *dialog = menu_dialog_get_ptr();
    menu_assets_extracted_set(false);
    if (!task_push_decompress(settings->arrays.bundle_assets_src_path,
                              settings->arrays.bundle_assets_dst_path, nullptr,
                              settings->arrays.bundle_assets_dst_path_subdir, nullptr,
                              menu_assets_extracted_cb, nullptr, nullptr, false))
    {
        // Nothing was queued (no archive there): no dialog waits for a task that never ends.
        log_error("[Menu]: The assets archive \"%s\" cannot be extracted.\n",
                  settings->arrays.bundle_assets_src_path);
        return;
    }
    // The version is recorded when the extraction has ended (menu_assets_extracted_cb), not
    // before: a run that ends while it extracts leaves it to the next start.
    dialog->current_type = MENU_HELP_EXTRACT;
    dialog->pending_push = true;
}

bool menu_driver_setup(settings_t *settings, bool video_is_threaded)
{
    menu_state_t *ms = menu_state_get_ptr();
    const menu_driver_t *driver = ms->menu_driver_ctx;
    menu_handle_t *handle = nullptr;
    if (driver && driver->init)
        handle = (menu_handle_t *)driver->init(&ms->menu_userdata, video_is_threaded);
    if (!handle)
        return false;
    handle->userdata = ms->menu_userdata;
    handle->driver_ctx = driver;
    ms->menu_handle = handle;

    g_driver_kind = menu_driver_kind_of_ident(driver ? driver->ident : nullptr);
    // The display layer sizes its scale by the driver's kind (zuviv's sidebar takes at most a
    // third of the width), and the widgets theirs.
    display_state_get()->menu_driver_kind = (int)g_driver_kind;
    menu_input_reset();
    ms->menu_list = menu_list_new(driver);
    if (!ms->menu_list)
        return false;
    // The settings list is built once, and holds the cheat details and search rows only when a
    // cheat list exists: one is made here, so that content loaded later from the menu has them.
    cheat_manager_alloc_if_empty();
    settings_list_info_t list_info = {0, 32};
    ms->settings_list = settings_list_new(&list_info);
    if (!ms->settings_list)
    {
        menu_list_free(driver, ms->menu_list);
        ms->menu_list = nullptr;
        return false;
    }
    menu_assets_extract_check(settings);
    // The shader screens start from the preset running now (one given at start-up included).
    menu_shader_init();
    if (settings)
    {
        settings->modified = true;
        std::snprintf(settings->arrays.menu_driver, sizeof(settings->arrays.menu_driver), "%.31s",
                      driver->ident);
    }
    if (driver->lists_init)
    {
        if (!driver->lists_init(handle))
            return false;
    }
    else
        menu_main_list_push();
    ms->input_last_time = menu_time_usec();
    ms->screensaver_active = false;
    menu_env_request_t req = {nullptr, MENU_ENV_SCREENSAVER_OFF};
    ms->screensaver_supported = menu_driver_request(MENU_REQ_ENVIRONMENT, &req);
    return true;
}

// A new video context while content runs without the menu leaves the driver's own context work
// (its textures, fonts and layout) for the menu's first showing: a start straight into a game draws
// its first picture without the menu's assets. The context it was left for, whether threaded.
static bool g_context_reset_pending = false;
static bool g_context_reset_threaded = false;

bool menu_context_reset(bool video_is_threaded)
{
    menu_state_t *ms = menu_state_get_ptr();
    command_dispatch(COMMAND_CORE_INFO_INIT, nullptr);
    command_dispatch(COMMAND_LOAD_CORE_INFO, nullptr);
    const menu_driver_t *driver = ms->menu_driver_ctx;
    if ((ms->menu_handle || menu_driver_setup(host_settings(), video_is_threaded)) && driver &&
        driver->context_reset)
    {
        thumbnail_display_attach(display_state_get());
        const frontend_state_t *st = frontend_state_get_ptr();
        g_context_reset_pending = st->core.game_loaded && !st->menu_alive;
        g_context_reset_threaded = video_is_threaded;
        if (!g_context_reset_pending)
            driver->context_reset(ms->menu_userdata, video_is_threaded);
        return true;
    }
    return false;
}

void menu_context_reset_if_pending(void)
{
    menu_state_t *ms = menu_state_get_ptr();
    const menu_driver_t *driver = ms->menu_driver_ctx;
    if (!g_context_reset_pending)
        return;
    g_context_reset_pending = false;
    if (ms->menu_handle && driver && driver->context_reset)
        driver->context_reset(ms->menu_userdata, g_context_reset_threaded);
}

static void menu_settings_list_free(menu_state_t *ms)
{
    settings_list_free(ms->settings_list);
    std::free(ms->settings_list);
    ms->settings_list = nullptr;
}

static void menu_driver_deinit(void)
{
    frontend_state_t *st = frontend_state_get_ptr();
    menu_state_t *ms = menu_state_get_ptr();
    const menu_driver_t *driver = ms->menu_driver_ctx;
    // A context reset still waiting for the menu made nothing the destroy would give up.
    if (driver && driver->context_destroy && !g_context_reset_pending)
        driver->context_destroy(ms->menu_userdata);
    g_context_reset_pending = false;
    thumbnail_display_detach();
    if (st->menu_data_own)
        return;
    menu_handle_t *handle = (menu_handle_t *)ms->menu_handle;
    if (handle)
    {
        ms->scroll.index_size = 0;
        ms->scroll.acceleration = 0;
        ms->selection_ptr = 0;
        std::memset(ms->scroll.index_list, 0, sizeof(ms->scroll.index_list));
        menu_input_reset();
        if (driver && driver->free)
            driver->free(ms->menu_userdata);
        // The driver released what its state owns; the state block itself is the core's to free.
        std::free(ms->menu_userdata);
        ms->menu_userdata = nullptr;
        g_driver_kind = 0;
        display_state_get()->menu_driver_kind = 0;
        // The loaded core's library name, version and extensions belong to the host, which
        // clears them when the core is unloaded: the menu leaves them alone.
        menu_list_free(driver, ms->menu_list);
        ms->menu_list = nullptr;
        std::free(handle->owned_buffer);
        handle->owned_buffer = nullptr;
        ms->entries_need_refresh = false;
        ms->entries_nonblocking_refresh = false;
        ms->begin = 0;
        command_dispatch(COMMAND_HISTORY_DEINIT, nullptr);
        menu_dialog_reset();
        std::free(handle);
    }
    else if (ms->menu_list)
    {
        menu_list_free(driver, ms->menu_list);
        ms->menu_list = nullptr;
    }
    menu_settings_list_free(ms);
    explore_free();
    menu_playlist_release();
    ms->menu_handle = nullptr;
}

// The lower layers' notices about what the menu shows.
static void menu_ui_notice(ui_notice_kind kind)
{
    switch (kind)
    {
        case UI_NOTICE_PLAYLISTS_CHANGED:
        {
            menu_env_request_t req = {nullptr, MENU_ENV_RESET_HORIZONTAL_LIST};
            menu_driver_request(MENU_REQ_ENVIRONMENT, &req);
            break;
        }
        case UI_NOTICE_ENTRIES_STALE:
        {
            bool nonblocking = true;
            menu_entries_request(MENU_ENTRIES_UNSET_REFRESH, &nonblocking);
            break;
        }
        case UI_NOTICE_LOAD_FAILED:
            menu_state_enter();
            break;
        case UI_NOTICE_CONTENT_STARTED:
            menu_driver_request(MENU_REQ_PENDING_QUICK_MENU, nullptr);
            break;
        case UI_NOTICE_SHADER_PRESET_CHANGED:
            menu_shader_init();
            break;
        case UI_NOTICE_SHOW:
            menu_state_enter();
            break;
        case UI_NOTICE_HIDE:
            menu_state_leave(false);
            break;
        case UI_NOTICE_HIDE_FOR_QUIT:
            menu_state_leave(true);
            break;
        case UI_NOTICE_REDRAW:
            menu_state_get_ptr()->framebuffer_dirty = true;
            break;
        case UI_NOTICE_ENTRIES_REBUILD:
        {
            // Rebuilt from the entries it holds, without repopulating the list first.
            bool nonblocking = false;
            menu_entries_request(MENU_ENTRIES_SET_REFRESH, &nonblocking);
            menu_driver_request(MENU_REQ_SET_PREVENT_POPULATE, nullptr);
            break;
        }
        case UI_NOTICE_SHADER_PRESET_APPLY:
        {
            const settings_t *settings = host_settings();
            menu_shader_apply_changes(menu_shader_get(), settings->paths.video_shader_dir,
                                      settings->paths.menu_config_directory);
            break;
        }
    }
}

bool menu_driver_request(unsigned request, void *data)
{
    frontend_state_t *st = frontend_state_get_ptr();
    menu_state_t *ms = menu_state_get_ptr();
    const menu_driver_t *driver = ms->menu_driver_ctx;
    switch (request)
    {
        case MENU_REQ_PENDING_QUICK_MENU:
            if (ms->menu_list)
                menu_list_flush_stack(driver, ms->menu_userdata, ms, ms->menu_list, nullptr, 108);
            ms->pending_quick_menu = true;
            return true;
        case MENU_REQ_DEINIT:
            menu_driver_deinit();
            return true;
        case MENU_REQ_SET_PREVENT_POPULATE:
            ms->prevent_populate = true;
            return true;
        case MENU_REQ_UNSET_PREVENT_POPULATE:
            ms->prevent_populate = false;
            return true;
        case MENU_REQ_IS_PREVENT_POPULATE:
            return ms->prevent_populate;
        case MENU_REQ_ENVIRONMENT:
        {
            const menu_env_request_t *req = (const menu_env_request_t *)data;
            if (!req || !driver || !driver->environ)
                return false;
            return driver->environ(req->type, req->data, ms->menu_userdata) == 0;
        }
        case MENU_REQ_NAVIGATION_CLEAR:
        {
            bool pending_push = data && *(const bool *)data;
            ms->selection_ptr = 0;
            if (!pending_push && driver)
            {
                if (driver->navigation_set)
                    driver->navigation_set(ms->menu_userdata, true);
                if (driver->navigation_clear)
                    driver->navigation_clear(ms->menu_userdata, false);
            }
            return true;
        }
        case MENU_REQ_NAVIGATION_SET_LAST:
        {
            size_t size = menu_entries_get_size();
            ms->selection_ptr = size ? size - 1 : 0;
            if (driver && driver->navigation_set_last)
                driver->navigation_set_last(ms->menu_userdata);
            return true;
        }
        case MENU_REQ_GET_SCROLL_ACCELERATION:
            if (!data)
                return false;
            *(uint64_t *)data = ms->scroll.acceleration;
            return true;
        case MENU_REQ_POINTER_DOWN:
        case MENU_REQ_POINTER_UP:
        case MENU_REQ_OSK_PTR_AT_POS:
        {
            menu_pointer_request_t *p = (menu_pointer_request_t *)data;
            if (!p)
                return false;
            p->retcode = 0;
            if (request == MENU_REQ_POINTER_DOWN && driver && driver->pointer_down)
                p->retcode = driver->pointer_down(ms->menu_userdata, p->x, p->y, p->ptr, p->cbs,
                                                  p->entry, p->action);
            else if (request == MENU_REQ_POINTER_UP && driver && driver->pointer_up)
                p->retcode = driver->pointer_up(ms->menu_userdata, p->x, p->y, p->ptr,
                                                (menu_pointer_gesture_t)p->gesture, p->cbs,
                                                p->entry, p->action);
            else if (request == MENU_REQ_OSK_PTR_AT_POS && driver && driver->osk_ptr_at_pos)
                p->retcode = driver->osk_ptr_at_pos(ms->menu_userdata, (int)p->x, (int)p->y,
                                                    st->video_width, st->video_height);
            else
                return false;
            return true;
        }
        case MENU_REQ_UPDATE_THUMBNAIL_PATH:
            if (!driver || !driver->update_thumbnail_path)
                return false;
            driver->update_thumbnail_path(ms->menu_userdata, (unsigned)ms->selection_ptr, 'L');
            driver->update_thumbnail_path(ms->menu_userdata, (unsigned)ms->selection_ptr, 'R');
            return true;
        case MENU_REQ_UPDATE_THUMBNAIL_IMAGE:
            if (!driver || !driver->update_thumbnail_image)
                return false;
            driver->update_thumbnail_image(ms->menu_userdata);
            return true;
        case MENU_REQ_REFRESH_THUMBNAIL_IMAGE:
            if (!data || !driver || !driver->refresh_thumbnail_image)
                return false;
            driver->refresh_thumbnail_image(ms->menu_userdata, *(const unsigned *)data);
            return true;
        case MENU_REQ_UPDATE_SAVESTATE_THUMBNAIL_PATH:
            if (!driver || !driver->update_savestate_thumbnail_path)
                return false;
            driver->update_savestate_thumbnail_path(ms->menu_userdata, (unsigned)ms->selection_ptr);
            return true;
        case MENU_REQ_UPDATE_SAVESTATE_THUMBNAIL_IMAGE:
            if (!driver || !driver->update_savestate_thumbnail_image)
                return false;
            driver->update_savestate_thumbnail_image(ms->menu_userdata);
            return true;
        default:
            break;
    }
    return true;
}

void menu_driver_frame(bool menu_is_alive, video_frame_info_t *video_info)
{
    menu_state_t *ms = menu_state_get_ptr();
    const menu_driver_t *driver = ms->menu_driver_ctx;
    if (menu_is_alive && ms->menu_handle && driver && driver->frame)
        driver->frame(ms->menu_userdata, video_info);
}

// The video layer's frames carry the screensaver's state and run the menu driver's frame step;
// the widgets show the content loaded from the menu's playlist.
static bool screensaver_active(void)
{
    return menu_state_get_ptr()->screensaver_active;
}

static void menu_playlist_source(playlist_t **playlist, bool *have_menu, unsigned *entry_index)
{
    menu_handle_t *menu = (menu_handle_t *)menu_state_get_ptr()->menu_handle;
    *playlist = menu_playlist_get_cached();
    *have_menu = menu != nullptr;
    *entry_index = menu ? menu->playlist_entry_index : 0;
}

static bool menu_is_idle(int64_t now);
static bool menu_is_idle_now(unsigned *render_count)
{
    *render_count = menu_state_get_ptr()->render_count;
    return menu_is_idle(menu_time_usec());
}

static const video_driver_menu_hooks video_menu_hooks = {screensaver_active, menu_driver_frame,
                                                         menu_is_idle_now};

// The driver set lists the menu drivers, brings the menu up on a new video driver and tears it
// down, and loads the explore view's icons with the video driver.
static const void *menu_driver_record(int index, const char **ident)
{
    const menu_driver_t *rec = menu_drivers[index];
    if (rec)
        *ident = rec->ident;
    return rec;
}

static void menu_driver_set_deinit(void)
{
    menu_driver_request(MENU_REQ_DEINIT, nullptr);
}

static const drivers_menu_hooks driver_set_hooks = {menu_driver_record, menu_context_reset,
                                                    menu_driver_set_deinit, explore_load_icons,
                                                    explore_unload_icons};

// A finished thumbnail download refreshes the entry's thumbnails when the menu shows them: the
// selected entry's, or any entry's under ziva, which shows a whole playlist's at once.
static bool menu_shows_thumbnails_of(size_t index)
{
    menu_state_t *ms = menu_state_get_ptr();
    const menu_driver_t *driver = ms->menu_driver_ctx;
    const char *ident = driver ? driver->ident : "";
    return (ident && std::strcmp(ident, "ziva") == 0) || ms->selection_ptr == index;
}

static void menu_thumbnails_refresh(size_t index)
{
    menu_driver_request(MENU_REQ_REFRESH_THUMBNAIL_IMAGE, &index);
}

static const pl_thumb_menu_hooks pl_thumb_hooks = {
    menu_playlist_get_cached, menu_shows_thumbnails_of, menu_thumbnails_refresh};

// Nothing moves and nothing was pressed for a second: the picture stays as it is.
static bool menu_is_idle(int64_t now)
{
    const anim_state_t *anim = anim_get_ptr();
    const menu_state_t *ms = menu_state_get_ptr();
    return !anim->animation_is_active && !anim->ticker_is_active && !ms->framebuffer_dirty &&
           now - ms->input_last_time > 1000000;
}

// The display's scale, and the widgets' laid out from it, follow the kind of the driver chosen
// here: the widgets start before the menu driver does, and laid out for no menu driver they were
// laid out again, with their fonts, at their first step.
static bool menu_driver_select(const settings_t *settings, bool verbose)
{
    menu_state_t *ms = menu_state_get_ptr();
    ms->menu_driver_ctx = menu_driver_find_driver(settings, verbose);
    if (ms->menu_driver_ctx)
        display_state_get()->menu_driver_kind =
            (int)menu_driver_kind_of_ident(ms->menu_driver_ctx->ident);
    return ms->menu_driver_ctx != nullptr;
}

static void menu_driver_forget(void)
{
    menu_state_t *ms = menu_state_get_ptr();
    ms->menu_driver_ctx = nullptr;
    ms->menu_userdata = nullptr;
}

// The run loop runs the menu's frame and starts the menu driver the settings name.
static const run_loop_menu_hooks run_loop_hooks = {menu_frame_step, menu_driver_select,
                                                   menu_driver_forget, menu_is_idle};
void menu_driver_install(void)
{
    ui_notice_set_handler(menu_ui_notice);
    video_driver_set_menu_hooks(&video_menu_hooks);
    widgets_set_menu_playlist_source(menu_playlist_source);
    drivers_set_menu_hooks(&driver_set_hooks);
    pl_thumb_set_menu_hooks(&pl_thumb_hooks);
    run_loop_set_menu_hooks(&run_loop_hooks);
}
