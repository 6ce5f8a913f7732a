// Rich presence scripts: lookups, formatters, conditional displays and macros.
#include <gtest/gtest.h>

#include <algorithm>

#include "frontend/5_host/cheevos/runtime/ach_test_memory.h"

namespace
{

// Parses a script into its own buffer and renders it on scripted memory. rp points into block, so
// it is usable only while that buffer lives; it stays null when the sizing pass reports an error,
// which is why tests check it before calling text().
struct Script
{
    std::vector<uint64_t> block;
    ach_richpresence_t *rp = nullptr;
    int size;
    AchMemory mem;
    explicit Script(const char *text) : size(ach_richpresence_size(text))
    {
        if (size < 0)
            return;
        // Words of 64 bits give the parser aligned storage. The division rounds down and the added
        // word covers the rest: 20 bytes need 20 / 8 + 1 = 3 words, or 24 bytes.
        block.resize((size_t)size / 8 + 1);
        rp = ach_parse_richpresence(block.data(), (uint32_t)size, text);
    }
    // Refreshes the script from memory before rendering, so a byte changed just before the call
    // shows in the text. rp must not be null.
    std::string text(int *length = nullptr)
    {
        ach_richpresence_update(rp, AchMemory::peek, &mem);
        char out[256];
        int n = ach_richpresence_get(rp->first_display, out, sizeof out, AchMemory::peek, &mem);
        if (length)
            *length = n;
        // The string is built up to the terminator, so a cut text comes back shortened while
        // length still receives the value returned by the get call.
        return out;
    }
};

TEST(AchRichPresence, LookupsWithRangesAndDefaults)
{
    Script s("Lookup:Lvl\n1=One\n2=Two\n3-5=Later\n\nDisplay:\nLevel @Lvl(0xH10)");
    ASSERT_NE(s.rp, nullptr) << s.size;
    s.mem[0x10] = 4;
    EXPECT_EQ(s.text(), "Level Later");
    s.mem[0x10] = 9;
    // 9 matches no key and the lookup has no * entry, so the macro yields nothing and the text
    // before it remains.
    EXPECT_EQ(s.text(), "Level ");

    // A key can be a list that mixes single values and ranges, or a hex number: 0x10 matches byte
    // 16. The * entry serves values without a key, such as 7.
    Script m("Lookup:L\n1,3,5-6=Odd\n0x10=Sixteen\n*=Other\n2=A\n4=A\n\nDisplay:\n@L(0xH10)");
    ASSERT_NE(m.rp, nullptr) << m.size;
    struct
    {
        uint8_t byte;
        const char *expect;
    } cases[] = {{1, "Odd"}, {3, "Odd"}, {6, "Odd"}, {16, "Sixteen"}, {2, "A"}, {7, "Other"}};
    for (auto &c : cases)
    {
        m.mem[0x10] = c.byte;
        // The cast makes a failure print a number; a uint8_t would be streamed as a character.
        EXPECT_EQ(m.text(), c.expect) << int(c.byte);
    }
}

TEST(AchRichPresence, MergedRangesStayBalanced)
{
    Script s("Lookup:L\n1=A\n2=A\n3=A\n\nDisplay:\n@L(0xH10)");
    ASSERT_NE(s.rp, nullptr);
    // Three neighbouring keys with equal labels collapse into one node covering 1 to 3, so the
    // root has no children.
    const ach_richpresence_lookup_item_t *root = s.rp->first_lookup->root;
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->first, 1u);
    EXPECT_EQ(root->last, 3u);
    EXPECT_EQ(root->left, nullptr);
    EXPECT_EQ(root->right, nullptr);

    // A long sorted lookup is rebuilt so that its depth is logarithmic.
    std::string script = "Lookup:Big\n";
    // Both the gaps between the even keys and the differing labels keep the 500 items from
    // merging.
    for (int i = 0; i < 1000; i += 2)
        script += std::to_string(i) + "=L" + std::to_string(i) + "\n";
    script += "\nDisplay:\n@Big(0x 10)";
    Script big(script.c_str());
    ASSERT_NE(big.rp, nullptr);
    int depth = 0;
    // Follows the left edge only. 500 nodes need at least 9 levels (2^9 - 1 = 511), so the limit
    // of 10 leaves one spare.
    for (auto *n = big.rp->first_lookup->root; n; n = n->left)
        depth++;
    EXPECT_LE(depth, 10);
    big.mem[0x10] = 0xE6; // 998
    big.mem[0x11] = 0x03;
    EXPECT_EQ(big.text(), "L998");
}

