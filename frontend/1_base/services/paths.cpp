// Paths of the running frontend and the names derived from the content path.
#include "1_base/services/paths.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "1_base/configuration/config_paths.h"
#include "1_base/services/core_records.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/host_log.h"

// The list is built at its first use, so it does not depend on the order in which static objects
// are set up.
static std::vector<savefile_entry> &savefile_list(void)
{
    static std::vector<savefile_entry> value;
    return value;
}
static std::vector<std::string> &subsystem_fullpaths(void)
{
    static std::vector<std::string> value;
    return value;
}
static bool subsystem_fullpaths_set;

// Cuts the text to size - 1 characters and always ends it with a null; a null src counts as empty.
// The two buffers must not overlap, since snprintf gives no defined result then.
static void copy_bounded(char *dst, const char *src, size_t size)
{
    if (!size)
        return;
    std::snprintf(dst, size, "%s", src ? src : "");
}

static void append_bounded(char *dst, const char *src, size_t size)
{
    // Expects dst to hold a terminated text already. What does not fit is cut, and a full buffer
    // stays as it is, so a chain of appends never writes past the end.
    size_t len = std::strlen(dst);
    if (len + 1 >= size)
        return;
    std::snprintf(dst + len, size - len, "%s", src ? src : "");
}

static char *last_separator(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    const char *backslash = std::strrchr(path, '\\');
    // The later of the two kinds of separator counts, and null means there is neither. The const
    // is cast away because callers cut their own buffers at the place returned.
    return (char *)(slash > backslash ? slash : backslash);
}

// An empty path stays empty, since a separator alone would turn it into the root folder. Otherwise
// the kind of separator the path used last is taken again, with a slash for a path that has none.
static void append_separator(char *path, size_t size)
{
    size_t len = std::strlen(path);
    if (len == 0)
        return;
    char last = path[len - 1];
    if (last == '/' || last == '\\')
        return;
    const char *sep = last_separator(path);
    append_bounded(path, (sep && *sep == '\\') ? "\\" : "/", size);
}

// The '#' that separates an archive from its member ('#' counts only right after .zip, .apk or
// .7z).
static const char *archive_delim(const char *path)
{
    const char *p = path;
    while ((p = std::strchr(p, '#')) != nullptr)
    {
        // The offset keeps the comparisons below from reading before the start of the path. In
        // "/a#b/c.zip#d" the first '#' is at offset 2 and is passed over; the second, at 10,
        // follows ".zip" and is returned.
        size_t off = (size_t)(p - path);
        if ((off >= 4 && (!strncasecmp(p - 4, ".zip", 4) || !strncasecmp(p - 4, ".apk", 4))) ||
            (off >= 3 && !strncasecmp(p - 3, ".7z", 3)))
            return p;
        p++;
    }
    return nullptr;
}

// For a member of an archive this is all that follows the '#', folders included:
// "/roms/set.zip#disc/a.bin" gives "disc/a.bin". The result points into path and lives only as
// long as that does; a null path gives an empty text.
const char *host_path_basename(const char *path)
{
    if (!path)
        return "";
    const char *delim = archive_delim(path);
    if (delim)
        return delim + 1;
    const char *sep = last_separator(path);
    return sep ? sep + 1 : path;
}

bool host_path_exists(const char *path)
{
    struct stat sb;
    return path && *path && stat(path, &sb) == 0;
}

// stat follows links, so a link to a folder counts as a folder.
bool host_path_is_directory(const char *path)
{
    struct stat sb;
    return path && *path && stat(path, &sb) == 0 && S_ISDIR(sb.st_mode);
}

// Makes each missing folder on the way down. The answer comes from a last look at the whole path,
// because an existing entry is accepted along the way and may turn out to be a file.
bool host_path_mkdir(const char *dir)
{
    if (!dir || !*dir)
        return false;
    std::string path(dir);
    // Only this copy gets slashes for backslashes; the caller's text keeps its spelling.
    for (char &c : path)
        if (c == '\\')
            c = '/';
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    // Starting at 1 skips the leading slash, so no empty name is tried. For "/a/b" the parts are
    // "/a" at i = 2 and "/a/b" at i = 4, the end of the text.
    for (size_t i = 1; i <= path.size(); i++)
    {
        if (i == path.size() || path[i] == '/')
        {
            std::string part = path.substr(0, i);
            if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
                return false;
        }
    }
    return host_path_is_directory(path.c_str());
}

// Answers with the shared buffer itself, not a copy, so a later path_set changes what the caller
// sees. The configuration, its appended files and the core options give null when empty, while the
// other paths give an empty text. PATH_NAMES has no text of its own and gives null.
char *path_get(enum path_kind kind)
{
    frontend_state_t *st = frontend_state_get_ptr();
    switch (kind)
    {
        case PATH_CORE:
            return st->path_core;
        case PATH_CONFIG:
            return *st->path_config ? st->path_config : nullptr;
        case PATH_CONTENT:
            return st->path_content;
        case PATH_CONFIG_APPEND:
            return *st->path_config_append ? st->path_config_append : nullptr;
        case PATH_CORE_OPTIONS:
            return *st->path_core_options ? st->path_core_options : nullptr;
        case PATH_SPARE:
            return st->path_spare;
        case PATH_BASENAME:
            return st->path_basename;
        case PATH_SUBSYSTEM:
            return st->path_subsystem;
        default:
            break;
    }
    return nullptr;
}

