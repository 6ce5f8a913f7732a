// The achievements service's answers (lookup, patch data, unlock lists) and the requests sent
// to it (encoding, the keys of each request, secrets kept out of URLs).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/time.h>
#include <sys/utsname.h>
#include <vector>

#include "1_base/services/paths.h"
#include "3_core/core_impl.h"
#include "5_host/cheevos/cheevos.h"
#include "5_host/cheevos/cheevos_badges.h"
#include "5_host/cheevos/cheevos_json.h"
#include "5_host/cheevos/cheevos_request.h"

namespace
{

TEST(CheevosJson, LookupTakesTheFirstScalarAfterAMatchingKey)
{
    // size is what the lookup is told about the buffer, terminator included, not the real 64 bytes
    // of dest. "abcdef" needs 7, so a size of 6 fails; "null" just fits in 5, while "false" needs
    // 6.
    struct Case
    {
        const char *json;
        uint32_t key;
        size_t size;
        int result;
        const char *value;
    };
    const char *nested = "{\"Success\":true,\"Game\":{\"GameID\":1234},\"GameID\":99}";
    // A match is taken in document order at whatever depth, so the nested 1234 wins over the outer
    // 99. A value too long for the buffer does not end the search: "toolongvalue" is passed over
    // at size 8 and the later, nested "ok" is returned. The bare words null and false come back as
    // text, the escaped carriage return is dropped from "a\rb", and text after the document does
    // no harm.
    const Case cases[] = {
        {nested, CHEEVOS_JSON_KEY_GAMEID, 32, 0, "1234"},
        {"{\"Token\":\"abcdef\"}", CHEEVOS_JSON_KEY_TOKEN, 32, 0, "abcdef"},
        {"{\"Token\":\"abcdef\"}", CHEEVOS_JSON_KEY_TOKEN, 6, -1, ""}, // too long for the buffer
        {"{\"Token\":\"toolongvalue\",\"x\":{\"Token\":\"ok\"}}", CHEEVOS_JSON_KEY_TOKEN, 8, 0,
         "ok"},
        {"{\"Error\":null}", CHEEVOS_JSON_KEY_ERROR, 5, 0, "null"},
        {"{\"Error\":false}", CHEEVOS_JSON_KEY_ERROR, 6, 0, "false"},
        {"{\"Error\":false}", CHEEVOS_JSON_KEY_ERROR, 5, -1, ""},
        {"{\"Other\":1}", CHEEVOS_JSON_KEY_ERROR, 32, -1, ""},
        {"<html>502 Bad Gateway</html>", CHEEVOS_JSON_KEY_ERROR, 32, -1, ""},
        {"{\"Token\":\"a\\rb\"} trailing", CHEEVOS_JSON_KEY_TOKEN, 32, 0, "ab"},
    };
    for (const Case &c : cases)
    {
        // The buffer starts non-empty, so the cases that expect "" show that a failed lookup
        // clears it and does not just leave it alone.
        char dest[64] = "junk";
        EXPECT_EQ(cheevos_json_get_value(c.json, c.key, dest, c.size), c.result) << c.json;
        EXPECT_STREQ(dest, c.value) << c.json;
    }
}

// Flags choose the list: 3 goes to core, 5 to unofficial, and 7 to neither. In this raw string the
// \n of the rich presence script is a two-character JSON escape, which the parser must turn into a
// real line break.
const char *kPatch = R"({"Success":true,"PatchData":{
  "ID":1001,"Title":"Test Game","ConsoleID":2,
  "RichPresencePatch":"Display:\nPlaying",
  "Achievements":[
    {"ID":11,"MemAddr":"0xH0010=1","Title":"First","Description":"d1","Points":5,"BadgeName":"00123","Flags":3},
    {"ID":12,"MemAddr":"0xH0011=2","Title":"Second","Description":"d2","Points":10,"BadgeName":"00124","Flags":5},
    {"ID":13,"MemAddr":"0xH0012=3","Title":"Dropped","Description":"d3","Points":1,"BadgeName":"1","Flags":7},
    {"ID":"14","MemAddr":"0xH0013=3","Title":"Quoted id","Description":"d4","Points":1,"BadgeName":"2","Flags":3}
  ],
  "Leaderboards":[
    {"ID":21,"Mem":"STA:0xH00=1::CAN:0xH00=2::SUB:0xH00=3::VAL:0xH01","Format":"SCORE","Title":"Best","Description":"lb"},
    {"Mem":"STA:1=1::CAN:0=1::SUB:0=1::VAL:1","Title":"No id","Description":"dropped"}
  ]}})";

