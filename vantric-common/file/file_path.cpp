/*
 * Splits, joins, resolves and abbreviates paths as text; no function here asks whether a path
 * exists. The searches for the last slash and for the archive '#' are the base: base name,
 * extension and parent directory build on them, and the fill functions build on those. Search
 * results point into the caller's string, while the fill functions write to a buffer of a given
 * size and cut what does not fit. A leading ':' stands for the install directory and '~' for the
 * home directory, and fill_pathname_relative_or_special expands and abbreviates these to find the
 * shorter way to write a path.
 */
#include <file/file_path.h>

#include <compat/posix_string.h>
#include <compat/strl.h>
#include <string/stdstring.h>
#include <time/vtime.h>
#include <winrt/storage/app_dirs.h>

#include <cctype>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace
{

// Returns null when there is no slash; callers use that to tell a bare name from a path. The path
// itself must not be null.
const char *find_last_slash(const char *path)
{
    const char *last = nullptr;
    for (const char *p = path; *p; p++)
    {
        if (path_char_is_slash(*p))
            last = p;
    }
    return last;
}

bool has_drive_letter(const char *path)
{
    // The tests run left to right and stop at the terminator, so short strings are not read past
    // their end. The slash is required: "C:" or "C:x" does not count.
    return path[0] && path[1] == ':' && path_char_is_slash(path[2]);
}

// The second text must already be lower case, since the first alone is lowered. A text shorter
// than n ends the comparison at its terminator, which matches no letter.
bool lowered_equals(const char *text, const char *lower, size_t n)
{
    for (size_t i = 0; i < n; i++)
    {
        if (tolower((unsigned char)text[i]) != lower[i])
            return false;
    }
    return true;
}

void replace_slashes(char *path)
{
    for (; *path; path++)
    {
        if (path_char_is_slash(*path))
            *path = PATH_DEFAULT_SLASH_C;
    }
}

size_t count_slashes(const char *path)
{
    size_t n = 0;
    for (; *path; path++)
        n += path_char_is_slash(*path);
    return n;
}

/* The local time of now, through the process-wide conversion lock; the epoch when the
 * conversion fails. */
const struct tm *local_now()
{
    // One buffer per thread: the returned pointer stays good across threads, but the next call on
    // the same thread overwrites it.
    static thread_local struct tm local;
    time_t now = time(nullptr);
    if (!vtime_localtime(&now, &local))
        memset(&local, 0, sizeof(local));
    return &local;
}

const char *home_dir()
{
    // The directory strings are read after the init call, so no caller has to set them up first.
    uwp_app_dirs_init();
    return uwp_dir_home;
}

const char *install_dir()
{
    uwp_app_dirs_init();
    return uwp_dir_install;
}

} // namespace

// Finds the '#' between an archive's name and the member inside it, as in "/d/a.zip#b.bin". A '#'
// counts when it follows the last slash and stands directly behind .zip, .apk or .7z in any letter
// case; a path without a slash gives null.
const char *path_get_archive_delim(const char *path)
{
    if (!path)
        return nullptr;
    const char *slash = find_last_slash(path);
    if (!slash)
        return nullptr;

    // A name may hold '#' itself, so the search goes on until one follows an archive extension: in
    // "/d/x#1.zip#b" the second is returned.
    for (const char *hash = strchr(slash + 1, '#'); hash; hash = strchr(hash + 1, '#'))
    {
        size_t between = (size_t)(hash - (slash + 1));
        // Five characters are the least that hold a one-letter name and ".zip", and they keep hash
        // - 4 behind the slash. "a.7z" has four, hence the separate case below.
        if (between >= 5)
        {
            if (lowered_equals(hash - 4, ".zip", 4) || lowered_equals(hash - 4, ".apk", 4) ||
                lowered_equals(hash - 3, ".7z", 3))
                return hash;
        }
        else if (between == 4 && lowered_equals(hash - 3, ".7z", 3))
            return hash;
    }
    return nullptr;
}

// For an archive member the name starts behind the '#': "/d/a.zip#b.bin" gives "b.bin", where
// path_basename_noarchive gives "a.zip#b.bin".
const char *path_basename(const char *path)
{
    const char *delim = path_get_archive_delim(path);
    if (delim)
        return delim + 1;
    return path_basename_noarchive(path);
}

const char *path_basename_noarchive(const char *path)
{
    const char *slash = find_last_slash(path);
    // A path ending in a slash gives an empty name, not the last directory's name.
    return slash ? slash + 1 : path;
}