// path_set makes this call itself, but a write straight into the buffer from path_get_core_buffer
// does not, and the mirror would then keep the old core path.
void path_core_changed(void)
{
    host_config_path_mirror();
}

// False only for a null text. A kind without a case changes nothing, skips the mirror and still
// answers true.
bool path_set(enum path_kind kind, const char *text)
{
    frontend_state_t *st = frontend_state_get_ptr();
    if (!text)
        return false;
    switch (kind)
    {
        case PATH_CORE:
            copy_bounded(st->path_core, text, sizeof(st->path_core));
            break;
        case PATH_NAMES:
            // The order matters: the content names set path_basename, the save names are built
            // from it, and save_paths_resolve then moves those names into the save folders.
            path_set_content_names(text);
            path_fill_save_names(&st->globals);
            save_paths_resolve(st);
            break;
        case PATH_CONFIG:
            copy_bounded(st->path_config, text, sizeof(st->path_config));
            break;
        case PATH_CONTENT:
            copy_bounded(st->path_content, text, sizeof(st->path_content));
            break;
        case PATH_CONFIG_APPEND:
            copy_bounded(st->path_config_append, text, sizeof(st->path_config_append));
            break;
        case PATH_CORE_OPTIONS:
            copy_bounded(st->path_core_options, text, sizeof(st->path_core_options));
            break;
        case PATH_SPARE:
            copy_bounded(st->path_spare, text, sizeof(st->path_spare));
            break;
        case PATH_BASENAME:
            copy_bounded(st->path_basename, text, sizeof(st->path_basename));
            break;
        case PATH_SUBSYSTEM:
            copy_bounded(st->path_subsystem, text, sizeof(st->path_subsystem));
            break;
        default:
            return true;
    }
    host_config_path_mirror();
    return true;
}

char *path_get_core_buffer(void)
{
    return frontend_state_get_ptr()->path_core;
}

size_t path_get_core_size(void)
{
    return QV_PATH_MAX;
}

// Keeps the full path in path_content and builds path_basename, the stem that save, state, cheat
// and patch names grow from. "/roms/set.zip#a.bin" is cut to "/roms/set.zip", then to "/roms/",
// gets "a.bin" and ends as "/roms/a".
void path_set_content_names(const char *path)
{
    frontend_state_t *st = frontend_state_get_ptr();
    copy_bounded(st->path_content, path, sizeof(st->path_content));

    // Directory of the content (the archive's directory for a member), then the file name.
    char *base = st->path_basename;
    copy_bounded(base, path, sizeof(st->path_basename));
    const char *delim = archive_delim(base);
    if (delim)
        base[delim - base] = '\0';
    if (std::strlen(base) >= 2)
    {
        // A bare "x.bin" has no separator, so its folder becomes "./" and the result is "./x".
        char *sep = last_separator(base);
        if (sep)
            sep[1] = '\0';
        else
            copy_bounded(base, "./", sizeof(st->path_basename));
    }
    // Without content the name stays empty, which other code here takes as the sign that no
    // content is set.
    if (*base)
    {
        append_separator(base, sizeof(st->path_basename));
        // The name is taken from path, as base has lost its file name by now.
        append_bounded(base, host_path_basename(path), sizeof(st->path_basename));
    }

    // The extension is cut only inside the file name: a '.' in a directory name stays.
    char *name_start = last_separator(base);
    name_start = name_start ? name_start + 1 : base;
    char *dot = std::strrchr(name_start, '.');
    if (dot)
        *dot = '\0';
    host_config_path_mirror();
}

// Puts the save files beside the content at first: "/roms/a" gives "/roms/a.srm" and
// "/roms/a.state". Names given on the command line are left alone. The cheat file's name changes
// only when there is content, so without it the previous one stays.
void path_fill_save_names(frontend_globals_t *globals)
{
    frontend_state_t *st = frontend_state_get_ptr();
    if (!cli_setting_override_is_set(CLI_OVERRIDE_SAVE_PATH))
    {
        copy_bounded(globals->name_savefile, st->path_basename, sizeof(globals->name_savefile));
        append_bounded(globals->name_savefile, ".srm", sizeof(globals->name_savefile));
    }
    if (!cli_setting_override_is_set(CLI_OVERRIDE_STATE_PATH))
    {
        copy_bounded(globals->name_savestate, st->path_basename, sizeof(globals->name_savestate));
        append_bounded(globals->name_savestate, ".state", sizeof(globals->name_savestate));
    }
    if (*st->path_basename)
    {
        copy_bounded(globals->name_cheatfile, st->path_basename, sizeof(globals->name_cheatfile));
        append_bounded(globals->name_cheatfile, ".cht", sizeof(globals->name_cheatfile));
    }
}

// Gives the name of the folder a file lies in, without the path to it: "/roms/snes/game" becomes
// "/roms/snes" and then "snes". A path with no separator gives an empty text.
static void parent_dir_name(char *out, size_t size, const char *path)
{
    std::string p(path);
    size_t end = p.find_last_of("/\\");
    if (end == std::string::npos)
    {
        copy_bounded(out, "", size);
        return;
    }
    std::string dir = p.substr(0, end);
    size_t start = dir.find_last_of("/\\");
    copy_bounded(out, start == std::string::npos ? dir.c_str() : dir.c_str() + start + 1, size);
}

