#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "machine_fixture.h"
#include "vantric/vantric_glue.h"

// A writer that replaces a file just after it was looked at: armed for one path, the first look
// at that path by name answers what is there and then renames the replacement over it.
static std::string g_replace_after_look, g_replacement;

extern "C" int stat(const char *__restrict path, struct stat *__restrict buf) noexcept
{
    using stat_fn = int (*)(const char *, struct stat *);
    static stat_fn real = reinterpret_cast<stat_fn>(dlsym(RTLD_NEXT, "stat"));
    int rc = real(path, buf);
    if (!g_replace_after_look.empty() && g_replace_after_look == path)
    {
        g_replace_after_look.clear();
        std::rename(g_replacement.c_str(), path);
    }
    return rc;
}

namespace
{

struct DiskDrive
{
    TestMachine m;
    dd_controller dd{};
    file_storage disk{};
    std::vector<uint32_t> rom = std::vector<uint32_t>(0x1000, 0);

    explicit DiskDrive(const std::string &path)
    {
        disk.data = static_cast<uint8_t *>(std::calloc(1, MAME_FORMAT_DUMP_SIZE));
        disk.size = MAME_FORMAT_DUMP_SIZE;
        disk.filename = strdup(path.c_str());
        init_dd(&dd, nullptr, &g_iclock_ctime_plus_delta, rom.data(), rom.size() * 4, &disk,
                &g_idd_disk_storage, &m.dev->r4300);
        poweron_dd(&dd);
    }
    ~DiskDrive()
    {
        close_file_storage(&disk);
    }
    uint32_t status()
    {
        uint32_t v = 0;
        read_dd_regs(&dd, 0x05000508, &v);
        return v;
    }
    void reg(unsigned n, uint32_t value)
    {
        write_dd_regs(&dd, 0x05000500 + 4 * n, value, 0xFFFFFFFF);
    }
};

std::string temp_path(const char *name)
{
    return (std::filesystem::path(std::getenv("QV_TEST_HOME")) / name).string();
}

} // namespace

TEST(DiskDrive, StatusCommandsAndSeek)
{
    DiskDrive d(temp_path("status.ndd"));
    EXPECT_EQ(d.status(), 0x01400000u);
    d.reg(DD_ASIC_CMD_STATUS, 0x00090000);
    EXPECT_EQ(d.status(), 0x03000000u);

    d.reg(DD_ASIC_DATA, (1u << 28) | (1061u << 16));
    d.reg(DD_ASIC_CMD_STATUS, 0x00010000);
    EXPECT_EQ(d.dd.bm_zone, 15u);
    EXPECT_EQ(d.dd.bm_track_offset, 68456960u);

    // A seek past the last track stays on the disk.
    d.reg(DD_ASIC_DATA, 0x0FFFu << 16);
    d.reg(DD_ASIC_CMD_STATUS, 0x00010000);
    EXPECT_LT(size_t(d.dd.bm_track_offset) + 170 * 232, size_t(MAME_FORMAT_DUMP_SIZE));
}

TEST(DiskDrive, WrittenSectorsAreKeptInTheSaveFile)
{
    std::string path = temp_path("written.ndd");
    char save[4096];
    vexa_dd_save_path(path.c_str(), save, sizeof(save));
    std::remove(save);
    {
        DiskDrive d(path);
        d.reg(DD_ASIC_DATA, 20u << 16); // head 0, track 20: zone 0
        d.reg(DD_ASIC_CMD_STATUS, 0x00020000);
        d.reg(DD_ASIC_HOST_SECBYTE, 231u << 16);
        d.reg(DD_ASIC_BM_STATUS_CTL, 0x80000000); // start, write mode, block 0
        for (unsigned sector = 0; sector < 85; ++sector)
        {
            std::memset(d.dd.ds_buf, 0, sizeof(d.dd.ds_buf));
            d.dd.ds_buf[0 ^ 3] = static_cast<uint8_t>(sector + 1);
            dd_update_bm(&d.dd);
        }
        EXPECT_EQ(d.dd.regs[DD_ASIC_BM_STATUS_CTL] & 0x80000000u, 0u)
            << "the buffer manager stops after the block";
        EXPECT_EQ(d.disk.data[20 * 170 * 232], 1);
        EXPECT_EQ(d.disk.data[20 * 170 * 232 + 84 * 232], 85);
    }
    std::ifstream f(save, std::ios::binary);
    ASSERT_TRUE(f.good()) << "no save file";
    std::vector<char> kept((std::istreambuf_iterator<char>(f)), {});
    ASSERT_EQ(kept.size(), size_t(MAME_FORMAT_DUMP_SIZE));
    EXPECT_EQ(kept[20 * 170 * 232 + 84 * 232], 85);

    // Loading the disk again starts from the save file.
    file_storage again{};
    ASSERT_EQ(vexa_dd_open_disk(&again, path.c_str()), 0);
    EXPECT_EQ(again.data[20 * 170 * 232], 1);
    close_file_storage(&again);
}

