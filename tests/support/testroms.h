// The folder of the test ROMs and their reference pictures (tests/data/roms, set by the build).
// The files are part of the repository: a test that cannot read one fails.
#ifndef TESTS_SUPPORT_TESTROMS_H
#define TESTS_SUPPORT_TESTROMS_H

#include <filesystem>

namespace testsupport
{
inline std::filesystem::path testroms_dir()
{
    return std::filesystem::path(QV_TESTROMS_DIR);
}
} // namespace testsupport

#endif
