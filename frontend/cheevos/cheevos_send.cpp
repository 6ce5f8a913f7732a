// Pings, award and leaderboard requests sent to the achievements service as background HTTP tasks.
// A transfer that fails or an answer of 5xx is sent again after a growing delay (0.25 s doubling
// up to 64 s, then every 120 s); an answer that arrived with an error text or a 4xx is reported
// and never sent again. Completions run on the main thread.
#include "cheevos/cheevos.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/utsname.h>

#include <features/features_cpu.h>
#include <file/file_path.h>
#include <net/net_http.h>
#include <queues/task_queue.h>

#include "cheevos/cheevos_request.h"
#include "configuration/configuration.h"
#include "host/core/core_impl.h"
#include "host/services/host_config.h"
#include "host/services/host_log.h"
#include "host/services/osd_msg.h"
#include "host/services/paths.h"
#include "tasks/task_http.h"

struct cheevos_async_request_t
{
    cheevos_http_request_t http;
    char user_agent[256];
    int kind;
    uint32_t id;
    uint32_t attempts;
};

static const char *cheevos_success_text(int kind)
{
    return kind == CHEEVOS_REQUEST_AWARD ? "Awarded achievement" : "Submitted leaderboard";
}

static const char *cheevos_failure_text(int kind)
{
    return kind == CHEEVOS_REQUEST_AWARD ? "Error awarding achievement" : "Error submitting leaderboard";
}

static void cheevos_async_handle_response(queued_task *task, void *task_data, void *user_data,
                                          const char *error);

static bool cheevos_issue(cheevos_async_request_t *ar)
{
    const bool post = ar->http.body[0] != 0;
    http_connection_t *conn = http_connection_new(ar->http.url, post ? "POST" : "GET", post ? ar->http.body : nullptr);
    if (!conn)
        return false;
    if (post)
        http_connection_set_content_type(conn, "application/x-www-form-urlencoded");
    http_connection_set_user_agent(conn, ar->user_agent);
    return task_push_http_transfer_with_connection(conn, ar->http.url, true, post ? "POST" : "GET",
                                                   cheevos_async_handle_response, ar) != nullptr;
}

static void cheevos_async_retry(queued_task *task)
{
    cheevos_async_request_t *ar = (cheevos_async_request_t *)task->state;
    task->state = nullptr;
    if (ar && !cheevos_issue(ar))
    {
        log_error("[ACHIEVEMENTS]: %s %u: request dropped\n", cheevos_failure_text(ar->kind), ar->id);
        free(ar);
    }
    task_set_finished(task, true);
}

// A retry task dropped by the queue before it ran (at exit) still owns its request, which is lost.
static void cheevos_async_retry_cleanup(queued_task *task)
{
    cheevos_async_request_t *ar = (cheevos_async_request_t *)task->state;
    if (ar)
        log_error("[ACHIEVEMENTS]: %s %u: request dropped, not sent again before exit\n",
                  cheevos_failure_text(ar->kind), ar->id);
    free(ar);
    task->state = nullptr;
}

static void cheevos_schedule_retry(cheevos_async_request_t *ar)
{
    int64_t delay = ar->attempts <= 8 ? (int64_t)250000 << ar->attempts : (int64_t)120000000;
    ar->attempts++;
    queued_task *task = task_init();
    if (!task)
    {
        free(ar);
        return;
    }
    task->when = cpu_features_get_time_usec() + delay;
    task->handler = cheevos_async_retry;
    task->cleanup = cheevos_async_retry_cleanup;
    task->state = ar;
    task->progress = -1;
    task->mute = true;
    if (!task_queue_push(task))
    {
        free(task);
        free(ar);
    }
}

