// The database scan: identifies the files of a folder (or one file) by CRC or disc serial against
// every game database of the database folder, and adds each to the playlist named after the
// database that knows it.
#ifndef TASKS_TASK_DATABASE_H
#define TASKS_TASK_DATABASE_H

bool task_push_dbscan(const char *playlist_directory, const char *database_directory,
                      const char *path, bool is_directory, bool show_hidden_files);

#endif
