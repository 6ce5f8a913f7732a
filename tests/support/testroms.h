// The folder of the test ROMs and their reference pictures: the build's own setting, else the
// shared folder beside the source tree; empty when neither exists (tests then skip).
#ifndef TESTS_SUPPORT_TESTROMS_H
#define TESTS_SUPPORT_TESTROMS_H

#include <filesystem>

namespace testsupport
{
inline std::filesystem::path testroms_dir()
{
    namespace fs = std::filesystem;
    for (fs::path p : {fs::path(QV_TESTROMS_DIR), fs::path(QV_SOURCE_DIR) / ".." / ".." / "shared" / "testroms"})
    {
        if (fs::is_directory(p))
            return p;
    }
    return {};
}
} // namespace testsupport

#endif