// The frontend may hand the core a copy of the disk image that it removes when the game closes:
// the written sectors go to the frontend's save folder, under the image's name, and a later load
// of the disk from anywhere starts from them.
TEST(DiskDrive, WrittenSectorsGoToTheSaveFolder)
{
    namespace fs = std::filesystem;
    const fs::path home = std::getenv("QV_TEST_HOME");
    static std::string saves;
    saves = (home / "saves").string();
    fs::create_directories(saves);
    fs::create_directories(home / "copy1");
    fs::create_directories(home / "copy2");
    environ_cb = [](unsigned cmd, void *data)
    {
        if (cmd != VEXA_ENVIRONMENT_GET_SAVE_DIRECTORY)
        {
            return false;
        }
        *static_cast<const char **>(data) = saves.c_str();
        return true;
    };
    const std::string first = (home / "copy1" / "game.ndd").string();
    char save[4096];
    vexa_dd_save_path(first.c_str(), save, sizeof(save));
    EXPECT_EQ(std::string(save), saves + "/game.ndd.save");
    std::remove(save);
    {
        DiskDrive d(first);
        d.disk.data[1000] = 0x5A;
        d.dd.disk_dirty = 1;
        dd_flush_disk(&d.dd);
    }
    EXPECT_FALSE(fs::exists(first + ".save")) << "the save went beside the copy";
    const std::string second = (home / "copy2" / "game.ndd").string();
    {
        std::vector<char> blank(MAME_FORMAT_DUMP_SIZE, 0);
        std::ofstream(second, std::ios::binary).write(blank.data(), blank.size());
    }
    file_storage again{};
    ASSERT_EQ(vexa_dd_open_disk(&again, second.c_str()), 0);
    EXPECT_EQ(again.data[1000], 0x5A);
    EXPECT_EQ(std::string(again.filename), second);
    close_file_storage(&again);
    environ_cb = nullptr;
    std::remove(save);
}

// A save beside the disk is taken only when it holds a whole disk, by the size of the file read:
// a short save leaves the image in use. A look at the save by name before it is opened would let
// a writer put a short file in its place between the two, to be taken on the whole one's size:
// what is read is the whole save (or the image), never the short file (0x5A throughout).
TEST(DiskDrive, OnlyASaveOfAWholeDiskIsTaken)
{
    struct Case
    {
        const char *what;
        size_t save_size;
        bool replaced_after_look;
        uint8_t expected; // the byte at 1000: 0x5A from the save, 0 from the image
    };
    const Case cases[] = {
        {"a whole save", MAME_FORMAT_DUMP_SIZE, false, 0x5A},
        {"a short save", 4096, false, 0},
        {"a whole save, replaced by a short one once looked at", MAME_FORMAT_DUMP_SIZE, true, 0x5A},
    };
    const std::string path = temp_path("whole_save.ndd");
    const std::string save = path + ".save";
    const std::string short_save = path + ".short";
    {
        std::vector<char> blank(MAME_FORMAT_DUMP_SIZE, 0);
        std::ofstream(path, std::ios::binary).write(blank.data(), blank.size());
    }
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<char> saved(c.save_size, 0);
        saved[1000] = 0x5A;
        std::ofstream(save, std::ios::binary).write(saved.data(), saved.size());
        std::vector<char> short_bytes(4096, 0x5A);
        std::ofstream(short_save, std::ios::binary).write(short_bytes.data(), short_bytes.size());
        if (c.replaced_after_look)
        {
            g_replacement = short_save;
            g_replace_after_look = save;
        }
        file_storage disk{};
        ASSERT_EQ(vexa_dd_open_disk(&disk, path.c_str()), 0);
        g_replace_after_look.clear();
        EXPECT_EQ(disk.size, size_t(MAME_FORMAT_DUMP_SIZE));
        ASSERT_GT(disk.size, 1000u);
        EXPECT_EQ(disk.data[1000], c.expected);
        EXPECT_EQ(disk.data[1001], 0);
        EXPECT_EQ(std::string(disk.filename), path);
        close_file_storage(&disk);
    }
    std::remove(save.c_str());
    std::remove(short_save.c_str());
    std::remove(path.c_str());
}

