/*
 * Applies IPS, BPS and UPS patches built in memory and checks the resulting bytes or the exact
 * error. The format tests call one patch function through a helper that copies and frees its
 * output. The content tests go a level higher, where patch files are looked up, chained and
 * reported, and where the caller's own buffer may be replaced. Valid patches come from the
 * builders with correct checksums; broken ones are made by altering those or by putting the bytes
 * together by hand, so that one chosen check fails.
 */
#include "1_base/configuration/configuration.h"
#include "2_catalogues/content_aids/patch.h"

#include "patch_builders.h"
#include "support/allocation_probe.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <log/log.h>

using namespace patchtest;

namespace
{
struct Applied
{
    patch_error err;
    bytes out;
};

// The patch function allocates the output with malloc and the caller owns it, so it is freed here
// in both cases; after a failure target may still be null, which free accepts. The bytes are
// copied only on success.
Applied run(patch_func_t f, const bytes &patch, const bytes &source)
{
    uint8_t *target = nullptr;
    uint64_t size = 0;
    patch_error err = f(patch.data(), patch.size(), source.data(), source.size(), &target, &size);
    Applied a{err, {}};
    if (err == PATCH_SUCCESS)
        a.out.assign(target, target + size);
    std::free(target);
    return a;
}

// Emptied first, since the chain test depends on which numbered patch files exist.
std::string fresh_dir(const char *name)
{
    std::filesystem::path p = std::filesystem::path(std::getenv("QV_TEST_HOME")) / "patch" / name;
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p.string();
}

void write(const std::string &path, const bytes &b)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(b.data()), b.size());
}

// Owns a malloc buffer because patching may free it and put a larger or smaller one in its place
// through &buf and &size. The destructor frees whichever buffer is there at the end. It must not
// be copied: both copies would free the same memory.
struct Content
{
    uint8_t *buf;
    int64_t size;
    explicit Content(const bytes &b)
    {
        buf = static_cast<uint8_t *>(std::malloc(b.size()));
        std::memcpy(buf, b.data(), b.size());
        size = static_cast<int64_t>(b.size());
    }
    ~Content()
    {
        std::free(buf);
    }
    bytes get() const
    {
        return bytes(buf, buf + size);
    }
};
} // namespace

TEST(PatchIps, RecordsRunsGrowthAndTruncation)
{
    bytes src = {0, 1, 2, 3, 4, 5, 6, 7};
    // The first record overwrites bytes 1 and 2. The second has no data and is a run of four 0xCC
    // from offset 6, which passes the old end at 8 and grows the content to 10 bytes.
    Applied a = run(patch_apply_ips, ips({{1, {0xAA, 0xBB}}, {6, {}, 4, 0xCC}}), src);
    ASSERT_EQ(a.err, PATCH_SUCCESS);
    EXPECT_EQ(a.out, (bytes{0, 0xAA, 0xBB, 3, 4, 5, 0xCC, 0xCC, 0xCC, 0xCC}));

    // The number after the end marker cuts the result to 3 bytes, after the record has changed
    // byte 2.
    a = run(patch_apply_ips, ips({{2, {9}}}, 3), src);
    ASSERT_EQ(a.err, PATCH_SUCCESS);
    EXPECT_EQ(a.out, (bytes{0, 1, 9}));

    // A record at the offset spelled "EOF" followed by more records is an ordinary record.
    bytes big(0x454F46 + 4, 0);
    // The offset's three bytes are the letters of the end marker, directly after the header. A
    // reader that stopped there would apply nothing; the second record at offset 0 shows that it
    // went on.
    a = run(patch_apply_ips, ips({{0x454F46, {7}}, {0, {8}}}), big);
    ASSERT_EQ(a.err, PATCH_SUCCESS);
    EXPECT_EQ(a.out[0x454F46], 7);
    EXPECT_EQ(a.out[0], 8);
}

