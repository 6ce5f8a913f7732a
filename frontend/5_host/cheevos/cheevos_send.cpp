// Pings, award and leaderboard requests sent to the achievements service as background HTTP tasks.
// A transfer that fails or an answer of 5xx is sent again after a growing delay (0.25 s doubling
// up to 64 s, then every 120 s); an answer that arrived with an error text or a 4xx is reported
// and never sent again. Completions run on the main thread.
#include "5_host/cheevos/cheevos.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <features/features_cpu.h>
#include <file/file_path.h>
#include <net/net_http.h>
#include <queues/task_queue.h>
#include <streams/file_stream.h>

#include "1_base/configuration/configuration.h"
#include "1_base/services/host_config.h"
#include "1_base/services/host_log.h"
#include "1_base/services/host_sys.h"
#include "1_base/services/osd_msg.h"
#include "1_base/services/paths.h"
#include "1_base/tasks/task_http.h"
#include "3_core/core_impl.h"
#include "5_host/cheevos/cheevos_request.h"

struct cheevos_async_request_t
{
    cheevos_http_request_t http;
    char user_agent[256];
    int kind;
    uint32_t id;
    uint32_t attempts;
    // The task that sends it now or sends it again later.
    queued_task *task;
};

// The awards and leaderboard entries the service has not answered yet. At exit they are not
// waited for: they go to the offline queue, a file in the data folder whose lines are the requests'
// URL queries, and are sent after the next login. The list and each request's task are guarded by
// the lock: a retry runs on the task queue's worker.
static std::mutex cheevos_send_lock;
static std::vector<cheevos_async_request_t *> &cheevos_outstanding(void)
{
    static std::vector<cheevos_async_request_t *> value;
    return value;
}
// The exit began: what is still outstanding was kept, and answers that still come are dropped.
static std::atomic<bool> cheevos_send_closed{false};

static void cheevos_async_free(cheevos_async_request_t *ar)
{
    {
        std::lock_guard<std::mutex> g(cheevos_send_lock);
        auto it = std::find(cheevos_outstanding().begin(), cheevos_outstanding().end(), ar);
        if (it != cheevos_outstanding().end())
            cheevos_outstanding().erase(it);
    }
    free(ar);
}

static void cheevos_async_set_task(cheevos_async_request_t *ar, queued_task *task)
{
    std::lock_guard<std::mutex> g(cheevos_send_lock);
    ar->task = task;
}

static const char *cheevos_success_text(int kind)
{
    return kind == CHEEVOS_REQUEST_AWARD ? "Awarded achievement" : "Submitted leaderboard";
}

static const char *cheevos_failure_text(int kind)
{
    return kind == CHEEVOS_REQUEST_AWARD ? "Error awarding achievement"
                                         : "Error submitting leaderboard";
}

static void cheevos_async_handle_response(queued_task *task, void *task_data, void *user_data,
                                          const char *error);

static bool cheevos_issue(cheevos_async_request_t *ar)
{
    const bool post = ar->http.body[0] != 0;
    http_connection_t *conn =
        http_connection_new(ar->http.url, post ? "POST" : "GET", post ? ar->http.body : nullptr);
    if (!conn)
        return false;
    if (post)
        http_connection_set_content_type(conn, "application/x-www-form-urlencoded");
    http_connection_set_user_agent(conn, ar->user_agent);
    // Held while the task is pushed, so that the exit sees this task, not the one it replaces.
    std::lock_guard<std::mutex> g(cheevos_send_lock);
    ar->task = task_push_http_transfer_with_connection_limit(
        conn, ar->http.url, true, post ? "POST" : "GET", CHEEVOS_ANSWER_MAX_SMALL,
        cheevos_async_handle_response, ar);
    return ar->task != nullptr;
}

static void cheevos_async_retry(queued_task *task)
{
    cheevos_async_request_t *ar = (cheevos_async_request_t *)task->state;
    task->state = nullptr;
    // After the exit began the request is in the offline queue: it is not sent again now.
    if (ar && cheevos_send_closed)
        cheevos_async_free(ar);
    else if (ar && !cheevos_issue(ar))
    {
        log_error("[ACHIEVEMENTS]: %s %u: request dropped\n", cheevos_failure_text(ar->kind),
                  ar->id);
        cheevos_async_free(ar);
    }
    task_set_finished(task, true);
}

