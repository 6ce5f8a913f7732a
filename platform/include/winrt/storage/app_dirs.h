/* The application's special directories, each ending with a separator ('/' on Linux). */
#ifndef QV_PLATFORM_WINRT_SPECIAL_DIRS_H
#define QV_PLATFORM_WINRT_SPECIAL_DIRS_H

#ifdef __cplusplus
extern "C"
{
#endif

#define UWP_SPECIAL_DIR_SIZE 4096

    /* Folder of the running program (written ":" in abbreviated paths). */
    extern char uwp_dir_install[UWP_SPECIAL_DIR_SIZE];
    /* The user's home folder, $HOME (written "~" in abbreviated paths). */
    extern char uwp_dir_home[UWP_SPECIAL_DIR_SIZE];
    /* The application's local data folder: $XDG_DATA_HOME/quorvane, else ~/.local/share/quorvane.
     */
    extern char uwp_dir_data[UWP_SPECIAL_DIR_SIZE];

    /* Fills the three texts once per process (later calls do nothing) and creates the data folder
     * when it is missing. Every VFS function calls it; readers of the texts call it first. */
    void uwp_app_dirs_init(void);

    /* Fills them again from the environment (tests that change HOME or XDG_DATA_HOME). */
    void uwp_app_dirs_reload(void);

#ifdef __cplusplus
}
#endif

#endif