// Cuts a directory text after its last separator, or makes it ".\" when it has none.
static void keep_directory(char *dir, size_t size)
{
    // Shorter texts stay as they are; an empty one stays empty, which save_paths_resolve tests for
    // to report that it found no folder.
    if (std::strlen(dir) < 2)
        return;
    char *sep = last_separator(dir);
    if (sep)
        sep[1] = '\0';
    else
        copy_bounded(dir, "./", size);
}

// Settles which folders saves and states go to and puts the file names in them. It starts from the
// configured folders, adds sorting folders, lets the content's folder take their place, then
// completes the names. path_fill_save_names has to run before it, since those names stand wherever
// no folder is found.
void save_paths_resolve(frontend_state_t *st)
{
    settings_t *settings = host_settings();
    frontend_globals_t *g = &st->globals;
    char savefile_dir[QV_PATH_MAX];
    char savestate_dir[QV_PATH_MAX];
    char content_folder[QV_PATH_MAX] = "";
    char *dir_savefile = runtime_dir_get_buffer(RUNTIME_DIR_SAVEFILE);
    char *dir_savestate = runtime_dir_get_buffer(RUNTIME_DIR_SAVESTATE);

    // The work is done on copies, so the configured folders stay unchanged and can be gone back to
    // when a sorted folder cannot be made.
    copy_bounded(savefile_dir, dir_savefile, sizeof(savefile_dir));
    copy_bounded(savestate_dir, dir_savestate, sizeof(savestate_dir));

    bool sort_files = settings->bools.sort_savefiles_enable;
    bool sort_files_content = settings->bools.sort_savefiles_by_content_enable;
    bool sort_states = settings->bools.sort_savestates_enable;
    bool sort_states_content = settings->bools.sort_savestates_by_content_enable;

    if ((sort_files_content || sort_states_content) && *st->path_basename)
        parent_dir_name(content_folder, sizeof(content_folder), st->path_basename);

    const char *library = core_system_get()->info.library_name;
    // No sorted folder is made while no real core is loaded.
    if (library && *library && std::strcmp(library, "No Core") != 0)
    {
        if ((sort_files || sort_files_content) && *savefile_dir)
        {
            // The content's folder comes before the core's: "/saves" with content in "snes" and a
            // core named "X" becomes "/saves/snes/X". With one of the two switches on, only that
            // level is added.
            if (sort_files_content)
            {
                append_separator(savefile_dir, sizeof(savefile_dir));
                append_bounded(savefile_dir, content_folder, sizeof(savefile_dir));
            }
            if (sort_files)
            {
                append_separator(savefile_dir, sizeof(savefile_dir));
                append_bounded(savefile_dir, library, sizeof(savefile_dir));
            }
            // When the sorted folder cannot be made, the saves go to the configured folder rather
            // than to one that does not exist.
            if (!host_path_is_directory(savefile_dir) && !host_path_mkdir(savefile_dir))
            {
                log_info("%s %s\n", "Reverting save file directory to", dir_savefile);
                copy_bounded(savefile_dir, dir_savefile, sizeof(savefile_dir));
            }
        }
        // States follow the same steps under switches of their own, so saves may be sorted while
        // states are not.
        if ((sort_states || sort_states_content) && *savestate_dir)
        {
            if (sort_states_content)
            {
                append_separator(savestate_dir, sizeof(savestate_dir));
                append_bounded(savestate_dir, content_folder, sizeof(savestate_dir));
            }
            if (sort_states)
            {
                append_separator(savestate_dir, sizeof(savestate_dir));
                append_bounded(savestate_dir, library, sizeof(savestate_dir));
            }
            if (!host_path_is_directory(savestate_dir) && !host_path_mkdir(savestate_dir))
            {
                log_info("%s %s\n", "Reverting save state directory to", dir_savestate);
                copy_bounded(savestate_dir, dir_savestate, sizeof(savestate_dir));
            }
        }
    }

    // An unset folder also leads here, not only the setting. The content's folder replaces all
    // that was built above, sorting included: "/roms/a" gives "/roms/".
    if (!*savefile_dir || settings->bools.savefiles_in_content_dir)
    {
        copy_bounded(savefile_dir, st->path_basename, sizeof(savefile_dir));
        keep_directory(savefile_dir, sizeof(savefile_dir));
        if (!*savefile_dir)
            log_info("Cannot resolve save file path.\n");
        else if (sort_files || sort_files_content)
            log_info("Saving files in content directory is set. This overrides other save file "
                     "directory settings.\n");
    }
    if (!*savestate_dir || settings->bools.savestates_in_content_dir)
    {
        copy_bounded(savestate_dir, st->path_basename, sizeof(savestate_dir));
        keep_directory(savestate_dir, sizeof(savestate_dir));
        if (!*savestate_dir)
            log_info("Cannot resolve save state file path.\n");
        else if (sort_states || sort_states_content)
            log_info("Saving save states in content directory is set. This overrides other save "
                     "state file directory settings.\n");
    }

    // Without a core name the names made by path_fill_save_names stay as they are.
    if (library && *library)
    {
        // A name is completed in two cases: the resolved folder exists and replaces it, or the
        // name itself is a folder, such as one given on the command line. If neither holds, it
        // stays a finished file name.
        bool savefile_is_dir = false;
        bool savestate_is_dir = false;
        if (host_path_is_directory(savefile_dir))
        {
            copy_bounded(g->name_savefile, savefile_dir, sizeof(g->name_savefile));
            savefile_is_dir = true;
        }
        else
            savefile_is_dir = host_path_is_directory(g->name_savefile);
        if (host_path_is_directory(savestate_dir))
        {
            copy_bounded(g->name_savestate, savestate_dir, sizeof(g->name_savestate));
            savestate_is_dir = true;
        }
        else
            savestate_is_dir = host_path_is_directory(g->name_savestate);

        // With no content the core's name is used for the files, so "/saves/" and a core named "X"
        // give "/saves/X.srm".
        const char *base = *st->path_basename ? st->path_basename : library;
        if (savefile_is_dir)
        {
            append_separator(g->name_savefile, sizeof(g->name_savefile));
            append_bounded(g->name_savefile, host_path_basename(base), sizeof(g->name_savefile));
            append_bounded(g->name_savefile, ".srm", sizeof(g->name_savefile));
            log_info("[Overrides]: %s \"%s\".\n", "Redirecting save file to", g->name_savefile);
        }
        if (savestate_is_dir)
        {
            append_separator(g->name_savestate, sizeof(g->name_savestate));
            append_bounded(g->name_savestate, host_path_basename(base), sizeof(g->name_savestate));
            append_bounded(g->name_savestate, ".state", sizeof(g->name_savestate));
            log_info("[Overrides]: %s \"%s\".\n", "Redirecting save state to", g->name_savestate);
        }
        // Cheats have no resolved folder here; the name is completed only when it is itself a
        // folder.
        if (host_path_is_directory(g->name_cheatfile))
        {
            append_separator(g->name_cheatfile, sizeof(g->name_cheatfile));
            append_bounded(g->name_cheatfile, host_path_basename(base), sizeof(g->name_cheatfile));
            append_bounded(g->name_cheatfile, ".cht", sizeof(g->name_cheatfile));
            log_info("[Overrides]: %s \"%s\".\n", "Redirecting cheat file to", g->name_cheatfile);
        }
    }

    // The folders settled on are kept for later steps: path_set_subsystem_names reads the one for
    // states, and the list of save files reads the one for saves.
    copy_bounded(st->dir_current_savefile, savefile_dir, sizeof(st->dir_current_savefile));
    copy_bounded(st->dir_current_savestate, savestate_dir, sizeof(st->dir_current_savestate));
}

