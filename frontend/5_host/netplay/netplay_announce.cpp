// The room announcement: a host tells the lobby about its game in a form posted as a muted HTTP
// task, and the lobby's reply may move the game onto a relay server, which this frontend then
// joins as a client.
#include "5_host/netplay/netplay_lobby.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <file/file_path.h>
#include <log/log.h>
#include <net/net_http.h>

#include "1_base/configuration/configuration.h"
#include "1_base/services/frontend_driver.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/paths.h"
#include "1_base/services/platform_info.h"
#include "1_base/tasks/task_http.h"
#include "3_core/core_impl.h"
#include "5_host/content/task_content.h"
#include "5_host/netplay/netplay.h"
#include "5_host/netplay/netplay_discovery.h"

namespace
{

std::string &lobby_base(void)
{
    static std::string value = "http://lobby.quorvane.invalid";
    return value;
}

void announce_done(queued_task *, void *task_data, void *, const char *error)
{
    const http_transfer_result *reply = (const http_transfer_result *)task_data;
    if (reply && reply->too_large)
    {
        // Said once: a lobby that answers so every time would fill the log.
        static bool told;
        if (!told)
            log_warn("[Lobby] The lobby's reply is longer than %u bytes; it is not read.\n",
                     NETPLAY_ANNOUNCE_REPLY_MAX_BYTES);
        told = true;
        return;
    }
    if ((error && *error) || !reply || !reply->data || !reply->len)
        return;
    netplay_announce_reply(reply->data, reply->len);
}

// The base name of the running content's path, or "N/A".
std::string game_name(void)
{
    const char *base = path_get(PATH_BASENAME);
    if (!base || !*base)
        return "N/A";
    const char *name = path_basename(base);
    return name && *name ? name : "N/A";
}

} // namespace

void netplay_lobby_set_base(const char *base)
{
    lobby_base() = base ? base : "";
}

const char *netplay_lobby_base(void)
{
    return lobby_base().c_str();
}

bool netplay_lobby_from_environment(void)
{
    const char *text = std::getenv("QUORVANE_NETPLAY_LOBBY");
    if (!text || (std::strncmp(text, "http://", 7) != 0 && std::strncmp(text, "https://", 8) != 0))
        return false;
    std::string base = text;
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    lobby_base() = base;
    return true;
}

bool netplay_announce_post(const netplay_announce_info *info)
{
    static char form[NETPLAY_ANNOUNCE_FORM_MAX];
    if (!netplay_announce_form(form, sizeof(form), info))
        return false;
    std::string url = lobby_base() + "/add/";
    http_connection_t *conn = http_connection_new(url.c_str(), "POST", form);
    if (!conn)
        return false;
    http_connection_set_content_type(conn, "application/x-www-form-urlencoded");
    // The reply carries two short fields: no more than a few KiB of it is read.
    return task_push_http_transfer_with_connection_limit(conn, url.c_str(), true, nullptr,
                                                         NETPLAY_ANNOUNCE_REPLY_MAX_BYTES,
                                                         announce_done, nullptr) != nullptr;
}