TEST(CheevosJson, PatchDataFillsTheListsByFlags)
{
    cheevos_patchdata_t p;
    ASSERT_EQ(cheevos_json_parse_patchdata(kPatch, &p), 0);
    EXPECT_EQ(p.game_id, 1001u);
    EXPECT_EQ(p.console_id, 2u);
    EXPECT_STREQ(p.title, "Test Game");
    EXPECT_STREQ(p.richpresence_script, "Display:\nPlaying");
    // The counts are asserted, not just expected, before the lists are indexed: with fewer entries
    // the lines below would read past the end.
    ASSERT_EQ(p.core_count, 2u);
    EXPECT_EQ(p.core[0].id, 11u);
    EXPECT_STREQ(p.core[0].memaddr, "0xH0010=1");
    EXPECT_STREQ(p.core[0].badge, "00123");
    EXPECT_EQ(p.core[0].points, 5u);
    EXPECT_EQ(p.core[1].id, 0u); // the id written as a string is ignored
    // An entry whose id could not be read still takes its place in the list, with id 0, because
    // its Flags are 3. The leaderboard without an ID is treated differently: it is left out, which
    // is why the count below is 1.
    EXPECT_STREQ(p.core[1].title, "Quoted id");
    ASSERT_EQ(p.unofficial_count, 1u);
    EXPECT_EQ(p.unofficial[0].id, 12u);
    ASSERT_EQ(p.leaderboard_count, 1u);
    EXPECT_EQ(p.leaderboards[0].id, 21u);
    EXPECT_STREQ(p.leaderboards[0].title, "Best");
    EXPECT_NE(p.leaderboards[0].format, 0); // SCORE, not the plain value format
    cheevos_free_patchdata(&p);
    // Freeing also resets the pointer and the count, so the struct does not go on pointing at
    // released memory.
    EXPECT_EQ(p.core, nullptr);
    EXPECT_EQ(p.core_count, 0u);
}

TEST(CheevosJson, BrokenPatchDocumentsFail)
{
    // "Success":false fails the document even though PatchData follows it. The second document has
    // an achievement without MemAddr and Points, the third a leaderboard without Format and
    // Description, and the fourth ends inside its array.
    const char *cases[] = {
        R"({"Success":false,"Error":"Unknown game","PatchData":{"ID":1,"Achievements":[]}})",
        R"({"Achievements":[{"ID":1,"Flags":3,"Title":"t","Description":"d","BadgeName":"b"}]})",
        R"({"Leaderboards":[{"ID":5,"Title":"t","Mem":"x"}]})",
        R"({"Achievements":[)",
        "not json",
    };
    for (const char *json : cases)
    {
        // The struct is left uninitialised on purpose of the check: the null pointers seen after a
        // failure can come only from the parser setting them, so a caller need not clear the
        // struct first.
        cheevos_patchdata_t p;
        EXPECT_EQ(cheevos_json_parse_patchdata(json, &p), -1) << json;
        EXPECT_EQ(p.core, nullptr) << json;
        EXPECT_EQ(p.title, nullptr) << json;
    }
}

