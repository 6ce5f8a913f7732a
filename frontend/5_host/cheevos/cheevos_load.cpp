// The load sequence of a game's achievements, one background task per content: identify the
// content by its hash, log in, fetch the game's definitions and the lists of what the player
// already unlocked, and announce the play session.
//
// The task never touches the runtime, the patch data or the settings: what it learns goes
// through a mailbox that the main thread empties in cheevos_do_frame (activation, unlock lists,
// the token and the password setting). Secrets travel only in request bodies and are never
// logged.
#include "5_host/cheevos/cheevos_load.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include <features/features_cpu.h>
#include <file/file_path.h>
#include <net/net_http.h>
#include <net/net_socket.h>
#include <queues/task_queue.h>
#include <streams/file_stream.h>

#include "1_base/configuration/configuration.h"
#include "1_base/services/host_config.h"
#include "1_base/services/host_log.h"
#include "1_base/services/osd_msg.h"
#include "1_base/services/paths.h"
#include "5_host/cheevos/cheevos.h"
#include "5_host/cheevos/cheevos_badges.h"
#include "5_host/cheevos/cheevos_hash_hooks.h"
#include "5_host/cheevos/cheevos_json.h"
#include "5_host/cheevos/cheevos_request.h"
#include "ach_hash.h"

// Runs the load as a step machine: the task queue calls load_task_handler repeatedly, and load_run
// does one stretch of the current step and returns, also while a transfer is unfinished.
// cheevos_load copies the settings and content into the task and queues it; the handler frees that
// state at the end. Results cross threads under the mailbox's lock, with mailbox_pending as the
// sign that there is something to take. After the patch is handed over, the task goes on only once
// cheevos_load_mailbox_take has activated it. task_lock guards load_task, by which other threads
// see whether a load is running.
#define CHEEVOS_MAX_CONTENT (64u * 1024u * 1024u)

namespace
{

// STEP_HASH and STEP_GAMEID alternate until one of the content's hashes gives a game id. From
// there the steps run downward, except that start_active goes from STEP_WAIT_ACTIVATION straight
// to STEP_ACTIVITY.
enum load_step
{
    STEP_HASH,
    STEP_GAMEID,
    STEP_LOGIN,
    STEP_PATCH,
    STEP_WAIT_ACTIVATION,
    STEP_UNLOCKS,
    STEP_ACTIVITY,
    STEP_BADGES,
    STEP_DONE
};

struct cheevos_load_task_t
{
    // Copies of the settings made by cheevos_load, so that the task need not read settings the
    // main thread may change meanwhile.
    char user[64];
    char password[256];
    // token is what the requests after the log-in carry. stored_token comes from the settings and
    // serves only to log in and obtain a token.
    char token[CHEEVOS_TOKEN_SIZE];
    char stored_token[CHEEVOS_TOKEN_SIZE];
    // Set once the log-in request is built, so that later calls carry on with it instead of
    // building it again.
    bool login_sent;
    bool start_active;
    bool verbose; // "cheevos_verbose_enable": the log-in is shown
    char user_agent[256];
    std::string base;
    std::string image_base;
    std::string badge_dir;
    std::vector<std::string> badges;      // file names still to fetch
    std::vector<std::string> game_badges; // every badge file of the game, kept in the cache
    size_t badge_index;

    ach_hash_iterator_t iterator;
    // The task's own copy of the content, at most CHEEVOS_MAX_CONTENT bytes, or null when the
    // caller gave only a path.
    uint8_t *content;
    size_t content_size;
    char *path;
    char hash[33];
    uint32_t game_id;
    int step;
    // 0 while the softcore unlock list is fetched and 1 for the hardcore one; it also picks the
    // mailbox vector that takes the ids.
    int list;
    // A game id request went unanswered: an unknown game is then not told apart from a service
    // that could not be reached.
    bool gameid_unanswered;

