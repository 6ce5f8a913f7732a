// Runs a fuzz target over every file of its seed corpus, so that the corpus is an ordinary test.
// A corpus that is missing or holds no file is a failure: a run over nothing proves nothing.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

int main(int argc, char **argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s CORPUS...\n", argv[0]);
        return 1;
    }
    size_t ran = 0;
    for (int i = 1; i < argc; i++)
    {
        std::filesystem::path root(argv[i]);
        std::error_code ec;
        std::vector<std::filesystem::path> files;
        if (std::filesystem::is_directory(root, ec))
        {
            for (const auto &entry : std::filesystem::recursive_directory_iterator(root, ec))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
        }
        else if (std::filesystem::is_regular_file(root, ec))
        {
            files.push_back(root);
        }
        else
        {
            std::fprintf(stderr, "corpus %s is missing\n", argv[i]);
            return 1;
        }
        if (ec)
        {
            std::fprintf(stderr, "corpus %s cannot be read: %s\n", argv[i], ec.message().c_str());
            return 1;
        }
        if (files.empty())
        {
            std::fprintf(stderr, "corpus %s holds no input\n", argv[i]);
            return 1;
        }
        for (const auto &file : files)
        {
            std::ifstream in(file, std::ios::binary);
            std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
            if (!in.good() && !in.eof())
            {
                std::fprintf(stderr, "corpus input %s cannot be read\n", file.c_str());
                return 1;
            }
            LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
            ran++;
        }
    }
    // An empty input is always part of the run: every parser must refuse it cleanly.
    LLVMFuzzerTestOneInput(nullptr, 0);
    std::printf("%zu corpus inputs ran\n", ran);
    return 0;
}