TEST(CheevosJson, UnlockListsTakeNumbersDirectlyInArrays)
{
    std::vector<uint32_t> ids;
    // The lambda captures nothing and reaches the vector through the user pointer, which must
    // therefore be the address of ids in the calls below.
    auto collect = [](uint32_t id, void *ud)
    { static_cast<std::vector<uint32_t> *>(ud)->push_back(id); };
    // The key names do not matter, only the place of a number: 7 and 40 are reported though they
    // stand under "x" and "Other", while 8 is the value of an object member and 30 comes after the
    // nested object.
    EXPECT_TRUE(cheevos_json_parse_unlocks(
        R"({"Success":true,"UserUnlocks":[11,12,{"x":[7],"y":8},30],"Other":[40]})", collect,
        &ids));
    // After the object inside the first array, its later numbers are no longer direct members.
    EXPECT_EQ(ids, (std::vector<uint32_t>{11, 12, 7, 40}));
    ids.clear();
    EXPECT_FALSE(cheevos_json_parse_unlocks("garbage", collect, &ids));
    EXPECT_TRUE(ids.empty());
}

TEST(CheevosRequest, EncodingAndItsLimits)
{
    char out[32];
    EXPECT_EQ(ach_url_encode(out, sizeof(out), "a b&c"), 0);
    EXPECT_STREQ(out, "a+b%26c");
    // Letters, digits and the four marks ~ - . _ pass unchanged; other bytes become % and two
    // lowercase hex digits. The byte 0xe9 is negative where char is signed, and must still give
    // exactly "%e9".
    EXPECT_EQ(ach_url_encode(out, sizeof(out), "~-._Az09\xe9/"), 0);
    EXPECT_STREQ(out, "~-._Az09%e9%2f");
    // The size includes the terminator: "abc" fills the 4 bytes exactly and "abcd" would need 5.
    EXPECT_EQ(ach_url_encode(out, 4, "abc"), 0);
    EXPECT_EQ(ach_url_encode(out, 4, "abcd"), -1);
    EXPECT_EQ(ach_url_encode(out, 4, "a&"), -1); // an escape needs four bytes of room
}

TEST(CheevosRequest, SecretsGoInTheBodyOnly)
{
    const char *base = "https://svc.example/";
    cheevos_http_request_t r;
    ASSERT_EQ(ach_url_login_with_password(&r, base, "user one", "p@ss word"), 0);
    EXPECT_STREQ(r.url, "https://svc.example/dorequest.php?r=login&u=user+one");
    EXPECT_STREQ(r.body, "p=p%40ss+word");
    ASSERT_EQ(ach_url_login_with_token(&r, base, "u", "TOKEN123"), 0);
    EXPECT_STREQ(r.url, "https://svc.example/dorequest.php?r=login&u=u");
    EXPECT_STREQ(r.body, "t=TOKEN123");

    ASSERT_EQ(ach_url_gameid(&r, base, "0123456789abcdef0123456789abcdef"), 0);
    EXPECT_STREQ(r.url,
                 "https://svc.example/dorequest.php?r=gameid&m=0123456789abcdef0123456789abcdef");
    // The same request struct was last filled by a login, so an empty body here shows that a
    // builder clears the token left by the one before.
    EXPECT_STREQ(r.body, "");

    const std::string hash(32, 'a');
    // The builder call is an argument of check, so it has already filled r when the body reads it
    // through the reference capture. The token is expected in the body and the URL is compared
    // whole, so a token leaking into the query would fail.
    auto check = [&](int rc, const char *query)
    {
        EXPECT_EQ(rc, 0) << query;
        EXPECT_EQ(r.url, std::string(base) + "dorequest.php?" + query);
        EXPECT_STREQ(r.body, "t=TOK");
    };
    check(ach_url_patch(&r, base, "u", "TOK", 77), "r=patch&u=u&g=77");
    check(ach_url_get_unlock_list(&r, base, "u", "TOK", 77, true), "r=unlocks&u=u&g=77&h=1");
    check(ach_url_post_activity(&r, base, "u", "TOK", 77), "r=postactivity&u=u&a=3&m=77");
    check(ach_url_award_achievement(&r, base, "u", "TOK", 11, true, hash.c_str()),
          ("r=awardachievement&u=u&a=11&h=1&m=" + hash).c_str());
    // With "N/A" in place of a hash the m key is left out altogether, not sent empty, and false is
    // written as h=0.
    check(ach_url_award_achievement(&r, base, "u", "TOK", 11, false, "N/A"),
          "r=awardachievement&u=u&a=11&h=0");
    // v is the MD5 of "5abc100".
    check(ach_url_submit_lboard(&r, base, "abc", "TOK", 5, 100),
          "r=submitlbentry&u=abc&i=5&s=100&v=65ccc17a66946203b9c385e915c922d8");
    // A negative score keeps its minus sign in s, so it must be formatted as a signed number.
    check(ach_url_submit_lboard(&r, base, "abc", "TOK", 5, -3),
          "r=submitlbentry&u=abc&i=5&s=-3&v=50fb7edcc83707fe5c74e8725e1944a5");
}

