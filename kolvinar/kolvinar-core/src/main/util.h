// Small shared helpers: INI lines, trimming, number parsing, byte order, files and paths.
#pragma once

#include <cstddef>
#include <cstdint>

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
file_status_t load_file(const char *filename, void **buffer, size_t *size);
char *formatstr(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
char *combinepath(const char *first, const char *second);
void countrycodestring(uint16_t countrycode, char *string);
void imagestring(unsigned char imagetype, char *string);
