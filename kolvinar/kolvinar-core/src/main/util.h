// Small shared helpers: INI lines, trimming, number parsing, byte order, files and paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

enum ini_line_type
{
    INI_BLANK,
    INI_COMMENT,
    INI_SECTION,
    INI_PROPERTY,
    INI_TRASH
};

struct ini_line
{
    ini_line_type type;
    char *name;
    char *value;
};

enum file_status_t
{
    file_ok,
    file_open_error,
    file_read_error,
    file_write_error,
    file_size_error
};

ini_line ini_parse_line(char **lineptr);
char *trim(char *str);
int string_to_int(const char *str, int *result);
int parse_hex(const char *str, unsigned char *output, size_t output_size);
void swap_buffer(void *buffer, size_t length, size_t count);
void to_little_endian_buffer(void *buffer, size_t length, size_t count);
void to_big_endian_buffer(void *buffer, size_t length, size_t count);
file_status_t read_from_file(const char *filename, void *data, size_t size);
// Reads a whole regular file of at most 256 MiB (a disk image, a cartridge) into a malloc'd buffer.
// With required_size, a file of another size is refused (file_size_error) before it is read: the
// size is that of the file opened, never of what a look at the path found before.
file_status_t load_file(const char *filename, void **buffer, size_t *size,
                        size_t required_size = 0);

// Every file the core reads by name is opened through these: only a regular file (also behind a
// link) is opened, and a FIFO, device, socket or folder is refused without waiting on it.
// open_regular_file gives the descriptor or -1; *not_regular (when given) tells a refusal from a
// missing file. A regular file's reads end at its end.
int open_regular_file(const char *path, bool *not_regular = nullptr);
FILE *fopen_regular(const char *path, bool *not_regular = nullptr);
// True when nothing is at path or it is a regular file: a path to be opened by another layer.
bool regular_or_missing(const char *path);
char *formatstr(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
char *combinepath(const char *first, const char *second);
void countrycodestring(uint16_t countrycode, char *string);
void imagestring(unsigned char imagetype, char *string);
