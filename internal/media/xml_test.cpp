/*
 * Exercises the three XML helpers through their public entry points: xmlEscapeText over a table of
 * inputs, forEachElement through a helper that flattens each reported element into a string, and
 * decodeXML followed by Find and ChildText lookups.
 */
#include <gtest/gtest.h>

#include "internal/media/msstore.h"

namespace lumio::media {
namespace {

// The two U+FFFD rows differ in width: a real three-byte U+FFFD is copied through, while the lone
// byte 0xff decodes as a one-byte U+FFFD and is replaced.
TEST(XmlEscapeTextTest, Escapes) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"plain 中文", "plain 中文"},
      {"a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d&#34;e&#39;f"},
      {"t\tn\nr\r", "t&#x9;n&#xA;r&#xD;"},
      {"nul\x01", "nul\xEF\xBF\xBD"},                  // not an XML character
      {"bad\xff", "bad\xEF\xBF\xBD"},                  // not UTF-8
      {"keep\xEF\xBF\xBD", "keep\xEF\xBF\xBD"},        // U+FFFD itself is fine
      {"nonchar\xEF\xBF\xBE", "nonchar\xEF\xBF\xBD"},  // U+FFFE
      {"astral\xF0\x9F\x8E\xAC", "astral\xF0\x9F\x8E\xAC"},
  };
  for (const auto& c : cases) EXPECT_EQ(xmlEscapeText(c.in), c.want) << c.in;
}

// The attributes arrive in a std::map, so they print sorted by key; that is why RevisionNumber
// precedes UpdateID below.
std::vector<std::string> walk(std::string_view fragment) {
  std::vector<std::string> seen;
  forEachElement(fragment, [&](std::string_view name, const std::map<std::string, std::string>& a) {
    std::string s(name);
    for (const auto& [k, v] : a) s += " " + k + "=" + v;
    seen.push_back(s);
  });
  return seen;
}

TEST(ForEachElementTest, ReportsRootAndLocalNames) {
  // The first entry is the "r" wrapper forEachElement adds. The undeclared p: and q: prefixes are
  // dropped, &amp; arrives decoded, and element text is never reported.
  EXPECT_EQ(walk("<UpdateIdentity UpdateID=\"u-1\" RevisionNumber=\"7\" /><p:Files><p:File "
                 "q:Digest=\"d&amp;\" Size=\"3\">text</p:File></p:Files>"),
            (std::vector<std::string>{"r", "UpdateIdentity RevisionNumber=7 UpdateID=u-1", "Files",
                                      "File Digest=d& Size=3"}));
  EXPECT_EQ(walk(""), (std::vector<std::string>{"r"}));
}

TEST(ForEachElementTest, StopsQuietlyAtTheFirstError) {
  // b's start is reported before expat reaches the mismatched </c>, so d never is; in the second
  // fragment the unterminated tag means b never starts.
  EXPECT_EQ(walk("<a/><b x=\"1\"></c><d/>"), (std::vector<std::string>{"r", "a", "b x=1"}));
  EXPECT_EQ(walk("<a/><b x=\"1\""), (std::vector<std::string>{"r", "a"}));
}

TEST(DecodeXMLTest, FindFollowsEveryMatchingPath) {
  // The junk after the root is never parsed, because treeEnd stops the parser when the root
  // closes.
  auto doc = decodeXML(
      "<s:Envelope xmlns:s=\"urn:s\"><s:Body><L><I><ID>1</ID><Sub><ID>9</ID></Sub></I>"
      "<I><ID>2</ID></I></L><L><I><ID>3</ID></I></L></s:Body></s:Envelope> trailing junk <");
  ASSERT_TRUE(doc) << doc.error().Message();
  EXPECT_EQ(doc->name, "Envelope");
  std::vector<std::string> ids;
  // Find follows both L branches; ChildText reads only direct children, so the ID inside Sub never
  // appears.
  for (const XmlNode* n : doc->Find({"Body", "L", "I"})) ids.push_back(n->ChildText("ID"));
  EXPECT_EQ(ids, (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_TRUE(doc->Find({"Body", "Missing", "I"}).empty());
  EXPECT_EQ(doc->Find({"Body"}).front()->ChildText("Nope"), "");
}

TEST(DecodeXMLTest, Errors) {
  for (std::string_view bad : {"", "<a><b></a>", "<a>", "not xml"}) {
    auto doc = decodeXML(bad);
    ASSERT_FALSE(doc) << bad;
    EXPECT_TRUE(doc.error().Message().starts_with("XML syntax error")) << doc.error().Message();
  }
}

}  // namespace
}  // namespace lumio::media