const char *path_get_extension(const char *path)
{
    if (string_is_empty(path))
        return "";
    // Looking in the base name alone keeps a dot in a directory from counting: "/d.x/file" has no
    // extension. The result excludes the dot and is an empty string, not null, when there is none.
    const char *dot = strrchr(path_basename(path), '.');
    return dot ? dot + 1 : "";
}

// Judges by extension. A member path such as "/d/a.zip#b.bin" is not compressed by this test,
// because its extension is "bin".
bool path_is_compressed_file(const char *path)
{
    const char *ext = path_get_extension(path);
    if (string_is_empty(ext))
        return false;
    return vexa_strcasecmp__(ext, "zip") == 0 || vexa_strcasecmp__(ext, "apk") == 0 ||
           vexa_strcasecmp__(ext, "7z") == 0;
}

bool path_is_absolute(const char *path)
{
    if (string_is_empty(path))
        return false;
    if (path[0] == '/')
        return true;
    // Two backslashes begin a network path; a single leading backslash is not accepted as absolute
    // here.
    if (path[0] == '\\' && path[1] == '\\')
        return true;
    return has_drive_letter(path);
}

bool path_is_under_special_dir(const char *path)
{
    if (string_is_empty(path))
        return false;
    char abbreviated[PATH_MAX_LENGTH];
    fill_pathname_abbreviate_special(abbreviated, path, sizeof(abbreviated));
    // A path under either directory comes back from the abbreviation as ":/..." or "~/...". One
    // already written that way passes through unchanged and is accepted too.
    return strlen(abbreviated) > 1 && (abbreviated[0] == ':' || abbreviated[0] == '~') &&
           path_char_is_slash(abbreviated[1]);
}

// Cuts behind the last slash and keeps it: "/a/b" becomes "/a/", and "/a/" stays as it is. A name
// without a slash becomes the current directory.
void path_basedir(char *path)
{
    // Writing "./" takes three bytes, which a string of two or more characters is sure to have.
    // One-character names are therefore left alone, and path_mkdir handles that case itself.
    if (!path || strlen(path) < 2)
        return;
    char *slash = (char *)find_last_slash(path);
    if (slash)
        slash[1] = '\0';
    else
        strlcpy_vexa__(path, "." PATH_DEFAULT_SLASH, 3);
}

void path_basedir_wrapper(char *path)
{
    if (!path)
        return;
    char *delim = (char *)path_get_archive_delim(path);
    if (delim)
        *delim = '\0';
    path_basedir(path);
}

void path_parent_dir(char *path)
{
    if (!path)
        return;
    size_t len = strlen(path);
    // Must be asked before the slash is removed: "C:\" is absolute, but the "C:" left afterwards
    // no longer passes the test.
    bool absolute = path_is_absolute(path);
    if (len && path_char_is_slash(path[len - 1]))
    {
        // Without this step path_basedir would leave "/a/b/" unchanged; with it the path becomes
        // "/a/b" and then "/a/".
        path[--len] = '\0';
        // A root such as "/" or "C:\" has no parent, which is reported as an empty string.
        // path_mkdir relies on this to stop.
        if (absolute && !find_last_slash(path))
        {
            path[0] = '\0';
            return;
        }
    }
    path_basedir(path);
}

// Cuts the string in place. Null means that nothing was removed, either because the path is empty
// or because its base name has no dot.
char *path_remove_extension(char *path)
{
    if (string_is_empty(path))
        return nullptr;
    char *dot = strrchr((char *)path_basename(path), '.');
    if (!dot)
        return nullptr;
    *dot = '\0';
    return path;
}

void fill_pathname_slash(char *path, size_t size)
{
    size_t len = strlen(path);
    if (len && path_char_is_slash(path[len - 1]))
        return;
    const char *last = find_last_slash(path);
    // Takes over the kind of slash the path already uses, so a join does not mix two kinds.
    char slash = last ? *last : PATH_DEFAULT_SLASH_C;
    // The slash and the terminator need two bytes; if they do not fit, the path stays as it was.
    if (len + 2 > size)
        return;
    path[len] = slash;
    path[len + 1] = '\0';
}

