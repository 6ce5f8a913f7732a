// The downloader's OK actions against a plain HTTP server on 127.0.0.1: listings with their
// sub-folder follow-up, files written below the folder of their kind, archives unpacked, and
// names that would leave that folder refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "1_base/configuration/configuration.h"
#include "1_base/services/host_config.h"
#include "6_menu/lists/menu_list_builder.h"
#include "frontend/1_base/tasks/loopback_http.h"
#include "ok_fixture.h"
#include "support/app_process.h"

namespace fs = std::filesystem;
using app_process::read_file;
using app_process::write_file;

namespace
{
class Downloads : public ok_test::OkTest
{
protected:
    void SetUp() override
    {
        OkTest::SetUp();
        www = dir_ / "www";
        assets = dir_ / "assets";
        fs::create_directories(www / "content");
        fs::create_directories(assets);
        settings_t *s = host_settings();
        std::snprintf(s->paths.core_assets_directory, sizeof(s->paths.core_assets_directory), "%s",
                      assets.c_str());
        s->bools.core_updater_auto_extract_archive = true;
    }
    void serve()
    {
        server =
            std::make_unique<loopback_http::Server>(www.string(), (dir_ / "server.log").string());
        ASSERT_TRUE(server->started());
        settings_t *s = host_settings();
        std::snprintf(s->paths.core_updater_buildbot_assets_url,
                      sizeof(s->paths.core_updater_buildbot_assets_url), "%s",
                      server->url().c_str());
    }
    std::string content_url() const
    {
        return server->url() + "/content";
    }
    // Downloads a file of the content list of the served "content" folder.
    void fetch(const char *name)
    {
        EXPECT_EQ(entry_ok_download(name, "", content_url().c_str(), 4441), 0);
    }
    void zip(const fs::path &out, const std::string &member, const std::string &text)
    {
        std::string script = "import zipfile\nwith zipfile.ZipFile('" + out.string() +
                             "', 'w', zipfile.ZIP_DEFLATED) as z:\n    z.writestr('" + member +
                             "', '" + text + "')\n";
        write_file((dir_ / "zip.py").string(), script);
        ASSERT_EQ(std::system(("python3 '" + (dir_ / "zip.py").string() + "'").c_str()), 0);
    }
    // Every file below root, as paths relative to it.
    static std::vector<std::string> files_below(const fs::path &root)
    {
        std::vector<std::string> out;
        for (const auto &e : fs::recursive_directory_iterator(root))
            if (e.is_regular_file())
                out.push_back(fs::relative(e.path(), root).string());
        std::sort(out.begin(), out.end());
        return out;
    }

