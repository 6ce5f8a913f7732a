// What the file system may reach, and the storage lookup behind it. A provider says whether a path
// may be used directly; where it refuses with access denied, the path is reached through a folder
// the user picked during this run, and when none contains it the user is asked to pick one.
#ifndef QV_PLATFORM_WINRT_STORAGE_ACCESS_H
#define QV_PLATFORM_WINRT_STORAGE_ACCESS_H

#include <string>
#include <vector>

#include <winrt/storage/platform_task.h>

namespace winrt_storage
{

// The seam between the file system and what the platform allows. Answers 0 when the path may be
// opened with the plain file calls, else an errno value; only EACCES and EPERM lead to the picked
// folders and the prompt.
class StorageProvider
{
public:
    virtual ~StorageProvider() = default;
    virtual int access(const std::string &path) = 0;
};

// The provider in use (the POSIX one, which never refuses, unless another was set); null puts
// the POSIX one back.
void storage_provider_set(StorageProvider *provider);
StorageProvider *storage_provider_get(void);
// Whether the provider refuses the path with access denied.
bool storage_access_denied(const std::string &path);

// The message dialog of the access prompt: the content and the commands' labels in order;
// answers the chosen label, or "" when dismissed. The folder picker: answers the chosen folder,
// or "" when cancelled. Null hooks answer "" (the prompt is cancelled).
typedef std::string (*message_dialog_fn)(const std::string &content,
                                         const std::vector<std::string> &commands);
typedef std::string (*folder_picker_fn)(void);
void storage_set_message_dialog(message_dialog_fn fn);
void storage_set_folder_picker(folder_picker_fn fn);
message_dialog_fn storage_get_message_dialog(void);
folder_picker_fn storage_get_folder_picker(void);

// The folders picked during this run, in order (duplicates kept).
std::vector<std::string> &uwp_accessible_dirs(void);

// The folder or file a path names, reached through a picked folder that contains it, else
// directly; a direct lookup refused with access denied runs the access prompt and tries again.
// The tasks fail with the platform's error (E_ABORT "Operation cancelled by user" when the user
// cancels). Paths may use '/' or '\'; the located path uses '/'.
winrt_task::platform_task<std::string> locate_storage_folder(const std::string &path);
winrt_task::platform_task<std::string> locate_storage_file(const std::string &path);
// A path ending in a separator is a folder; otherwise a file, else a folder. "" when none.
std::string locate_storage_item(const std::string &path);
// Runs the folder picker; the picked folder joins the accessible folders and its path is the
// result.
winrt_task::platform_task<std::string> uwp_pick_folder(void);

} // namespace winrt_storage

#endif