// Makes a path absolute and removes "." and ".." by text alone, so links are not followed. On
// failure it returns null and leaves the buffer untouched, which lets
// fill_pathname_resolve_relative go on with the unresolved text.
char *path_resolve_realpath(char *buf, size_t size)
{
    if (!buf || !size)
        return nullptr;

    char full[PATH_MAX_LENGTH * 2];
    size_t root_len;
    if (has_drive_letter(buf))
    {
        full[0] = buf[0];
        full[1] = ':';
        full[2] = PATH_DEFAULT_SLASH_C;
        full[3] = '\0';
        root_len = 3;
        if (strlcat_vexa__(full, buf + 3, sizeof(full)) >= sizeof(full))
            return nullptr;
    }
    else if (path_char_is_slash(buf[0]))
    {
        if (strlcpy_vexa__(full, buf, sizeof(full)) >= sizeof(full))
            return nullptr;
        root_len = 1;
    }
    else
    {
        // The directory may fill half of the buffer at most, which leaves the other half for the
        // relative path.
        if (!getcwd(full, PATH_MAX_LENGTH))
            return nullptr;
        root_len = 1;
        strlcat_vexa__(full, PATH_DEFAULT_SLASH, sizeof(full));
        if (strlcat_vexa__(full, buf, sizeof(full)) >= sizeof(full))
            return nullptr;
    }
    full[root_len - 1] = PATH_DEFAULT_SLASH_C;

    /* Walk the components behind the root, dropping "." and empty ones and letting ".."
     * remove the last kept one (never the root). */
    char out[PATH_MAX_LENGTH * 2];
    memcpy(out, full, root_len);
    size_t out_len = root_len;
    const char *p = full + root_len;
    bool trailing = false;
    while (*p)
    {
        const char *start = p;
        while (*p && !path_char_is_slash(*p))
            p++;
        size_t n = (size_t)(p - start);
        // Remembers whether a slash followed the latest component; after the loop this tells
        // whether the whole path ended in one.
        trailing = *p != '\0';
        if (*p)
            p++;
        if (n == 0 || (n == 1 && start[0] == '.'))
            continue;
        if (n == 2 && start[0] == '.' && start[1] == '.')
        {
            if (out_len > root_len)
            {
                out_len--; /* the separator behind the last component */
                // Walks back to the previous separator: with "/a/b/" kept, ".." first drops the
                // slash, then "b", and leaves "/a/".
                while (out_len > root_len && out[out_len - 1] != PATH_DEFAULT_SLASH_C)
                    out_len--;
            }
            continue;
        }
        // The output can be longer than the input by just the separator behind a last component,
        // and that still fits because both buffers have the same size.
        memcpy(out + out_len, start, n);
        out_len += n;
        out[out_len++] = PATH_DEFAULT_SLASH_C;
    }
    /* Keep a separator at the end only when the path had one. */
    if (out_len > root_len && !trailing)
        out_len--;
    out[out_len] = '\0';

    if (out_len >= size)
        return nullptr;
    memcpy(buf, out, out_len + 1);
    return buf;
}

// Swaps the extension for the replacement, which must bring its own dot: "/d/a.x" with ".y" gives
// "/d/a.y". Without an extension the replacement is appended. Working in a copy allows the output
// to be the input buffer.
void fill_pathname(char *out, const char *in_path, const char *replace, size_t size)
{
    char tmp[PATH_MAX_LENGTH];
    strlcpy_vexa__(tmp, in_path, sizeof(tmp));
    char *dot = strrchr((char *)path_basename(tmp), '.');
    if (dot)
        *dot = '\0';
    strlcpy_vexa__(out, tmp, size);
    strlcat_vexa__(out, replace, size);
}

size_t fill_pathname_base(char *out, const char *in_path, size_t size)
{
    return strlcpy_vexa__(out, path_basename(in_path), size);
}

// Gives the name without directory, archive or extension: "/d/a.zip#b.bin" becomes "b.bin" and
// then "b".
size_t fill_short_pathname_representation(char *out, const char *in_path, size_t size)
{
    char base[PATH_MAX_LENGTH];
    fill_pathname_base(base, in_path, sizeof(base));
    fill_pathname(out, base, "", size);
    return strlen(out);
}

// Gives the name of the directory above: "/a/b/c/" loses its end slash, then "/c", and yields "b".
// Two slashes must remain after the trimming, so "/a" and "a/b" return false with the output
// unwritten.
bool fill_pathname_parent_dir_name(char *out, const char *in_dir, size_t size)
{
    char tmp[PATH_MAX_LENGTH];
    strlcpy_vexa__(tmp, in_dir, sizeof(tmp));
    size_t len = strlen(tmp);
    if (len && path_char_is_slash(tmp[len - 1]))
        tmp[len - 1] = '\0';

    char *slash = (char *)find_last_slash(tmp);
    if (!slash)
        return false;
    *slash = '\0';
    slash = (char *)find_last_slash(tmp);
    if (!slash || !slash[1])
        return false;
    strlcpy_vexa__(out, slash + 1, size);
    return true;
}

