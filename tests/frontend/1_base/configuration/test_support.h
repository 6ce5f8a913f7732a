// Helpers shared by the configuration tests: a private folder per test and file helpers.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace cfgtest
{
inline std::string fresh_dir(const std::string &name)
{
    const char *home = std::getenv("QV_TEST_HOME");
    std::filesystem::path p = std::filesystem::path(home ? home : "/tmp") / "work" / name;
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p.string();
}

inline void write_file(const std::string &path, const std::string &text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
} // namespace cfgtest
