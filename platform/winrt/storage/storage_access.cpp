// The storage lookup over POSIX: picked folders, the provider seam and the access prompt.
#include <winrt/storage/storage_access.h>

#include <atomic>
#include <cerrno>
#include <sys/stat.h>

namespace winrt_task
{

// Turns a path into one the program can use. The lookup tries the folders the user has picked,
// then asks the storage provider; a refusal leads to the message dialog and the folder picker,
// whose answer joins the shared folder list before the lookup starts over. The folder and file
// lookups run as tasks, and locate_storage_item waits for them. With no dialog or picker set, a
// refusal ends as a cancellation. The task pump hook is also kept here.
static std::atomic<void (*)(void)> task_pump{nullptr};

void platform_task_set_pump(void (*pump)(void))
{
    task_pump.store(pump);
}

void platform_task_pump(void)
{
    // One load into a local means the pointer tested is the pointer called, even if another thread
    // clears the hook in between.
    void (*pump)(void) = task_pump.load();
    if (pump)
        pump();
}

} // namespace winrt_task

namespace winrt_storage
{

using winrt_task::platform_exception;
using winrt_task::platform_task;

namespace
{

class PosixProvider : public StorageProvider
{
public:
    // Zero means not refused; other results are read as errno values. With this default provider
    // no lookup prompts.
    int access(const std::string &) override
    {
        return 0;
    }
};

PosixProvider posix_provider;
std::atomic<StorageProvider *> provider{&posix_provider};
message_dialog_fn message_dialog;
folder_picker_fn folder_picker;

// How many times one lookup may prompt before it gives up (each prompt is the user's choice; the
// bound only keeps a picker that keeps answering a wrong folder from looping for ever).
const int MAX_PROMPTS = 64;

std::string with_slashes(const std::string &path)
{
    std::string p = path;
    for (char &c : p)
        if (c == '\\')
            c = '/';
    return p;
}

[[noreturn]] void fail(int32_t code, const char *message)
{
    throw platform_exception{code, message};
}

[[noreturn]] void fail_cancelled(void)
{
    fail(winrt_task::E_ABORT, "Operation cancelled by user");
}

bool is_folder(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_file(const std::string &path)
{
    struct stat st;
    // Whatever exists and is not a folder counts, devices and pipes included.
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// The picked folder that contains path: the folder's own path followed by a separator or the end
// of the path. An empty folder path contains nothing. Sets remainder to what follows.
const std::string *picked_folder_for(const std::string &path, std::string &remainder)
{
    // The first match in picking order wins, even if a later entry is a closer parent.
    for (const std::string &dir : uwp_accessible_dirs())
    {
        std::string base = dir;
        if (!base.empty() && base.back() == '/')
            base.pop_back();
        // A picked "/" is empty once its slash is gone, so it matches nothing.
        if (base.empty() || path.compare(0, base.size(), base) != 0)
            continue;
        // Stops a match in the middle of a name: "/a/b" must not contain "/a/bc". For "/a/b/c" the
        // remainder is "c"; for "/a/b" and "/a/b/" it is empty.
        if (path.size() > base.size() && path[base.size()] != '/')
            continue;
        remainder = path.size() > base.size() + 1 ? path.substr(base.size() + 1) : "";
        // Points into the shared list, so it holds only until the list next changes.
        return &dir;
    }
    return nullptr;
}

// Shows the prompt for path; true when the user picked a folder (it was added to the list).
void access_prompt(const std::string &path)
{
    std::string content =
        "Path \"" + path +
        "\" is not currently accessible. Please open any containing directory to access it.";
    std::string chosen =
        message_dialog ? message_dialog(content, {"Open file picker", "Cancel"}) : "";
    // The answer is compared with the button's text, so the two strings must stay identical. Any
    // other answer cancels.
    if (chosen != "Open file picker")
        fail_cancelled();
    platform_task<std::string> picked = uwp_pick_folder();
    if (picked->error)
        std::rethrow_exception(picked->error);
}

// A direct lookup: refused with access denied, or missing.
std::string direct_lookup(const std::string &path, bool folder)
{
    // Only these two codes become access denied, the one error that makes locate prompt; other
    // provider errors are reported as a missing item.
    int err = provider.load()->access(path);
    if (err == EACCES || err == EPERM)
        fail(winrt_task::E_ACCESSDENIED, "Access is denied.");
    if (err != 0 || !(folder ? is_folder(path) : is_file(path)))
        fail(winrt_task::E_FILE_NOT_FOUND, "The system cannot find the file specified.");
    return path;
}

std::string locate(const std::string &raw, bool folder)
{
    std::string path = with_slashes(raw);
    // Prompts are shown for counts 0 to 63; a refusal at 64 is thrown to the caller.
    for (int prompts = 0;; prompts++)
    {
        std::string remainder;
        // Picked folders come before the provider, so a path inside one is not put to the provider
        // again. A missing item there throws at once, without a prompt.
        if (const std::string *dir = picked_folder_for(path, remainder))
        {
            std::string base = *dir;
            if (!base.empty() && base.back() == '/')
                base.pop_back();
            // The path is the picked folder itself: a valid answer for a folder lookup, returned
            // without its trailing slash, but an error for a file lookup.
            if (remainder.empty())
            {
                if (!folder)
                    fail(winrt_task::E_FILE_NOT_FOUND, "The path names a folder.");
                return base;
            }
            std::string full = base + "/" + remainder;
            if (!(folder ? is_folder(full) : is_file(full)))
                fail(winrt_task::E_FILE_NOT_FOUND, "The system cannot find the file specified.");
            return full;
        }
        try
        {
            return direct_lookup(path, folder);
        }
        catch (const platform_exception &e)
        {
            if (e.code != winrt_task::E_ACCESSDENIED || prompts >= MAX_PROMPTS)
                throw;
        }
        // Sits outside the try block, so a cancelled prompt ends the lookup. Otherwise the next
        // round searches the list with the new folder in it; a folder that does not contain the
        // path leads to another prompt.
        access_prompt(path);
    }
}

} // namespace

void storage_provider_set(StorageProvider *p)
{
    // Null restores the built-in provider, so the pointer is never null and callers use it
    // unchecked. The provider is not owned here and must outlive its use.
    provider.store(p ? p : &posix_provider);
}

StorageProvider *storage_provider_get(void)
{
    return provider.load();
}

bool storage_access_denied(const std::string &path)
{
    // Uses the same codes as direct_lookup but never prompts, so callers can test a path before
    // starting a lookup.
    int err = provider.load()->access(with_slashes(path));
    return err == EACCES || err == EPERM;
}

void storage_set_message_dialog(message_dialog_fn fn)
{
    message_dialog = fn;
}

void storage_set_folder_picker(folder_picker_fn fn)
{
    folder_picker = fn;
}

message_dialog_fn storage_get_message_dialog(void)
{
    return message_dialog;
}

folder_picker_fn storage_get_folder_picker(void)
{
    return folder_picker;
}

std::vector<std::string> &uwp_accessible_dirs(void)
{
    // Returned by reference, so a caller's changes to the list take effect in later lookups.
    static std::vector<std::string> dirs;
    return dirs;
}

platform_task<std::string> locate_storage_folder(const std::string &path)
{
    // The path is captured by value, so the task does not depend on the caller's string.
    return winrt_task::task_run([path] { return locate(path, true); });
}

platform_task<std::string> locate_storage_file(const std::string &path)
{
    return winrt_task::task_run([path] { return locate(path, false); });
}

std::string locate_storage_item(const std::string &path)
{
    if (path.empty())
        return "";
    char last = path.back();
    // A trailing separator can only mean a folder, so the file lookup is skipped.
    if (last == '/' || last == '\\')
        return winrt_task::wait_for_platform_task<std::string>(
            [&] { return locate_storage_folder(path); }, "");
    std::string file = winrt_task::wait_for_platform_task<std::string>(
        [&] { return locate_storage_file(path); }, "");
    // An empty string stands for failure; the same path is then tried as a folder.
    if (!file.empty())
        return file;
    return winrt_task::wait_for_platform_task<std::string>(
        [&] { return locate_storage_folder(path); }, "");
}

platform_task<std::string> uwp_pick_folder(void)
{
    return winrt_task::task_run(
        []
        {
            std::string picked = folder_picker ? folder_picker() : "";
            if (picked.empty())
                fail_cancelled();
            // Must come before storing, because picked_folder_for compares against paths that use
            // '/' only.
            picked = with_slashes(picked);
            uwp_accessible_dirs().push_back(picked);
            return picked;
        });
}

} // namespace winrt_storage