// Generated scripts list their items in order: 50,000 of them, ascending or descending, load
// into a tree of logarithmic depth (one insert no longer walks the chain built so far) and each
// value still finds its own label.
TEST(AchRichPresence, LongSortedLookupsLoadBalanced)
{
    for (bool ascending : {true, false})
    {
        std::string script = "Lookup:Big\n";
        for (int k = 0; k < 50000; k++)
        {
            int i = ascending ? k : 49999 - k;
            // Keys are multiples of 3 with distinct labels, so nothing merges and the values in
            // between have no entry.
            script += std::to_string(i * 3) + "=P" + std::to_string(i) + "\n";
        }
        script += "\nDisplay:\n@Big(0xX10)";
        Script big(script.c_str());
        ASSERT_NE(big.rp, nullptr) << big.size;
        // Walks the tree with an explicit stack of node and depth, so even a chain of 50,000 nodes
        // could be measured without deep recursion.
        std::vector<std::pair<const ach_richpresence_lookup_item_t *, int>> stack{
            {big.rp->first_lookup->root, 1}};
        int depth = 0;
        size_t items = 0;
        while (!stack.empty())
        {
            // The pair is copied, not referenced, because pop_back destroys the element on the
            // next line.
            auto [n, d] = stack.back();
            stack.pop_back();
            if (!n)
                continue;
            items++;
            depth = std::max(depth, d);
            stack.push_back({n->left, d + 1});
            stack.push_back({n->right, d + 1});
        }
        EXPECT_EQ(items, 50000u);
        // 15 levels hold at most 32,767 nodes and 16 hold 65,535, so 16 is the smallest possible
        // depth for 50,000 items.
        EXPECT_LE(depth, 16) << ascending;
        for (uint32_t i : {0u, 1u, 12345u, 49999u})
        {
            // The largest key, 149,997, does not fit into 16 bits, hence the 32-bit read in the
            // script.
            big.mem.put32(0x10, i * 3);
            EXPECT_EQ(big.text(), "P" + std::to_string(i)) << i;
        }
        // 4 lies between the keys 3 and 6, so the search must end without a label.
        big.mem.put32(0x10, 4);
        EXPECT_EQ(big.text(), "");
    }
}

TEST(AchRichPresence, ConditionalDisplaysMacrosAndEscapes)
{
    Script s("Format:Score\nFormatType=SCORE\n\nDisplay:\n?0xH10=1?In menu\n"
             "Score @Score(0xX20) \\@ @Missing(0xH10) @(x) // comment\n");
    ASSERT_NE(s.rp, nullptr) << s.size;
    s.mem.put32(0x20, 42);
    // SCORE pads 42 to six digits, the escaped @ is printed as it is, and an unknown macro is
    // echoed behind a marker instead of failing the parse. The trailing comment goes, along with
    // the space before it.
    EXPECT_EQ(s.text(), "Score 000042 @ [Unknown macro]Missing(0xH10) (x)");
    s.mem[0x10] = 1;
    EXPECT_EQ(s.text(), "In menu");

    // A "Format:" line always takes the next line as its type line.
    Script f("Format:F\nDisplay:\nnothing\nDisplay:\n@F(0xH10)");
    ASSERT_NE(f.rp, nullptr);
    f.mem[0x10] = 7;
    // The first Display: is consumed as the type line of F and the script continues to the second
    // one. F then prints the byte as a plain number.
    EXPECT_EQ(f.text(), "7");

    // Equal macro texts share one named value.
    Script v("Format:N\nFormatType=VALUE\nDisplay:\n@N(0xH10*2) @N(0xH10*2)");
    ASSERT_NE(v.rp, nullptr);
    v.mem[0x10] = 4;
    EXPECT_EQ(v.text(), "8 8");
    ASSERT_NE(v.rp->variables, nullptr);
    // One entry in the list serves both macros, so the text 0xH10*2 is evaluated through a single
    // variable.
    EXPECT_EQ(v.rp->variables->next, nullptr);
}

TEST(AchRichPresence, LongTextIsCutWithItsFullLength)
{
    std::string line(300, 'x');
    Script s(("Display:\n" + line).c_str());
    ASSERT_NE(s.rp, nullptr);
    int n;
    std::string out = s.text(&n);
    // The returned length is that of the whole text, while the 256-byte buffer keeps 255
    // characters and the terminator. A caller can detect the cut by comparing the two.
    EXPECT_EQ(n, 300);
    EXPECT_EQ(out.size(), 255u);
}

TEST(AchRichPresence, Errors)
{
    // Errors inside embedded triggers and values surface as the result for the whole script. A
    // conditional display does not replace the default one, so ?0xH10=1?x alone still misses its
    // display string; and 2=B collides with 1-3=A because 2 lies inside that range.
    struct Case
    {
        const char *text;
        int expect;
    } cases[] = {
        {"", ACH_MISSING_DISPLAY_STRING},
        {"Lookup:L\n1=A\n\n", ACH_MISSING_DISPLAY_STRING},
        {"Display:\n", ACH_MISSING_DISPLAY_STRING},
        {"Display:\n?0xH10=1?x\n", ACH_MISSING_DISPLAY_STRING},
        {"Display:\nabc @Name", ACH_MISSING_VALUE},
        {"Lookup:L\nnoequals\n\nDisplay:\nx", ACH_MISSING_VALUE},
        {"Lookup:L\n1-3=A\n2=B\n\nDisplay:\nx", ACH_DUPLICATED_VALUE},
        {"Lookup:L\nz=A\n\nDisplay:\nx", ACH_INVALID_CONST_OPERAND},
        {"Lookup:L\n1;2=A\n\nDisplay:\nx", ACH_INVALID_CONST_OPERAND},
        {"Display:\n?0xH10=?x\nd", ACH_INVALID_MEMORY_OPERAND},
        {"Format:F\nFormatType=VALUE\nDisplay:\n@F(A:0xH10)", ACH_MISSING_VALUE_MEASURED},
    };
    // The sizing pass alone finds these errors, so no buffer is needed.
    for (const Case &c : cases)
        EXPECT_EQ(ach_richpresence_size(c.text), c.expect) << c.text;
}

} // namespace