TEST(CheevosRequest, PingCarriesTokenAndRichPresenceInItsBody)
{
    cheevos_http_request_t r;
    // The '&' inside the message has to be encoded as %26; sent as it is, it would end the m value
    // and begin another form field.
    ASSERT_EQ(ach_url_ping(&r, "https://s/", "u", "TOK", 9, "Playing Test & more"), 0);
    EXPECT_STREQ(r.url, "https://s/dorequest.php?r=ping&u=u&g=9");
    EXPECT_STREQ(r.body, "t=TOK&m=Playing+Test+%26+more");
    // An empty message drops the m key, and the longer body of the previous ping must not show
    // through.
    ASSERT_EQ(ach_url_ping(&r, "https://s/", "u", "TOK", 9, ""), 0);
    EXPECT_STREQ(r.body, "t=TOK");
}

// An address typed without its closing '/' used to run into the endpoint
// ("http://h:8080dorequest.php"), so no request reached the service and the game was logged as
// having no achievements.
TEST(CheevosRequest, ServiceAddressesWithAndWithoutTheirClosingSlash)
{
    struct Case
    {
        const char *base;
        const char *request;
        const char *badge;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/dorequest.php?r=gameid&m=ab",
         "http://127.0.0.1:8080/Badge/1.png"},
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8080/dorequest.php?r=gameid&m=ab",
         "http://127.0.0.1:8080/Badge/1.png"},
        {"https://svc.example/api", "https://svc.example/api/dorequest.php?r=gameid&m=ab",
         "https://svc.example/api/Badge/1.png"},
    };
    for (const Case &c : cases)
    {
        cheevos_http_request_t r;
        // The first two bases differ only in the closing slash and must give identical addresses:
        // the slash is added when absent and not doubled when present. The third shows that a path
        // in the base is kept.
        ASSERT_EQ(ach_url_gameid(&r, c.base, "ab"), 0) << c.base;
        EXPECT_STREQ(r.url, c.request);
        char badge[256];
        ASSERT_EQ(ach_url_badge(badge, sizeof(badge), c.base, "1.png"), 0) << c.base;
        EXPECT_STREQ(badge, c.badge);
    }
    // The added slash counts against the buffer: "http://s/a/Badge/x.png" is 22 characters.
    char badge[23];
    EXPECT_EQ(ach_url_badge(badge, sizeof(badge), "http://s/a", "x.png"), 0);
    // One more character in the base makes 23, which with the terminator needs 24 bytes. The
    // buffer still holds the previous address at this point, so the empty string expected next
    // proves that a failure clears it.
    EXPECT_EQ(ach_url_badge(badge, sizeof(badge), "http://s/ab", "x.png"), -1);
    EXPECT_STREQ(badge, "");
    // A base of 229 characters, its slash and "dorequest.php?r=gameid&m=" fill the URL's 255.
    cheevos_http_request_t r;
    EXPECT_EQ(ach_url_gameid(&r, ("https://s/" + std::string(219, 'b')).c_str(), ""), 0);
    EXPECT_EQ(strlen(r.url), CHEEVOS_URL_SIZE - 1u);
    // One more character would make 256, leaving no room for the terminator, so the call must fail
    // and not cut the URL short.
    EXPECT_EQ(ach_url_gameid(&r, ("https://s/" + std::string(220, 'b')).c_str(), ""), -1);
}

