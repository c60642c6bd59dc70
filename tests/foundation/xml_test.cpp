/*
 * Checks the XML parser, the entity decoder, the prefix stripping and the descendant search
 * against fixed inputs. Most parser cases pair a document with the one-line text that Describe
 * makes of the resulting tree, so a single string comparison covers names, attributes, text and
 * nesting. The tree starts at a node named #document, with the top-level elements as its children.
 * Deep documents are built in loops and measured without Describe, which recurses once per level.
 */
#include "foundation/xml.h"

#include <gtest/gtest.h>

#include <string>

using qm::xml::Node;

namespace {

// The tree as one line, for comparing whole documents: name[attr=value,...]{text}(children).
std::string Describe(const Node& node)
{
    // Empty parts leave no brackets, so an expected bare name also asserts that the node has no
    // attributes, text or children.
    std::string out = node.name;
    if (!node.attributes.empty()) {
        out += '[';
        for (size_t i = 0; i < node.attributes.size(); ++i)
            out += (i ? "," : "") + node.attributes[i].first + "=" + node.attributes[i].second;
        out += ']';
    }
    if (!node.text.empty())
        out += "{" + node.text + "}";
    if (!node.children.empty()) {
        out += '(';
        for (size_t i = 0; i < node.children.size(); ++i)
            out += (i ? " " : "") + Describe(node.children[i]);
        out += ')';
    }
    return out;
}

struct ParseCase {
    const char* document;
    const char* tree;  // Describe() of the root
};

}

TEST(XmlParse, BuildsTheTree)
{
    // Some rows pin leniency: </b> closes an open <a> because names aren't compared, and the
    // unquoted c=bare ends the attribute list, so d is lost too. Text outside the top-level
    // element is dropped, while CDATA there lands in the root's text.
    const ParseCase cases[] = {
        { "<a><b/></a>", "#document(a(b))" },
        { "<w:body><w:p>Hi &amp; bye</w:p></w:body>", "#document(body(p{Hi & bye}))" },
        { "<a>1<b/>2</a>", "#document(a{12}(b))" },
        { "<a></b>", "#document(a)" },
        { "<a x='1>2'></a>", "#document(a[x=1>2])" },
        { "<a w:val=\"&lt;&quot;\" b = 'two words' c=bare d='x'/>", "#document(a[val=<\",b=two words])" },
        { "<a\tx=\"1\"\ny='2'/>", "#document(a[x=1,y=2])" },
        { "<?xml version=\"1.0\"?>\n<!DOCTYPE html>\n<a/>", "#document(a)" },
        { "<a><![CDATA[<x>&amp;]]></a>", "#document(a{<x>&amp;})" },
        { "<![CDATA[top]]><a/>", "#document{top}(a)" },
        { "<a><!-- <b> -->c</a>", "#document(a{c})" },
        { "text outside <a> kept </a> dropped", "#document(a{ kept })" },
        { "<a:b:c/>", "#document(b:c)" },
        { "<a><b><c/></b><b/></a>", "#document(a(b(c) b))" },
    };
    for (const auto& c : cases) {
        Node root;
        std::string error;
        EXPECT_TRUE(qm::xml::Parse(c.document, root, &error)) << c.document << ": " << error;
        EXPECT_EQ(Describe(root), c.tree) << c.document;
    }
}

TEST(XmlParse, ReportsDamageAndKeepsWhatWasBuilt)
{
    // A closing tag counts as unmatched when no element is open. A tag cut off by the end of the
    // input adds no node: in <a><b x='>' the quoted > doesn't end the tag, so only a remains.
    const struct {
        const char* document;
        const char* error;
        const char* tree;
    } cases[] = {
        { "</a>", "a closing tag doesn't match", "#document" },
        { "<a>", "a tag isn't closed", "#document(a)" },
        { "<a", "the file ends part way through a tag", "#document" },
        { "<a><b x='>'", "the file ends part way through a tag", "#document(a)" },
        { "<a x='1>2'>", "a tag isn't closed", "#document(a[x=1>2])" },
        { "<a>x<!-- never closed", "a tag isn't closed", "#document(a{x})" },
        { "<a/></a>", "a closing tag doesn't match", "#document(a)" },
    };
    for (const auto& c : cases) {
        Node root;
        // Leftovers from earlier use must vanish even when parsing fails; otherwise Describe would
        // start with stale{old}.
        root.name = "stale";
        root.text = "old";
        std::string error;
        EXPECT_FALSE(qm::xml::Parse(c.document, root, &error)) << c.document;
        EXPECT_EQ(error, c.error) << c.document;
        EXPECT_EQ(Describe(root), c.tree) << c.document;
        // The error text is optional.
        EXPECT_FALSE(qm::xml::Parse(c.document, root)) << c.document;
    }
}

