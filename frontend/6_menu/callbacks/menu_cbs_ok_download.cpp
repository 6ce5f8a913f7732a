// Online updater and content downloader: listing fetches that fill the index lists, file
// downloads written below the folder of their kind (archives unpacked), and the core updater.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <file/file_path.h>
#include <log/log.h>
#include <net/net_http.h>
#include <queues/task_queue.h>
#include <streams/file_stream.h>

#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include "1_base/services/host_config.h"
#include "1_base/tasks/task_decompress.h"
#include "1_base/tasks/task_http.h"
#include "2_catalogues/core_info/core_updater_list.h"
#include "2_catalogues/core_info/task_core_backup.h"
#include "2_catalogues/core_info/task_core_updater.h"
#include "5_host/commands/command.h"
#include "6_menu/callbacks/menu_cbs_ok_internal.h"
#include "6_menu/callbacks/menu_cbs_ok_more.h"
#include "6_menu/lists/menu_lists.h"

namespace
{
// Each value is both the kind of transfer and the message id whose text names it. The pack range
// must stay unbroken and in the order of the names in pack_archive, because the name is found by
// subtraction.
enum
{
    XFER_CONTENT_DIRS = 4440,
    XFER_CONTENT_FILE = 4441,
    XFER_CONTENT_LIST = 4442,
    XFER_THUMBNAIL_PACK = 4443,
    XFER_DOWNLOAD_URL = 4446,
    XFER_THUMBNAILS_LIST = 4455,
    XFER_PACK_FIRST = 4456,
    XFER_PACK_LAST = 4464
};

// The list to open once a fetch has been started; handed to entry_ok_push_list as its last
// argument.
enum
{
    PUSH_CORE_UPDATER = 109,
    PUSH_THUMBNAILS_UPDATER = 111,
    PUSH_CORE_CONTENT = 114,
    PUSH_CORE_CONTENT_DIRS = 115
};

// A static inside a function is built on first use, so it is ready even if other start-up code
// asks for it early. The reference lets menu_download_set_thumbnail_server replace the value.
std::string &g_thumbnail_server(void)
{
    static std::string value = "http://thumbnails.quorvane.invalid";
    return value;
}
// Null until the core updater list is first opened; downloading a single entry is refused until
// then. Later openings reuse the same object, because the menu lists hold its address.
core_updater_list_t *g_core_updater_list;

// Accepts both slashes because the same helpers serve remote addresses and Windows paths.
bool ends_with_separator(const std::string &s)
{
    return !s.empty() && (s.back() == '/' || s.back() == '\\');
}

// Adds a slash only where one is missing: "a" and "a/" with "b" both give "a/b". An empty base
// gives "/b", and a null tail leaves just the base with its slash.
std::string join_url(std::string base, const char *tail)
{
    if (!ends_with_separator(base))
        base += '/';
    return base + (tail ? tail : "");
}

// The type text a transfer carries: the catalogue's text of its type.
const char *type_text(int type)
{
    return msg_text_get((uint32_t)type);
}

// Percent-encodes and queues one transfer; the record goes to the completion, or is freed here
// when the transfer could not be queued.
bool start_transfer(const std::string &url, bool mute, const char *type, task_callback_t cb,
                    transfer_request_t *record)
{
    char encoded[4096];
    http_url_encode_path(encoded, url.c_str(), sizeof(encoded));
    // Once queued, the record belongs to the completion, and each one used here frees it. Callers
    // must therefore not touch the record after this call, whatever it returns.
    if (task_push_http_transfer(encoded, mute, type, cb, record))
        return true;
    std::free(record);
    return false;
}

// Allocated with calloc because the completions release it with free. A path longer than the field
// is cut, and null is returned when memory runs out, in which case callers skip the transfer.
transfer_request_t *new_record(int type, const std::string &path)
{
    transfer_request_t *r = (transfer_request_t *)std::calloc(1, sizeof(*r));
    if (r)
    {
        r->type = type;
        std::snprintf(r->path, sizeof(r->path), "%s", path.c_str());
    }
    return r;
}

// Index fetches switch the hold on before opening their list, and entry_ok_index_done switches it
// off, after a failed transfer as well.
void set_refresh_hold(bool on)
{
    bool nonblocking = true;
    menu_entries_request(on ? MENU_ENTRIES_SET_REFRESH : MENU_ENTRIES_UNSET_REFRESH, &nonblocking);
}

// A download failure goes to the log and to the screen.
void report_failure(const char *name, const char *why)
{
    char msg[8192];
    std::snprintf(msg, sizeof(msg), "Download of '%s' failed: %s", name, why);
    log_error("%s\n", msg);
    menu_cbs_osd(msg, 180);
}

// The range test both protects the array and tells packs from other transfers, which give null.
// Type 4458 is 2 past the first, so it gives "cheats.zip".
const char *pack_archive(int type)
{
    static const char *const names[] = {"assets.zip",     "autoconfig.zip",   "cheats.zip",
                                        "info.zip",       "database-vdb.zip", "overlays.zip",
                                        "shaders_cg.zip", "shaders_glsl.zip", "shaders_slang.zip"};
    if (type < XFER_PACK_FIRST || type > XFER_PACK_LAST)
        return nullptr;
    return names[type - XFER_PACK_FIRST];
}

bool ends_with(const char *s, const char *tail)
{
    size_t n = std::strlen(s), m = std::strlen(tail);
    // The length test must come first, or a short string would put the pointer before its start.
    // For "a.zip" and ".zip" the comparison begins at index 1.
    return n >= m && std::strcmp(s + n - m, tail) == 0;
}

// Carries the transfer type into the unpacking step, since the download's own record is freed
// before that step completes.
struct extract_request
{
    int type;
};

// Last step of a download that had to be unpacked. It owns both the request and the decompress
// data and frees them; the archive itself is deleted only after a successful unpack.
void entry_ok_download_extract_done(queued_task *task, void *task_data, void *user_data,
                                    const char *error)
{
    decompress_task_data *dec = (decompress_task_data *)task_data;
    extract_request *req = (extract_request *)user_data;
    // The type is copied out and the request freed at once, so that the early return below needs
    // no clean-up. Without a request the type is 0, which matches no pack.
    int type = req ? req->type : 0;
    std::free(req);
    if (error && *error)
    {
        // The archive stays where it was written, so that nothing of the download is lost.
        log_error("%s\n", error);
        menu_cbs_osd(msg_text_get(MSG_ID_DECOMPRESSION_FAILED), 180);
    }
    if (!dec)
        return;
    if (!error || !*error)
    {
        // Only the assets pack restarts the drivers, so that the new files are picked up; the
        // other packs are just unpacked.
        if (type == XFER_PACK_FIRST)
        {
            menu_cbs_ok_sound();
            command_dispatch(COMMAND_REINIT, nullptr);
        }
        if (dec->source_file && filestream_exists(dec->source_file))
            filestream_delete(dec->source_file);
    }
    std::free(dec->source_file);
    std::free(dec);
    // The data was freed just above, so the task must not keep a pointer to it.
    task_set_data(task, nullptr);
}

// Matches a running decompress task against an archive path, which entry_ok_download_done passes
// in as user_data.
bool extract_finder(queued_task *task, void *user_data)
{
    return task_decompress_finder(task, user_data);
}

// Turns a finished transfer into a file: choose the folder by type, check the name, make the
// folders, write the data, then start unpacking if it is a zip. Every path leaves through finish,
// where errors are reported and the record is freed.
void entry_ok_download_done(queued_task *task, void *task_data, void *user_data, const char *error)
{
    http_transfer_result *reply = (http_transfer_result *)task_data;
    transfer_request_t *record = (transfer_request_t *)user_data;
    settings_t *s = host_settings();
    // These variables stand above the first goto because C++ forbids jumping over an
    // initialisation.
    std::string err = error ? error : "";
    std::string target;
    bool extract = true;

    if (!reply || !reply->data || !record || !s)
        goto finish;

    switch (record->type)
    {
        case XFER_CONTENT_FILE:
            target = s->paths.core_assets_directory;
            // Content files are the only kind whose unpacking depends on a setting; for the others
            // extract stays true.
            extract = s->bools.core_updater_auto_extract_archive;
            break;
        case XFER_THUMBNAIL_PACK:
            target = s->paths.thumbnails_directory;
            break;
        case 4456:
            target = s->paths.assets_directory;
            break;
        case 4457:
            target = s->paths.joypad_autoconfig_dir;
            break;
        case 4458:
            target = s->paths.cheat_database_path;
            break;
        case 4459:
            target = s->paths.vantric_info_path;
            break;
        case 4460:
            target = s->paths.content_database_path;
            break;
        case 4461:
            target = s->paths.overlay_directory;
            break;
        case 4462:
        case 4463:
        case 4464:
        {
            // The three shader packs each get a folder of their own below the shader directory:
            // type 4463 is index 1, "shaders_glsl". The order must follow the type numbers.
            static const char *const sub[] = {"shaders_cg", "shaders_glsl", "shaders_slang"};
            char dir[4096];
            fill_pathname_join(dir, s->paths.video_shader_dir, sub[record->type - 4462],
                               sizeof(dir));
            if (!path_is_directory(dir) && !path_mkdir(dir))
            {
                err = msg_text_get(MSG_ID_FAILED_TO_CREATE_THE_DIRECTORY);
                goto finish;
            }
            target = dir;
            break;
        }
        default:
            // The target stays empty, so an unknown type ends in the failure just below and
            // nothing is written.
            log_warn("Unknown transfer type '%s' bailing out.\n", type_text(record->type));
            break;
    }

    // Also reached when the folder for this type is not configured. An error already reported by
    // the transfer is kept in preference to the general one.
    if (target.empty())
    {
        if (err.empty())
            err = msg_text_get(MSG_ID_FAILED_TO_CREATE_THE_DIRECTORY);
        goto finish;
    }
    // The name is a line of the server's index: it must stay below the target folder.
    if (!menu_download_name_is_confined(record->path))
    {
        err = "Invalid file name.";
        goto finish;
    }
    {
        std::string out = join_url(target, record->path);
        // The folders of the name are made below the target.
        std::string dir = out;
        // An archive part is cut off before the last separator is looked for; a slash inside that
        // part would otherwise be taken for a folder on disk.
        const char *delim = path_get_archive_delim(dir.c_str());
        if (delim)
            dir.resize((size_t)(delim - dir.c_str()));
        size_t cut = dir.find_last_of("/\\");
        // Keeps the separator: "base/sub/a.zip" gives "base/sub/". A name with no separator at all
        // means the current folder.
        dir = cut == std::string::npos ? std::string(".") : dir.substr(0, cut + 1);
        if (!path_is_directory(dir.c_str()) && !path_mkdir(dir.c_str()))
        {
            err = msg_text_get(MSG_ID_FAILED_TO_CREATE_THE_DIRECTORY);
            goto finish;
        }
        bool is_zip = ends_with(out.c_str(), ".zip");
        // Has to be asked before the write, which would otherwise replace an archive while another
        // task is still reading it.
        if (is_zip && task_queue_find(extract_finder, (void *)out.c_str()))
        {
            err = msg_text_get(MSG_ID_DECOMPRESSION_ALREADY_IN_PROGRESS);
            goto finish;
        }
        if (!filestream_write_file(out.c_str(), reply->data, (int64_t)reply->len))
        {
            err = "Write failed.";
            goto finish;
        }
        // Files that are not zips are finished once written, and so is a content zip when
        // automatic unpacking is off.
        if (extract && is_zip)
        {
            extract_request *req = (extract_request *)std::calloc(1, sizeof(*req));
            if (req)
                req->type = record->type;
            // On success the request passes to entry_ok_download_extract_done. On failure it is
            // still owned here and is freed below, which also covers the case where it was never
            // allocated; the written archive stays on disk.
            if (!req || !task_push_decompress(out.c_str(), target.c_str(), nullptr, nullptr,
                                              nullptr, entry_ok_download_extract_done, req,
                                              task ? task->frontend_data : nullptr, false))
            {
                std::free(req);
                err = msg_text_get(MSG_ID_DECOMPRESSION_FAILED);
            }
        }
    }

finish:
    // The record may be missing on this path, so a substitute text takes the place of the name.
    if (!err.empty())
        report_failure(record ? record->path : msg_text_get(MSG_ID_UNKNOWN_VALUE), err.c_str());
    std::free(record);
}

// Ends the pair of fetches begun by entry_ok_index_done by releasing the second record.
void entry_ok_index_dirs_done(queued_task *, void *, void *user_data, const char *)
{
    std::free(user_data);
}

// Stores the fetched index as the text the menu list is built from. A failed or empty reply clears
// it, so that rows of the previous index do not appear under the new list.
void entry_ok_index_done(queued_task *, void *task_data, void *user_data, const char *error)
{
    http_transfer_result *reply = (http_transfer_result *)task_data;
    transfer_request_t *record = (transfer_request_t *)user_data;
    if (reply && reply->data && !error)
        menu_index_text_set(reply->data, reply->len);
    else
        menu_index_text_set(nullptr, 0);
    // Released only after the text is in place, so the list is not rebuilt from old text.
    set_refresh_hold(false);
    // The suffix test ends the chain: an index of folders does not ask for another one.
    if (error || !record || ends_with(record->path, ".index-dirs"))
    {
        std::free(record);
        return;
    }
    // The sub-folders of the same remote folder are listed in ".index-dirs".
    char parent[4096];
    // The parent is copied out because the record is freed before the next request is made. For
    // "base/sub/.index" the parent keeps its slash, so appending gives "base/sub/.index-dirs".
    std::snprintf(parent, sizeof(parent), "%s", record->path);
    path_parent_dir(parent);
    std::string url = std::string(parent) + ".index-dirs";
    std::free(record);
    transfer_request_t *dirs = new_record(0, url);
    if (dirs)
        start_transfer(url, true, "index_dirs", entry_ok_index_dirs_done, dirs);
}

// The record's path holds the whole remote address, so it serves as the folder whose index is
// fetched next. It is freed only after that call, which still reads it through both arguments.
void entry_ok_download_url_done(queued_task *, void *, void *user_data, const char *)
{
    transfer_request_t *record = (transfer_request_t *)user_data;
    if (!record)
        return;
    entry_ok_fetch_index(record->path, record->path, 0, 0, 0, XFER_CONTENT_LIST);
    std::free(record);
}
} // namespace