TEST(CheevosRequest, OverlongValuesFailAndEmptyTheRequest)
{
    cheevos_http_request_t r;
    std::string user(64, 'x'); // 64 characters do not fit a 64-byte buffer with its terminator
    EXPECT_EQ(ach_url_patch(&r, "https://s/", user.c_str(), "TOK", 1), -1);
    EXPECT_STREQ(r.url, "");
    EXPECT_STREQ(r.body, "");
    // The limit applies to the encoded text: 22 characters would fit a 64-byte buffer as typed,
    // but each '&' grows to the three characters "%26".
    std::string escapes(22, '&'); // 66 encoded characters
    EXPECT_EQ(ach_url_login_with_token(&r, "https://s/", escapes.c_str(), "TOK"), -1);
    // Here the base is what overflows: 230 characters, a slash and the 47 of the endpoint and
    // query make 278, beyond the 255 a URL can hold.
    std::string base(230, 'b');
    EXPECT_EQ(ach_url_award_achievement(&r, base.c_str(), "user", "TOK", 1, false, ""), -1);
    EXPECT_EQ(ach_url_ping(&r, "https://s/", "u", std::string(600, '&').c_str(), 1, "x"), -1);
    EXPECT_STREQ(r.body, "");
}

TEST(CheevosRequest, SecretsNeedHttpsExceptOnLoopback)
{
    struct Case
    {
        const char *base;
        bool allowed;
    };
    const Case cases[] = {
        {"https://svc.example/", true},
        {"HTTPS://svc.example/", true},
        {"http://127.0.0.1:8080/", true},
        {"http://localhost/", true},
        {"http://[::1]:9/", true},
        {"http://svc.example/", false},
        {"http://127.0.0.1.evil.example/", false},
        {"http://localhost.evil.example/", false},
        {"ftp://svc/", false},
        {"", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cheevos_endpoint_allows_secret(c.base), c.allowed) << c.base;
}

// "Quorvane/<version> (<system> <major>.<minor>)", then the core's file or library name and its
// version with spaces made "_"; cut to the destination.
TEST(CheevosRequest, UserAgentNamesTheProgramTheSystemAndTheCore)
{
    struct utsname u;
    ASSERT_EQ(uname(&u), 0);
    int major = 0, minor = 0;
    // Only the first two numbers of the release count; a release such as "6.8.0-generic" gives 6
    // and 8, and the rest is ignored.
    ASSERT_EQ(sscanf(u.release, "%d.%d", &major, &minor), 2);
    const std::string prefix = std::string("Quorvane/") + QUORVANE_VERSION + " (" + u.sysname +
                               " " + std::to_string(major) + "." + std::to_string(minor) + ")";
    vexa_system_info *info = &core_system_get()->info;
    // The system info is shared by the whole program, so it is copied here and put back at the end
    // of the test. The copy holds the pointers, not the strings they point to.
    const vexa_system_info saved = *info;
    info->library_name = nullptr;
    char plain[256];
    cheevos_get_user_agent(plain, sizeof(plain));
    // The shape alone: "Quorvane/", the version, " (", a name, a blank, major.minor and ")".
    char os_name[64] = "";
    int got_major = -1, got_minor = -1, tail = 0;
    ASSERT_EQ(strncmp(plain, "Quorvane/" QUORVANE_VERSION " (",
                      strlen("Quorvane/" QUORVANE_VERSION " (")),
              0)
        << plain;
    // %n stores how many characters were read and is not part of the returned 3. It is reached
    // only once the ')' before it has matched, so tail staying at -1 would mean a missing bracket.
    // The width 63 leaves room for the terminator in os_name.
    EXPECT_EQ(sscanf(plain + strlen("Quorvane/" QUORVANE_VERSION " ("), "%63s %d.%d)%n", os_name,
                     &got_major, &got_minor, &tail),
              3)
        << plain;
    EXPECT_STREQ(os_name, u.sysname);
    EXPECT_EQ(got_major, major);
    EXPECT_EQ(got_minor, minor);
    EXPECT_GT(tail, 0);
    EXPECT_EQ(plain[strlen("Quorvane/" QUORVANE_VERSION " (") + tail], '\0') << plain;
    struct Case
    {
        const char *core_path;
        const char *name;
        const char *version;
        std::string want;
    };
    // A core path wins over the library name and loses its folder and extension:
    // "/cores/kolvinar_core.so" gives "kolvinar_core", not "Kolvinar-Next". Without any name the
    // version is dropped too, and without a version there is no '/'.
    const Case cases[] = {
        {"", nullptr, nullptr, prefix},
        {"", "", "1.0", prefix},
        {"", "Test Core", "1.0 beta", prefix + " Test_Core/1.0_beta"},
        {"", "Test Core", "", prefix + " Test_Core"},
        {"/cores/kolvinar_core.so", "Kolvinar-Next", "2.1-GLES3 88271970",
         prefix + " kolvinar_core/2.1-GLES3_88271970"},
        {"/my cores/odd core.so", "Odd", nullptr, prefix + " odd_core"},
    };
    for (const Case &c : cases)
    {
        path_set(PATH_CORE, c.core_path);
        info->library_name = c.name;
        info->library_version = c.version;
        char agent[256];
        cheevos_get_user_agent(agent, sizeof(agent));
        EXPECT_EQ(agent, c.want) << (c.name ? c.name : "(none)");
    }
    char small[12];
    cheevos_get_user_agent(small, sizeof(small));
    // Of the 12 bytes one is the terminator, so 11 characters remain: the 9 of "Quorvane/" and the
    // next two.
    EXPECT_EQ(std::string(small), prefix.substr(0, sizeof(small) - 1));
    path_set(PATH_CORE, "");
    *info = saved;
}

// A file that cannot be opened gives an empty string, just like an empty file, so callers that
// need the content must check for that.
std::string file_bytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Only a picture is a badge: a PNG or JPEG within the size limits that decodes whole.
TEST(CheevosBadges, OnlyAPictureWithinTheLimitsIsABadge)
{
    const std::string corpus = std::string(QV_SOURCE_DIR) + "/fuzz/corpus/";
    const std::string png = file_bytes(corpus + "png/rgb.png");
    const std::string jpeg = file_bytes(corpus + "jpeg/baseline_rst.jpg");
    ASSERT_FALSE(png.empty());
    ASSERT_FALSE(jpeg.empty());
    std::string huge = png; // the header claims 100000 x 100000 pixels
    const unsigned char side[4] = {0x00, 0x01, 0x86, 0xA0};
    // The PNG signature, the length of the first chunk and its type take 16 bytes; width and
    // height follow, four bytes each with the highest first, and 0x000186A0 is 100000. The length
    // 4 is passed explicitly because the first byte is zero and would end a C string.
    huge.replace(16, 4, (const char *)side, 4);
    huge.replace(20, 4, (const char *)side, 4);
    // The picture at the front is still complete, so what this case tests is the byte count, which
    // exceeds the limit by the size of the PNG.
    std::string padded = png + std::string(CHEEVOS_ANSWER_MAX_BADGE, '\0');
    struct Case
    {
        const char *what;
        std::string bytes;
        bool ok;
    };
    const Case cases[] = {
        {"PNG", png, true},
        {"JPEG", jpeg, true},
        {"a web page",
         std::string("<html><body>Badge not found</body></html>") + std::string(8000, ' '), false},
        {"a PNG cut short", png.substr(0, png.size() / 2), false},
        {"a JPEG cut short", jpeg.substr(0, jpeg.size() / 2), false},
        {"a PNG that claims a huge size", huge, false},
        {"more bytes than a badge may have", padded, false},
        {"nothing", "", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cheevos_badge_image_ok(c.bytes.data(), c.bytes.size()), c.ok) << c.what;
}

// The cache keeps within its size: the badges changed longest ago give way, never the running
// game's, and a badge that does not fit beside those is not stored.
TEST(CheevosBadges, TheCacheKeepsWithinItsSize)
{
    const char *h = getenv("QV_TEST_HOME");
    std::string dir = std::string(h ? h : "/tmp") + "/badge_cache/";
    // The folder is made afresh, since files left from an earlier run would count towards the size
    // and upset the sums below.
    ASSERT_EQ(system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    // Five old badges of 100 bytes, the oldest first; a file that is no badge beside them.
    for (int i = 0; i < 5; i++)
    {
        std::string path = dir + "old" + std::to_string(i) + ".png";
        std::ofstream(path, std::ios::binary) << std::string(100, 'o');
        // The times are set by hand, 10 seconds apart from old0 to old4, because files written in
        // quick succession could otherwise share a time and leave the order of removal open.
        struct timeval times[2] = {{1000000 + i * 10, 0}, {1000000 + i * 10, 0}};
        ASSERT_EQ(utimes(path.c_str(), times), 0);
    }
    std::ofstream(dir + "notes.txt") << std::string(1000, 'n');
    const std::string badge(150, 'b');
    // old0 is the oldest file and yet on the keep list, so removal by age alone would pick the
    // wrong one. The list may also name badges that are not stored yet.
    std::vector<std::string> keep = {"old0.png", "mine.png", "mine_lock.png"};

    // 500 bytes held, 600 allowed: old1 (the oldest not kept) gives way for 150 more.
    ASSERT_TRUE(cheevos_badge_cache_store(dir, "mine.png", badge.data(), badge.size(), keep, 600));
    // 500 and 150 make 650, so removing one file of 100 is enough and leaves 550; old2 must
    // therefore survive.
    EXPECT_FALSE(std::ifstream(dir + "old1.png").good());
    EXPECT_TRUE(std::ifstream(dir + "old0.png").good());
    EXPECT_TRUE(std::ifstream(dir + "old2.png").good());
    EXPECT_EQ(file_bytes(dir + "mine.png"), badge);
    EXPECT_TRUE(
        std::ifstream(dir + "notes.txt").good()); // not a badge: neither counted nor removed

    // Rewriting a badge counts it once.
    ASSERT_TRUE(cheevos_badge_cache_store(dir, "mine.png", badge.data(), badge.size(), keep, 600));
    // Counting both the old and the new copy of mine.png would make 700 and push out old2. Counted
    // once, the total stays at 550, under the 600 allowed.
    EXPECT_TRUE(std::ifstream(dir + "old2.png").good());

    // With 400 bytes allowed every old badge but the kept one gives way; then only the game's own
    // are left, and a badge that does not fit beside them is not stored, nothing of theirs going.
    ASSERT_TRUE(
        cheevos_badge_cache_store(dir, "mine_lock.png", badge.data(), badge.size(), keep, 400));
    // The 550 held and 150 more make 700; dropping old2, old3 and old4 leaves exactly 400, so a
    // total equal to the limit is still accepted.
    EXPECT_FALSE(std::ifstream(dir + "old2.png").good());
    EXPECT_FALSE(std::ifstream(dir + "old4.png").good());
    // Being on the keep list protects a stored badge but does not earn a new one a place: the 400
    // bytes are taken by kept files, and 150 more would make 550.
    keep.push_back("third.png");
    EXPECT_FALSE(
        cheevos_badge_cache_store(dir, "third.png", badge.data(), badge.size(), keep, 400));
    EXPECT_FALSE(std::ifstream(dir + "third.png").good());
    // The refusal must come without any removal, so the three kept badges are checked again after
    // the failed store.
    EXPECT_TRUE(std::ifstream(dir + "old0.png").good());
    EXPECT_TRUE(std::ifstream(dir + "mine.png").good());
    EXPECT_TRUE(std::ifstream(dir + "mine_lock.png").good());
    system(("rm -rf '" + dir + "'").c_str());
}

} // namespace
