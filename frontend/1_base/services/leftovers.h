// What a run of this program leaves behind when it is killed: the copy of the core that
// run-ahead's second instance loads (a folder "quorvane_temp.<pid>.XXXXXX") and the files written
// under a temporary name beside the file they replace ("<name>.<pid>.<n>.tmp"). Both names carry
// the process id of their run; at start, what runs that no longer run left is removed, and what
// another running instance holds is never touched.
#ifndef QUORVANE_LEFTOVERS_H
#define QUORVANE_LEFTOVERS_H

#include <cstddef>
#include <string>
#include <vector>

// The mkdtemp template of the folder this run makes a copy of the core in, below base.
std::string leftovers_core_copy_template(const char *base);

// Whether the run with process id pid may still be running. False only when no process has that
// id, or when the process that has it runs another program than this one (the id was given to it
// after the run ended). True for this run itself, for a process of this program, and whenever
// that cannot be told (another user's process, an unreadable process folder): its files stay.
bool leftovers_owner_may_run(long pid);

// What a clean-up takes: temporary files (in the folders this program writes its files to), or
// the folders of core copies (in the folders run-ahead makes them in, which other programs use
// too).
enum leftover_kind
{
    LEFTOVER_TEMP_FILES,
    LEFTOVER_CORE_COPIES
};

// Removes what runs that no longer run left in folder, and with temporary files in the folders
// in it down to depth levels: their temporary files, or the folders of their copies of the core
// with what those hold. Only this user's regular files and folders are taken, never a link; with
// names, only the temporary files of files of those names (a folder that is not this program's
// own holds other programs' files too). Answers how many were removed.
size_t leftovers_remove_in(const char *folder, unsigned depth, enum leftover_kind kind,
                           const std::vector<std::string> *names = nullptr);

// The clean-up at start, once a run: the core copies in $XDG_RUNTIME_DIR and the data folder,
// the temporary files of this program's files beside the configuration file (the configuration's
// own, the global core options' and the history and favorites playlists'; -c may name any folder),
// and the temporary files in the menu's configuration folder, the playlists' folder and the saves'
// and states' folders.
void leftovers_remove_stale(const char *config_path);

#endif