    cheevos_http_request_t request;
    // Non-null while a request is under way, which http_step takes as its sign to poll instead of
    // connecting.
    http_transfer_t *transfer;
    // How many tries of the current request have failed, and below it the time in microseconds
    // before which no new connection is made.
    int attempt;
    int64_t not_before;
    // The 4xx status of the last request when the service refused it (0 otherwise).
    int refused_status;
    // The server's certificate was refused: every later request would be refused alike, so the
    // task ends at once instead of trying again.
    bool certificate_refused;
};

// What the load task hands to the main thread. Filled under the lock; taken by cheevos_do_frame.
struct cheevos_mailbox_t
{
    std::mutex lock;
    bool has_hash;
    char hash[33];
    bool has_token;
    char token[CHEEVOS_TOKEN_SIZE];
    bool token_refused;
    // Answer text owned by the mailbox until the main thread has activated and freed it.
    char *patch;
    std::vector<uint32_t> unlocks[2];
    // Flows the other way: the main thread fills it on activation and the task reads it when it
    // starts on the badges.
    std::vector<std::string> badge_names;
    bool summary;
    bool activated; // set by the main thread once the patch was activated
    // Means something only once activated is set: whether the activation left achievements to run.
    bool loaded;
};

// Every copy of the token holds it whole.
static_assert(sizeof(std::declval<settings_t &>().arrays.cheevos_token) == CHEEVOS_TOKEN_SIZE &&
                  sizeof(std::declval<cheevos_state_t &>().token) == CHEEVOS_TOKEN_SIZE,
              "the token's buffers differ in size");

// Built on first use, so it does not depend on the order in which static objects are constructed.
cheevos_mailbox_t &mailbox(void)
{
    static cheevos_mailbox_t value;
    return value;
}
std::mutex task_lock;
queued_task *load_task;
// Raised while the mailbox lock is held, after something was put in. The main thread can then skip
// the lock on frames with nothing to take.
std::atomic<int> mailbox_pending{0};

void message(const char *text, unsigned frames)
{
    osd_msg_push(text, 0, frames, false, nullptr, 0, 0);
}

// The largest answer the request of a step takes.
size_t answer_limit(int step)
{
    switch (step)
    {
        case STEP_PATCH:
            return CHEEVOS_ANSWER_MAX_PATCH;
        case STEP_UNLOCKS:
            return CHEEVOS_ANSWER_MAX_UNLOCKS;
        case STEP_BADGES:
            return CHEEVOS_ANSWER_MAX_BADGE;
        default:
            return CHEEVOS_ANSWER_MAX_SMALL;
    }
}

// One request with up to five attempts; true when it ended, with *response the terminated body
// of a 2xx answer or null (a refusal ends it at once, with `refused_status` set). A refused
// certificate never ends it: it sets `certificate_refused`, on which the task ends.
bool http_step(cheevos_load_task_t *t, char **response, size_t *response_len = nullptr)
{
    *response = nullptr;
    if (response_len)
        *response_len = 0;
    if (!t->transfer)
    {
        // attempt counts failures, so 5 means that tries 0 to 4 have all failed. Clearing
        // refused_status lets the caller tell this silence from a refusal.
        if (t->attempt > 4)
        {
            log_error("[ACHIEVEMENTS]: Couldn't connect to server after 5 tries\n");
            t->attempt = 0;
            t->refused_status = 0;
            return true;
        }
        if (cpu_features_get_time_usec() < t->not_before)
            return false;
        if (t->attempt)
            log_info("[ACHIEVEMENTS]: Retrying HTTP request: %u of 5\n", (unsigned)t->attempt + 1);
        // An empty body makes the request a GET, which is how the badge pictures are fetched.
        const bool post = t->request.body[0] != 0;
        http_connection_t *conn = http_connection_new(t->request.url, post ? "POST" : "GET",
                                                      post ? t->request.body : nullptr);
        if (!conn)
        {
            // The next try waits three seconds without sleeping: calls made before then return at
            // once.
            t->not_before = cpu_features_get_time_usec() + 3000000;
            t->attempt++;
            return false;
        }
        if (post)
            http_connection_set_content_type(conn, "application/x-www-form-urlencoded");
        http_connection_set_user_agent(conn, t->user_agent);
        http_connection_scan_host(conn);
        if (http_connection_parse(conn) && network_init())
            t->transfer = http_transfer_new(conn);
        // Read before the connection that holds the flag is freed on the next line.
        t->certificate_refused = !t->transfer && conn->certificate_refused;
        http_connection_free(conn);
        if (t->transfer)
            http_transfer_set_max_body(t->transfer, answer_limit(t->step));
        if (t->certificate_refused)
        {
            log_error("[ACHIEVEMENTS]: the server's certificate was refused; not tried again\n");
            t->attempt = 0;
        }
        else if (!t->transfer)
        {
            t->not_before = cpu_features_get_time_usec() + 3000000;
            t->attempt++;
        }
        // Even when a transfer was just started, its first poll is left to the next call.
        return false;
    }
    size_t pos = 0, total = 0;
    if (!http_transfer_update(t->transfer, &pos, &total))
        return false;
    http_transfer_t *tr = t->transfer;
    // The task lets go of the transfer before judging it, so each path below deletes it once and a
    // retry opens a new connection.
    t->transfer = nullptr;
    // A request the service turns down (4xx) gets the same answer again: it is not retried. Only
    // "too many requests" (429), server errors and failed transfers are.
    t->refused_status = 0;
    if (!tr->error && tr->status >= 400 && tr->status <= 499 && tr->status != 429)
    {
        log_error("[ACHIEVEMENTS]: the server refused the request (HTTP %d)\n", tr->status);
        t->refused_status = tr->status;
        http_transfer_delete(tr);
        t->attempt = 0;
        return true;
    }
    if (!tr->error && tr->status >= 200 && tr->status <= 299)
    {
        size_t len = 0;
        char *data = http_transfer_take_data(tr, &len);
        // An empty 2xx body counts as a failed attempt, and so does a lack of memory for the copy.
        // The copy has one byte more than the body for the terminator that the JSON readers need;
        // the length is passed apart because a picture may contain zero bytes.
        if (data && len)
        {
            *response = (char *)malloc(len + 1);
            if (*response)
            {
                memcpy(*response, data, len);
                (*response)[len] = 0;
                if (response_len)
                    *response_len = len;
            }
        }
        free(data);
    }
    http_transfer_delete(tr);
    if (*response)
    {
        t->attempt = 0;
        return true;
    }
    t->attempt++;
    return false;
}

void load_task_free(cheevos_load_task_t *t)
{
    if (t->transfer)
        http_transfer_delete(t->transfer);
    // The iterator was set up over content, so it is destroyed before that memory is freed.
    ach_hash_destroy_iterator(&t->iterator);
    free(t->content);
    free(t->path);
    // The task came from new and has string and vector members, so it needs delete; free would
    // skip their destructors.
    delete t;
}

// Logs in when the task has no token. Returns 1 logged in, 0 waiting, -1 failed (task ends).
int login_step(cheevos_load_task_t *t)
{
    // A token kept from earlier in the session is used as it is, with no log-in request.
    if (t->token[0])
        return 1;
    if (!t->login_sent)
    {
        if (!t->user[0])
        {
            message("Missing DedozAchievements account information.", 300);
            message("Please fill in your account information in Settings.", 300);
            log_error("[ACHIEVEMENTS]: login info not informed\n");
            return -1;
        }
        // A stored token is preferred; the password is sent only when there is none.
        bool with_password = !t->stored_token[0];
        int rc;
        if (with_password)
        {
            log_info("[ACHIEVEMENTS]: attempting to login %s (with password)\n", t->user);
            rc = ach_url_login_with_password(&t->request, t->base.c_str(), t->user, t->password);
        }
        else
        {
            log_info("[ACHIEVEMENTS]: attempting to login %s (with token)\n", t->user);
            rc = ach_url_login_with_token(&t->request, t->base.c_str(), t->user, t->stored_token);
        }
        if (rc != 0)
        {
            log_error("[ACHIEVEMENTS]: buffer too small to create URL\n");
            return -1;
        }
        t->login_sent = true;
    }
    char *response = nullptr;
    if (!http_step(t, &response))
        return 0;
    if (!response)
    {
        message("DedozAchievements: Error contacting server.", 300);
        log_error("[ACHIEVEMENTS]: error getting user token\n");
        return -1;
    }
    char error[224];
    // Read into more room than a token may take, so that a longer one is seen and refused whole
    // instead of being cut into a token the service never gave.
    char token[CHEEVOS_BODY_SIZE];
    bool has_error =
        cheevos_json_get_value(response, CHEEVOS_JSON_KEY_ERROR, error, sizeof(error)) == 0 &&
        error[0];
    // An empty token logs nobody in: taking it would clear the password and leave no way to log in.
    bool has_token =
        cheevos_json_get_value(response, CHEEVOS_JSON_KEY_TOKEN, token, sizeof(token)) == 0 &&
        token[0];
    // The token must leave room for its terminator, so the longest one taken has
    // CHEEVOS_TOKEN_SIZE - 1 characters. Past this test the copies below cannot cut it.
    bool too_long = has_token && strlen(token) >= CHEEVOS_TOKEN_SIZE;
    free(response);
    if (has_error || !has_token || too_long)
    {
        memset(token, 0, sizeof(token));
        char msg[256];
        // error holds at most 223 characters; with the 19 of the prefix that makes 242, which fits
        // in msg with its terminator.
        snprintf(msg, sizeof(msg), "DedozAchievements: %s", has_error ? error : "login refused");
        message(msg, 300);
        log_error("[ACHIEVEMENTS]: login error: %s\n", has_error ? error
                                                       : too_long
                                                           ? "token longer than this program keeps"
                                                           : "no token");
        std::lock_guard<std::mutex> g(mailbox().lock);
        mailbox().token_refused = true;
        mailbox_pending = 1;
        return -1;
    }
    if (t->verbose)
    {
        char msg[256];
        snprintf(msg, sizeof(msg), "DedozAchievements: Logged in as \"%s\".", t->user);
        message(msg, 120);
    }
    log_info("[ACHIEVEMENTS]: logged in successfully\n");
    snprintf(t->token, sizeof(t->token), "%s", token);
    // The task goes on with its own copy, while the main thread gets this one for the runtime and
    // the settings.
    std::lock_guard<std::mutex> g(mailbox().lock);
    mailbox().has_token = true;
    snprintf(mailbox().token, sizeof(mailbox().token), "%s", token);
    memset(token, 0, sizeof(token));
    mailbox_pending = 1;
    return 1;
}

// A badge name becomes a file name only when it is a plain name that fits with "_lock.png".
bool badge_name_usable(const std::string &name)
{
    // A separator or ".." in the name could make the joined path point outside the badge folder,
    // so such a name gets no picture.
    return !name.empty() && name.size() <= CHEEVOS_BADGE_NAME_MAX &&
           name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
           name.find("..") == std::string::npos;
}

bool badges_request(cheevos_load_task_t *t);

// Lists the badge images not yet in the cache (the placeholder first); false when none.
bool badges_begin(cheevos_load_task_t *t)
{
    // Without an image address or a folder the pictures are skipped, and the load ends as usual.
    if (t->image_base.empty() || t->badge_dir.empty())
        return false;
    if (!path_is_directory(t->badge_dir.c_str()))
        path_mkdir(t->badge_dir.c_str());
    std::vector<std::string> names;
    {
        // The names are copied out so that the file checks below run without the lock, which the
        // main thread also takes.
        std::lock_guard<std::mutex> g(mailbox().lock);
        names = mailbox().badge_names;
    }
    std::vector<std::string> files = {"00000.png"};
    for (const std::string &name : names)
    {
        // Achievements often share a badge: each picture is fetched once.
        if (!badge_name_usable(name) ||
            std::find(files.begin(), files.end(), name + ".png") != files.end())
            continue;
        // Each badge has an unlocked and a locked picture: the name 12345 gives 12345.png and
        // 12345_lock.png. Since they are added in pairs, looking for the first is enough to spot a
        // repeated name.
        files.push_back(name + ".png");
        files.push_back(name + "_lock.png");
    }
    t->badges.clear();
    // The full list, pictures already in the cache included, is passed as the keep list later, so
    // that storing one badge does not push out another of the same game.
    t->game_badges = files;
    for (const std::string &file : files)
        if (!path_is_valid((t->badge_dir + file).c_str()))
            t->badges.push_back(file);
    t->badge_index = 0;
    t->step = STEP_BADGES;
    return badges_request(t);
}

bool badges_request(cheevos_load_task_t *t)
{
    while (t->badge_index < t->badges.size())
    {
        // Zeroing the request empties the body of the step before; left in place, it would be sent
        // to the image address as a POST.
        std::memset(&t->request, 0, sizeof(t->request));
        if (ach_url_badge(t->request.url, sizeof(t->request.url), t->image_base.c_str(),
                          t->badges[t->badge_index].c_str()) == 0)
            return true;
        // A badge whose address cannot be built is skipped, and the next one gets its turn.
        t->badge_index++;
    }
    return false;
}

// Fetches one badge per call; true when all are done.
bool badges_step(cheevos_load_task_t *t)
{
    if (t->badge_index >= t->badges.size())
        return true;
    char *response = nullptr;
    size_t len = 0;
    if (!http_step(t, &response, &len))
        return false;
    // A picture that was refused or did not arrive after five tries is passed over, so the others
    // are still fetched.
    if (response)
    {
        const std::string &file = t->badges[t->badge_index];
        if (!cheevos_badge_image_ok(response, len))
            log_warn("[ACHIEVEMENTS]: The server's answer for badge %s (%zu bytes) is not a "
                     "picture; it is not "
                     "stored\n",
                     file.c_str(), len);
        else if (!cheevos_badge_cache_store(t->badge_dir, file, response, len, t->game_badges))
            log_error("[ACHIEVEMENTS]: Error writing badge %s\n", (t->badge_dir + file).c_str());
        free(response);
    }
    t->badge_index++;
    return !badges_request(t);
}

// One stretch of the sequence; true when it is over.
bool load_run(cheevos_load_task_t *t)
{
    char *response = nullptr;
    switch (t->step)
    {
        case STEP_HASH:
            // Each call gives the next candidate hash, so coming back to this step tries another
            // one. Once none is left, the content counts as a game without achievements.
            if (!ach_hash_iterate(t->hash, &t->iterator))
            {
                if (t->gameid_unanswered)
                {
                    message("DedozAchievements: Error contacting server.", 300);
                    log_error(
                        "[ACHIEVEMENTS]: could not identify the game: the server did not answer\n");
                }
                log_info("[ACHIEVEMENTS]: this game doesn't feature achievements\n");
                std::lock_guard<std::mutex> g(mailbox().lock);
                mailbox().has_hash = true;
                // cheevos_load_mailbox_take compares the hash with this exact text to decide
                // whether to switch hardcore off.
                strcpy(mailbox().hash, "N/A");
                mailbox_pending = 1;
                return true;
            }
            log_info("[ACHIEVEMENTS]: checking %s\n", t->hash);
            if (ach_url_gameid(&t->request, t->base.c_str(), t->hash) != 0)
            {
                log_error("[ACHIEVEMENTS]: buffer too small to create URL\n");
                // The step stays the same, so the next call goes on to the following hash.
                return false;
            }
            t->step = STEP_GAMEID;
            return false;
        case STEP_GAMEID:
        {
            if (!http_step(t, &response))
                return false;
            char id[16];
            t->game_id = 0;
            // A refusal is an answer too, so only a request that got none is remembered here.
            if (!response && !t->refused_status)
                t->gameid_unanswered = true;
            // A missing or non-numeric id leaves game_id at 0, which sends the task back for the
            // next hash.
            if (response &&
                cheevos_json_get_value(response, CHEEVOS_JSON_KEY_GAMEID, id, sizeof(id)) == 0)
                t->game_id = (uint32_t)strtoul(id, nullptr, 10);
            free(response);
            log_info("[ACHIEVEMENTS]: got game id %u\n", t->game_id);
            if (!t->game_id)
            {
                t->step = STEP_HASH;
                return false;
            }
            {
                std::lock_guard<std::mutex> g(mailbox().lock);
                mailbox().has_hash = true;
                memcpy(mailbox().hash, t->hash, sizeof(mailbox().hash));
                mailbox_pending = 1;
            }
            t->login_sent = false;
            t->step = STEP_LOGIN;
            return false;
        }
        case STEP_LOGIN:
        {
            int rc = login_step(t);
            if (rc < 0)
                return true;
            if (rc == 0)
                return false;
            if (ach_url_patch(&t->request, t->base.c_str(), t->user, t->token, t->game_id) != 0)
            {
                log_error("[ACHIEVEMENTS]: buffer too small to create URL\n");
                return true;
            }
            t->step = STEP_PATCH;
            return false;
        }
        case STEP_PATCH:
            if (!http_step(t, &response))
                return false;
            if (!response)
            {
                log_error("[ACHIEVEMENTS]: error getting achievements for game id %u\n",
                          t->game_id);
                return true;
            }
            log_info("[ACHIEVEMENTS]: got achievements for game id %u\n", t->game_id);
            {
                std::lock_guard<std::mutex> g(mailbox().lock);
                // A patch that nobody has taken would leak when the pointer is replaced. The new
                // response now belongs to the mailbox, so this step does not free it.
                free(mailbox().patch);
                mailbox().patch = response;
                // Cleared together with the hand-over, so that the next step waits for this patch
                // and not for an earlier one.
                mailbox().activated = false;
                mailbox_pending = 1;
            }
            t->step = STEP_WAIT_ACTIVATION;
            return false;
        case STEP_WAIT_ACTIVATION:
        {
            std::lock_guard<std::mutex> g(mailbox().lock);
            // The lock is held only for this check, and the task returns to the queue. Waiting
            // here with the lock held would keep the main thread from ever setting the flag.
            if (!mailbox().activated)
                return false;
            // The activation left nothing to run, so the unlock lists, the play session and the
            // badges are all skipped.
            if (!mailbox().loaded)
                return true;
            t->list = 0;
            // With start_active no unlock list is fetched, so nothing is taken off as already
            // unlocked and all definitions stay active for the session.
            t->step = t->start_active ? STEP_ACTIVITY : STEP_UNLOCKS;
            if (t->start_active)
                ach_url_post_activity(&t->request, t->base.c_str(), t->user, t->token, t->game_id);
            else
                ach_url_get_unlock_list(&t->request, t->base.c_str(), t->user, t->token, t->game_id,
                                        false);
            return false;
        }
        case STEP_UNLOCKS:
            if (!http_step(t, &response))
                return false;
            // A list that could not be fetched is logged and left out; the load goes on with the
            // next request.
            if (!response)
                log_error("[ACHIEVEMENTS]: error retrieving list of unlocked achievements in "
                          "softcore mode\n");
            else
            {
                // The ids are gathered before the lock is taken, so that parsing does not hold up
                // the main thread.
                std::vector<uint32_t> ids;
                cheevos_json_parse_unlocks(
                    response,
                    [](uint32_t id, void *ud)
                    { static_cast<std::vector<uint32_t> *>(ud)->push_back(id); },
                    &ids);
                free(response);
                std::lock_guard<std::mutex> g(mailbox().lock);
                mailbox().unlocks[t->list].insert(mailbox().unlocks[t->list].end(), ids.begin(),
                                                  ids.end());
                mailbox_pending = 1;
            }
            // After the softcore list this gives 1 and the hardcore list is requested (the last
            // argument is true). After that one it gives 2 and the session is announced.
            if (++t->list < 2)
            {
                ach_url_get_unlock_list(&t->request, t->base.c_str(), t->user, t->token, t->game_id,
                                        true);
                return false;
            }
            if (ach_url_post_activity(&t->request, t->base.c_str(), t->user, t->token,
                                      t->game_id) != 0)
            {
                log_error("[ACHIEVEMENTS]: buffer too small to create URL\n");
                return true;
            }
            t->step = STEP_ACTIVITY;
            return false;
        case STEP_ACTIVITY:
            if (!http_step(t, &response))
                return false;
            if (response)
                log_info("[ACHIEVEMENTS]: Posted playing activity\n");
            else
                log_error("[ACHIEVEMENTS]: error posting playing activity\n");
            free(response);
            {
                std::lock_guard<std::mutex> g(mailbox().lock);
                // Raised whether or not the post worked, since the summary depends on the unlock
                // lists handed over before it.
                mailbox().summary = true;
                mailbox_pending = 1;
            }
            // When badges_begin finds nothing to fetch, the task is over here.
            return !badges_begin(t);
        case STEP_BADGES:
            return badges_step(t);
        default:
            return true;
    }
}

void load_task_handler(queued_task *task)
{
    cheevos_load_task_t *t = (cheevos_load_task_t *)task->state;
    bool cancelled = task_get_cancelled(task);
    // false from load_run means there is more to do, so the handler returns with the state kept
    // and the queue calls it again. A cancelled task does no further stretch and goes straight to
    // the cleanup.
    if (!cancelled && t && !load_run(t) && !t->certificate_refused)
        return;
    if (!cancelled && t && t->certificate_refused)
        message("DedozAchievements: the server's certificate was refused.", 300);
    log_info("[ACHIEVEMENTS]: %s\n", cancelled ? "Load task cancelled" : "Load task finished");
    if (t)
        load_task_free(t);
    task->state = nullptr;
    {
        // Cleared only after the state was freed: cheevos_load_cancel_and_wait returns once it
        // sees null, and by then nothing of the load may be in use.
        std::lock_guard<std::mutex> g(task_lock);
        load_task = nullptr;
    }
    task_set_finished(task, true);
}

} // namespace

