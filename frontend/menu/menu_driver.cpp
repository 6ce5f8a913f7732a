// Menu driver records, the request switch, menu creation and teardown, the animation clock and
// the choice of the menu drawing driver.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "menu/menu_driver.h"
#include "menu/settings/setting_entry.h"
#include "quorvane/command.h"
#include "quorvane/frontend_state.h"
#include "quorvane/host_config.h"
#include "quorvane/host_sys.h"


// ---- Driver records -------------------------------------------------------------------------

static void *menu_zero_handle_init(void **userdata, bool)
{
    if (userdata)
        *userdata = nullptr;
    return std::calloc(1, sizeof(menu_handle_t));
}

static int menu_null_bind_init(menu_entry_callbacks_t *, const char *, const char *, unsigned, size_t)
{
    return 0;
}

const menu_driver_t menu_driver_null = {
    nullptr, nullptr, nullptr, menu_zero_handle_init, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr,      nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, menu_null_bind_init,   nullptr, "null", nullptr, nullptr};

// The presentations share the menu core's list handling; none of them draws yet, as no video
// driver that could show a menu is built.
static void menu_list_context_reset(void *, bool) {}

static int menu_list_entry_action(void *, menu_entry_t *entry, size_t i, unsigned action)
{
    return menu_entry_action(entry, i, action);
}

#define MENU_LIST_DRIVER(name, ident)                                                                              \
    static const menu_driver_t name = {nullptr, nullptr, nullptr, menu_zero_handle_init, nullptr,                  \
                                       menu_list_context_reset, nullptr, nullptr, nullptr, nullptr, nullptr,      \
                                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,    \
                                       nullptr, nullptr, menu_list_entry_action, ident, nullptr, nullptr}

MENU_LIST_DRIVER(menu_driver_ziva, "ziva");
MENU_LIST_DRIVER(menu_driver_zuviv, "zuviv");
MENU_LIST_DRIVER(menu_driver_bitgui, "bitgui");
MENU_LIST_DRIVER(menu_driver_vev, "vev");

const menu_driver_t *const menu_drivers[] = {&menu_driver_ziva, &menu_driver_zuviv, &menu_driver_bitgui,
                                             &menu_driver_vev, &menu_driver_null, nullptr};

menu_handle_t *menu_handle_get(void)
{
    return (menu_handle_t *)frontend_state_get_ptr()->menu_handle;
}

// ---- Creation and teardown ------------------------------------------------------------------

bool menu_driver_setup(settings_t *settings, bool video_is_threaded)
{
    frontend_state_t *st = frontend_state_get_ptr();
    menu_state_t *ms = menu_state_get_ptr();
    const menu_driver_t *driver = st->menu_driver_ctx;
    menu_handle_t *handle = nullptr;
    if (driver && driver->init)
        handle = (menu_handle_t *)driver->init(&st->menu_userdata, video_is_threaded);
    if (!handle)
        return false;
    handle->userdata = st->menu_userdata;
    handle->driver_ctx = driver;
    st->menu_handle = handle;

    ms->menu_list = menu_list_new(driver);
    if (!ms->menu_list)
        return false;
    settings_list_info_t list_info = {0, 32};
    ms->settings_list = settings_list_new(&list_info);
    if (!ms->settings_list)
    {
        menu_list_free(driver, ms->menu_list);
        ms->menu_list = nullptr;
        return false;
    }
    if (settings)
    {
        settings->modified = true;
        std::snprintf(settings->arrays.menu_driver, sizeof(settings->arrays.menu_driver), "%.31s", driver->ident);
    }
    if (driver->lists_init)
    {
        if (!driver->lists_init(handle))
            return false;
    }
    else
        menu_main_list_push();
    ms->input_last_time = host_time_usec();
    ms->screensaver_active = false;
    menu_env_request_t req = {nullptr, MENU_ENV_SCREENSAVER_OFF};
    ms->screensaver_supported = menu_driver_request(MENU_REQ_ENVIRONMENT, &req);
    return true;
}