static std::string path_name_without_extension(const char *path)
{
    std::string name(path);
    size_t sep = name.find_last_of("/\\");
    size_t dot = name.find_last_of('.');
    // A dot before the last separator belongs to a folder's name and is kept.
    if (dot != std::string::npos && (sep == std::string::npos || dot > sep))
        name.erase(dot);
    return std::string(host_path_basename(name.c_str()));
}

// Sets the names for several content files loaded together. The first gives path_basename, all are
// kept in order for the list of save files, and their joined names make the state's name: "a.bin"
// and "b.bin" in "/states" give "/states/a + b.state". A count of 0 changes nothing, not even an
// earlier list.
void path_set_subsystem_names(char *const *paths, size_t count)
{
    frontend_state_t *st = frontend_state_get_ptr();
    if (count == 0)
        return;
    path_set_content_names(paths[0] ? paths[0] : "");
    subsystem_fullpaths().clear();
    subsystem_fullpaths_set = true;
    std::string joined;
    for (size_t i = 0; i < count; i++)
    {
        const char *p = paths[i] ? paths[i] : "";
        // A null path is stored as an empty text rather than skipped, so that index j here stays
        // index j among the subsystem's roms.
        subsystem_fullpaths().emplace_back(p);
        if (i)
            joined += " + ";
        joined += path_name_without_extension(p);
    }
    if (joined.size() > 4095)
        joined.resize(4095);

    frontend_globals_t *g = &st->globals;
    // Uses the folder left by the last save_paths_resolve. If neither that nor the name itself is
    // a folder, the state's name stays as it was, though the content names and the list are
    // already set.
    if (host_path_is_directory(st->dir_current_savestate))
        copy_bounded(g->name_savestate, st->dir_current_savestate, sizeof(g->name_savestate));
    else if (!host_path_is_directory(g->name_savestate))
        return;
    append_separator(g->name_savestate, sizeof(g->name_savestate));
    append_bounded(g->name_savestate, host_path_basename(joined.c_str()),
                   sizeof(g->name_savestate));
    append_bounded(g->name_savestate, ".state", sizeof(g->name_savestate));
    log_info("%s \"%s\".\n", "Redirecting save state to", g->name_savestate);
}

size_t path_subsystem_count(void)
{
    return subsystem_fullpaths().size();
}

// The pointer belongs to the list and ends with the next path_set_subsystem_names or
// path_subsystem_fullpaths_free. An index past the end gives null.
const char *path_subsystem_fullpath(size_t index)
{
    return index < subsystem_fullpaths().size() ? subsystem_fullpaths()[index].c_str() : nullptr;
}