// Null clears the address. Give it without a closing slash, since the thumbnail index address is
// formed by adding "/.index" directly.
void menu_download_set_thumbnail_server(const char *url)
{
    g_thumbnail_server() = url ? url : "";
}

// Decides whether a name stays below the folder it is joined to. Used twice per file, before the
// fetch and again before the write. Empty names, leading slashes, any colon and any ".." segment
// are refused.
bool menu_download_name_is_confined(const char *name)
{
    if (!name || !*name || name[0] == '/' || name[0] == '\\')
        return false;
    // A drive prefix ("c:") or a scheme-like prefix is refused.
    if (std::strchr(name, ':'))
        return false;
    const char *seg = name;
    // The loop also visits the terminator, so the last segment is checked like the others. Both
    // slashes end a segment, as both do in Windows paths.
    for (const char *p = name;; p++)
    {
        if (*p == '/' || *p == '\\' || *p == '\0')
        {
            // Only a segment of exactly two dots is refused: "a/../b" fails, while "a..b" and
            // "..." pass.
            if (p - seg == 2 && seg[0] == '.' && seg[1] == '.')
                return false;
            if (!*p)
                break;
            seg = p + 1;
        }
    }
    return true;
}

// Starts an index fetch and opens the matching list straight away, without waiting for the reply;
// entry_ok_index_done supplies the text later. All refusals come before the refresh hold is taken,
// so none of them leaves it on.
int entry_ok_fetch_index(const char *path, const char *label, unsigned type, size_t idx,
                         size_t entry_idx, int transfer_type)
{
    settings_t *s = host_settings();
    std::string url;
    unsigned action;
    bool mute;
    switch (transfer_type)
    {
        case XFER_CONTENT_DIRS:
            if (!s || !*s->paths.core_updater_buildbot_assets_url)
                return -1;
            url = join_url(s->paths.core_updater_buildbot_assets_url, "cores/.index-dirs");
            action = PUSH_CORE_CONTENT_DIRS;
            mute = true;
            break;
        case XFER_CONTENT_LIST:
            url = join_url(path ? path : "", ".index");
            action = PUSH_CORE_CONTENT;
            mute = true;
            break;
        case XFER_THUMBNAILS_LIST:
            url = g_thumbnail_server() + "/.index";
            action = PUSH_THUMBNAILS_UPDATER;
            mute = false;
            break;
        default:
            return -1;
    }
    set_refresh_hold(true);
    menu_cbs_ok_sound();
    command_dispatch(COMMAND_NETWORK_INIT, nullptr);
    // The type is 0 because entry_ok_index_done looks only at the path.
    transfer_request_t *record = new_record(0, url);
    if (record)
        start_transfer(url, mute, type_text(transfer_type), entry_ok_index_done, record);
    return entry_ok_push_list(path, nullptr, label, type, idx, entry_idx, action);
}

