// quorvane_app on the test core, saving its configuration at exit: what the command line or an
// appended file set is in force for the run only, and the main file keeps its own values (or goes
// on without the key) at the save.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace
{

std::string read_text(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void write_text(const std::string &path, const std::string &text)
{
    std::ofstream f(path, std::ios::binary);
    f << text;
}

// The value of a key in configuration text; "<absent>" when the key is not there.
std::string value_of(const std::string &text, const std::string &key)
{
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, key.size() + 3, key + " = ") == 0)
        {
            std::string v = line.substr(key.size() + 3);
            if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
                v = v.substr(1, v.size() - 2);
            return v;
        }
    return "<absent>";
}

TEST(ConfigSources, RunOnlyValuesAreNotSavedIntoTheMainFile)
{
    const char *h = std::getenv("QV_TEST_HOME");
    std::string dir = std::string(h ? h : "/tmp") + "/e2e_config_sources";
    ASSERT_EQ(
        std::system(
            ("rm -rf '" + dir + "' && mkdir -p '" + dir + "/data' '" + dir + "/cores'").c_str()),
        0);
    write_text(dir + "/content.bin", std::string(1000, 'c'));
    write_text(dir + "/extra.cfg",
               "menu_driver = \"null\"\nfps_show = \"true\"\nnetwork_cmd_enable = \"true\"\n");
    const std::string main_text =
        "config_save_on_exit = \"true\"\nload_dummy_on_core_shutdown = \"false\"\n"
        "menu_driver = \"bitgui\"\nfps_show = \"false\"\n";
    struct
    {
        const char *source;
        std::string args;
        // The keys the source sets, with what the main file must hold after the run.
        std::map<std::string, std::string> expect;
    } cases[] = {
        // With the null menu the run needs content to count its frames.
        {"--appendconfig",
         "--appendconfig='" + dir + "/extra.cfg' -L '" TESTCORE_PATH "' content.bin",
         {{"menu_driver", "bitgui"}, {"fps_show", "false"}, {"network_cmd_enable", "<absent>"}}},
        {"-v", "-v", {{"log_verbosity", "<absent>"}}},
        {"--port", "--port=23456", {{"netplay_ip_port", "<absent>"}}},
        {"-L", "-L '" + dir + "/cores'", {{"vantric_directory", "<absent>"}}},
    };
    for (const auto &c : cases)
    {
        std::string config = dir + "/main.cfg";
        write_text(config, main_text);
        std::string cmd = "cd '" + dir + "' && env XDG_DATA_HOME='" + dir +
                          "/data' timeout 120 '" QUORVANE_APP "' -c '" + config + "' " + c.args +
                          " --max-frames=5 --log-file='" + dir + "/log.txt' > '" + dir +
                          "/stdout.txt' 2>&1";
        int rc = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0)
            << c.source << ": " << read_text(dir + "/log.txt");
        std::string saved = read_text(config);
        // The run did save the file.
        ASSERT_NE(value_of(saved, "video_driver"), "<absent>") << c.source;
        for (const auto &e : c.expect)
            EXPECT_EQ(value_of(saved, e.first), e.second) << c.source << " " << e.first;
    }
}

} // namespace
