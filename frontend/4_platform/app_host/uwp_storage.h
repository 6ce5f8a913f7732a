// What the menu and core information use of the host's storage: the folder picker as a
// synchronous call, the system's file-access settings page, and the cores of optional packages.
#ifndef APP_HOST_UWP_STORAGE_H
#define APP_HOST_UWP_STORAGE_H

struct string_list;

// Runs the folder picker and waits for it; the picked folder (a new text the caller frees) joins
// the folders the file system may reach. Null when the user cancels.
char *uwp_wait_for_path_task(void);
// Asks the system to show its page for broad file-system access; the result is not awaited.
void uwp_open_file_access_settings(void);
// Appends "<install folder>/cores" of each optional package the application depends on.
void uwp_fill_installed_cores(struct string_list *list);

#endif