bool menu_context_reset(bool video_is_threaded)
{
    frontend_state_t *st = frontend_state_get_ptr();
    command_dispatch(COMMAND_CORE_INFO_INIT, nullptr);
    command_dispatch(COMMAND_LOAD_CORE_INFO, nullptr);
    const menu_driver_t *driver = st->menu_driver_ctx;
    if ((st->menu_handle || menu_driver_setup(host_settings(), video_is_threaded)) && driver &&
        driver->context_reset)
    {
        driver->context_reset(st->menu_userdata, video_is_threaded);
        return true;
    }
    return false;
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
    const menu_driver_t *driver = st->menu_driver_ctx;
    if (driver && driver->context_destroy)
        driver->context_destroy(st->menu_userdata);
    if (st->menu_data_own)
        return;
    menu_handle_t *handle = (menu_handle_t *)st->menu_handle;
    if (handle)
    {
        ms->scroll.acceleration = 0;
        ms->selection_ptr = 0;
        if (driver && driver->free)
            driver->free(st->menu_userdata);
        st->menu_userdata = nullptr;
        menu_list_free(driver, ms->menu_list);
        ms->menu_list = nullptr;
        ms->entries_need_refresh = false;
        ms->entries_nonblocking_refresh = false;
        ms->begin = 0;
        command_dispatch(COMMAND_HISTORY_DEINIT, nullptr);
        std::free(handle);
    }
    else if (ms->menu_list)
    {
        menu_list_free(driver, ms->menu_list);
        ms->menu_list = nullptr;
    }
    menu_settings_list_free(ms);
    st->menu_handle = nullptr;
}

bool menu_driver_request(unsigned request, void *data)
{
    frontend_state_t *st = frontend_state_get_ptr();
    menu_state_t *ms = menu_state_get_ptr();
    const menu_driver_t *driver = st->menu_driver_ctx;
    switch (request)
    {
    case MENU_REQ_PENDING_QUICK_MENU:
        if (ms->menu_list)
            menu_list_flush_stack(driver, st->menu_userdata, ms, ms->menu_list, nullptr, 108);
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
        return driver->environ(req->type, req->data, st->menu_userdata) == 0;
    }
    case MENU_REQ_NAVIGATION_CLEAR:
    {
        bool pending_push = data && *(const bool *)data;
        ms->selection_ptr = 0;
        if (!pending_push && driver)
        {
            if (driver->navigation_set)
                driver->navigation_set(st->menu_userdata, true);
            if (driver->navigation_clear)
                driver->navigation_clear(st->menu_userdata, false);
        }
        return true;
    }
    case MENU_REQ_NAVIGATION_SET_LAST:
    {
        size_t size = menu_entries_get_size();
        ms->selection_ptr = size ? size - 1 : 0;
        if (driver && driver->navigation_set_last)
            driver->navigation_set_last(st->menu_userdata);
        return true;
    }
    case MENU_REQ_GET_SCROLL_ACCELERATION:
        if (!data)
            return false;
        *(uint64_t *)data = ms->scroll.acceleration;
        return true;
    default:
        break;
    }
    return true;
}

// ---- Animation clock and drawing driver -----------------------------------------------------

static int64_t anim_time;
static float anim_delta_ms;

void anim_update(int64_t now, bool, float, unsigned, unsigned)
{
    anim_delta_ms = anim_time ? (float)(now - anim_time) / 1000.0f : 0.0f;
    anim_time = now;
}

int64_t anim_current_time(void)
{
    return anim_time;
}

float anim_frame_delta_ms(void)
{
    return anim_delta_ms;
}

// Menu drawing drivers, by the video driver they draw through.
static const char *const display_drivers[] = {"gl", "null", nullptr};

const char *display_driver_find(const char *video_ident)
{
    if (!video_ident)
        return nullptr;
    for (const char *const *d = display_drivers; *d; d++)
        if (std::strcmp(*d, video_ident) == 0)
            return *d;
    return nullptr;
}