bool cheevos_load(const vexa_game_info *info)
{
    settings_t *settings = host_settings();
    cheevos_state_t *state = cheevos_state_get();
    bool enabled = settings && settings->bools.cheevos_enable;
    // Runs before the checks, so the former content is unloaded even when nothing new is going to
    // be loaded.
    cheevos_unload();
    if (!enabled || !state->core_supports_achievements || !info || !info->path)
    {
        // Hardcore does not stay on for content that will run without achievements.
        if (cheevos_hardcore_active() && settings && settings->bools.cheevos_hardcore_mode_enable)
            cheevos_toggle_hardcore(state);
        return false;
    }
    cheevos_apply_leaderboard_setting();
    cheevos_check_disallowed_settings();
    const char *base = cheevos_request_base();
    // Achievements are on but cannot reach a service: say so on screen too, or nothing tells the
    // player why none of them ever shows up.
    if (!base[0])
    {
        log_warn("[ACHIEVEMENTS]: no achievements service address is set\n");
        message("DedozAchievements: no service address is set.", 300);
        return false;
    }
    // The log-in request carries the password or the token, so the address is checked before a
    // task exists that could send it.
    if (!cheevos_endpoint_allows_secret(base))
    {
        log_error("[ACHIEVEMENTS]: the achievements service address must be https\n");
        message("DedozAchievements: the service address must be https.", 300);
        return false;
    }
    // The parentheses matter: they zero the plain fields, so that transfer, content and path start
    // as null, attempt as 0 and step as STEP_HASH.
    cheevos_load_task_t *t = new (std::nothrow) cheevos_load_task_t();
    if (!t)
        return false;
    snprintf(t->user, sizeof(t->user), "%s", settings->arrays.cheevos_username);
    snprintf(t->password, sizeof(t->password), "%s", settings->arrays.cheevos_password);
    // A token the service gave earlier this session is reused; a stored one logs in again.
    snprintf(t->token, sizeof(t->token), "%s", state->token);
    snprintf(t->stored_token, sizeof(t->stored_token), "%s", settings->arrays.cheevos_token);
    t->start_active = settings->bools.cheevos_start_active;
    t->verbose = settings->bools.cheevos_verbose_enable;
    cheevos_get_user_agent(t->user_agent, sizeof(t->user_agent));
    t->base = base;
    t->image_base = settings->arrays.cheevos_image_url;
    {
        char dir[4096];
        fill_pathname_app_special(dir, sizeof(dir), 18);
        t->badge_dir = dir;
    }
    if (info->data && info->size)
    {
        // Larger content is cut, not refused: of 100 MiB the first 64 MiB (67108864 bytes) are
        // copied and hashed.
        t->content_size = info->size > CHEEVOS_MAX_CONTENT ? CHEEVOS_MAX_CONTENT : info->size;
        t->content = (uint8_t *)malloc(t->content_size);
        if (!t->content)
        {
            // The iterator is not set up yet, so load_task_free, which destroys it, cannot be used
            // here.
            delete t;
            return false;
        }
        // The task runs on after this function has returned, so it must not depend on the caller's
        // buffer.
        memcpy(t->content, info->data, t->content_size);
    }
    // Hashing reads files and discs through these hooks, so they are installed before the iterator
    // is set up.
    cheevos_hash_install_hooks(settings->bools.cheevos_verbose_enable);
    ach_hash_iterator_init(&t->iterator, info->path, t->content, t->content_size);
    queued_task *task = task_init();
    if (!task)
    {
        load_task_free(t);
        return false;
    }
    task->handler = load_task_handler;
    task->state = t;
    task->mute = true;
    task->progress = 0;
    {
        // Leftovers of an earlier load must not pass for results of this one. This comes before
        // the push, after which the task may already be writing here.
        std::lock_guard<std::mutex> g(mailbox().lock);
        free(mailbox().patch);
        mailbox().patch = nullptr;
        mailbox().unlocks[0].clear();
        mailbox().unlocks[1].clear();
        mailbox().has_hash = mailbox().has_token = mailbox().token_refused = mailbox().summary =
            false;
        mailbox().activated = mailbox().loaded = false;
    }
    std::lock_guard<std::mutex> g(task_lock);
    // Set before the push: set afterwards, it could name a task that has already finished, and
    // cheevos_load_running would go on reporting a load.
    load_task = task;
    if (!task_queue_push(task))
    {
        load_task = nullptr;
        // The handler will not run for a task that was not queued, so the state and the task are
        // both freed here.
        load_task_free(t);
        free(task);
        return false;
    }
    return true;
}