// Works out the address and local name for one file and queues it. By default the file comes from
// the "frontend" folder of the assets server; content, thumbnail packs and plain addresses replace
// that base.
int entry_ok_download(const char *name, const char *label, const char *list_path, int transfer_type)
{
    settings_t *s = host_settings();
    std::string base = s ? s->paths.core_updater_buildbot_assets_url : "";
    if (!base.empty() && !ends_with_separator(base))
        base += '/';
    base += "frontend";
    std::string file = name ? name : "";
    std::string url;
    bool mute = false;
    task_callback_t cb = entry_ok_download_done;

    switch (transfer_type)
    {
        case XFER_CONTENT_FILE:
            if (list_path && *list_path)
            {
                std::string lp = list_path;
                size_t start = lp.find_first_not_of(';');
                // The list path may hold several parts separated by semicolons, and the first
                // non-empty one is the remote folder: ";;a;b" gives "a". If it holds only
                // semicolons, the default base stays.
                if (start != std::string::npos)
                    base = lp.substr(start, lp.find(';', start) - start);
            }
            break;
        case XFER_THUMBNAIL_PACK:
            base = g_thumbnail_server();
            break;
        case XFER_DOWNLOAD_URL:
            url = join_url(label ? label : "", file.c_str());
            // Here the record keeps the full address, not a file name, because
            // entry_ok_download_url_done needs it to fetch the index.
            file = url;
            mute = true;
            cb = entry_ok_download_url_done;
            break;
        default:
            // A pack has a fixed archive name, which replaces whatever name the row supplied.
            if (pack_archive(transfer_type))
                file = pack_archive(transfer_type);
            break;
    }
    // Plain addresses skip the name check: they contain a colon and would fail it, and their
    // completion writes no file.
    if (transfer_type != XFER_DOWNLOAD_URL)
    {
        // A name that would land outside the target folder is never fetched.
        if (!menu_download_name_is_confined(file.c_str()))
        {
            report_failure(file.c_str(), "Invalid file name.");
            // Returns 0 because the user has already been told on screen.
            return 0;
        }
        url = join_url(base, file.c_str());
    }
    transfer_request_t *record = new_record(transfer_type, file);
    if (record)
        start_transfer(url, mute, type_text(transfer_type), cb, record);
    return 0;
}