    fs::path www, assets;
    std::unique_ptr<loopback_http::Server> server;
};

TEST_F(Downloads, ListingStoresTheIndexAndAsksForTheSubFolders)
{
    write_file((www / "content/.index").string(), "b.bin\nsub/a.bin\n../climb.bin\n");
    write_file((www / "content/.index-dirs").string(), "sub\n");
    serve();
    entry_ok_download_core_content(content_url().c_str(), "download_core_content", 0, 0, 0);
    ASSERT_TRUE(run());
    std::string log = read_file((dir_ / "server.log").string());
    EXPECT_NE(log.find("GET /content/.index HTTP"), std::string::npos) << log;
    EXPECT_NE(log.find("GET /content/.index-dirs HTTP"), std::string::npos) << log;

    // The stored listing is what the content list shows; the climbing line is left out.
    ASSERT_TRUE(build(MENU_LIST_CORE_CONTENT));
    EXPECT_EQ(paths(), (lists_test::strings{"b.bin", "sub/a.bin"}));

    // The content-folder listing already names ".index-dirs": nothing follows it.
    fs::create_directories(www / "cores");
    write_file((www / "cores/.index-dirs").string(), "x\n");
    entry_ok_download_core_content_dirs("", "download_core_content_dirs", 0, 0, 0);
    ASSERT_TRUE(run());
    log = read_file((dir_ / "server.log").string());
    EXPECT_NE(log.find("GET /cores/.index-dirs HTTP"), std::string::npos);
    EXPECT_EQ(log.find("GET /.index-dirs HTTP"), std::string::npos);
}

TEST_F(Downloads, ARemoteFolderOpensItsListingWhateverItsOwnReply)
{
    // The folder itself answers 404 (no index page); its listing is fetched all the same.
    fs::create_directories(www / "content/sub");
    write_file((www / "content/sub/.index").string(), "x.bin\n");
    serve();
    EXPECT_EQ(entry_ok_download_url("nothing_here", content_url().c_str(), 25, 0, 0), 0);
    EXPECT_EQ(entry_ok_download_url("sub", content_url().c_str(), 25, 0, 0), 0);
    ASSERT_TRUE(run());
    std::string log = read_file((dir_ / "server.log").string());
    for (const char *request :
         {"GET /content/nothing_here HTTP", "GET /content/nothing_here/.index HTTP",
          "GET /content/sub HTTP", "GET /content/sub/.index HTTP",
          "GET /content/sub/.index-dirs HTTP"})
        EXPECT_NE(log.find(request), std::string::npos) << request << "\n" << log;
}

TEST_F(Downloads, FilesLandBelowTheTargetWithTheirSubFolders)
{
    fs::create_directories(www / "content/sub/dir");
    write_file((www / "content/sub/dir/file.bin").string(), "payload");
    serve();
    fetch("sub/dir/file.bin");
    ASSERT_TRUE(run());
    EXPECT_EQ(read_file((assets / "sub/dir/file.bin").string()), "payload")
        << (ok_test::osd_seen().empty() ? "" : ok_test::osd_seen().back());

    // A missing file is reported on screen, and the action itself still answers 0.
    fetch("missing.bin");
    ASSERT_TRUE(run());
    EXPECT_TRUE(shown("Download of 'missing.bin' failed: Download failed."))
        << ok_test::osd_seen().size();
    EXPECT_FALSE(fs::exists(assets / "missing.bin"));
}

TEST_F(Downloads, ArchivesAreUnpackedAndOnlyGoodOnesRemoved)
{
    zip(www / "content/pack.zip", "inner/a.txt", "from the archive");
    write_file((www / "content/bad.zip").string(), "PK\x03\x04 this is not an archive");
    serve();
    fetch("pack.zip");
    ASSERT_TRUE(run());
    EXPECT_EQ(read_file((assets / "inner/a.txt").string()), "from the archive");
    EXPECT_FALSE(fs::exists(assets / "pack.zip"));

    fetch("bad.zip");
    ASSERT_TRUE(run());
    EXPECT_TRUE(fs::exists(assets / "bad.zip"));
    EXPECT_TRUE(shown("Decompression failed."));

    // With extraction off the archive is written and kept as it came.
    host_settings()->bools.core_updater_auto_extract_archive = false;
    fs::remove_all(assets / "inner");
    fetch("pack.zip");
    ASSERT_TRUE(run());
    EXPECT_TRUE(fs::exists(assets / "pack.zip"));
    EXPECT_FALSE(fs::exists(assets / "inner"));
}

TEST_F(Downloads, NamesThatLeaveTheTargetAreRefused)
{
    write_file((www / "evil").string(), "outside");
    write_file((www / "content/ok.bin").string(), "inside");
    serve();
    for (const char *name : {"../evil", "/abs", "sub/../../evil", "c:evil", "\\evil", ""})
    {
        SCOPED_TRACE(name);
        ok_test::osd_seen().clear();
        fetch(name);
        ASSERT_TRUE(run());
        EXPECT_TRUE(shown(std::string("Download of '") + name + "' failed: Invalid file name."));
    }
    fetch("ok.bin");
    ASSERT_TRUE(run());
    EXPECT_EQ(files_below(dir_ / "assets"), (std::vector<std::string>{"ok.bin"}));
    EXPECT_FALSE(fs::exists(dir_ / "evil"));
    EXPECT_FALSE(fs::exists("/abs"));
    std::string log = read_file((dir_ / "server.log").string());
    EXPECT_EQ(log.find("evil"), std::string::npos) << "a refused name was requested";
}

TEST(DownloadNames, ConfinedNames)
{
    const struct
    {
        const char *name;
        bool ok;
    } cases[] = {{"a.bin", true},      {"sub/dir/a.bin", true},
                 {"..a", true},        {"a..", true},
                 {"sub\\a.bin", true}, {"..", false},
                 {"../a", false},      {"a/..", false},
                 {"a/../../b", false}, {"a\\..\\b", false},
                 {"/a", false},        {"\\a", false},
                 {"C:\\a", false},     {"", false},
                 {nullptr, false}};
    for (const auto &c : cases)
        EXPECT_EQ(menu_download_name_is_confined(c.name), c.ok) << (c.name ? c.name : "(null)");
}
} // namespace
