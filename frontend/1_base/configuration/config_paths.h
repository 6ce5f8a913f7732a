// Small path and text helpers of the configuration code.
#pragma once

#include <cstddef>
#include <string>

// Bounded copy, always terminated; answers the length of src.
size_t config_strlcpy(char *dst, const char *src, size_t size);
// A leading "~" becomes the home directory, a leading ":" the program's directory.
void config_expand_special(char *out, const char *in, size_t size);
// The inverse of config_expand_special.
void config_abbreviate_special(char *out, const char *in, size_t size);
// dir + separator (when dir does not end in one) + name.
std::string config_path_join(const char *dir, const char *name);
// An absolute path unchanged, otherwise the base file's directory followed by the path.
std::string config_path_resolve_relative(const char *base_file, const char *path);
// The part after the last separator (the whole text without one).
const char *config_path_basename(const char *path);
// The directory part including its trailing separator ("" without one).
std::string config_path_dirname(const char *path);
// The name of the directory holding the last component ("" when none).
std::string config_path_parent_dir_name(const char *path);
// The user's home folder: $HOME, else the passwd entry's home (one root for every data path).
std::string config_home_dir(void);
// The application's data folder: $XDG_DATA_HOME/quorvane when that is an absolute path (a
// relative one is ignored, as the XDG rules say), else <home>/.local/share/quorvane.
std::string config_data_dir(void);
// The configuration folder of the XDG rules: $XDG_CONFIG_HOME when absolute, else <home>/.config.
std::string config_xdg_config_dir(void);
// The program's own directory.
std::string config_program_dir(void);
// An absolute path with "." and ".." components and repeated separators removed (lexically).
std::string config_path_canonical(const char *path);

#include <file/config_file.h>

// The value text of a key, or null when the key is absent.
const char *config_get_value(const config_file_t *conf, const char *key);
// Reads a whole file; false when it cannot be opened or read.
bool config_read_file(const char *path, std::string *out);
// Writes a whole file through a temporary file renamed into place; false on any failure.
bool config_write_file(const char *path, const void *data, size_t len);
// Size and modification time (seconds); false when nothing exists at the path.
bool config_file_stat(const char *path, long long *size, long long *mtime);
