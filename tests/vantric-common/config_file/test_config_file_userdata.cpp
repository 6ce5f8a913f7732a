/*
 * Reads typed values through a config_file_userdata, which pairs one parsed config with two key
 * prefixes. A lookup returns 1 when a prefixed key gives a usable value, and 0 when the caller's
 * default was written instead. Strings and arrays come back as memory that the caller releases
 * before the config itself is freed.
 */
#include <file/config_file_userdata.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{

TEST(ConfigFileUserdata, PrefixedLookupsFallBackToDefaults)
{
    config_file_t *conf = config_file_new_from_string(
        "eq_gain = 1.5\ngeneric_gain = 9\ngeneric_taps = 0x20\neq_huge = 99999999999\n"
        "eq_bands = \"1.5 -2  3\"\neq_mask = ff\neq_name = \"low pass\"\n",
        nullptr);
    ASSERT_NE(conf, nullptr);
    // A lookup joins prefix, underscore and name. "gain" exists as eq_gain = 1.5 and generic_gain
    // = 9, and 1.5 is expected, so the first prefix wins.
    config_file_userdata usr = {conf, {"eq", "generic"}};

    float f = 0;
    EXPECT_EQ(config_userdata_get_float(&usr, "gain", &f, 7.0f), 1);
    EXPECT_FLOAT_EQ(f, 1.5f);
    EXPECT_EQ(config_userdata_get_float(&usr, "none", &f, 7.0f), 0);
    EXPECT_FLOAT_EQ(f, 7.0f);

    int i = 0;
    EXPECT_EQ(config_userdata_get_int(&usr, "taps", &i, 3), 1) << "second prefix";
    EXPECT_EQ(i, 32);
    EXPECT_EQ(config_userdata_get_int(&usr, "huge", &i, 3), 0) << "range error counts as missing";
    EXPECT_EQ(i, 3);
    unsigned h = 0;
    // The value ff needs no 0x in front to be read as 255.
    EXPECT_EQ(config_userdata_get_hex(&usr, "mask", &h, 1), 1);
    EXPECT_EQ(h, 0xFFu);

    float *bands = nullptr;
    unsigned n = 0;
    EXPECT_EQ(config_userdata_get_float_array(&usr, "bands", &bands, &n, nullptr, 0), 1);
    ASSERT_EQ(n, 3u);
    EXPECT_FLOAT_EQ(bands[0], 1.5f);
    EXPECT_FLOAT_EQ(bands[1], -2.0f);
    EXPECT_FLOAT_EQ(bands[2], 3.0f);
    config_userdata_free(bands);
    int *ints = nullptr;
    // The same text read as integers: 1.5 becomes 1.
    EXPECT_EQ(config_userdata_get_int_array(&usr, "bands", &ints, &n, nullptr, 0), 1);
    ASSERT_EQ(n, 3u);
    EXPECT_EQ(ints[0], 1);
    config_userdata_free(ints);
    // Defaults also arrive as memory to be released, so they have to be a copy of this local
    // array.
    const int defaults[] = {4, 5};
    EXPECT_EQ(config_userdata_get_int_array(&usr, "none", &ints, &n, defaults, 2), 0);
    ASSERT_EQ(n, 2u);
    EXPECT_EQ(ints[1], 5);
    config_userdata_free(ints);

    char *s = nullptr;
    EXPECT_EQ(config_userdata_get_string(&usr, "name", &s, "x"), 1);
    EXPECT_STREQ(s, "low pass");
    config_userdata_free(s);
    EXPECT_EQ(config_userdata_get_string(&usr, "none", &s, "x"), 0);
    EXPECT_STREQ(s, "x");
    config_userdata_free(s);
    config_file_free(conf);
}

} // namespace
