// quorvane_app on the test core against a fake achievements service on loopback: the content is
// identified, the player logs in, an achievement unlocks and a leaderboard entry is submitted
// from the core's frame counter; the token is stored protected and no secret reaches the log.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <chrono>
#include <string>

#include "frontend/5_host/cheevos/fake_service.h"
#include "support/udp_app.h"

namespace
{

using namespace std::chrono_literals;

std::string md5hex(const std::string &text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(text.data(), text.size(), digest, &len, EVP_md5(), nullptr);
    char hex[33];
    for (unsigned i = 0; i < 16; i++)
        snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    return hex;
}

bool has_line(const FakeService &s, const std::string &prefix)
{
    for (const std::string &line : s.requests())
        if (line.compare(0, prefix.size(), prefix) == 0)
            return true;
    return false;
}

int count_lines(const FakeService &s, const std::string &prefix)
{
    int n = 0;
    for (const std::string &line : s.requests())
        n += line.compare(0, prefix.size(), prefix) == 0;
    return n;
}

// The test core counts frames at address 8: its low byte cycles through 0-255.
const char *kPatch =
    R"json({"Success":true,"PatchData":{"ID":77,"Title":"Test core game","ConsoleID":0,
  "Achievements":[{"ID":11,"MemAddr":"0xH0008=200","Title":"Two hundred","Description":"d","Points":5,"BadgeName":"00011","Flags":3}],
  "Leaderboards":[{"ID":21,"Mem":"STA:0xH0008=10::CAN:0xH0008=250::SUB:0xH0008=20::VAL:0xH0008","Format":"VALUE","Title":"LB","Description":"x"}]}})json";

TEST(CheevosApp, UnlockAndLeaderboardReachTheService)
{
    std::string dir = udp_app::home() + "/cheevos_app";
    ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    udp_app::write_file(dir + "/content.bin", std::string(512, 'q'));
    udp_app::write_file(dir + "/patch.json", kPatch);
    FakeService service(dir + "/content.bin", dir + "/patch.json");
    ASSERT_GT(service.port, 0);
    std::string base = "http://127.0.0.1:" + std::to_string(service.port) + "/";
    std::string config = "cheevos_enable = \"true\"\ncheevos_hardcore_mode_enable = \"true\"\n"
                         "cheevos_leaderboards_enable = \"true\"\ncheevos_username = \"player\"\n"
                         "cheevos_password = \"hunter2 secret\"\ncheevos_request_url = \"" +
                         base +
                         "\"\n"
                         "cheevos_verbose_enable = \"true\"\nconfig_save_on_exit = \"true\"\n";
    {
        udp_app::App app(dir, 0, true, config);
        EXPECT_TRUE(app_process::wait_until(
            [&] { return count_lines(service, "POST /dorequest.php?r=awardachievement") >= 2; }));
        EXPECT_TRUE(app_process::wait_until(
            [&] { return has_line(service, "POST /dorequest.php?r=submitlbentry"); }));
    }
    const std::string award = "POST /dorequest.php?r=awardachievement&u=player&a=11&h=1&m=" +
                              md5hex(std::string(512, 'q')) + " t=TOKEN777";
    EXPECT_EQ(count_lines(service, award), 2); // the 500 was answered by sending it again
    EXPECT_TRUE(has_line(service, "POST /dorequest.php?r=submitlbentry&u=player&i=21&s=20&v=" +
                                      md5hex("21player20") + " t=TOKEN777"));
    EXPECT_EQ(count_lines(service, "POST /dorequest.php?r=login"), 1);

    std::string cfg = app_process::read_file(dir + "/cmd.cfg");
    std::string log =
        app_process::read_file(dir + "/log.txt") + app_process::read_file(dir + "/stdout.txt");
    EXPECT_NE(cfg.find("cheevos_token"), std::string::npos);
    // The verbose summary once the unlock lists are in.
    EXPECT_NE(log.find("[ACHIEVEMENTS]: 0 of 1 achievements unlocked."), std::string::npos);
    for (const char *secret : {"TOKEN777", "hunter2"})
    {
        EXPECT_EQ(cfg.find(secret), std::string::npos) << secret;
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    }
    for (const std::string &line : service.requests())
        EXPECT_EQ(line.substr(0, line.find(' ', 5)).find("TOKEN777"), std::string::npos) << line;
}

} // namespace
