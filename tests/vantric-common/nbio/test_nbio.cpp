/*
 * Takes one file through the mapped nbio backend: missing, created empty, grown and written
 * through the view, read back, then truncated. Each handle is closed before the file is opened
 * again, so a later step sees what the earlier one left in the file.
 */
#include <file/nbio.h>
#include <streams/file_stream.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
std::string at(const char *name)
{
    const char *h = getenv("QV_TEST_HOME");
    return std::string(h ? h : "/tmp") + "/" + name;
}
} // namespace

TEST(NbioMmap, ModesMapTheWholeFile)
{
    const nbio_backend *b = nbio_intf;
    EXPECT_STREQ(b->ident, "nbio_mmap_win32");
    std::string path = at("mapped.bin");
    filestream_delete(path.c_str());
    EXPECT_EQ(b->open(path.c_str(), NBIO_MODE_READ), nullptr);
    EXPECT_EQ(b->open(path.c_str(), 3), nullptr);

    // Update creates a missing file: empty, no view.
    void *h = b->open(path.c_str(), NBIO_MODE_UPDATE);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(b->poll(h));
    // Starts at a value other than 0 to show that get_data writes the length even when there is no
    // view.
    size_t len = 99;
    EXPECT_EQ(b->get_data(h, &len), nullptr);
    EXPECT_EQ(len, 0u);
    // Growing maps the new length; writes through the view reach the file.
    b->resize(h, 5);
    char *view = (char *)b->get_data(h, &len);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(len, 5u);
    memcpy(view, "hello", 5);
    b->close(h);

    h = b->open(path.c_str(), NBIO_MODE_READ);
    ASSERT_NE(h, nullptr);
    b->start_read(h);
    view = (char *)b->get_data(h, &len);
    ASSERT_EQ(len, 5u);
    EXPECT_EQ(std::string(view, 5), "hello");
    b->close(h);

    // Create truncates an existing file.
    h = b->open(path.c_str(), NBIO_MODE_CREATE);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(b->get_data(h, &len), nullptr);
    EXPECT_EQ(len, 0u);
    b->close(h);
    // Read through filestream rather than the backend, so the truncation is confirmed on the file
    // itself.
    void *buf = nullptr;
    int64_t size = -1;
    ASSERT_TRUE(filestream_read_file(path.c_str(), &buf, &size));
    EXPECT_EQ(size, 0);
    free(buf);
}