// A retry task dropped by the queue before it ran (at exit) still owns its request, which is lost.
static void cheevos_async_retry_cleanup(queued_task *task)
{
    cheevos_async_request_t *ar = (cheevos_async_request_t *)task->state;
    if (ar && !cheevos_send_closed)
        log_error("[ACHIEVEMENTS]: %s %u: request dropped, not sent again before exit\n",
                  cheevos_failure_text(ar->kind), ar->id);
    if (ar)
        cheevos_async_free(ar);
    task->state = nullptr;
}

static void cheevos_schedule_retry(cheevos_async_request_t *ar)
{
    int64_t delay = ar->attempts <= 8 ? (int64_t)250000 << ar->attempts : (int64_t)120000000;
    ar->attempts++;
    queued_task *task = task_init();
    if (!task)
    {
        cheevos_async_free(ar);
        return;
    }
    task->when = cpu_features_get_time_usec() + delay;
    task->handler = cheevos_async_retry;
    task->cleanup = cheevos_async_retry_cleanup;
    task->state = ar;
    task->progress = -1;
    task->mute = true;
    cheevos_async_set_task(ar, task);
    if (!task_queue_push(task))
    {
        free(task);
        cheevos_async_free(ar);
    }
}

static void cheevos_async_handle_response(queued_task *task, void *task_data, void *user_data,
                                          const char *error)
{
    (void)task;
    cheevos_async_request_t *ar = (cheevos_async_request_t *)user_data;
    // The HTTP task frees its result after this returns.
    http_transfer_result *result = (http_transfer_result *)task_data;
    if (ar->kind == CHEEVOS_REQUEST_PING || cheevos_send_closed)
    {
        // The ping's answer is not examined, and a lost ping is not sent again. At exit the
        // request is in the offline queue already.
        cheevos_async_free(ar);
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
    else if (body.empty() ||
             cheevos_json_get_value(body.c_str(), CHEEVOS_JSON_KEY_ERROR, text, sizeof(text)) != 0)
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
    cheevos_async_free(ar);
}

// "Quorvane/<version> (<OS> <major>.<minor>)", worked out once; without the system's name and a
// release of the form major.minor, the program part alone.
static const char *cheevos_user_agent_prefix(void)
{
    static const std::string prefix = []
    {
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
        log_warn("[ACHIEVEMENTS]: %s %u not sent: no service address is set\n",
                 cheevos_failure_text(kind), id);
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
    if (cheevos_send_closed || !cheevos_issue(ar))
    {
        free(ar);
        return false;
    }
    if (kind != CHEEVOS_REQUEST_PING)
    {
        std::lock_guard<std::mutex> g(cheevos_send_lock);
        cheevos_outstanding().push_back(ar);
    }
    return true;
}

/* ---- the offline queue ---- */

static std::string cheevos_offline_path(void)
{
    const char *dir = host_data_dir();
    return std::string(dir ? dir : "") + "/" + CHEEVOS_OFFLINE_QUEUE_FILE;
}

// The queue's lines: only a regular file, opened without waiting, read to its size limit.
static std::vector<std::string> cheevos_offline_read(const std::string &path)
{
    std::vector<std::string> lines;
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return lines;
    struct stat st;
    std::string text;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        st.st_size <= (off_t)CHEEVOS_OFFLINE_QUEUE_MAX_BYTES)
    {
        text.resize((size_t)st.st_size);
        ssize_t n = read(fd, &text[0], text.size());
        text.resize(n > 0 ? (size_t)n : 0);
    }
    else
        log_error("[ACHIEVEMENTS]: The offline queue %s is not a file of at most %u bytes; it is "
                  "not read\n",
                  path.c_str(), CHEEVOS_OFFLINE_QUEUE_MAX_BYTES);
    close(fd);
    for (size_t at = 0; at < text.size() && lines.size() < CHEEVOS_OFFLINE_QUEUE_MAX;)
    {
        size_t nl = text.find('\n', at);
        std::string line = text.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        if (!line.empty() && line.size() < CHEEVOS_URL_SIZE)
            lines.push_back(line);
        if (nl == std::string::npos)
            break;
        at = nl + 1;
    }
    return lines;
}

// Replaces the queue with those lines (none: the file goes); false when that failed.
static bool cheevos_offline_write(const std::string &path, const std::vector<std::string> &lines)
{
    if (lines.empty())
    {
        struct stat st;
        return stat(path.c_str(), &st) != 0 || filestream_delete(path.c_str()) == 0;
    }
    std::string text;
    for (const std::string &line : lines)
        text += line + "\n";
    return filestream_write_file(path.c_str(), text.data(), (int64_t)text.size());
}

void cheevos_send_begin(void)
{
    cheevos_send_closed = false;
}

size_t cheevos_send_shutdown(void)
{
    if (cheevos_send_closed.exchange(true))
        return 0;
    std::lock_guard<std::mutex> g(cheevos_send_lock);
    if (cheevos_outstanding().empty())
        return 0;
    std::string path = cheevos_offline_path();
    std::vector<std::string> lines = cheevos_offline_read(path);
    size_t kept = 0, dropped = 0;
    for (cheevos_async_request_t *ar : cheevos_outstanding())
    {
        const char *query = ach_url_saved_query(&ar->http);
        if (!query)
            continue;
        if (lines.size() < CHEEVOS_OFFLINE_QUEUE_MAX &&
            std::find(lines.begin(), lines.end(), query) == lines.end())
        {
            lines.push_back(query);
            kept++;
        }
        else if (std::find(lines.begin(), lines.end(), query) == lines.end())
            dropped++;
        // Its task ends at its next step without a transfer; its answer is no longer waited for.
        if (ar->task)
            task_queue_cancel(ar->task);
    }
    if (!cheevos_offline_write(path, lines))
    {
        log_error("[ACHIEVEMENTS]: %zu awards and leaderboard entries not yet sent are lost: the "
                  "offline queue %s "
                  "could not be written\n",
                  kept + dropped, path.c_str());
        return 0;
    }
    log_info("[ACHIEVEMENTS]: %zu awards and leaderboard entries not yet sent are kept in %s for "
             "the next start\n",
             kept, path.c_str());
    if (dropped)
        log_error("[ACHIEVEMENTS]: %zu more were dropped: the offline queue keeps at most %u\n",
                  dropped, CHEEVOS_OFFLINE_QUEUE_MAX);
    return kept;
}

size_t cheevos_send_offline_queue(const char *user, const char *token)
{
    if (cheevos_send_closed || !user || !*user || !token || !*token || !cheevos_request_base()[0])
        return 0;
    std::string path = cheevos_offline_path();
    std::vector<std::string> lines = cheevos_offline_read(path);
    if (lines.empty())
        return 0;
    std::vector<std::string> left;
    size_t sent = 0, dropped = 0;
    for (const std::string &line : lines)
    {
        cheevos_http_request_t req;
        int kind = 0;
        uint32_t id = 0;
        int rc =
            ach_url_from_saved(&req, cheevos_request_base(), line.c_str(), user, token, &kind, &id);
        if (rc == 0 && cheevos_send_request(&req, kind, id))
            sent++;
        else if (rc == -1)
            dropped++; // not a request this program kept
        else
            left.push_back(line); // another player's, or not sent now
    }
    if (dropped)
        log_warn("[ACHIEVEMENTS]: %zu line(s) of the offline queue were not requests of this "
                 "program; dropped\n",
                 dropped);
    if (!cheevos_offline_write(path, left))
        log_error("[ACHIEVEMENTS]: The offline queue %s could not be rewritten\n", path.c_str());
    log_info("[ACHIEVEMENTS]: %zu awards and leaderboard entries kept from an earlier session sent "
             "again\n",
             sent);
    return sent;
}
