// A scratch folder of one fuzz process, in its working directory, and writing one input into it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

inline const std::string &textureFuzzFolder()
{
    // Made once per process; the process id in the name keeps fuzzers that run side by side in one
    // directory apart.
    static const std::string folder = []
    {
        std::string f = "texture_fuzz_" + std::to_string(static_cast<long>(getpid()));
        mkdir(f.c_str(), 0777);
        return f;
    }();
    return folder;
}

inline bool textureFuzzWrite(const std::string &name, const uint8_t *data, size_t size)
{
    // textureFuzzRemove takes the folder away after an input, so it is made again here.
    mkdir(textureFuzzFolder().c_str(), 0777);
    FILE *fp = std::fopen((textureFuzzFolder() + "/" + name).c_str(), "wb");
    if (fp == nullptr)
        return false;
    const bool ok = size == 0 || std::fwrite(data, 1, size, fp) == size;
    // Closing flushes buffered bytes, so its failure counts too, and the file is closed even after
    // a short write.
    return std::fclose(fp) == 0 && ok;
}

inline void textureFuzzRemove(const std::string &name)
{
    std::remove((textureFuzzFolder() + "/" + name).c_str());
    rmdir(textureFuzzFolder().c_str());
}
