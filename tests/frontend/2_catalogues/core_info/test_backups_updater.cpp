/*
 * Checks two ways a core library is handled on disk: backups whose file names carry all their
 * data, and a download index turned into a list of installable cores. The backup tests build
 * names, then take type, checksum and restore path back out of them, and list a backup folder by
 * date. The updater test feeds one index text with good and bad lines to the parser, then looks at
 * the entries that survive and where they would be written. Real files are made first where the
 * code under test looks at the disk.
 */
#include "2_catalogues/core_info/core_backup.h"
#include "2_catalogues/core_info/core_updater_list.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
// Empties the folder before use, so files left by an earlier run cannot change a count or a
// listing. QV_TEST_HOME must be set.
std::string fresh_dir(const char *name)
{
    std::filesystem::path p = std::filesystem::path(std::getenv("QV_TEST_HOME")) / "backups" / name;
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p.string();
}

void touch(const std::string &path, const std::string &text = "x")
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}
} // namespace

TEST(CoreBackup, PathsTypesCrcAndRestoreTarget)
{
    std::string dir = fresh_dir("paths");
    std::string core = dir + "/cores/alpha_vantric.so";
    touch(core);
    char path[4096];
    ASSERT_TRUE(core_backup_get_backup_path(core.c_str(), 0xabc, CORE_BACKUP_MODE_MANUAL, "", path,
                                            sizeof(path)));
    std::string p = path;
    EXPECT_EQ(p.rfind(dir + "/cores/core_backups/alpha_vantric/alpha_vantric.so.", 0), 0u);
    // The last 16 characters hold the checksum padded to eight hex digits, the mode (0 for manual)
    // and the extension. The timestamp before them changes from run to run, so it is not compared.
    EXPECT_EQ(p.substr(p.size() - 16), ".00000abc.0.vcbk");
    // A folder given by the caller replaces the core's own folder as the parent of core_backups.
    ASSERT_TRUE(core_backup_get_backup_path(core.c_str(), 1, CORE_BACKUP_MODE_AUTO,
                                            (dir + "/assets").c_str(), path, sizeof(path)));
    EXPECT_EQ(std::string(path).rfind(dir + "/assets/core_backups/alpha_vantric/", 0), 0u);

    std::string bdir = dir + "/b/";
    // The extension may be in capitals, but one more dot in the core's name breaks the split into
    // dot-separated fields, so that file is no backup.
    struct
    {
        const char *name;
        core_backup_type type;
    } const cases[] = {
        {"alpha_vantric.so.20210613T213739.00000abc.0.VCBK", CORE_BACKUP_TYPE_ARCHIVE},
        {"alpha.vantric.so.20210613T213739.00000abc.0.vcbk", CORE_BACKUP_TYPE_INVALID},
        {"x.so", CORE_BACKUP_TYPE_LIB},
        {"x.dll", CORE_BACKUP_TYPE_INVALID},
    };
    for (const auto &c : cases)
    {
        // The file has to exist: below, missing.so has a good library name and is still invalid.
        touch(bdir + c.name);
        EXPECT_EQ(core_backup_get_backup_type((bdir + c.name).c_str()), c.type) << c.name;
    }
    EXPECT_EQ(core_backup_get_backup_type((bdir + "missing.so").c_str()), CORE_BACKUP_TYPE_INVALID);

    // Starts at 1 so that the 0 expected after the failed call shows that the function wrote to
    // it.
    uint32_t crc = 1;
    std::string zero = bdir + "alpha_vantric.so.20210613T213739.00000000.0.vcbk";
    std::string upper = bdir + "alpha_vantric.so.20210613T213739.0X00000ABC.1.vcbk";
    touch(zero);
    touch(upper);
    EXPECT_FALSE(core_backup_get_backup_crc(zero.c_str(), &crc));
    EXPECT_EQ(crc, 0u);
    EXPECT_TRUE(core_backup_get_backup_crc(upper.c_str(), &crc));
    EXPECT_EQ(crc, 0xabcu);

    char target[4096];
    EXPECT_EQ(core_backup_get_core_path(upper.c_str(), "/cores", target, sizeof(target)),
              CORE_BACKUP_TYPE_ARCHIVE);
    // The timestamp and all that follows are cut from the backup's name, and the rest is joined to
    // the given folder.
    EXPECT_STREQ(target, "/cores/alpha_vantric.so");
}