size_t fill_pathname_join(char *out, const char *dir, const char *path, size_t size)
{
    if (out != dir)
        strlcpy_vexa__(out, dir, size);
    // An empty directory gets no slash, so joining it with "x" gives "x" and not a path at the
    // root.
    if (*out)
        fill_pathname_slash(out, size);
    return strlcat_vexa__(out, path, size);
}

size_t fill_pathname_join_delim(char *out, const char *dir, const char *path, char delim,
                                size_t size)
{
    // When output and directory are the same buffer the text is already in place and is just
    // measured.
    size_t len = out == dir ? strlen(out) : strlcpy_vexa__(out, dir, size);
    // After a cut copy the length can be the size or more; the delimiter is then left out instead
    // of written past the end.
    if (len + 1 < size)
    {
        out[len] = delim;
        out[len + 1] = '\0';
    }
    if (path)
        return strlcat_vexa__(out, path, size);
    return strlen(out);
}

void fill_pathname_resolve_relative(char *out, const char *in_refpath, const char *in_path,
                                    size_t size)
{
    if (path_is_absolute(in_path))
    {
        strlcpy_vexa__(out, in_path, size);
        return;
    }
    char tmp[PATH_MAX_LENGTH];
    strlcpy_vexa__(tmp, in_refpath, sizeof(tmp));
    // The reference is a file, so its name goes first: "/a/b.x" with "../c" becomes "/a/../c" and
    // resolves to "/c".
    path_basedir(tmp);
    strlcat_vexa__(tmp, in_path, sizeof(tmp));
    path_resolve_realpath(tmp, sizeof(tmp));
    strlcpy_vexa__(out, tmp, size);
}

// Writes the path as seen from the directory that holds base. For "/a/b/c" and "/a/d/e" the common
// part is "/a/", one slash is left in "d/e", and the result is "../b/c". A base that is itself a
// directory needs its end slash, or its last component is taken for a file.
size_t path_relative_to(char *out, const char *path, const char *base, size_t size)
{
    if (strlen(path) > 1 && strlen(base) > 1 && path[1] == ':' && base[1] == ':' &&
        tolower((unsigned char)path[0]) != tolower((unsigned char)base[0]))
        return strlcpy_vexa__(out, path, size);

    // The first index marks where the texts part, the second the start of the component in which
    // they do. Copying from the second keeps names whole when they share their first letters.
    size_t i = 0;
    size_t after_slash = 0;
    for (; path[i] && base[i]; i++)
    {
        bool both_slash = path_char_is_slash(path[i]) && path_char_is_slash(base[i]);
        if (!both_slash && path[i] != base[i])
            break;
        if (both_slash)
            after_slash = i + 1;
    }

    char tmp[PATH_MAX_LENGTH];
    tmp[0] = '\0';
    size_t ups = 0;
    for (const char *b = base + i; *b; b++)
    {
        if (path_char_is_slash(*b))
        {
            strlcat_vexa__(tmp, ".." PATH_DEFAULT_SLASH, sizeof(tmp));
            ups++;
        }
    }
    strlcat_vexa__(tmp, path + after_slash, sizeof(tmp));
    strlcpy_vexa__(out, tmp, size);
    // This is the full length, three characters for each step up plus the rest, even when the copy
    // was cut.
    return ups * 3 + strlen(path + after_slash);
}

void fill_pathname_expand_special(char *out, const char *in_path, size_t size)
{
    const char *dir = nullptr;
    if (in_path[0] == '~')
        dir = home_dir();
    else if (in_path[0] == ':')
        dir = install_dir();

    if (string_is_empty(dir))
    {
        if (out != in_path)
            strlcpy_vexa__(out, in_path, size);
        return;
    }

    // "~/x" and "~x" expand alike: the slash is skipped here and a single one is placed behind the
    // directory below.
    const char *rest = in_path + 1;
    if (path_char_is_slash(*rest))
        rest++;
    char tmp[PATH_MAX_LENGTH];
    strlcpy_vexa__(tmp, dir, sizeof(tmp));
    size_t len = strlen(tmp);
    if (!path_char_is_slash(tmp[len - 1]))
        strlcat_vexa__(tmp, PATH_DEFAULT_SLASH, sizeof(tmp));
    strlcat_vexa__(tmp, rest, sizeof(tmp));
    strlcpy_vexa__(out, tmp, size);
}

