// quorvane_app headless on the test core with user_language set in its configuration: the log
// lines that the catalogue words appear in the chosen language.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/udp_app.h"

namespace
{
std::string fresh_dir(const std::string &name)
{
    std::string dir = udp_app::home() + "/language_" + name;
    std::string cmd = "rm -rf '" + dir + "' && mkdir -p '" + dir + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    udp_app::write_file(dir + "/content.bin", std::string(64, '\x5a'));
    return dir;
}
} // namespace

TEST(LanguageE2E, CommandInterfaceLineInTheConfiguredLanguage)
{
    struct
    {
        const char *name;
        unsigned language;
        const char *line;
    } const cases[] = {
        {"polish", 14, "Wprowadzanie interfejsu poleceń na porcie"},
        {"italian", 5, "Portare l'interfaccia di comando sulla porta"},
        {"portugal", 8, "Trazendo a interface de comando na porta"},
        {"english", 0, "Bringing up command interface on port"},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string dir = fresh_dir(c.name);
        // Port 0: the system picks the port; the line names the port asked for.
        udp_app::App app(dir, 0, true, "user_language = \"" + std::to_string(c.language) + "\"\n");
        const std::string want = std::string(c.line) + " 0.";
        EXPECT_TRUE(app_process::wait_for_text(dir + "/log.txt", want))
            << app_process::read_file(dir + "/log.txt");
    }
}

TEST(LanguageE2E, PolishRejectsAPortOutsideTheRange)
{
    const std::string dir = fresh_dir("nodevice");
    udp_app::write_file(
        dir + "/pl.cfg",
        "user_language = \"14\"\nconfig_save_on_exit = \"false\"\nvideo_driver = \"null\"\n");
    app_process::Process p({QUORVANE_APP, "-c", dir + "/pl.cfg", "-v", "--nodevice=17", "-L",
                            TESTCORE_PATH, dir + "/content.bin"},
                           dir + "/stdout.txt");
    ASSERT_TRUE(p.wait_exit());
    EXPECT_NE(p.exit_code(), 0);
    EXPECT_NE(
        app_process::read_file(dir + "/stdout.txt").find("Odłącz urządzenie od poprawnego portu."),
        std::string::npos)
        << app_process::read_file(dir + "/stdout.txt");
}