// What the player has left to unlock in this mode, once the unlock lists are in.
static void show_summary(const cheevos_state_t *state, const settings_t *settings)
{
    const cheevos_patchdata_t *p = &state->patchdata;
    if (!settings || !settings->bools.cheevos_verbose_enable || !p->core_count)
        return;
    unsigned total = p->core_count, unsupported = 0, locked = 0;
    // The bit of active that means still locked in the current mode.
    uint8_t mode = cheevos_hardcore_active() ? 2 : 1;
    for (uint32_t i = 0; i < p->core_count; i++)
    {
        if (!p->core[i].memaddr)
            unsupported++;
        else if (p->core[i].active & mode)
            locked++;
    }
    // With 50 core achievements, 2 unsupported and 30 locked, 50 - 30 - 2 = 18 are unlocked.
    unsigned unlocked = total - locked - unsupported;
    char msg[256];
    bool all = settings->bools.cheevos_start_active;
    if (!unsupported)
        snprintf(msg, sizeof(msg),
                 all ? "All %u achievements activated for this session."
                     : "You have %u of %u achievements unlocked.",
                 all ? total : unlocked, total);
    else if (all)
        snprintf(msg, sizeof(msg),
                 "All %u achievements activated for this session (%u unsupported).", total,
                 unsupported);
    else
        snprintf(msg, sizeof(msg), "You have %u of %u achievements unlocked (%u unsupported).",
                 unlocked, total, unsupported);
    message(msg, 180);
    // "You have " is 9 characters long, so the log line starts at the numbers, as in "18 of 50
    // achievements unlocked."
    log_info("[ACHIEVEMENTS]: %s\n", strncmp(msg, "You have ", 9) == 0 ? msg + 9 : msg);
}

