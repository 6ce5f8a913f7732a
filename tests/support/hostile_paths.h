// Paths that must never hold a reader: a FIFO whose writer never writes (the test itself holds
// the writing end, opened O_RDWR so that no other process is needed and the open never waits),
// a symbolic link to /dev/zero, a folder, and a sparse file larger than a limit. Each is made at
// a path the test names; the FIFO's end is closed when the set goes.
#pragma once

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace hostile
{

enum kind
{
    FIFO_SILENT_WRITER,
    LINK_TO_DEV_ZERO,
    FOLDER,
    OVERSIZED
};

inline const char *name(kind k)
{
    switch (k)
    {
        case FIFO_SILENT_WRITER:
            return "FIFO held open by a silent writer";
        case LINK_TO_DEV_ZERO:
            return "symbolic link to /dev/zero";
        case FOLDER:
            return "folder";
        case OVERSIZED:
            return "oversized sparse file";
    }
    return "?";
}

class paths
{
public:
    paths() = default;
    paths(const paths &) = delete;
    paths &operator=(const paths &) = delete;
    ~paths()
    {
        for (int fd : fds_)
            ::close(fd);
    }

    // Makes `path` of that kind (an oversized file has `size` bytes, all holes); false when the
    // machine cannot.
    bool make(kind k, const std::string &path, long long size = 0)
    {
        ::unlink(path.c_str());
        ::rmdir(path.c_str());
        switch (k)
        {
            case FIFO_SILENT_WRITER:
            {
                if (::mkfifo(path.c_str(), 0600) != 0)
                    return false;
                int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
                if (fd < 0)
                    return false;
                fds_.push_back(fd);
                return true;
            }
            case LINK_TO_DEV_ZERO:
                return ::symlink("/dev/zero", path.c_str()) == 0;
            case FOLDER:
                return ::mkdir(path.c_str(), 0700) == 0;
            case OVERSIZED:
            {
                int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                bool ok = fd >= 0 && ::ftruncate(fd, (off_t)size) == 0;
                if (fd >= 0)
                    ::close(fd);
                return ok;
            }
        }
        return false;
    }

private:
    std::vector<int> fds_;
};

} // namespace hostile
