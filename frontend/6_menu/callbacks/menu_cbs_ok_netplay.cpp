// Netplay rooms of the lobby and the local network, joining them; Wi-Fi networks, Bluetooth
// devices and the platform's file-access page.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <features/features_cpu.h>
#include <log/log.h>
#include <net/net_http.h>
#include <queues/task_queue.h>

#include "1_base/messages/messages.h"
#include "1_base/tasks/task_http.h"
#include "4_platform/app_host/uwp_storage.h"
#include "5_host/commands/command.h"
#include "5_host/drivers/aux_drivers.h"
#include "5_host/drivers/task_wifi.h"
#include "5_host/netplay/netplay.h"
#include "5_host/netplay/netplay_discovery.h"
#include "5_host/netplay/netplay_lobby.h"
#include "5_host/netplay/task_netplay_crc_scan.h"
#include "6_menu/callbacks/menu_cbs_ok_more.h"
#include "6_menu/input/menu_input.h"
#include "6_menu/lists/menu_shared_state.h"

namespace
{
// The function-local static is built on the first call. It is returned by reference so that the
// setter and the room refresh can replace the address every later fetch uses.
std::string &g_lobby_url(void)
{
    static std::string value = "http://lobby.quorvane.invalid/list/";
    return value;
}
// Both join callbacks store their "host|port" text here, and it stays until the next join.
std::string &g_last_join(void)
{
    static std::string value;
    return value;
}
// How long after a scan's query went out its late answers are looked for once more.
const int64_t LAN_LATE_ANSWERS_USEC = 500000;

// Turns a null label into an empty text, so the callers can hand the result straight to strcmp.
const char *top_label()
{
    const char *label = menu_entries_get_label();
    return label ? label : "";
}

// Leaves a running session and asks for a client the next time netplay starts.
void prepare_client()
{
    // The running session goes down before the client mode is asked for. The sound is heard only
    // when there was a session to leave.
    if (netplay_ctl(NETPLAY_CTL_IS_DATA_INITED, nullptr))
    {
        menu_cbs_ok_sound();
        command_dispatch(COMMAND_NETPLAY_DEINIT, nullptr);
    }
    netplay_ctl(NETPLAY_CTL_ENABLE_CLIENT, nullptr);
}

bool netplay_list_shown()
{
    return std::strcmp(top_label(), "netplay_tab") == 0 || std::strcmp(top_label(), "netplay") == 0;
}

// The task does no work of its own. Finishing it is what makes the queue run its callback, so it
// serves as a timer for lan_answers_arrived.
void lan_late_answers_handler(queued_task *task)
{
    task_set_finished(task, true);
}

void lan_answers_arrived(queued_task *, void *, void *, const char *)
{
    // A completion can come after the user has moved on. Another list on top is then left as it
    // is.
    if (netplay_list_shown())
    {
        menu_netplay_rooms_rebuild();
        menu_cbs_refresh_prevent_populate();
    }
}

void entry_ok_netplay_lan_scan_done(queued_task *, void *, void *, const char *)
{
    // The answers that came while the query went out are listed now; those of slower hosts a
    // moment later, and whenever the list is built again.
    lan_answers_arrived(nullptr, nullptr, nullptr, nullptr);
    queued_task *late = task_init();
    if (!late)
        return;
    // The queue holds the task back until this time in microseconds: a scan done at 2,000,000 is
    // looked at again at 2,500,000.
    late->when = cpu_features_get_time_usec() + LAN_LATE_ANSWERS_USEC;
    late->handler = lan_late_answers_handler;
    late->callback = lan_answers_arrived;
    late->mute = true;
    // A task the queue did not take still belongs to this function.
    if (!task_queue_push(late))
        std::free(late);
}

// Gives the driver's own list, not a copy, or null without a driver or a get_ssids operation. A
// write to an entry changes the driver's data.
wifi_network_list_t *wifi_networks()
{
    void *data = nullptr;
    const wifi_driver_t *drv = wifi_driver_get(&data);
    if (!drv || !drv->get_ssids)
        return nullptr;
    return (wifi_network_list_t *)drv->get_ssids(data);
}

// Runs when the passphrase dialog closes. The list is fetched again and the remembered row checked
// against its present count, because the networks may have changed while the user typed. The
// dialog is ended on every path.
void wifi_passphrase_done(void *, const char *text)
{
    wifi_network_list_t *list = wifi_networks();
    unsigned idx = menu_input_dialog_get_kb_idx();
    if (list && idx < list->count && text)
    {
        wifi_network_info *net = &list->networks[idx];
        std::snprintf(net->passphrase, sizeof(net->passphrase), "%.*s", (int)strnlen(text, 32),
                      text);
        task_push_wifi_connect(nullptr, net);
    }
    menu_input_dialog_end();
}
} // namespace