void path_subsystem_fullpaths_free(void)
{
    subsystem_fullpaths().clear();
    subsystem_fullpaths_set = false;
}

static void save_file_list_add(const char *path, unsigned type)
{
    savefile_entry e;
    copy_bounded(e.path, path, sizeof(e.path));
    e.type = type;
    savefile_list().push_back(e);
}

// Adds one save file for each memory of each loaded rom. False means that no subsystem is named
// and the caller has to add the usual two files. A name that core_subsystem_find does not know
// still gives true, so the list stays empty then.
static bool save_file_list_fill_subsystem(frontend_state_t *st)
{
    if (!*st->path_subsystem)
        return false;
    core_system_t *sys = core_system_get();
    const vexa_subsystem_info *sub =
        core_subsystem_find(sys->subsystems, sys->num_subsystems, st->path_subsystem);
    if (sub)
    {
        // The smaller count is used, so neither the roms the core describes nor the paths that
        // were given are read past their end.
        size_t slots = sub->num_roms < subsystem_fullpaths().size() ? sub->num_roms
                                                                    : subsystem_fullpaths().size();
        for (size_t j = 0; j < slots; j++)
        {
            const vexa_subsystem_rom_info *rom = &sub->roms[j];
            for (unsigned m = 0; m < rom->num_memory; m++)
            {
                const vexa_subsystem_memory_info *mem = &rom->memory[m];
                char ext[32];
                std::snprintf(ext, sizeof(ext), ".%s", mem->extension ? mem->extension : "");
                std::string base = subsystem_fullpaths()[j];
                size_t sep = base.find_last_of("/\\");
                size_t dot = base.find_last_of('.');
                if (dot != std::string::npos && (sep == std::string::npos || dot > sep))
                    base.erase(dot);
                std::string path;
                // With a save folder the file goes there under the content's name: "/roms/a.bin"
                // with extension "srm" in "/saves" gives "/saves/a.srm". Without one it stays
                // beside the content.
                if (host_path_is_directory(st->dir_current_savefile))
                {
                    char buf[QV_NAME_MAX];
                    copy_bounded(buf, st->dir_current_savefile, sizeof(buf));
                    append_separator(buf, sizeof(buf));
                    append_bounded(buf, host_path_basename(base.c_str()), sizeof(buf));
                    path = buf;
                }
                else
                {
                    path = base;
                    size_t s2 = path.find_last_of("/\\");
                    size_t d2 = path.find_last_of('.');
                    if (d2 != std::string::npos && (s2 == std::string::npos || d2 > s2))
                        path.erase(d2);
                }
                path += ext;
                log_info("%s \"%s\".\n", "Redirecting save file to", path.c_str());
                save_file_list_add(path.c_str(), mem->type);
            }
        }
    }
    frontend_globals_t *g = &st->globals;
    // The general save name is refreshed as well, although the entries added above do not use it.
    if (!cli_setting_override_is_set(CLI_OVERRIDE_SAVE_PATH))
    {
        copy_bounded(g->name_savefile, st->path_basename, sizeof(g->name_savefile));
        append_bounded(g->name_savefile, ".srm", sizeof(g->name_savefile));
    }
    // A save path from the command line is not overwritten above and may be a folder; the
    // content's name is then put in it.
    if (host_path_is_directory(g->name_savefile))
    {
        append_separator(g->name_savefile, sizeof(g->name_savefile));
        append_bounded(g->name_savefile, host_path_basename(st->path_basename),
                       sizeof(g->name_savefile));
        append_bounded(g->name_savefile, ".srm", sizeof(g->name_savefile));
        log_info("%s \"%s\".\n", "Redirecting save file to", g->name_savefile);
    }
    return true;
}

// Builds the list anew from the current names, so the names and the current folders must be
// settled first. Without a subsystem it holds two entries that differ in their extension:
// "/saves/a.srm" for the save memory and "/saves/a.rtc" for the clock.
void save_file_list_fill(frontend_state_t *st)
{
    savefile_list().clear();
    if (!save_file_list_fill_subsystem(st))
    {
        frontend_globals_t *g = &st->globals;
        save_file_list_add(g->name_savefile, VEXA_MEMORY_SAVE_RAM);
        std::string rtc(g->name_savefile);
        size_t sep = rtc.find_last_of("/\\");
        size_t dot = rtc.find_last_of('.');
        if (dot != std::string::npos && (sep == std::string::npos || dot > sep))
            rtc.erase(dot);
        rtc += ".rtc";
        save_file_list_add(rtc.c_str(), VEXA_MEMORY_RTC);
    }
    frontend_globals_t *g = &st->globals;
    // Only empty patch names are filled in, so a name set before is kept. "/roms/a" gives
    // "/roms/a.ups", "/roms/a.bps" and "/roms/a.ips".
    if (*st->path_basename)
    {
        if (!*g->name_ups)
        {
            copy_bounded(g->name_ups, st->path_basename, sizeof(g->name_ups));
            append_bounded(g->name_ups, ".ups", sizeof(g->name_ups));
        }
        if (!*g->name_bps)
        {
            copy_bounded(g->name_bps, st->path_basename, sizeof(g->name_bps));
            append_bounded(g->name_bps, ".bps", sizeof(g->name_bps));
        }
        if (!*g->name_ips)
        {
            copy_bounded(g->name_ips, st->path_basename, sizeof(g->name_ips));
            append_bounded(g->name_ips, ".ips", sizeof(g->name_ips));
        }
    }
}

