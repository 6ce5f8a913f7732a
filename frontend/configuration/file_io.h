// Whole-file reads and safe whole-file writes for the frontend's own files.
#pragma once

#include <cstddef>
#include <string>

// Reads the whole file; false when it cannot be opened or read.
bool file_io_read(const char *path, std::string *out);
// Writes to "<path>.tmp" then renames it over `path`; false (and `path` untouched) on failure.
bool file_io_write_atomic(const char *path, const void *data, size_t len);
bool file_io_exists(const char *path);
bool file_io_is_directory(const char *path);
// Creates the directory and its missing parents; true when it exists afterwards.
bool file_io_mkdir(const char *path);
// File size and modification time in seconds; false when the file does not exist.
bool file_io_stat(const char *path, long long *size, long long *mtime);