// Creates the shared list on first use and registers it with the menu lists, then has a task fill
// it while the list is opened. The zeroed allocation makes it a valid empty list until the task
// delivers.
int entry_ok_core_updater_list(const char *path, const char *label, unsigned type, size_t idx,
                               size_t entry_idx)
{
    if (!g_core_updater_list)
    {
        g_core_updater_list = (core_updater_list_t *)std::calloc(1, sizeof(core_updater_list_t));
        if (!g_core_updater_list)
            return -1;
        menu_core_updater_list_set(g_core_updater_list);
    }
    set_refresh_hold(true);
    menu_cbs_ok_sound();
    command_dispatch(COMMAND_NETWORK_INIT, nullptr);
    task_push_get_core_updater_list(g_core_updater_list, false, true);
    return entry_ok_push_list(path, nullptr, label, type, idx, entry_idx, PUSH_CORE_UPDATER);
}

// Looks up the chosen core by its path in the list that entry_ok_core_updater_list set up, so that
// list must have been opened first.
int entry_ok_core_updater_entry(const char *path, const char *, unsigned, size_t, size_t)
{
    settings_t *s = host_settings();
    if (!g_core_updater_list || !s)
        return -1;
    task_push_core_updater_download(g_core_updater_list, path, 0, false,
                                    s->bools.core_updater_auto_backup,
                                    s->uints.core_updater_auto_backup_history_size,
                                    s->paths.vantric_directory, s->paths.core_assets_directory);
    return 0;
}

