// Watching a few files for changes (the shader files of the applied preset), over inotify.
#ifndef APP_HOST_PATH_WATCH_H
#define APP_HOST_PATH_WATCH_H

// The kinds of change a watch reports.
enum path_change_type
{
    PATH_CHANGE_TYPE_MODIFIED = 1,
    PATH_CHANGE_TYPE_WRITE_FILE_CLOSED = 2,
    PATH_CHANGE_TYPE_FILE_MOVED = 4,
    PATH_CHANGE_TYPE_FILE_DELETED = 8
};

// Replaces the watch with one over these files for the changes in change_mask. Each file's folder
// is watched and its events are matched by name, so a file that an editor replaces by renaming a
// new one over it is still seen, and so is one created later. No files, or a mask of 0, only ends
// the watch. False when nothing could be watched.
bool path_watch_set(const char *const *paths, unsigned count, int change_mask);
// True when a watched file changed since the last poll. Never blocks.
bool path_watch_poll(void);
// Ends the watch.
void path_watch_cancel(void);

#endif
