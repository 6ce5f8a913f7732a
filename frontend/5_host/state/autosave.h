// Periodic saving of the core's save RAM while content runs: one worker thread per save file.
#ifndef QUORVANE_AUTOSAVE_H
#define QUORVANE_AUTOSAVE_H

// Starts a worker for every entry of the save-file list whose memory the core exposes, each
// writing its file every interval_ms milliseconds when the memory changed since the last write.
// True when at least one worker runs.
bool autosave_init_interval(unsigned interval_ms);
// The same with the "autosave_interval" setting (seconds); false when it is 0.
bool autosave_init(void);
// Stops and frees every worker.
void autosave_deinit(void);
// The run loop holds every worker's lock, in list order, while the core runs a frame.
void autosave_lock(void);
void autosave_unlock(void);
// The body of COMMAND_AUTOSAVE_INIT: with save RAM in use the old workers stop; then, with save RAM
// in use, a nonzero "autosave_interval" and netplay off, workers start and autosave_active tells
// whether any runs.
bool command_autosave_init(void);
// Number of files the workers wrote since start, and of writes that failed (for diagnostics
// and tests).
unsigned long autosave_write_count(void);
unsigned long autosave_failure_count(void);
// Number of intervals the workers have ended (each looked at its memory once).
unsigned long autosave_pass_count(void);

#endif