// Unlike a single download, this does not need the updater list to have been opened.
int entry_ok_update_installed_cores(const char *, const char *, unsigned, size_t, size_t)
{
    settings_t *s = host_settings();
    if (!s)
        return -1;
    menu_cbs_ok_sound();
    command_dispatch(COMMAND_NETWORK_INIT, nullptr);
    task_push_update_installed_cores(s->bools.core_updater_auto_backup,
                                     s->uints.core_updater_auto_backup_history_size,
                                     s->paths.vantric_directory, s->paths.core_assets_directory);
    return 0;
}

int entry_ok_download_core_content(const char *path, const char *label, unsigned type, size_t idx,
                                   size_t entry_idx)
{
    return entry_ok_fetch_index(path, label, type, idx, entry_idx, XFER_CONTENT_LIST);
}

// The address comes from the settings here; the row's path is only passed on to the list being
// opened.
int entry_ok_download_core_content_dirs(const char *path, const char *label, unsigned type,
                                        size_t idx, size_t entry_idx)
{
    return entry_ok_fetch_index(path, label, type, idx, entry_idx, XFER_CONTENT_DIRS);
}

int entry_ok_thumbnails_updater_list(const char *path, const char *label, unsigned type, size_t idx,
                                     size_t entry_idx)
{
    return entry_ok_fetch_index(path, label, type, idx, entry_idx, XFER_THUMBNAILS_LIST);
}

