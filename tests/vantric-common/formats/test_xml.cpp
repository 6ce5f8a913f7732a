#include <formats/vxml.h>

#include <gtest/gtest.h>

#include <string>

namespace
{
// Parses a text; returns whether a document came back.
bool parses(const char *text)
{
    xml_document *doc = xml_document_parse_string(text);
    bool ok = doc != nullptr;
    xml_document_free(doc);
    return ok;
}

// The first error result of feeding a text to a bare tokenizer, or XML_OK.
int first_error(const char *text)
{
    char stack[256];
    xml_tokenizer t;
    xml_tokenizer_init(&t, stack, sizeof(stack));
    for (const char *p = text; *p; p++)
    {
        int r = xml_tokenizer_feed(&t, (unsigned char)*p);
        if (r < 0)
            return r;
    }
    return XML_OK;
}
} // namespace

TEST(XmlReader, AcceptsAndRefusesDocuments)
{
    struct Case
    {
        const char *text;
        bool ok;
    };
    const Case cases[] = {
        {"\xEF\xBB\xBF<a/>", true},
        {"\xEF\xBB<a/>", false},
        {"<?xml version='1.0' encoding='UTF-8'?><a/>", true},
        {"<?xml version=\"1.0\" standalone='yes'?>\n<a/>", true},
        {"<?xml version='2.0'?><a/>", false},
        {"<?xml encoding='UTF-8'?><a/>", false},
        {"<a/><?XML x?>", false},
        {"<?xml-stylesheet href='s'?><a/>", true},
        {"<!DOCTYPE a [<!ENTITY x \"y>\"> <!-- c -->]><a/>", true},
        {"<a b='1'c='2'/>", false},
        {"<a b = '1'/>", true},
        {"<a b='<'/>", false},
        {"<a/>x", false},
        {"<a/><!-- c -->", true},
        {"<a/><![CDATA[x]]>", false},
        {"<a><![CDATA[<x>]]]></a>", true},
        {"<a></a >", true},
        {"<a><b></a>", false},
        {"<a>&#xE000;</a>", true},
        {"<a>&#0;</a>", false},
        {"<a>&#xD800;</a>", false},
        {"<a>&#xFFFE;</a>", false},
        {"<a>&unknown;</a>", false},
        {"<a>&#12345678;</a>", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parses(c.text), c.ok) << c.text;
    EXPECT_EQ(first_error("<a><b></a>"), XML_ERR_CLOSE);
    EXPECT_EQ(first_error("<a>&#0;</a>"), XML_ERR_REF);
    EXPECT_EQ(first_error(("<" + std::string(300, 'n') + "/>").c_str()), XML_ERR_STACK);
}

TEST(XmlReader, BuildsTheTree)
{
    xml_document *doc = xml_document_parse_string(
        "<?xml version='1.0'?>\r\n<datafile a='x\r\ny' e=''>\n"
        " <game name=\"G &amp; H\"><rom>x &lt; &#65;&#x42;</rom><b/></game>"
        "<tail> x </tail>mixed</datafile>");
    ASSERT_NE(doc, nullptr);
    xml_node *root = doc->root;
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->name, "datafile");
    EXPECT_EQ(root->text, nullptr);
    ASSERT_NE(root->attributes, nullptr);
    EXPECT_STREQ(root->attributes->value, "x y");
    ASSERT_NE(root->attributes->next, nullptr);
    EXPECT_STREQ(root->attributes->next->name, "e");
    EXPECT_EQ(root->attributes->next->value, nullptr);
    xml_node *game = root->children;
    ASSERT_NE(game, nullptr);
    EXPECT_STREQ(game->attributes->value, "G & H");
    ASSERT_NE(game->children, nullptr);
    EXPECT_STREQ(game->children->text, "x < AB");
    ASSERT_NE(game->children->next, nullptr);
    EXPECT_STREQ(game->children->next->name, "b");
    ASSERT_NE(game->next, nullptr);
    EXPECT_STREQ(game->next->text, " x ");
    xml_document_free(doc);

    doc = xml_document_parse_string("  \n ");
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->root, nullptr);
    xml_document_free(doc);

    // Text longer than the builder's buffer is refused rather than cut.
    std::string big = "<a>" + std::string(5000, 't') + "</a>";
    EXPECT_EQ(xml_document_parse_string(big.c_str()), nullptr);
}

TEST(HtmlAnchor, TakesLinkAndName)
{
    char link[1024], name[1024];
    EXPECT_EQ(html_find_anchor("x <A HREF=\"dir/file.zip\">File</a> y", link, name), 0);
    EXPECT_STREQ(link, "dir/file.zip");
    EXPECT_STREQ(name, "File");
    EXPECT_EQ(html_find_anchor("<a href=\"f\">F</A>", link, name), 1);
    EXPECT_EQ(html_find_anchor("<a href=\"", link, name), 0);
    EXPECT_STREQ(link, "");
    EXPECT_EQ(html_find_anchor("<a href=\"nope", link, name), 1);
    EXPECT_STREQ(link, "");
    EXPECT_EQ(html_find_anchor("no anchor", link, name), 1);
    EXPECT_EQ(html_find_anchor("x", nullptr, name), 1);
}