// A null address is stored as an empty text, since a std::string cannot be assigned from null.
void menu_netplay_set_lobby_url(const char *url)
{
    g_lobby_url() = url ? url : "";
}

// The pointer refers to the stored string, so the next join can make it invalid.
const char *menu_netplay_last_join(void)
{
    return g_last_join().c_str();
}

void menu_cb_refresh_list(queued_task *, void *, void *, const char *)
{
    menu_cbs_refresh_prevent_populate();
}

// Three outcomes differ here: a failed, oversized or missing reply keeps the rooms already listed,
// an empty body clears them, and a parsed body replaces them.
void entry_ok_netplay_rooms_done(queued_task *, void *task_data, void *user_data, const char *error)
{
    http_transfer_result *reply = (http_transfer_result *)task_data;
    // Released before the first return so that no early exit leaks it; freeing the null that
    // menu_netplay_fetch_rooms passes does nothing.
    std::free(user_data);
    if (std::strcmp(top_label(), "netplay_tab") != 0 && std::strcmp(top_label(), "netplay") != 0)
        return;
    if (error && *error)
    {
        log_error("%s: %s\n", "Download failed", error);
        return;
    }
    if (reply && reply->too_large)
    {
        log_error("[netplay] The lobby's room list is larger than %u bytes; it is not read.\n",
                  NETPLAY_ROOMS_MAX_BYTES);
        return;
    }
    if (!reply || !reply->data)
        return;
    // The body becomes a terminated text in a grown buffer that the task keeps owning.
    char *grown = (char *)std::realloc(reply->data, reply->len + 1);
    // When realloc fails, the old block is untouched and still held by reply->data, so nothing is
    // lost by returning.
    if (!grown)
        return;
    grown[reply->len] = '\0';
    // realloc may have moved the block, so the reply must get the new pointer before anything else
    // can return.
    reply->data = grown;
    if (!*grown)
    {
        menu_netplay_lobby_rooms_set({});
        menu_cbs_refresh_prevent_populate();
        return;
    }
    netplay_rooms_parse(grown);
    // A reply that is not valid JSON lists no room at all, not the ones read before the fault.
    std::vector<netplay_room> rooms = netplay_rooms_take();
    if (netplay_rooms_parse_failed())
        rooms.clear();
    menu_netplay_lobby_rooms_set(std::move(rooms));
    menu_cbs_refresh_prevent_populate();
}

// True means only that the transfer was queued. The rooms arrive later in
// entry_ok_netplay_rooms_done, which also learns there whether the size limit was passed.
bool menu_netplay_fetch_rooms(void)
{
    http_connection_t *conn = http_connection_new(g_lobby_url().c_str(), "GET", nullptr);
    return conn && task_push_http_transfer_with_connection_limit(
                       conn, g_lobby_url().c_str(), true, nullptr, NETPLAY_ROOMS_MAX_BYTES,
                       entry_ok_netplay_rooms_done, nullptr);
}