void cheevos_load_mailbox_take(void)
{
    // The sign is cleared before the mailbox is read. An entry added in between raises it again,
    // which costs at most one empty pass; clearing it afterwards could lose that entry.
    if (!mailbox_pending.exchange(0))
        return;
    cheevos_state_t *state = cheevos_state_get();
    settings_t *settings = host_settings();
    std::lock_guard<std::mutex> g(mailbox().lock);
    if (mailbox().has_hash)
    {
        memcpy(state->hash, mailbox().hash, sizeof(state->hash));
        mailbox().has_hash = false;
        if (!strcmp(state->hash, "N/A") && cheevos_hardcore_active() && settings &&
            settings->bools.cheevos_hardcore_mode_enable)
            cheevos_toggle_hardcore(state);
    }
    if (mailbox().token_refused)
    {
        // The next attempt logs in with the password.
        if (settings)
            settings->arrays.cheevos_token[0] = 0;
        mailbox().token_refused = false;
    }
    if (mailbox().has_token)
    {
        snprintf(state->token, sizeof(state->token), "%s", mailbox().token);
        if (settings)
        {
            snprintf(settings->arrays.cheevos_token, sizeof(settings->arrays.cheevos_token), "%s",
                     mailbox().token);
            // From now on the stored token does the log-ins, so the password is dropped from the
            // settings.
            settings->arrays.cheevos_password[0] = 0;
        }
        mailbox().has_token = false;
        // Comes after the token was copied to the state, since the queued requests are sent with
        // it.
        if (settings)
            cheevos_send_offline_queue(settings->arrays.cheevos_username, state->token);
    }
    if (mailbox().patch)
    {
        // In softcore the rewind buffer is dropped while the definitions are activated and
        // made again afterwards.
        bool rewind = settings && settings->bools.rewind_enable && !cheevos_hardcore_active();
        if (rewind)
            cheevos_commands().rewind_deinit();
        // Runs with the mailbox lock held, so the task cannot look at activated until all results
        // of the activation are in place.
        int rc = cheevos_activate_patchdata(state, mailbox().patch);
        // The mode is asked again because it may have changed during activation; in hardcore the
        // rewind buffer is not made again.
        if (rewind && !cheevos_hardcore_active())
            cheevos_commands().rewind_init();
        free(mailbox().patch);
        mailbox().patch = nullptr;
        // The definitions were read without error but left nothing to run. An answer that could
        // not be read gives another rc and does not show this message.
        if (rc == 0 && !state->loaded)
            message("This game has no achievements.", 300);
        mailbox().loaded = state->loaded;
        mailbox().badge_names.clear();
        const cheevos_patchdata_t *p = &state->patchdata;
        for (uint32_t i = 0; i < p->core_count; i++)
            if (p->core[i].badge && p->core[i].badge[0])
                mailbox().badge_names.push_back(p->core[i].badge);
        for (uint32_t i = 0; i < p->unofficial_count; i++)
            if (p->unofficial[i].badge && p->unofficial[i].badge[0])
                mailbox().badge_names.push_back(p->unofficial[i].badge);
        // Lets the waiting task go on. loaded and badge_names were written under the same hold of
        // the lock, so it sees all three together.
        mailbox().activated = true;
    }
    // Handled after the patch, because an unlock can only apply to definitions that are already
    // there. list + 1 gives 1 for softcore and 2 for hardcore, the same values as the mode bits in
    // show_summary.
    for (int list = 0; list < 2; list++)
    {
        for (uint32_t id : mailbox().unlocks[list])
            cheevos_unlocked_callback(id, (void *)(uintptr_t)(list + 1));
        mailbox().unlocks[list].clear();
    }
    // Comes last, so that the numbers shown include the unlocks applied just above.
    if (mailbox().summary)
    {
        mailbox().summary = false;
        show_summary(state, settings);
    }
}

void cheevos_load_cancel_and_wait(void)
{
    queued_task *task;
    {
        std::lock_guard<std::mutex> g(task_lock);
        task = load_task;
    }
    if (!task)
        return;
    log_info("[ACHIEVEMENTS]: Asked the load thread to terminate\n");
    task_queue_cancel(task);
    // Without a worker thread nothing else runs the task: step the queue while waiting.
    for (;;)
    {
        {
            std::lock_guard<std::mutex> g(task_lock);
            // The handler clears this pointer once the task's state is gone, so null means the
            // load no longer uses anything.
            if (!load_task)
                break;
        }
        // The lock is already released here. The handler needs it to clear load_task, so holding
        // it while waiting would keep this loop from ending.
        if (task_queue_is_threaded())
            usleep(1000);
        else
            task_queue_check();
    }
}

bool cheevos_load_running(void)
{
    std::lock_guard<std::mutex> g(task_lock);
    return load_task != nullptr;
}