TEST(XmlParse, RefusesNestingDeeperThanTheLimit)
{
    // The leaf counts towards depth: 3 gives <e><e><e/></e></e> or three open and close pairs.
    // Depth must be at least 1, since the unsigned subtraction would wrap.
    auto nested = [](size_t depth, bool selfClosingLeaf) {
        std::string text;
        for (size_t i = 0; i < depth - (selfClosingLeaf ? 1 : 0); ++i)
            text += "<e>";
        if (selfClosingLeaf)
            text += "<e/>";
        for (size_t i = 0; i < depth - (selfClosingLeaf ? 1 : 0); ++i)
            text += "</e>";
        return text;
    };
    for (bool leaf : { false, true }) {
        Node root;
        std::string error;
        EXPECT_TRUE(qm::xml::Parse(nested(qm::xml::kMaxDepth, leaf), root, &error)) << error;
        size_t depth = 0;
        // Counts the levels below the root, so #document itself doesn't use up any of kMaxDepth.
        for (const Node* node = &root; !node->children.empty(); node = &node->children[0])
            ++depth;
        EXPECT_EQ(depth, qm::xml::kMaxDepth);
        EXPECT_FALSE(qm::xml::Parse(nested(qm::xml::kMaxDepth + 1, leaf), root, &error));
        EXPECT_EQ(error, "the elements are nested too deeply");
    }
    // A hostile document a million elements deep is refused quickly and its partial tree
    // is destroyed without running out of stack.
    Node root;
    std::string error;
    std::string hostile;
    for (int i = 0; i < 1000000; ++i)
        hostile += "<a>";
    EXPECT_FALSE(qm::xml::Parse(hostile, root, &error));
    // The input also never closes its tags, so getting this error shows that the depth limit is
    // reported ahead of the unclosed elements.
    EXPECT_EQ(error, "the elements are nested too deeply");
}

TEST(XmlDecodeEntities, DecodesNamedAndNumericReferences)
{
    // Digits are read up to the first invalid one, so &#12ab; is character 12. 4294967361 is 2^32
    // + 65 and would turn into "A" if it wrapped at 32 bits. An unknown reference is copied
    // through its semicolon, which is why the &amp; inside &&amp; stays undecoded. One extra
    // leading zero makes the number too long to be taken as a reference.
    const struct {
        const char* text;
        // A std::string, because one expected result is a single NUL, which a C string would
        // compare as empty.
        std::string decoded;
    } cases[] = {
        { "plain", "plain" },
        { "&amp;&lt;&gt;&quot;&apos;", "&<>\"'" },
        { "&#65;&#x41;&#X41;", "AAA" },
        { "&#x20AC;", "\xE2\x82\xAC" },
        { "&#xE9;&#x7F;&#x80;&#x7FF;&#x800;&#xFFFF;&#x10000;&#x10FFFF;",
            "\xC3\xA9\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF" },
        // No Unicode character: the replacement character instead of bytes that aren't UTF-8.
        { "&#x110000;&#xD800;&#xDFFF;&#4294967361;&#xFFFFFFFFF;", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" },
        { "&#x41zz;&#12ab;", "A\x0C" },
        { "&#x;", std::string("\0", 1) },
        { "&#;", "&#;" },
        { "&unknownentity;", "&unknownentity;" },
        { "&nbsp;&elevenchars;", "&nbsp;&elevenchars;" },
        { "&twelvechars1;", "&twelvechars1;" },
        { "a & b; &amp;", "a & b; &" },
        { "&amp", "&amp" },
        { "&&amp;", "&&amp;" },
        { "&#0000000065;&#00000000065;", "A&#00000000065;" },
        { "&x&amp;", "&x&amp;" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(qm::xml::DecodeEntities(c.text), c.decoded) << c.text;
}

TEST(XmlLocalName, DropsThePrefixUpToTheFirstColon)
{
    EXPECT_EQ(qm::xml::LocalName("w:p"), "p");
    // Later colons stay, matching the b:c that Parse gives for <a:b:c/>.
    EXPECT_EQ(qm::xml::LocalName("a:b:c"), "b:c");
    EXPECT_EQ(qm::xml::LocalName("p"), "p");
    EXPECT_EQ(qm::xml::LocalName(":p"), "p");
    EXPECT_EQ(qm::xml::LocalName(""), "");
}

TEST(XmlFind, SearchesDescendantsDepthFirstInDocumentOrder)
{
    Node root;
    // Must stop the test on failure, since children[0] is read next.
    ASSERT_TRUE(qm::xml::Parse("<p id='self'><a><b><p id='deep'/></b></a><p id='later'/></p>", root));
    // This reference and the pointers found below lead into root's tree, so don't use them after
    // root is parsed into again.
    const Node& outer = root.children[0];
    // "deep" lies three levels down and "later" is a direct child, so a breadth-first search would
    // give the wrong one.
    const Node* found = outer.Find("p");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->attributes[0].second, "deep");
    // The root's search includes its children; a node never finds itself.
    EXPECT_EQ(root.Find("p"), &outer);
    EXPECT_EQ(outer.children[1].Find("p"), nullptr);
    EXPECT_EQ(root.Find("missing"), nullptr);

    // On a non-const node the result points into the tree itself, so the change shows up when
    // walking p, a, b from the root.
    Node* mutableFound = root.Find("b");
    ASSERT_TRUE(mutableFound);
    mutableFound->text = "changed";
    EXPECT_EQ(root.children[0].children[0].children[0].text, "changed");

    // Depth at the limit: the search runs on its own stack.
    std::string deep;
    // One level is left for the target, which then sits exactly at kMaxDepth.
    for (size_t i = 0; i < qm::xml::kMaxDepth - 1; ++i)
        deep += "<e>";
    deep += "<target/>";
    for (size_t i = 0; i < qm::xml::kMaxDepth - 1; ++i)
        deep += "</e>";
    ASSERT_TRUE(qm::xml::Parse(deep, root));
    EXPECT_NE(root.Find("target"), nullptr);
}
