// The lobby reply as the room-list completion receives it: an unterminated body of any bytes,
// grown and read in place while the netplay list is shown. Every room it keeps holds terminated
// texts cut to their fields, and the body stays the task's to free.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "1_base/tasks/task_http.h"
#include "5_host/netplay/netplay_lobby.h"
#include "6_menu/callbacks/menu_cbs_ok_more.h"
#include "6_menu/menu_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static menu_driver_t driver{};
    menu_state_t *ms = menu_state_get_ptr();
    if (!ms->menu_list)
    {
        ms->menu_list = menu_list_new(&driver);
        menu_entries_append(menu_entries_get_menu_stack_ptr(), "", "netplay_tab", 0, 0, 0, 0);
    }
    http_transfer_result *reply = (http_transfer_result *)std::calloc(1, sizeof(*reply));
    reply->data = (char *)std::malloc(size ? size : 1);
    if (size)
        std::memcpy(reply->data, data, size);
    reply->len = size;
    reply->status = 200;
    entry_ok_netplay_rooms_done(nullptr, reply, nullptr, nullptr);
    size_t n = 0;
    const netplay_room *rooms = menu_netplay_rooms(&n);
    if (n > size)
        __builtin_trap();
    for (size_t i = 0; i < n; i++)
        if (rooms[i].nickname.size() > 32 || rooms[i].address.size() > 255 ||
            rooms[i].mitm_address.size() > 255)
            __builtin_trap();
    if (n &&
        entry_ok_netplay_connect_room("", "connect_room", 0x80000u + (unsigned)(n - 1), 0, 0) != 0)
        __builtin_trap();
    if (entry_ok_netplay_connect_room("", "connect_room", 0x80000u + (unsigned)n, 0, 0) != -1)
        __builtin_trap();
    http_transfer_result_free(reply);
    return 0;
}