void fill_pathname_abbreviate_special(char *out, const char *in_path, size_t size)
{
    // The order decides when one directory lies inside the other: the install directory is tried
    // first and the first match wins.
    const char *candidates[2] = {install_dir(), home_dir()};
    const char *notations[2] = {":", "~"};

    for (int i = 0; i < 2; i++)
    {
        const char *dir = candidates[i];
        size_t dir_len = strlen(dir);
        if (!dir_len || strncmp(in_path, dir, dir_len) != 0)
            continue;

        const char *rest = in_path + dir_len;
        char tmp[PATH_MAX_LENGTH];
        strlcpy_vexa__(tmp, notations[i], sizeof(tmp));
        // A directory stored with an end slash leaves "x" as the rest, one without leaves "/x";
        // both come out as ":/x".
        if (!path_char_is_slash(*rest))
            strlcat_vexa__(tmp, PATH_DEFAULT_SLASH, sizeof(tmp));
        strlcat_vexa__(tmp, rest, sizeof(tmp));
        strlcpy_vexa__(out, tmp, size);
        return;
    }
    if (out != in_path)
        strlcpy_vexa__(out, in_path, size);
}

void fill_pathname_relative_or_special(char *out, const char *base_path, const char *in_path,
                                       size_t size)
{
    char in[PATH_MAX_LENGTH];
    char base[PATH_MAX_LENGTH];
    strlcpy_vexa__(in, in_path, sizeof(in));
    strlcpy_vexa__(base, base_path, sizeof(base));
    replace_slashes(in);
    replace_slashes(base);
    /* The base is a file; take it in its canonical absolute form so that both sides of the
     * comparison are written alike. */
    path_resolve_realpath(base, sizeof(base));

    char absolute[PATH_MAX_LENGTH];
    // A leading '~' or ':' is replaced first, as the comparison needs real directories on both
    // sides.
    fill_pathname_expand_special(absolute, in, sizeof(absolute));
    if (!path_is_absolute(absolute))
    {
        if (path_is_absolute(in))
            strlcpy_vexa__(absolute, in, sizeof(absolute));
        else
        {
            strlcpy_vexa__(absolute, base, sizeof(absolute));
            path_basedir(absolute);
            strlcat_vexa__(absolute, in, sizeof(absolute));
            path_resolve_realpath(absolute, sizeof(absolute));
        }
    }
    replace_slashes(absolute);

    char relative[PATH_MAX_LENGTH];
    // There is no relative way from one drive to another, so the absolute path competes with the
    // abbreviated one.
    if (strlen(absolute) > 1 && strlen(base) > 1 && has_drive_letter(absolute) &&
        has_drive_letter(base) &&
        tolower((unsigned char)absolute[0]) != tolower((unsigned char)base[0]))
        strlcpy_vexa__(relative, absolute, sizeof(relative));
    else
        path_relative_to(relative, absolute, base, sizeof(relative));

    char abbreviated[PATH_MAX_LENGTH];
    fill_pathname_abbreviate_special(abbreviated, absolute, sizeof(abbreviated));

    // The form with fewer slashes wins and a tie goes to the relative one. With install directory
    // "/app" and path "/app/img/a", base "/app/l/x" gives "../img/a" against ":/img/a", a tie;
    // base "/app/l/m/x" gives "../../img/a", so ":/img/a" is taken.
    if (count_slashes(abbreviated) < count_slashes(relative))
        strlcpy_vexa__(out, abbreviated, size);
    else
        strlcpy_vexa__(out, relative, size);
}

// The extension is appended as given and must include its dot, unlike in fill_str_dated_filename,
// where the dot is part of the time format.
void fill_dated_filename(char *out, const char *ext, size_t size)
{
    char stamp[64];
    strftime(stamp, sizeof(stamp), "Quorvane-%m%d-%H%M%S", local_now());
    strlcpy_vexa__(out, stamp, size);
    strlcat_vexa__(out, ext, size);
}

void fill_str_dated_filename(char *out, const char *in_str, const char *ext, size_t size)
{
    char stamp[64];
    strftime(stamp, sizeof(stamp), string_is_empty(ext) ? "-%y%m%d-%H%M%S" : "-%y%m%d-%H%M%S.",
             local_now());
    // Built apart from the output, so that the input string may be the output buffer.
    char tmp[PATH_MAX_LENGTH];
    strlcpy_vexa__(tmp, in_str, sizeof(tmp));
    strlcat_vexa__(tmp, stamp, sizeof(tmp));
    if (!string_is_empty(ext))
        strlcat_vexa__(tmp, ext, sizeof(tmp));
    strlcpy_vexa__(out, tmp, size);
}
