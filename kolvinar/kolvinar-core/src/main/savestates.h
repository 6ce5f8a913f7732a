// Save states in the core's own format ("KVS+SAVE"), carried out as jobs at interrupt checks.
#pragma once

#include <cstddef>
#include <cstdint>

struct device;

enum savestates_job
{
    savestates_job_nothing,
    savestates_job_load,
    savestates_job_save
};

enum savestates_type
{
    savestates_type_unknown,
    savestates_type_kv64p
};

enum
{
    SAVESTATE_SIZE = 16793412,
    SAVESTATE_VERSION = 0x00010600,
};

// Posts a job; the buffer must hold size bytes (at least SAVESTATE_SIZE).
void savestates_set_job(savestates_job job, savestates_type type, void *buffer, size_t size);
savestates_job savestates_get_job(void);
int savestates_load(void);
int savestates_save(void);

int savestates_save_kv64p(device *dev, void *buffer, size_t size);
int savestates_load_kv64p(device *dev, const void *buffer, size_t size);

void savestates_select_slot(unsigned int s);
unsigned int savestates_get_slot(void);
void savestates_inc_slot(void);
void savestates_set_autoinc_slot(int b);
void savestates_init(void);
void savestates_deinit(void);