static void cheevos_async_handle_response(queued_task *task, void *task_data, void *user_data,
                                          const char *error)
{
    (void)task;
    cheevos_async_request_t *ar = (cheevos_async_request_t *)user_data;
    // The HTTP task frees its result after this returns.
    http_transfer_result *result = (http_transfer_result *)task_data;
    if (ar->kind == CHEEVOS_REQUEST_PING)
    {
        // The ping's answer is not examined, and a lost ping is not sent again.
        free(ar);
        return;
    }
    if (!result || result->status < 0 || result->status >= 500)
    {
        // The answer did not arrive, or the service failed: the request is sent again.
        char reason[64];
        if (result && result->status >= 500)
            snprintf(reason, sizeof(reason), "HTTP error code: %d", result->status);
        else
            snprintf(reason, sizeof(reason), "%s", error ? error : "Server communication error");
        log_error("[ACHIEVEMENTS]: %s %u: %s\n", cheevos_failure_text(ar->kind), ar->id, reason);
        cheevos_schedule_retry(ar);
        return;
    }
    char text[224] = "";
    // The body is not terminated.
    std::string body = result->data ? std::string(result->data, result->len) : std::string();
    if (result->status == 200 && !body.empty())
        cheevos_json_get_value(body.c_str(), CHEEVOS_JSON_KEY_ERROR, text, sizeof(text));
    else if (result->status == 200)
        snprintf(text, sizeof(text), "No response from server");
    else if (body.empty() || cheevos_json_get_value(body.c_str(), CHEEVOS_JSON_KEY_ERROR, text, sizeof(text)) != 0)
        snprintf(text, sizeof(text), "HTTP error code: %d", result->status);
    if (text[0])
    {
        char msg[300];
        snprintf(msg, sizeof(msg), "%s %u: %s", cheevos_failure_text(ar->kind), ar->id, text);
        log_error("[ACHIEVEMENTS]: %s\n", msg);
        // The service already has this unlock: nothing to tell the player.
        if (!(ar->kind == CHEEVOS_REQUEST_AWARD && strncmp(text, "User already has ", 17) == 0))
            osd_msg_push(msg, 0, 300, false, nullptr, 0, 1);
    }
    else
        log_info("[ACHIEVEMENTS]: %s %u\n", cheevos_success_text(ar->kind), ar->id);
    free(ar);
}

// "Quorvane/<version> (<OS> <major>.<minor>)", worked out once; without the system's name and a
// release of the form major.minor, the program part alone.
static const char *cheevos_user_agent_prefix(void)
{
    static const std::string prefix = [] {
        std::string text = "Quorvane/" QUORVANE_VERSION;
        struct utsname u;
        int major = 0, minor = 0;
        if (uname(&u) == 0 && u.sysname[0] && sscanf(u.release, "%d.%d", &major, &minor) == 2)
        {
            char os[128];
            snprintf(os, sizeof(os), " (%s %d.%d)", u.sysname, major, minor);
            text += os;
        }
        if (text.size() > 127)
            text.resize(127);
        return text;
    }();
    return prefix.c_str();
}

void cheevos_get_user_agent(char *dest, size_t size)
{
    if (!dest || !size)
        return;
    std::string agent = cheevos_user_agent_prefix();
    const vexa_system_info *info = &core_system_get()->info;
    if (info->library_name && info->library_name[0])
    {
        // The core is named by its library file when one is set, else by what it reports.
        std::string name = info->library_name;
        const char *core_path = path_get(PATH_CORE);
        if (core_path && core_path[0])
        {
            char base[256];
            fill_pathname_base(base, core_path, sizeof(base));
            path_remove_extension(base);
            if (base[0])
                name = base;
        }
        if (info->library_version && info->library_version[0])
            name += std::string("/") + info->library_version;
        for (char &c : name)
            if (c == ' ')
                c = '_';
        agent += " " + name;
    }
    snprintf(dest, size, "%s", agent.c_str());
}

const char *cheevos_request_base(void)
{
    settings_t *settings = host_settings();
    return settings ? settings->arrays.cheevos_request_url : "";
}

bool cheevos_send_request(const cheevos_http_request_t *request, int kind, uint32_t id)
{
    const char *base = cheevos_request_base();
    if (!request || !base[0])
    {
        log_warn("[ACHIEVEMENTS]: %s %u not sent: no service address is set\n", cheevos_failure_text(kind), id);
        return false;
    }
    if (request->body[0] && !cheevos_endpoint_allows_secret(base))
    {
        log_error("[ACHIEVEMENTS]: %s %u not sent: the service address is not https\n",
                  cheevos_failure_text(kind), id);
        return false;
    }
    cheevos_async_request_t *ar = (cheevos_async_request_t *)calloc(1, sizeof(*ar));
    if (!ar)
        return false;
    ar->http = *request;
    cheevos_get_user_agent(ar->user_agent, sizeof(ar->user_agent));
    ar->kind = kind;
    ar->id = id;
    if (!cheevos_issue(ar))
    {
        free(ar);
        return false;
    }
    return true;
}