int entry_ok_netplay_refresh_rooms(const char *, const char *, unsigned, size_t, size_t)
{
    netplay_discovery_port_from_environment();
    // An address from the environment replaces the current one at each refresh, including one set
    // through menu_netplay_set_lobby_url.
    if (netplay_lobby_from_environment())
        g_lobby_url() = std::string(netplay_lobby_base()) + "/list/";
    // The scan and the lobby request run independently, and each completion updates the list by
    // itself, so neither waits for the other.
    task_push_netplay_lan_scan(entry_ok_netplay_lan_scan_done);
    menu_netplay_fetch_rooms();
    return 0;
}

int entry_ok_netplay_connect_room(const char *, const char *, unsigned type, size_t, size_t)
{
    // The entry type carries the room's index above 0x80000: 0x80002 is room 2. Smaller types are
    // refused first because the unsigned subtraction would wrap to a huge index.
    const netplay_room *shown = type >= 0x80000u ? menu_netplay_room_at(type - 0x80000u) : nullptr;
    if (!shown)
        return -1;
    const netplay_room &room = *shown;
    prepare_client();
    char address[4115];
    // Host method 3 is reached through the room's mitm address and port, the other methods through
    // the room's own.
    if (room.host_method == 3)
        std::snprintf(address, sizeof(address), "%s|%d", room.mitm_address.c_str(), room.mitm_port);
    else
        std::snprintf(address, sizeof(address), "%s|%d", room.address.c_str(), room.port);
    g_last_join() = address;
    // Unlike the local-network join, this one does not start netplay here. The scan task gets the
    // game, the core and the address together.
    task_push_netplay_crc_scan(room.game_crc, room.game_name.c_str(), address,
                               room.core_name.c_str(), room.subsystem_name.c_str());
    return 0;
}

// The row number is used directly as the index into the discovered hosts, so it is checked against
// the list's present size.
int entry_ok_netplay_lan_host(const char *, const char *, unsigned, size_t, size_t entry_idx)
{
    netplay_host_list *hosts = menu_netplay_lan_hosts();
    if (!hosts || entry_idx >= hosts->size)
        return -1;
    char address[4115];
    std::snprintf(address, sizeof(address), "%s|%u", hosts->hosts[entry_idx].address,
                  hosts->hosts[entry_idx].port);
    // Client mode has to be set before the direct start below, which uses the address already
    // copied into the local buffer.
    prepare_client();
    g_last_join() = address;
    if (!command_dispatch(COMMAND_NETPLAY_INIT_DIRECT, address))
        return -1;
    menu_cbs_ok_sound();
    // Resuming leaves the menu for the joined session; it is reached only when netplay has
    // started.
    return command_dispatch(COMMAND_RESUME, nullptr) ? 0 : -1;
}

int entry_ok_wifi_network(const char *, const char *label, unsigned type, size_t idx, size_t)
{
    wifi_network_list_t *list = wifi_networks();
    if (!list || idx >= list->count)
        return -1;
    wifi_network_info *net = &list->networks[idx];
    // A network with a stored password connects at once. The others need the dialog, and 0 then
    // means that it opened, not that the connection was made.
    if (net->saved_password)
    {
        task_push_wifi_connect(nullptr, net);
        return 0;
    }
    menu_input_ctx_line_t line{};
    line.label = "Passphrase";
    line.label_setting = label;
    line.type = type;
    // wifi_passphrase_done reads this row back to find the network again.
    line.idx = (unsigned)idx;
    line.cb = wifi_passphrase_done;
    line.masked = true;
    return menu_input_dialog_start(&line) ? 0 : -1;
}

int entry_ok_wifi_disconnect(const char *, const char *, unsigned, size_t, size_t)
{
    // The task runs on its own, so the list is refreshed from its completion, not from here.
    task_push_wifi_disconnect(menu_cb_refresh_list);
    return 1;
}

// The only Bluetooth driver of this build has no operations and is never active, so there is
// no device to connect.
int entry_ok_bluetooth_device(const char *, const char *, unsigned, size_t, size_t)
{
    return 0;
}

int entry_ok_file_access_settings(const char *, const char *, unsigned, size_t, size_t)
{
    uwp_open_file_access_settings();
    return 0;
}