// The label is the remote folder and the path the name below it; the two are joined into one
// address.
int entry_ok_download_url(const char *path, const char *label, unsigned, size_t, size_t)
{
    return entry_ok_download(path, label, nullptr, XFER_DOWNLOAD_URL);
}

// The path of the menu's top list tells which remote folder the file belongs to, as the row itself
// has only the name.
int entry_ok_core_content_download(const char *path, const char *label, unsigned, size_t, size_t)
{
    return entry_ok_download(path, label, menu_cbs_top_path(), XFER_CONTENT_FILE);
}

int entry_ok_thumbnail_pack_download(const char *path, const char *label, unsigned, size_t, size_t)
{
    return entry_ok_download(path, label, nullptr, XFER_THUMBNAIL_PACK);
}

// Translates the row's label into a transfer type. A label not in the table, or none at all, does
// nothing and returns 0.
int entry_ok_update_pack(const char *path, const char *label, unsigned, size_t, size_t)
{
    static const struct
    {
        const char *key;
        int type;
    } packs[] = {{"update_assets", 4456},       {"update_autoconfig_profiles", 4457},
                 {"update_cheats", 4458},       {"update_core_info_files", 4459},
                 {"update_databases", 4460},    {"update_overlays", 4461},
                 {"update_cg_shaders", 4462},   {"update_glsl_shaders", 4463},
                 {"update_slang_shaders", 4464}};
    for (const auto &p : packs)
        if (label && std::strcmp(label, p.key) == 0)
            return entry_ok_download(path, label, nullptr, p.type);
    return 0;
}

int entry_ok_sideload_core(const char *path, const char *, unsigned, size_t, size_t)
{
    settings_t *s = host_settings();
    if (!path || !*path || !menu_handle_get() || !s)
        return -1;
    file_list *stack = menu_entries_get_menu_stack_ptr();
    std::string dir = menu_cbs_top_path();
    // The row holds just a file name when the list shows a folder, so the folder is put in front.
    // Without one the path is used as it stands.
    std::string file = dir.empty() ? std::string(path) : join_url(dir, path);
    bool busy = false;
    task_push_core_restore(file.c_str(), s->paths.vantric_directory, &busy,
                           [] { command_dispatch(COMMAND_CLOSE_CONTENT, nullptr); });
    if (stack)
    {
        menu_state_t *ms = menu_state_get_ptr();
        menu_handle_t *menu = menu_handle_get();
        menu_list_flush_stack(menu->driver_ctx, menu->userdata, ms, ms->menu_list, nullptr, 0);
    }
    return 0;
}