TEST(PatchIps, MalformedPatchesAreRejected)
{
    bytes src(16, 0);
    bytes good = ips({{1, {2, 3}}});
    // Each case breaks one rule: 7 bytes in all, a wrong fifth letter, the marker cut off, a
    // record that claims 9 bytes where 4 are left, and a run of length zero.
    struct
    {
        const char *what;
        bytes patch;
    } const cases[] = {
        {"too small", {'P', 'A', 'T', 'C', 'H', 'E', 'O'}},
        {"bad header", bytes{'P', 'A', 'T', 'C', 'X', 0, 0, 0, 'E', 'O', 'F'}},
        {"no end marker", bytes(good.begin(), good.end() - 3)},
        {"record past end", bytes{'P', 'A', 'T', 'C', 'H', 0, 0, 1, 0, 9, 1, 'E', 'O', 'F'}},
        {"zero run", ips({{0, {}, 0, 1}})},
    };
    for (const auto &c : cases)
        EXPECT_EQ(run(patch_apply_ips, c.patch, src).err, PATCH_PATCH_INVALID) << c.what;
}

TEST(PatchBps, AppliesAndChecksEveryChecksum)
{
    // Two changed letters in the middle and two bytes added at the end, so the patch both copies
    // from the source and carries data of its own, and the content grows.
    bytes src = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'};
    bytes dst = {'h', 'e', 'L', 'L', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!'};
    bytes p = bps(src, dst);
    Applied a = run(patch_apply_bps, p, src);
    ASSERT_EQ(a.err, PATCH_SUCCESS);
    EXPECT_EQ(a.out, dst);

    // A byte too many gets past the size check and fails at the checksum; a byte too few is
    // refused for its size.
    bytes longer = src;
    longer.push_back('x');
    EXPECT_EQ(run(patch_apply_bps, p, longer).err, PATCH_SOURCE_CHECKSUM_INVALID);
    EXPECT_EQ(run(patch_apply_bps, p, bytes(src.begin(), src.end() - 1)).err,
              PATCH_SOURCE_TOO_SMALL);

    bytes wrong_target = p;
    // The last 12 bytes are the checksums of source, target and patch, 4 each. This flips the
    // first byte of the target's, which also makes the patch's own checksum wrong, so the target
    // has to be judged first.
    wrong_target[wrong_target.size() - 8] ^= 1;
    EXPECT_EQ(run(patch_apply_bps, wrong_target, src).err, PATCH_TARGET_CHECKSUM_INVALID);
    bytes wrong_patch = p;
    wrong_patch[wrong_patch.size() - 1] ^= 1;
    EXPECT_EQ(run(patch_apply_bps, wrong_patch, src).err, PATCH_PATCH_CHECKSUM_INVALID);

    // The smallest patch has 19 bytes: 4 for the marker, 3 one-byte numbers and 12 for the
    // checksums. This one is a byte short.
    EXPECT_EQ(run(patch_apply_bps, bytes(p.begin(), p.begin() + 18), src).err,
              PATCH_PATCH_TOO_SMALL);
    bytes header = p;
    header[3] = '2';
    EXPECT_EQ(run(patch_apply_bps, header, src).err, PATCH_PATCH_INVALID_HEADER);

    // A copy whose offset points outside the source is refused instead of read.
    bytes evil = {'B', 'P', 'S', '1'};
    varint(&evil, src.size());
    varint(&evil, 4);
    varint(&evil, 0);
    // A source copy of 4 bytes: length minus one sits above the two action bits, giving 14. The
    // offset's lowest bit is its sign, so the next number moves 1000 forward in a source of 11
    // bytes. The zero checksums are never reached.
    varint(&evil, (3 << 2) | 2);
    varint(&evil, 1000 << 1);
    le32(&evil, 0);
    le32(&evil, 0);
    le32(&evil, 0);
    EXPECT_EQ(run(patch_apply_bps, evil, src).err, PATCH_PATCH_INVALID);

    // A declared target far larger than any content is refused before anything is allocated.
    bytes huge = {'B', 'P', 'S', '1'};
    varint(&huge, src.size());
    varint(&huge, uint64_t(1) << 62);
    varint(&huge, 0);
    le32(&huge, 0);
    le32(&huge, 0);
    le32(&huge, 0);
    EXPECT_EQ(run(patch_apply_bps, huge, src).err, PATCH_TARGET_TOO_LARGE);
}

TEST(PatchUps, ForwardReverseAndMismatches)
{
    bytes in = {1, 2, 3, 4, 5, 6};
    bytes out = {1, 9, 3, 4, 5, 6, 7, 8};
    bytes p = ups(in, out);
    Applied a = run(patch_apply_ups, p, in);
    ASSERT_EQ(a.err, PATCH_SUCCESS);
    EXPECT_EQ(a.out, out);
    // UPS stores the XOR of both sides, so one patch works in both directions; the content decides
    // which. Going back also drops the two added bytes.
    a = run(patch_apply_ups, p, out);
    ASSERT_EQ(a.err, PATCH_SUCCESS);
    EXPECT_EQ(a.out, in);

    EXPECT_EQ(run(patch_apply_ups, p, bytes{1, 2, 3}).err, PATCH_SOURCE_INVALID);
    // The size is right and byte 5 is one the patch does not change, so only the checksum can tell
    // that this is other content.
    bytes other_in = in;
    other_in[5] = 0x55;
    EXPECT_EQ(run(patch_apply_ups, p, other_in).err, PATCH_SOURCE_INVALID);
    bytes bad_sum = p;
    bad_sum.back() ^= 1;
    EXPECT_EQ(run(patch_apply_ups, bad_sum, in).err, PATCH_PATCH_INVALID);
}

// A UPS patch's declared target size is trusted with an allocation only once the patch matches
// its own checksum; the target bytes the patch does not describe are the content's, then zero.
TEST(PatchUps, DeclaredTargetWaitsForThePatchChecksum)
{
    bytes src(16, 0x5A);
    bytes p = {'U', 'P', 'S', '1'};
    varint(&p, src.size());
    // Declares a target just under 1 GiB in a patch of a few bytes whose checksums are all zero.
    varint(&p, (uint64_t(1) << 30) - 1);
    for (int i = 0; i < 3; i++)
        le32(&p, 0);
    // Starts as success, so the check below fails if the patch function never ran.
    patch_error err = PATCH_SUCCESS;
    size_t largest =
        allocation_probe::largest_during([&] { err = run(patch_apply_ups, p, src).err; });
    EXPECT_EQ(err, PATCH_PATCH_INVALID);
    // Where allocations cannot be measured, only the error code is checked. The limit of 1 MiB is
    // far below the declared size but leaves room for small helpers.
    if (allocation_probe::available())
    {
        EXPECT_LT(largest, 1u << 20);
    }

    // A whole patch growing 16 bytes into 1 MiB: one changed byte, the rest zero; and back.
    bytes grown(1 << 20, 0);
    std::copy(src.begin(), src.end(), grown.begin());
    // The one difference a hunk describes. Everything from byte 16 on is zero on both sides of the
    // XOR, so the patch says nothing about it and the result depends on the new memory being
    // zeroed.
    grown[3] = 7;
    Applied a = run(patch_apply_ups, ups(src, grown), src);
    ASSERT_EQ(a.err, PATCH_SUCCESS);
    EXPECT_EQ(a.out, grown);
    a = run(patch_apply_ups, ups(src, grown), grown);
    ASSERT_EQ(a.err, PATCH_SUCCESS);
    EXPECT_EQ(a.out, src);
}

TEST(PatchContent, BaseKindsNumberedChainAndFailures)
{
    std::string dir = fresh_dir("chain");
    std::string base = dir + "/game";
    bytes rom = {10, 20, 30, 40};

    // Only a BPS base and an IPS numbered 2: the BPS applies and the chain stops at "1".
    write(base + ".bps", bps(rom, bytes{11, 20, 30, 40}));
    // Would set the last byte to 99 if the numbering were allowed to have gaps.
    write(base + ".ips2", ips({{3, {99}}}));
    {
        Content c(rom);
        EXPECT_TRUE(patch_content_apply(false, false, false, (base + ".ips").c_str(),
                                        (base + ".bps").c_str(), (base + ".ups").c_str(), &c.buf,
                                        &c.size));
        EXPECT_EQ(c.get(), (bytes{11, 20, 30, 40}));
    }

    // A corrupt IPS base no longer hides the valid BPS base; the failure is logged.
    std::filesystem::remove(base + ".ips2");
    // Seven bytes are too few for an IPS patch. IPS is tried before BPS when no kind is preferred,
    // so this file is met first.
    write(base + ".ips", bytes{'P', 'A', 'T', 'C', 'H', 0, 0});
    // Made for the output of the base patch: its source checksum fits only once the base has
    // turned 10 into 11. The 21 in the result therefore proves the order.
    write(base + ".bps1", bps(bytes{11, 20, 30, 40}, bytes{11, 21, 30, 40}));
    {
        Content c(rom);
        EXPECT_TRUE(patch_content_apply(false, false, false, (base + ".ips").c_str(),
                                        (base + ".bps").c_str(), (base + ".ups").c_str(), &c.buf,
                                        &c.size));
        EXPECT_EQ(c.get(), (bytes{11, 21, 30, 40}));
    }

    // Only failing patches: reported as not patched, content unchanged.
    std::filesystem::remove(base + ".bps");
    std::filesystem::remove(base + ".bps1");
    {
        Content c(rom);
        EXPECT_FALSE(patch_content_apply(false, false, false, (base + ".ips").c_str(),
                                         (base + ".bps").c_str(), (base + ".ups").c_str(), &c.buf,
                                         &c.size));
        EXPECT_EQ(c.get(), rom);
    }

    // Two preferences: nothing is opened.
    {
        Content c(rom);
        // The preferences for IPS and BPS contradict each other, so the call gives up instead of
        // picking one.
        EXPECT_FALSE(patch_content_apply(true, true, false, (base + ".ips").c_str(),
                                         (base + ".bps").c_str(), (base + ".ups").c_str(), &c.buf,
                                         &c.size));
        EXPECT_EQ(c.get(), rom);
    }
}

TEST(PatchContent, NotificationUsesThePatchBaseName)
{
    // Static, so that the handler can use it without a capture.
    static std::string shown;
    config_set_osd_handler(
        [](const char *msg, unsigned, unsigned frames, bool)
        {
            shown = msg;
            EXPECT_EQ(frames, 180u);
        });
    std::string dir = fresh_dir("notify");
    bytes rom = {1, 2, 3};
    write(dir + "/g.ips", ips({{0, {5}}}));
    // The message appears only with this setting on; it is switched off again because the
    // configuration outlives the test.
    config_get_ptr()->bools.notification_show_patch_applied = true;
    Content c(rom);
    EXPECT_TRUE(
        patch_content_apply(true, false, false, (dir + "/g.ips").c_str(), "", "", &c.buf, &c.size));
    EXPECT_EQ(shown, "Applying patch: g.ips");
    config_get_ptr()->bools.notification_show_patch_applied = false;
    config_set_osd_handler(nullptr);
}

// A failed patch says what is wrong, not only its number.
TEST(PatchContent, FailuresSayWhatIsWrong)
{
    static std::vector<std::string> lines;
    // The messages are read from the log, so it is switched on here and returned to its earlier
    // state at the end.
    bool verbose = verbosity_is_enabled();
    verbosity_enable();
    log_set_debugger_output([](const char *text) { lines.emplace_back(text); });
    bytes rom = {10, 20, 30, 40};
    bytes huge = {'B', 'P', 'S', '1'};
    varint(&huge, rom.size());
    varint(&huge, uint64_t(1) << 40);
    varint(&huge, 0);
    le32(&huge, 0);
    le32(&huge, 0);
    le32(&huge, 0);
    bytes cut = ips({{1, {7, 7, 7}}});
    // The patch has 16 bytes, and 11 remain: header, offset, length and one of the three data
    // bytes.
    cut.resize(cut.size() - 5); // the record's data runs past the end of the file
    // The first patch was made for other content of the same length, 4 bytes, so the size passes
    // and the checksum is what fails.
    const struct
    {
        const char *kind;
        patch_func_t func;
        bytes patch;
        const char *said;
    } cases[] = {
        {"BPS", patch_apply_bps, bps(bytes{1, 2, 3, 4}, bytes{1, 2, 3, 5}),
         "Error #9: the content's checksum is not"},
        {"BPS", patch_apply_bps, huge, "Error #12: the patched content would be larger than"},
        {"IPS", patch_apply_ips, cut, "Error #4: the patch is malformed"},
        {"BPS", patch_apply_bps, bytes{'B', 'P', 'S'}, "Error #2: the patch file is too short"},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.said);
        lines.clear();
        Content content(rom);
        // The patch's bytes are handed over in memory; the path serves as its name.
        EXPECT_FALSE(patch_apply_file(&content.buf, &content.size, c.kind, "/x/game.patch", c.func,
                                      c.patch.data(), (int64_t)c.patch.size()));
        EXPECT_EQ(content.get(), rom);
        bool said = false;
        // Kind and reason have to stand in one line, so that a message about another patch cannot
        // satisfy the check.
        for (const std::string &l : lines)
            said |= l.find(std::string("Failed to patch ") + c.kind + ": ") != std::string::npos &&
                    l.find(c.said) != std::string::npos;
        EXPECT_TRUE(said);
    }
    log_set_debugger_output(nullptr);
    if (!verbose)
        verbosity_disable();
}