TEST(CoreBackup, ListIsOldestFirstAndSkipsForeignFiles)
{
    std::string dir = fresh_dir("list");
    std::string core = dir + "/alpha_vantric.so";
    touch(core);
    std::string b = dir + "/core_backups/alpha_vantric/";
    // The newer backup is written first, so neither creation order nor checksum order would give
    // the expected result; only the date in the name does.
    touch(b + "alpha_vantric.so.20210101T000000.00000001.1.vcbk");
    touch(b + "alpha_vantric.so.20200101T000000.00000002.0.vcbk");
    touch(b + "notes.vcbk");
    core_backup_list_t *list = core_backup_list_init(core.c_str(), "");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size, 2u);
    EXPECT_EQ(list->entries[0].date.year, 2020u);
    EXPECT_EQ(list->entries[0].crc, 2u);
    EXPECT_EQ(list->entries[1].backup_mode, 1u);
    core_backup_list_free(list);
}

TEST(CoreUpdater, IndexLinesEntriesAndUnsafeNames)
{
    std::string dir = fresh_dir("updater");
    std::string cores = dir + "/cores", info = dir + "/info";
    std::filesystem::create_directories(cores);
    touch(info + "/beta_vantric.info",
          "display_name = \"Beta\"\ndescription = \"B core\"\nlicense = \"GPL|MIT\"\n");
    // Three lines should survive: alpha, the first beta and my%20core. A carriage return, a 0x
    // prefix and extra tokens are accepted; a repeated file name, a zero checksum, a name with a
    // path in it, a bare dot-dot and a line with too few tokens are dropped.
    const std::string index = "2021-06-13 00000abc alpha_vantric.so.zip\r\n"
                              "\n"
                              "2021-06-14 0x1f beta_vantric.so.zip extra tokens\n"
                              "2021-06-14 1f beta_vantric.so.zip\n"       // duplicate
                              "2021-06-15 00000000 zero_vantric.so.zip\n" // CRC 0
                              "2021-06-15 12 ../../evil_vantric.so\n"
                              "2021-06-15 12 sub/evil_vantric.so\n"
                              "2021-06-15 12 ..\n"
                              "bad line\n"
                              "2021-06-16 12 my%20core_vantric.so.zip\n";
    core_updater_list_t list{};
    ASSERT_TRUE(core_updater_list_parse_network_data(
        &list, cores.c_str(), info.c_str(), "http://host/cores", index.data(), index.size()));
    ASSERT_EQ(core_updater_list_size(&list), 3u);
    const core_updater_list_entry_t *e;
    // Sorting ignores case: by plain byte values "Beta" would come before "alpha_vantric.so.zip".
    // Alpha has no information file, so its file name serves as display name and it counts as
    // experimental.
    ASSERT_TRUE(core_updater_list_get_index(&list, 0, &e)); // sorted by display name
    EXPECT_STREQ(e->display_name, "alpha_vantric.so.zip");
    EXPECT_TRUE(e->is_experimental);
    EXPECT_EQ(std::string(e->local_core_path), cores + "/alpha_vantric.so");
    EXPECT_EQ(std::string(e->local_info_path), info + "/alpha_vantric.info");
    EXPECT_EQ(e->crc, 0xabcu);
    ASSERT_TRUE(core_updater_list_get_index(&list, 1, &e));
    EXPECT_STREQ(e->display_name, "Beta");
    EXPECT_FALSE(e->is_experimental);
    ASSERT_NE(e->licenses_list, nullptr);
    EXPECT_EQ(e->licenses_list->size, 2u);
    EXPECT_EQ(e->date.day, 14u);
    ASSERT_TRUE(core_updater_list_get_index(&list, 2, &e));
    // The index name is taken literally, so its percent sign is itself encoded: %20 becomes %2520
    // in the address.
    EXPECT_STREQ(e->remote_core_path, "http://host/cores/my%2520core_vantric.so.zip");
    // The loop ends when the index passes the last entry and the call returns false. Each local
    // path must stay inside the cores folder.
    for (size_t i = 0; core_updater_list_get_index(&list, i, &e); i++)
        EXPECT_EQ(std::string(e->local_core_path).rfind(cores + "/", 0), 0u) << e->remote_filename;
    core_updater_list_free(&list);
    EXPECT_FALSE(core_updater_list_parse_network_data(&list, cores.c_str(), info.c_str(),
                                                      "http://host", "\n\n", 2));
}