void save_file_list_free(void)
{
    savefile_list().clear();
}

size_t save_file_list_size(void)
{
    return savefile_list().size();
}

// Points into the list, so it must not be kept across a new fill or a free. Null past the end lets
// a caller walk the list until it gets null.
const savefile_entry *save_file_list_get(size_t i)
{
    return i < savefile_list().size() ? &savefile_list()[i] : nullptr;
}

enum media_type path_get_media_type(const char *path)
{
    if (!path || !*path)
        return MEDIA_TYPE_NONE;
    // The scheme is tested before the extension, so the address of a picture counts as a stream.
    // The comparison is case-sensitive and matches lower-case schemes only.
    static const char *streams[] = {"udp://", "http://", "https://", "tcp://", "rtmp://", "rtp://"};
    for (const char *prefix : streams)
        if (std::strncmp(path, prefix, std::strlen(prefix)) == 0)
            return MEDIA_TYPE_STREAM;
    // Working on the base name keeps a dot in a folder's name from counting, and looks at a member
    // rather than its archive: "set.zip#a.PNG" is an image.
    const char *base = host_path_basename(path);
    const char *dot = std::strrchr(base, '.');
    if (!dot)
        return MEDIA_TYPE_NONE;
    char ext[128];
    size_t n = 0;
    // The cast is needed because tolower is undefined for negative values, which a plain char
    // above 127 can be. An extension longer than the buffer is cut to 127 characters, far longer
    // than the ones compared.
    for (const char *p = dot + 1; *p && n < sizeof(ext) - 1; p++)
        ext[n++] = (char)std::tolower((unsigned char)*p);
    ext[n] = '\0';
    static const char *images[] = {"jpg", "jpeg", "png", "tga", "bmp"};
    for (const char *img : images)
        if (std::strcmp(ext, img) == 0)
            return MEDIA_TYPE_IMAGE;
    return MEDIA_TYPE_NONE;
}

size_t runtime_dir_get_size(enum runtime_dir_kind kind)
{
    // Relies on the order of the enum, where the first and the last kind bound the range. A kind
    // outside it gives 0, as there is no buffer to write to.
    return (kind >= RUNTIME_DIR_SAVEFILE && kind <= RUNTIME_DIR_SYSTEM) ? QV_PATH_MAX : 0;
}

// Gives the live buffer, so a write through it takes effect at once; runtime_dir_get_size tells
// how much fits. The configured save and state folders lie with the host configuration, the
// current ones and the system folder in the frontend's state.
char *runtime_dir_get_buffer(enum runtime_dir_kind kind)
{
    frontend_state_t *st = frontend_state_get_ptr();
    switch (kind)
    {
        case RUNTIME_DIR_SAVEFILE:
            return host_config_dir_savefile();
        case RUNTIME_DIR_SAVESTATE:
            return host_config_dir_savestate();
        case RUNTIME_DIR_CURRENT_SAVEFILE:
            return st->dir_current_savefile;
        case RUNTIME_DIR_CURRENT_SAVESTATE:
            return st->dir_current_savestate;
        case RUNTIME_DIR_SYSTEM:
            return st->dir_system;
        default:
            break;
    }
    return nullptr;
}

bool fill_pathname_app_config_dir(char *out, size_t size)
{
    // The XDG rules (an absolute XDG_CONFIG_HOME, else <home>/.config) with the home folder that
    // every other data path uses.
    std::string dir = config_xdg_config_dir();
    // On false, out is left untouched; otherwise it ends in a separator, ready for a file name.
    if (dir.empty())
        return false;
    copy_bounded(out, dir.c_str(), size);
    append_separator(out, size);
    append_bounded(out, "quorvane/", size);
    return true;
}

// Appends a separator (when the text is not empty) and a name.
void app_path_join(std::string &out, const char *name)
{
    // An empty text gets no separator, which would make the name an absolute path.
    if (!out.empty() && out.back() != '/' && out.back() != '\\')
        out += '/';
    out += name;
}

std::string app_path_trailing(std::string out)
{
    // An empty text stays empty here too, instead of becoming the root folder.
    if (!out.empty() && out.back() != '/' && out.back() != '\\')
        out += '/';
    return out;
}

// Folders below the one asked about that are looked into, and entries read in all: an assets
// folder holds a few hundred files, and the answer comes with the first one.
#define HOLDS_FILE_DEPTH 8
#define HOLDS_FILE_ENTRIES 20000

// Looks for a regular file in the folder and then in those below it. The budget is shared by the
// whole search, so wide trees end it as surely as deep ones, and running out answers false. stat
// follows links: a link to a file counts, and links that form a circle are ended by the depth and
// the budget.
static bool holds_file(const std::string &dir, int depth, size_t *budget)
{
    DIR *d = opendir(dir.c_str());
    if (!d)
        return false;
    bool found = false;
    std::vector<std::string> below;
    // The budget is tested before readdir, and entries that are passed over cost one too, "." and
    // ".." included.
    for (struct dirent *e; !found && *budget && (e = readdir(d)) != nullptr; (*budget)--)
    {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, ".."))
            continue;
        std::string path = dir + "/" + e->d_name;
        struct stat sb;
        if (stat(path.c_str(), &sb) != 0)
            continue;
        if (S_ISREG(sb.st_mode))
            found = true;
        else if (S_ISDIR(sb.st_mode) && depth < HOLDS_FILE_DEPTH)
            below.push_back(path);
    }
    // Closed before going down, so the search holds one folder open at a time whatever the depth.
    closedir(d);
    for (size_t i = 0; !found && i < below.size(); i++)
        found = holds_file(below[i], depth + 1, budget);
    return found;
}

