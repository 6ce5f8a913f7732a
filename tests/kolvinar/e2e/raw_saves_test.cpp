// Saves of one save memory alone, of that memory's own size, as players bring them from other
// programs, through quorvane_app on kolvinar_core: each goes into its memory's part of the save
// RAM and is the same file after the quit; a file of no size of the game's save memory is kept
// aside whole before the save of the whole block replaces it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/app_process.h"
#include "support/testroms.h"

namespace fs = std::filesystem;

namespace
{

// A test ROM whose header declares its save memory as homebrew does ("ED" at 0x3C, the type in
// the upper nibble of byte 0x3F), with its checksums changed so that the catalogue does not know
// it.
std::string rom_declaring(uint8_t declared)
{
    std::string rom = app_process::read_file((testsupport::testroms_dir() / "CPUADD.N64").string());
    rom[0x3C] = 'E';
    rom[0x3D] = 'D';
    rom[0x3F] = static_cast<char>(declared);
    for (int i = 0x10; i < 0x18; ++i)
    {
        rom[i] = static_cast<char>(rom[i] ^ 0x5A);
    }
    return rom;
}

std::vector<std::string> files_in(const fs::path &dir)
{
    std::vector<std::string> out;
    for (const auto &e : fs::directory_iterator(dir))
    {
        out.push_back(e.path().filename().string());
    }
    return out;
}

} // namespace

TEST(RawSaves, ASaveOfTheGamesOwnSizeStaysThatFileAndOthersAreKeptAside)
{
    const fs::path dir = fs::path(app_process::test_home()) / "raw_saves";
    const struct
    {
        const char *what;
        uint8_t declared;
        size_t size;
        bool raw; // written back as it came
    } cases[] = {
        {"4 Kbit EEPROM", 0x10, 512, true},
        {"16 Kbit EEPROM", 0x20, 2048, true},
        {"SRAM", 0x30, 32768, true},
        {"SRAM of three banks", 0x40, 98304, true},
        {"FlashRAM", 0x50, 131072, true},
        {"the whole block", 0x30, 296960, true},
        {"an EEPROM's save for an SRAM game", 0x30, 2048, false},
        {"a FlashRAM's save for a 4 Kbit EEPROM game", 0x10, 131072, false},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir);
        const fs::path saves = dir / "data" / "quorvane" / "saves";
        fs::create_directories(saves);
        app_process::write_file((dir / "game.z64").string(), rom_declaring(c.declared));
        std::string save(c.size, '\0');
        for (size_t i = 0; i < save.size(); ++i)
        {
            save[i] = static_cast<char>(i * 7 + i / 251 + 3);
        }
        app_process::write_file((saves / "game.srm").string(), save);
        app_process::write_file((dir / "app.cfg").string(),
                                "load_dummy_on_core_shutdown = \"false\"\n"
                                "config_save_on_exit = \"false\"\nvideo_driver = \"null\"\n");
        const std::string log = (dir / "log.txt").string();
        app_process::Process app(
            {QUORVANE_APP, "-L", KOLVINAR_CORE, "-c", (dir / "app.cfg").string(),
             (dir / "game.z64").string(), "--max-frames=3", "-v", "--log-file=" + log},
            (dir / "app.txt").string(),
            {"XDG_DATA_HOME=" + (dir / "data").string(), "DISPLAY=", "WAYLAND_DISPLAY="});
        ASSERT_TRUE(app.wait_exit()) << "still running";
        ASSERT_EQ(app.exit_code(), 0) << app_process::read_file((dir / "app.txt").string());
        const std::string text = app_process::read_file(log);
        const std::string now = app_process::read_file((saves / "game.srm").string());
        const std::vector<std::string> files = files_in(saves);
        if (c.raw)
        {
            EXPECT_EQ(now.size(), c.size);
            EXPECT_TRUE(now == save) << "the save came back changed";
            EXPECT_EQ(files.size(), 1u);
            if (c.size != 296960)
            {
                EXPECT_NE(text.find("(" + std::to_string(c.size) + " bytes): loaded into its part"),
                          std::string::npos)
                    << text;
            }
            continue;
        }
        EXPECT_EQ(now.size(), 296960u);
        EXPECT_NE(text.find("fewer than the 296960 of the core's save RAM"), std::string::npos)
            << text;
        ASSERT_EQ(files.size(), 2u);
        for (const std::string &f : files)
        {
            if (f != "game.srm")
            {
                EXPECT_TRUE(app_process::read_file((saves / f).string()) == save)
                    << "the file kept aside is not the player's";
            }
        }
    }
}
