// Logiqx DAT files (the XML catalogue of arcade sets): open, search an entry by name.
#ifndef DATABASE_LOGIQX_DAT_H
#define DATABASE_LOGIQX_DAT_H

#include <cstddef>
#include <cstdint>

struct xml_node;
struct logiqx_dat;

struct logiqx_dat_entry
{
    char name[4096];
    char description[4096];
    char year[8];
    char manufacturer[128];
    bool is_bios;
    bool is_runnable;
};

bool logiqx_dat_path_is_valid(const char *path, uint64_t *size);
logiqx_dat *logiqx_dat_open(const char *path);
void logiqx_dat_close(logiqx_dat *dat);
bool logiqx_dat_is_entry_node(const xml_node *node);
bool logiqx_dat_read_entry(const xml_node *node, logiqx_dat_entry *entry);
bool logiqx_dat_search(logiqx_dat *dat, const char *name, logiqx_dat_entry *entry);
void logiqx_dat_clean_text(const char *text, char *out, size_t out_size);

#endif
