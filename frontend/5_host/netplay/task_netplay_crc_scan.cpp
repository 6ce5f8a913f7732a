// The lobby content search: looks through the playlists for a room's content (by CRC, else by
// file name with an extension the room's core takes), then loads the core and content and
// connects. The search itself touches no frontend state; everything it decides is carried to
// the completion on the main thread, which dispatches the commands.
#include "5_host/netplay/task_netplay_crc_scan.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include <file/file_path.h>
#include <lists/dir_list.h>
#include <log/log.h>
#include <queues/task_queue.h>

#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_msg.h"
#include "1_base/services/osd_msg.h"
#include "1_base/services/paths.h"
#include "1_base/services/ui_notice.h"
#include "2_catalogues/core_info/core_info.h"
#include "2_catalogues/database/playlist.h"
#include "3_core/core_impl.h"
#include "5_host/content/task_content.h"
#include "5_host/netplay/netplay.h"

namespace
{

// The outcome texts are literals that the search returns by pointer and nobody frees;
// crc_scan_handler duplicates the one it gets before making it the task's title.
constexpr const char *FOUND = "Compatible content found";
constexpr const char *NOT_FOUND = "Failed to locate matching content by either CRC or filename.";
// Splitting a subsystem room's name list stops at this many names, so later ones are neither
// searched for nor required.
constexpr size_t MAX_SUBSYSTEM_NAMES = 100;

// Copies a C string of at most max bytes, with null giving an empty string, so callers can pass
// optional text straight through.
std::string bounded(const char *text, size_t max)
{
    std::string s = text ? text : "";
    if (s.size() > max)
        s.resize(max);
    return s;
}

// The base name of a path without its extension, and its extension.
std::string stem_of(const std::string &path)
{
    // Only the last dot counts: "game.v1.zip" gives "game.v1". A name such as ".zip" gives an
    // empty stem, which the subsystem search has to rule out itself.
    std::string base = path_basename(path.c_str());
    size_t dot = base.rfind('.');
    return dot == std::string::npos ? base : base.substr(0, dot);
}

// A name without a dot yields an empty extension, which extension_listed turns down, so such a
// file can match by CRC but not by name.
std::string extension_of(const std::string &path)
{
    std::string base = path_basename(path.c_str());
    size_t dot = base.rfind('.');
    return dot == std::string::npos ? std::string() : base.substr(dot + 1);
}

bool ends_with(const std::string &s, const char *tail)
{
    size_t n = std::strlen(tail);
    // The length test comes first because s.size() - n is unsigned and would wrap for a string
    // shorter than the tail.
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// Whether the '|'-separated extension list holds the extension (letters compared without case).
bool extension_listed(const std::string &list, const std::string &ext)
{
    if (ext.empty())
        return false;
    // With "sfc|smc" and "SMC", the first pass compares "sfc" and moves to index 4, and the second
    // takes the rest, "smc", and matches. An index equal to the size is still valid for substr and
    // gives an empty piece, as after a trailing bar.
    for (size_t at = 0; at <= list.size();)
    {
        size_t bar = list.find('|', at);
        std::string one = list.substr(at, bar == std::string::npos ? std::string::npos : bar - at);
        if (strcasecmp(one.c_str(), ext.c_str()) == 0)
            return true;
        if (bar == std::string::npos)
            break;
        at = bar + 1;
    }
    return false;
}

// Adapter between the search, which knows only a callback and an opaque pointer, and the task
// queue; here ctx is the queued task.
void set_progress(void *ctx, int percent)
{
    if (ctx)
        task_set_progress((queued_task *)ctx, (int8_t)percent);
}

// Runs the search and hands its state on to crc_scan_done. Nothing is loaded or connected here;
// the result travels in the state's flags and paths, while the returned text is only shown as the
// title.
void crc_scan_handler(queued_task *task)
{
    netplay_crc_scan_state *state = (netplay_crc_scan_state *)task->state;
    task_set_progress(task, 0);
    task_free_title(task);
    task_set_title(task, strdup("Looking for compatible content..."));
    const char *outcome = netplay_crc_scan_search(state, set_progress, task);
    task_set_progress(task, 100);
    task_free_title(task);
    task_set_title(task, strdup(outcome));
    // Ownership moves from task->state to the task data. The old pointer is cleared so that
    // crc_scan_cleanup, which deletes both, frees the state once.
    task->state = nullptr;
    task_set_data(task, state);
    task_set_finished(task, true);
}

// The state sits in task->state until the handler has finished and in task_data afterwards.
// Deleting both covers either stage, since deleting null does nothing; task_push_netplay_crc_scan
// also relies on this for a task that was refused.
void crc_scan_cleanup(queued_task *task)
{
    delete (netplay_crc_scan_state *)task->task_data;
    delete (netplay_crc_scan_state *)task->state;
    task->task_data = nullptr;
    task->state = nullptr;
}

// A core that reports no library name counts as a different one, so load_room_core then loads the
// room's core.
bool running_core_is(const std::string &name)
{
    const char *running = core_system_get()->info.library_name;
    return running && name == running;
}

// Loads the room's core unless it is the one already running. The path is set first because
// load_core takes no argument.
void load_room_core(const netplay_crc_scan_state *s)
{
    if (running_core_is(s->core_name))
        return;
    path_set(PATH_CORE, s->core_path.c_str());
    netplay_commands().load_core();
}

// The callers have already put in place what is to be loaded, either the content path or the
// pending subsystem ROMs; a failed load ends in a notice to the user.
void load_content_or_menu(void)
{
    content_load_info info{};
    if (!content_load_with_current_core(&info, true))
        ui_notice(UI_NOTICE_LOAD_FAILED);
}

// Acts on what the search decided. The branches go from the most specific room to the plainest:
// subsystem, contentless, content already running, then a single file. The state is only read here
// and is freed later by crc_scan_cleanup.
void crc_scan_done(queued_task *, void *task_data, void *, const char *)
{
    content_state_t *cst = content_state_get_ptr();
    netplay_crc_scan_state *s = (netplay_crc_scan_state *)task_data;
    if (!s)
        return;
    if (!s->found)
    {
        // The connection starts when the user loads content by hand.
        if (s->connect_deferred)
            netplay_commands().connect(s->connect.c_str(), true);
        return;
    }
    // The search can succeed although no installed core bears the room's core name, so every
    // loading branch below asks for both; otherwise control falls through to the message at the
    // end.
    bool core_found = !s->core_path.empty();
    bool subsystem_room = !s->subsystem.empty() && s->subsystem != "N/A";
    if (subsystem_room && core_found)
    {
        path_set(PATH_CORE, s->core_path.c_str());
        netplay_commands().load_core();
        // Old entries are released and nulled before the new set is written, so a shorter set
        // leaves no stale path behind it. The slots hold strdup copies, hence free.
        for (char *&rom : cst->pending_subsystem_roms)
        {
            std::free(rom);
            rom = nullptr;
        }
        cst->pending_subsystem_rom_num = 0;
        if (!content_set_subsystem_by_name(s->subsystem.c_str()))
            log_info("[Lobby]: Subsystem not found in implementation\n");
        // Read after the subsystem has been selected by name, so that the pending ident and id
        // describe the room's subsystem and not an earlier one.
        const content_state_t *cs = content_state_get_ptr();
        std::snprintf(cst->pending_subsystem_ident, sizeof(cst->pending_subsystem_ident), "%s",
                      cs->subsystem_ident);
        cst->pending_subsystem_id = (unsigned)cs->subsystem_id;
        size_t n = 0;
        for (const std::string &path : s->content_paths)
        {
            // The pending array has a fixed size; paths beyond it are dropped, and n counts just
            // the slots filled.
            if (n >= sizeof(cst->pending_subsystem_roms) / sizeof(cst->pending_subsystem_roms[0]))
                break;
            cst->pending_subsystem_roms[n] = strdup(path.c_str());
            log_info("[Subsystem]: Subsystem id: %d Subsystem ident: %s Content ID: %d, Content "
                     "Path: %s\n",
                     cs->subsystem_id, cs->subsystem_ident, (int)n, path.c_str());
            n++;
        }
        cst->pending_subsystem_rom_num = (unsigned)n;
        cst->pending_subsystem_init = true;
        // The connection is requested before the load, with true to have it wait for content to
        // start, as in the case where the user loads content by hand.
        netplay_commands().connect(s->connect.c_str(), true);
        load_content_or_menu();
        return;
    }
    if (s->contentless && core_found)
    {
        log_info("[Lobby]: Loading contentless core %s\n", s->core_path.c_str());
        netplay_commands().connect(s->connect.c_str(), true);
        load_room_core(s);
        content_load_info info{};
        content_start_contentless_core(&info);
        return;
    }
    if (s->matches_running && core_found)
    {
        log_info("[Lobby]: Loading core %s with current content\n", s->core_path.c_str());
        // The content is already running and no load follows that could trigger a waiting
        // connection, so this passes false and then resumes play.
        netplay_commands().connect(s->connect.c_str(), false);
        netplay_commands().resume();
        return;
    }
    if (!s->content_paths.empty() && core_found)
    {
        log_info("[Lobby]: Loading core %s with content file %s\n", s->core_path.c_str(),
                 s->content_paths[0].c_str());
        netplay_commands().connect(s->connect.c_str(), true);
        load_room_core(s);
        // A room without a subsystem has one content file, the first match, and its path must be
        // set before the load that uses it.
        path_set(PATH_CONTENT, s->content_paths[0].c_str());
        load_content_or_menu();
        return;
    }
    log_info("[Lobby]: Couldn't find a suitable %s\n",
             s->content_paths.empty() ? "content file" : "core");
    osd_msg_push(msg_text_get(MSG_ID_NO_SUITABLE_CORE_OR_CONTENT), 1, 480, true, nullptr, 0, 0);
}

} // namespace

// Fills s with what was found and returns a text for the user. The cheap answers come first: no
// content needed, nothing to search, content already running. Only then are playlists opened. The
// progress callback may be null.
const char *netplay_crc_scan_search(netplay_crc_scan_state *s,
                                    void (*progress)(void *ctx, int percent), void *ctx)
{
    if (s->names == "N/A")
    {
        s->found = s->contentless = true;
        return FOUND;
    }
    if (!s->have_playlists)
        return "Playlist directory not found";
    if (s->playlists.empty())
    {
        // Nothing was found, but this flag makes crc_scan_done still request the connection, to
        // begin once the user loads content.
        s->connect_deferred = true;
        return "There are no playlists available; cannot execute search";
    }

    // Zero stands for an unknown CRC on both sides: a room CRC of 0 was formatted as
    // "00000000|crc", and running_crc is 0 when no content is loaded. Without these tests two
    // unknowns would count as a match.
    if (s->room_crc != "00000000|crc" && s->running_crc != 0)
    {
        char running[16];
        std::snprintf(running, sizeof(running), "%08X|crc", (unsigned)s->running_crc);
        log_info("[Lobby]: Testing CRC matching for: %s\n", s->room_crc.c_str());
        log_info("[Lobby]: Current content CRC: %s\n", running);
        if (s->room_crc == running)
        {
            log_info("[Lobby]: CRC match %s with currently loaded content\n", running);
            s->names = "N/A";
            s->found = s->matches_running = true;
            return FOUND;
        }
    }

    // Works on a copy of the shared configuration, so setting one playlist's path leaves s->config
    // as it was. A playlist that fails to open is treated by the callers as having no entries.
    auto open_playlist = [&](const std::string &path)
    {
        playlist_config_t config = s->config;
        playlist_config_set_path(&config, path.c_str());
        return playlist_init(&config);
    };

    if (!s->subsystem.empty() && s->subsystem != "N/A")
    {
        std::vector<std::string> names;
        for (size_t at = 0; at <= s->names.size() && names.size() < MAX_SUBSYSTEM_NAMES;)
        {
            size_t bar = s->names.find('|', at);
            names.push_back(
                s->names.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
            if (bar == std::string::npos)
                break;
            at = bar + 1;
        }
        // The names form the outer loop so that content_paths keeps the room's order;
        // crc_scan_done uses each path's position as its ROM slot.
        for (size_t k = 0; k < names.size(); k++)
        {
            bool found = false;
            for (size_t p = 0; p < s->playlists.size() && !found; p++)
            {
                const std::string &file = s->playlists[p];
                if (!ends_with(file, ".vpl"))
                    continue;
                log_info("[Lobby]: Searching content %d/%d (%s) in playlist: %s\n", (int)(k + 1),
                         (int)names.size(), names[k].c_str(), file.c_str());
                playlist_t *pl = open_playlist(file);
                size_t n = pl ? playlist_size(pl) : 0;
                for (size_t i = 0; i < n && !found; i++)
                {
                    const playlist_entry *e = playlist_get_index(pl, i);
                    if (!e || !e->path)
                        continue;
                    std::string stem = stem_of(e->path);
                    // The room's name needs only to contain the entry's stem, so "Tetris.gb" is
                    // matched by "/roms/Tetris.gb" through "Tetris". An empty stem is contained in
                    // every string and would match anything, hence the first test.
                    if (!stem.empty() && names[k].find(stem) != std::string::npos &&
                        extension_listed(s->core_extensions, extension_of(e->path)))
                    {
                        log_info("[Lobby]: Filename match %s\n", e->path);
                        s->content_paths.push_back(e->path);
                        found = true;
                    }
                    // Progress follows the playlists, not the entries: in the second of four it
                    // reads 100 * 2 / 4 = 50. It starts over for each name.
                    if (progress)
                        progress(ctx, (int)(100 * (p + 1) / s->playlists.size()));
                }
                playlist_free(pl);
            }
            if (!found)
            {
                // Every name must be found: a set with a name missing is not loadable.
                s->content_paths.clear();
                s->connect_deferred = true;
                return NOT_FOUND;
            }
        }
        std::string joined;
        for (const std::string &p : s->content_paths)
            joined += (joined.empty() ? "" : "|") + p;
        // Only this joined text is cut to length; content_paths, which the load uses, stays whole.
        s->names = bounded(joined.c_str(), 4095);
        log_info("[Lobby]: Subsystem matching set found %s\n", s->names.c_str());
        s->found = true;
        return FOUND;
    }

    // Search for a single file. CRC and name are tested entry by entry, so the first entry to pass
    // either test ends the search, even if a later one would match by CRC. Unlike the subsystem
    // search, the stem must equal the room's name exactly.
    for (const std::string &file : s->playlists)
    {
        if (!ends_with(file, ".vpl"))
            continue;
        log_info("[Lobby]: Searching playlist: %s\n", file.c_str());
        playlist_t *pl = open_playlist(file);
        size_t n = pl ? playlist_size(pl) : 0;
        for (size_t i = 0; i < n; i++)
        {
            const playlist_entry *e = playlist_get_index(pl, i);
            bool match = false;
            if (e && e->path)
            {
                if (e->crc32 && s->room_crc == e->crc32)
                {
                    log_info("[Lobby]: CRC match %s\n", e->crc32);
                    match = true;
                }
                else if (stem_of(e->path) == s->names &&
                         extension_listed(s->core_extensions, extension_of(e->path)))
                {
                    log_info("[Lobby]: Filename match %s\n", e->path);
                    match = true;
                }
            }
            // Dividing by n is fine here, as the loop body runs only when n is at least 1. The
            // figure restarts with each playlist.
            if (progress)
                progress(ctx, (int)(100 * (i + 1) / n));
            if (match)
            {
                // The path is copied into the state before the playlist is freed, because e points
                // into that playlist.
                s->content_paths.push_back(e->path);
                s->names = bounded(e->path, 4095);
                s->found = true;
                playlist_free(pl);
                return FOUND;
            }
        }
        playlist_free(pl);
    }
    s->connect_deferred = true;
    return NOT_FOUND;
}

// Gathers on the main thread everything the search will need, copying the texts so that the
// caller's pointers need not outlive the call. The caller owns the returned state.
netplay_crc_scan_state *netplay_crc_scan_prepare(uint32_t crc, const char *name,
                                                 const char *hostname, const char *core_name,
                                                 const char *subsystem)
{
    const settings_t *settings = config_get_ptr();
    netplay_crc_scan_state *s = new netplay_crc_scan_state();
    s->config.capacity = 2147483647;
    s->config.old_format = settings->bools.playlist_use_old_format;
    s->config.compress = settings->bools.playlist_compression;
    s->config.fuzzy_archive_match = settings->bools.playlist_fuzzy_archive_match;
    if (settings->bools.playlist_portable_paths && settings->paths.bitgui_browser_directory[0])
        playlist_config_set_base_content_directory(&s->config,
                                                   settings->paths.bitgui_browser_directory);
    s->connect = bounded(hostname, 511);
    s->subsystem = bounded(subsystem, 511);
    char room_crc[16];
    // Eight upper-case digits and a suffix, so 0x1A2B becomes "00001A2B|crc". The search compares
    // this text exactly with the running content's CRC and the playlist entries, so the format
    // must stay the same in both places.
    std::snprintf(room_crc, sizeof(room_crc), "%08X|crc", (unsigned)crc);
    s->room_crc = room_crc;
    s->names = bounded(name, 4095);
    s->core_name = bounded(core_name, 4095);

    const char *dir = settings->paths.playlist_directory;
    string_list *files =
        dir && *dir ? dir_list_new(dir, nullptr, false, false, false, false) : nullptr;
    if (files)
    {
        // Set even when the directory lists no files, which lets the search tell a missing
        // directory from an empty one.
        s->have_playlists = true;
        for (size_t i = 0; i < files->size; i++)
            if (files->elems[i].data)
                s->playlists.push_back(files->elems[i].data);
        string_list_free(files);
        // The history goes last, so the directory's playlists are searched before it.
        if (settings->paths.content_history_path[0])
            s->playlists.push_back(settings->paths.content_history_path);
    }

    core_info_list_t *list = nullptr;
    if (core_info_get_list(&list) && list)
        for (size_t i = 0; i < list->count; i++)
        {
            const core_info_t *info = &list->list[i];
            // The first installed core whose name equals the room's is taken. If there is none,
            // core_path stays empty and crc_scan_done loads nothing.
            if (info->is_installed && info->core_name && s->core_name == info->core_name &&
                info->path)
            {
                s->core_path = bounded(info->path, 4095);
                // A contentless room needs no file match, so its extension list stays empty.
                if (s->names != "N/A")
                    s->core_extensions = bounded(info->supported_extensions, 4095);
                break;
            }
        }
    // Taken here, on the main thread: the search must not compute it.
    s->running_crc = content_is_inited() ? content_get_crc() : 0;
    return s;
}

// Returns true once the search is queued, not when it has found something; the outcome arrives
// later through crc_scan_done. On false, everything allocated here has been released and no
// callback follows.
bool task_push_netplay_crc_scan(uint32_t crc, const char *name, const char *hostname,
                                const char *core_name, const char *subsystem)
{
    netplay_crc_scan_state *s = netplay_crc_scan_prepare(crc, name, hostname, core_name, subsystem);
    queued_task *task = task_init();
    if (!task)
    {
        // No task owns the state yet, so it is deleted directly.
        delete s;
        return false;
    }
    task->type = TASK_TYPE_BLOCKING;
    task->state = s;
    task->handler = crc_scan_handler;
    task->callback = crc_scan_done;
    task->cleanup = crc_scan_cleanup;
    task->title = strdup("Looking for matching content...");
    if (!task_queue_push(task))
    {
        // Refused (another blocking task runs): nothing was searched.
        crc_scan_cleanup(task);
        // crc_scan_cleanup releases only the search state; the title and the task itself remain
        // this function's to free, since the queue did not take them.
        std::free(task->title);
        std::free(task);
        return false;
    }
    return true;
}
