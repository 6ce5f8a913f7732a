// Paths of the running frontend: core, content, configuration, derived save names, run-time dirs.
#ifndef QUORVANE_PATHS_H
#define QUORVANE_PATHS_H

#include <cstddef>
#include <string>

struct frontend_state_t;
struct frontend_globals_t;
struct string_list;

enum path_kind
{
    PATH_NONE = 0,
    PATH_CORE,
    PATH_NAMES,
    PATH_CONFIG,
    PATH_CONTENT,
    PATH_CONFIG_APPEND,
    PATH_CORE_OPTIONS,
    PATH_SPARE,
    PATH_BASENAME,
    PATH_SUBSYSTEM
};

enum runtime_dir_kind
{
    RUNTIME_DIR_NONE = 0,
    RUNTIME_DIR_SAVEFILE,
    RUNTIME_DIR_SAVESTATE,
    RUNTIME_DIR_CURRENT_SAVEFILE,
    RUNTIME_DIR_CURRENT_SAVESTATE,
    RUNTIME_DIR_SYSTEM
};

enum media_type
{
    MEDIA_TYPE_NONE = 0,
    MEDIA_TYPE_STREAM = 1,
    MEDIA_TYPE_IMAGE = 3
};

char *path_get(enum path_kind kind);
bool path_set(enum path_kind kind, const char *text);
char *path_get_core_buffer(void);
size_t path_get_core_size(void);
// Copies the core path to the configuration layer after it was changed in place.
void path_core_changed(void);

void path_set_content_names(const char *path);
void path_fill_save_names(frontend_globals_t *globals);
void save_paths_resolve(frontend_state_t *st);
void path_set_subsystem_names(char *const *paths, size_t count);
// The full paths of a multi-content load, in slot order.
size_t path_subsystem_count(void);
const char *path_subsystem_fullpath(size_t index);
void path_subsystem_fullpaths_free(void);

// The save-RAM files of the running content: path and core memory type.
struct savefile_entry
{
    char path[8192];
    unsigned type;
};
void save_file_list_fill(frontend_state_t *st);
void save_file_list_free(void);
size_t save_file_list_size(void);
const struct savefile_entry *save_file_list_get(size_t i);

enum media_type path_get_media_type(const char *path);

size_t runtime_dir_get_size(enum runtime_dir_kind kind);
char *runtime_dir_get_buffer(enum runtime_dir_kind kind);

bool fill_pathname_app_config_dir(char *out, size_t size);
void fill_pathname_app_special(char *out, size_t size, unsigned kind);
// The folders that belong to a driver (a menu driver's assets, sounds and icons) are answered by
// the drivers' own registry, which registers its provider here; the host answers the general kinds
// (configuration, packages, wallpaper, sounds, badges, avatars) itself.
typedef bool (*app_special_provider_t)(std::string &out, unsigned kind);
void app_special_set_provider(app_special_provider_t provider);
// One kind into out; false when no one answers it.
bool app_special_get(std::string &out, unsigned kind);
// Joins name to a folder path with one separator; a folder path with its trailing separator.
void app_path_join(std::string &out, const char *name);
std::string app_path_trailing(std::string out);
// The assets folder that stands in for the menus' own. A folder the user chose is kept, and so
// is the data folder's ("data_default"; an empty `configured` stands for it) while it holds a file.
// When it holds none, the "assets" folder that the build lays beside the program takes its place:
// the one in the program's folder, else the one in its parent (bin/ and assets/ side by side),
// whichever holds a file. True with that folder (ending with a separator) in out; false leaves
// out alone.
bool app_assets_dir_beside_program(std::string &out, const char *configured,
                                   const char *data_default, const char *program_dir);
// Seeds the data folder's own `data_default` with the files of the folder `name` (a path below the
// program's folder, as "assets/shaders") that the build lays beside the program, in its folder or
// its parent, when `configured` is that data folder (empty stands for it) and it holds no file.
// A folder with a file in it, or another folder the user chose, is left alone. The number of
// files copied.
unsigned app_seed_beside_program(const char *configured, const char *data_default,
                                 const char *program_dir, const char *name);
// Whether a folder holds at least one file, in it or in a folder below it.
bool host_path_holds_file(const char *dir);
// The assets package's font for a language whose script the theme fonts lack, or null.
const char *app_language_fallback_font(unsigned language);
void default_dirs_create(const char *marker);

// Small path helpers of the host (plain text operations).
const char *host_path_basename(const char *path);
bool host_path_is_directory(const char *path);
bool host_path_exists(const char *path);
bool host_path_mkdir(const char *dir);

#endif