bool host_path_holds_file(const char *dir)
{
    if (!dir || !*dir)
        return false;
    std::string path(dir);
    // Stops at one character so that "/" stays the root.
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\'))
        path.pop_back();
    size_t budget = HOLDS_FILE_ENTRIES;
    return holds_file(path, 0, &budget);
}

// The folder without its trailing separators, for comparing two spellings of it.
static std::string folder_key(const char *dir)
{
    std::string key(dir ? dir : "");
    while (key.size() > 1 && (key.back() == '/' || key.back() == '\\'))
        key.pop_back();
    return key;
}

// The folder `name` (below "assets") beside the program, in its folder or else its parent,
// whichever holds a file; empty when neither does.
static std::string beside_program(const char *program_dir, const char *name)
{
    if (!program_dir || !*program_dir)
        return std::string();
    std::string dir = folder_key(program_dir);
    std::string parent;
    // For "/opt/app/bin/" the folders tried are "/opt/app/bin" and then "/opt/app". For "/app" the
    // separator is at 0, and a length of 1 gives "/" as the parent instead of an empty text.
    size_t sep = dir.find_last_of("/\\");
    if (sep != std::string::npos)
        parent = dir.substr(0, sep ? sep : 1);
    for (const std::string &base : {dir, parent})
    {
        if (base.empty())
            continue;
        std::string beside = base;
        app_path_join(beside, name);
        if (host_path_holds_file(beside.c_str()))
            return beside;
    }
    return std::string();
}

// The user's own folder: one other than the data folder's, or the data folder's with a file in it.
static bool folder_is_users(const char *configured, const char *data_default)
{
    // An empty setting stands for the default folder. "/d/assets/" and "/d/assets" have the same
    // key, so that folder is the user's only once it holds a file; an empty one made at start does
    // not count.
    const char *own = configured && *configured ? configured : (data_default ? data_default : "");
    return folder_key(own) != folder_key(data_default) || host_path_holds_file(own);
}

// Chooses the assets that lie beside the program, unless the user has a folder of their own. On
// false, out is unchanged and the configured folder remains in use; on true it ends in a
// separator.
bool app_assets_dir_beside_program(std::string &out, const char *configured,
                                   const char *data_default, const char *program_dir)
{
    if (folder_is_users(configured, data_default))
        return false;
    std::string beside = beside_program(program_dir, "assets");
    if (beside.empty())
        return false;
    out = app_path_trailing(beside);
    return true;
}

// A seeded folder is as deep and as large as the presets that ship make it, with room to spare.
#define SEED_DEPTH 8
#define SEED_FILES 4000

static bool copy_file(const std::string &from, const std::string &to)
{
    FILE *in = std::fopen(from.c_str(), "rb");
    if (!in)
        return false;
    FILE *out = std::fopen(to.c_str(), "wb");
    bool ok = out != nullptr;
    char buf[16384];
    size_t n;
    while (ok && (n = std::fread(buf, 1, sizeof(buf), in)) > 0)
        ok = std::fwrite(buf, 1, n, out) == n;
    // fread gives 0 both at the end of the file and on an error; only ferror tells a complete copy
    // from a broken one.
    ok = ok && !std::ferror(in);
    std::fclose(in);
    // Buffered data may be written only at the close, so a full disk can show up here first.
    if (out && std::fclose(out) != 0)
        ok = false;
    // A partial copy is removed so that it is not taken for a complete file later.
    if (!ok)
        std::remove(to.c_str());
    return ok;
}

// Copies the regular files of `from` and its folders into `to`; the number copied.
static unsigned copy_tree(const std::string &from, const std::string &to, int depth,
                          unsigned *budget)
{
    DIR *d = opendir(from.c_str());
    if (!d)
        return 0;
    // A folder that already exists is fine, as the default folders may have been made before.
    if (mkdir(to.c_str(), 0755) != 0 && errno != EEXIST)
    {
        closedir(d);
        return 0;
    }
    unsigned copied = 0;
    std::vector<std::string> below;
    for (struct dirent *e; *budget && (e = readdir(d)) != nullptr;)
    {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, ".."))
            continue;
        std::string path = from + "/" + e->d_name;
        struct stat sb;
        if (stat(path.c_str(), &sb) != 0)
            continue;
        // Folders deeper than the limit are skipped without an error. Names are collected here and
        // copied after the close, so one folder is open at a time.
        if (S_ISDIR(sb.st_mode) && depth < SEED_DEPTH)
            below.push_back(e->d_name);
        else if (S_ISREG(sb.st_mode))
        {
            (*budget)--;
            // The budget went down before this copy, so a failed file uses it up as well, while
            // the answer counts only the files that arrived.
            if (copy_file(path, to + "/" + e->d_name))
                copied++;
        }
    }
    closedir(d);
    for (const std::string &name : below)
        copied += copy_tree(from + "/" + name, to + "/" + name, depth + 1, budget);
    return copied;
}