// Another instance still writing the same disk's save holds its own temporary file beside it (here
// a folder under the plain "<save>.tmp" name, which a fixed temporary name would run into): this
// write goes through a name of its own, lands whole and leaves no temporary file behind.
TEST(DiskDrive, SaveIsWrittenBesideAnotherWritersTemporaryFile)
{
    std::filesystem::path folder = temp_path("dd_two_writers");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::string image = (folder / "game.ndd").string();
    char save[4096];
    vexa_dd_save_path(image.c_str(), save, sizeof(save));
    std::filesystem::create_directory(std::string(save) + ".tmp");

    std::vector<uint8_t> bytes(MAME_FORMAT_DUMP_SIZE);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    file_storage disk{bytes.data(), bytes.size(), strdup(image.c_str())};
    g_idd_disk_storage.save(&disk);
    std::free(disk.filename);

    std::ifstream f(save, std::ios::binary);
    std::vector<uint8_t> kept((std::istreambuf_iterator<char>(f)), {});
    EXPECT_TRUE(kept == bytes) << "the save file is not the disk image (" << kept.size()
                               << " bytes)";
    size_t entries = 0;
    for (const auto &e : std::filesystem::directory_iterator(folder))
        entries +=
            e.path().filename() != "game.ndd.save" && e.path().filename() != "game.ndd.save.tmp";
    EXPECT_EQ(entries, 0u) << "a temporary file was left behind";
}

TEST(DiskDrive, DmaStaysInsideTheBuffers)
{
    DiskDrive d(temp_path("dma.ndd"));
    std::vector<uint8_t> dram(0x10000, 0x77);
    // Lengths far beyond the 256-byte sector buffer and the IPL ROM.
    g_dd_dma_handler.dma_read(&d.dd, dram.data(), 0, 0x05000400, 0x1000);
    g_dd_dma_handler.dma_write(&d.dd, dram.data(), 0, 0x05000400, 0x1000);
    EXPECT_EQ(dram[0x100], 0x00) << "bytes past the sector buffer read as 0";
    g_dd_dma_handler.dma_write(&d.dd, dram.data(), 0, 0x06003FF0, 0x100);
    EXPECT_EQ(dram[0x20], 0x00);
}

TEST(DiskLayout, DevelopmentKitDumpRoundTrips)
{
    std::vector<uint8_t> sdk(SDK_FORMAT_DUMP_SIZE);
    for (size_t i = 0; i < sdk.size(); ++i)
    {
        sdk[i] = static_cast<uint8_t>((i * 2654435761u) >> 24);
    }
    sdk[5] = 0x00; // disk type 0
    for (unsigned z = 0; z < 16; ++z)
    {
        for (unsigned k = 0; k < 12; ++k)
        {
            sdk[0x20 + 12 * z + k] = static_cast<uint8_t>(10 + 3 * k);
        }
    }
    std::vector<uint8_t> mame(MAME_FORMAT_DUMP_SIZE);
    dd_convert_to_mame(mame.data(), sdk.data());
    // Defect track 10 of zone 0 is blank in the physical layout.
    EXPECT_EQ(mame[10 * 170 * 232 + 5], 0);
    std::vector<uint8_t> back(SDK_FORMAT_DUMP_SIZE);
    dd_convert_to_sdk(mame.data(), back.data());
    EXPECT_TRUE(back == sdk);
}

TEST(Rdram, ModuleRegistersAndCalibrationReads)
{
    TestMachine m;
    EXPECT_EQ(m.read(0x03F0000C), 0x04000000u) << "mode reads XOR 0xC0C0C0C0";
    EXPECT_TRUE(LogCapture::contains("Initializing 4 RDRAM modules for a total of 8 MB"));
    m.write(0x03F80008, 0); // broadcast delay write: calibration reads
    m.rdram_bytes_ptr()[0] = 0xAB;
    m.write(0x03F0000C, 0x80000000 ^ 0xC0C0C0C0); // module 0: mode bit 31, current control 0
    EXPECT_EQ(m.read(0x00000000), 0u);
    m.dev->r4300.new_dynarec_hot_state.regs[20] = 0x00400000;
    m.write(0x03F8000C, 0xC4C0C0C0); // broadcast mode write: plain reads, size check
    EXPECT_EQ(m.read(0x00000000), 0xABu);
    EXPECT_TRUE(LogCapture::contains("IPL3 detected 4 MB of RDRAM != 8 MB"));
    m.write(0x03F7FC0C, 0x12345678); // id field 0x1FF matches no module
    EXPECT_EQ(m.dev->rdram.regs[0][RDRAM_MODE_REG], 0xC4C0C0C0u);
}