namespace
{

// What a host tells of its running game, in the lobby's announcement and in LAN answers.
struct running_game
{
    std::string core, core_version, game, subsystem, frontend;
    uint32_t crc = 0;
    bool subsystem_load = false;
};

running_game describe_running_game(void)
{
    running_game g;
    const vexa_system_info &sys = core_system_get()->info;
    g.core = sys.library_name ? sys.library_name : "";
    g.core_version = sys.library_version ? sys.library_version : "";
    const char *subsystem = path_get(PATH_SUBSYSTEM);
    g.subsystem_load = subsystem && *subsystem;
    if (!g.subsystem_load)
    {
        g.crc = content_get_crc();
        log_info("[CONTENT LOAD]: CRC32: 0x%x .\n", (unsigned)g.crc);
    }
    g.game = game_name();
    if (g.subsystem_load)
    {
        g.subsystem = subsystem;
        // A subsystem load names each of its files.
        g.game.clear();
        const char *paths = path_get(PATH_CONTENT);
        std::string all = paths ? paths : "";
        for (size_t at = 0; at <= all.size();)
        {
            size_t bar = all.find('|', at);
            std::string one =
                all.substr(at, bar == std::string::npos ? std::string::npos : bar - at);
            if (!one.empty())
                g.game += (g.game.empty() ? "" : "|") + std::string(path_basename(one.c_str()));
            if (bar == std::string::npos)
                break;
            at = bar + 1;
        }
        if (g.game.empty())
            g.game = "N/A";
    }
    char arch[64] = "";
    frontend_driver_get_arch_name(arch, sizeof(arch));
    const frontend_driver *drv = frontend_state_get_ptr()->frontend_driver;
    g.frontend = std::string(drv && drv->ident ? drv->ident : "N/A") + " " + arch;
    return g;
}

// The running game as LAN answers tell it, worked out at the first answer of a session.
running_game &lan_game(void)
{
    static running_game value;
    return value;
}
bool lan_game_known;

} // namespace

bool netplay_announce(void)
{
    netplay_lobby_from_environment();
    const settings_t *settings = config_get_ptr();
    running_game g = describe_running_game();
    netplay_announce_info info = {};
    info.nick = settings->paths.netplay_nickname;
    info.core_name = g.core.c_str();
    info.core_version = g.core_version.c_str();
    info.game_name = g.game.c_str();
    info.subsystem = g.subsystem_load ? g.subsystem.c_str() : nullptr;
    info.content_crc = g.crc;
    info.port = settings->uints.netplay_ip_port;
    info.mitm_server = settings->arrays.netplay_mitm_server;
    info.has_password = settings->paths.netplay_password[0] != '\0';
    info.has_spectate_password = settings->paths.netplay_spectate_password[0] != '\0';
    info.force_mitm = settings->bools.netplay_use_mitm_server;
    info.version = QUORVANE_VERSION;
    info.frontend = g.frontend.c_str();
    return netplay_announce_post(&info);
}

bool netplay_discovery_answer_running(netplay_t *netplay)
{
    // Nothing to answer is the common case: the game is described only when a query came.
    if (!netplay_discovery_query_waiting())
        return true;
    if (!lan_game_known)
    {
        lan_game() = describe_running_game();
        lan_game_known = true;
    }
    netplay_discovery_game game = {};
    game.version = QUORVANE_VERSION;
    game.frontend = lan_game().frontend.c_str();
    game.core = lan_game().core.c_str();
    game.core_version = lan_game().core_version.c_str();
    game.content = lan_game().game.c_str();
    game.subsystem = lan_game().subsystem_load ? lan_game().subsystem.c_str() : nullptr;
    game.content_crc = lan_game().crc;
    return netplay_discovery_answer(netplay, &game);
}

void netplay_discovery_forget_game(void)
{
    lan_game() = running_game{};
    lan_game_known = false;
}

bool netplay_announce_reply(const char *reply, size_t len)
{
    const settings_t *settings = config_get_ptr();
    char address[256];
    unsigned port = 0;
    // Only a host that asked for a relay follows one, whatever the lobby says.
    if (!netplay_announce_reply_relay(reply, len, settings->bools.netplay_use_mitm_server, address,
                                      sizeof(address), &port))
        return false;
    log_info("[Lobby]: Moving the game onto the relay %s:%u\n", address, port);
    bool had_instance = netplay_get() != nullptr;
    if (had_instance)
        netplay_commands().stop();
    netplay_ctl(NETPLAY_CTL_ENABLE_CLIENT, nullptr);
    char connect[300];
    std::snprintf(connect, sizeof(connect), "%s|%u", address, port);
    netplay_commands().connect(connect, true);
    netplay_commands().start();
    // Set last: starting the client ends the old session first, which clears the flag.
    if (had_instance)
        netplay_set_relayed(true);
    return true;
}