// Fills the data folder's still empty folder `name` from the one beside the program and answers
// how many files were copied. A folder of the user's own, or nothing to copy from, gives 0. Once a
// file has been copied the folder counts as the user's, so the next start does not copy again.
unsigned app_seed_beside_program(const char *configured, const char *data_default,
                                 const char *program_dir, const char *name)
{
    if (!data_default || !*data_default || folder_is_users(configured, data_default))
        return 0;
    std::string beside = beside_program(program_dir, name);
    if (beside.empty())
        return 0;
    // The folders above the data folder's are made first, as the default folders are.
    std::string target = folder_key(data_default);
    // The search starts at 1 to skip the root. For "/home/u/data/x" it makes "/home", "/home/u"
    // and "/home/u/data", and copy_tree makes the last one. Results are ignored because most of
    // these exist; a real failure shows when copy_tree cannot make its folder.
    for (size_t at = target.find('/', 1); at != std::string::npos; at = target.find('/', at + 1))
        mkdir(target.substr(0, at).c_str(), 0755);
    unsigned budget = SEED_FILES;
    return copy_tree(beside, target, 0, &budget);
}

// Null until set. It is asked first for the sounds, and for the kinds app_special has no case for.
static app_special_provider_t g_special_provider;

void app_special_set_provider(app_special_provider_t provider)
{
    g_special_provider = provider;
}

// The font of the assets package that covers a language's script, or null when the theme's own
// fonts do. Japanese takes the CJK face, which holds kana beside the ideographs (the theme fonts
// hold neither).
const char *app_language_fallback_font(unsigned language)
{
    switch (language)
    {
        case VEXA_LANGUAGE_KOREAN:
            return "korean-fallback-font.ttf";
        case VEXA_LANGUAGE_JAPANESE:
        case VEXA_LANGUAGE_CHINESE_TRADITIONAL:
        case VEXA_LANGUAGE_CHINESE_SIMPLIFIED:
            return "chinese-fallback-font.ttf";
        case VEXA_LANGUAGE_ARABIC:
        case VEXA_LANGUAGE_PERSIAN:
            return "fallback-font.ttf";
        default:
            break;
    }
    return nullptr;
}

// Builds the path for a numbered kind. The text in out counts only when the answer is true, as a
// case may have written to it before it fails.
static bool app_special(std::string &out, unsigned kind)
{
    settings_t *settings = host_settings();
    frontend_state_t *st = frontend_state_get_ptr();
    const char *assets = settings->paths.assets_directory;
    switch (kind)
    {
        case 1:
            out = settings->paths.joypad_autoconfig_dir;
            app_path_join(out, settings->arrays.input_joypad_driver);
            return true;
        case 2:
            // The configured menu folder comes first, then the folder of the configuration file,
            // kept with its separator. A configuration path without a separator names no folder
            // and gives false.
            if (*settings->paths.menu_config_directory)
                out = settings->paths.menu_config_directory;
            else if (*st->path_config)
            {
                out = st->path_config;
                size_t sep = out.find_last_of("/\\");
                if (sep == std::string::npos)
                    return false;
                out.erase(sep + 1);
            }
            else
                return false;
            return true;
        case 3:
            out = assets;
            app_path_join(out, "pkg");
            return true;
        case 10:
            if (*settings->paths.menu_wallpaper)
                out = settings->paths.menu_wallpaper;
            else
            {
                // Kind 11 has no case of its own, so the provider supplies the folder the default
                // wallpaper is looked for in.
                app_special(out, 11);
                app_path_join(out, "bg.png");
            }
            return true;
        case 16:
            // The menu driver in use may keep sounds of its own.
            if (g_special_provider && g_special_provider(out, kind))
                return true;
            // Reached when there is no provider or it has no sounds, and so the shared folder of
            // the assets is used.
            out = assets;
            app_path_join(out, "sounds");
            return true;
        case 18:
            // Gives "<thumbnails>/cheevos/badges/", with a last separator so that a file name can
            // follow directly.
            out = settings->paths.thumbnails_directory;
            app_path_join(out, "cheevos");
            app_path_join(out, "badges");
            out = app_path_trailing(out);
            return true;
        case 19:
            out = settings->paths.thumbnails_directory;
            app_path_join(out, "discord");
            app_path_join(out, "avatars");
            out = app_path_trailing(out);
            return true;
        default:
            break;
    }
    return g_special_provider && g_special_provider(out, kind);
}

bool app_special_get(std::string &out, unsigned kind)
{
    return app_special(out, kind);
}

void fill_pathname_app_special(char *out, size_t size, unsigned kind)
{
    std::string result;
    // When the kind has no path the caller's buffer is not touched, so it should hold a usable
    // text beforehand. A result longer than size is cut.
    if (out && size && app_special(result, kind))
        copy_bounded(out, result.c_str(), size);
}

void default_dirs_create(const char *marker)
{
    // An existing marker, be it a file or a folder, means there is nothing to do. Without a marker
    // the folders are made on each call.
    if (marker && *marker && host_path_exists(marker))
        return;
    host_config_default_dirs_create();
}
