/*
 * Runs ReadXmpFacts over a table of metadata packets and compares the title, author and creation
 * date it returns with the expected ones. The packets range from the usual layout through odd
 * spellings and a cut packet to bytes that are no XML at all; a property that cannot be read must
 * come back without a value.
 */
#include "rebuild/xmp_facts.h"

#include <gtest/gtest.h>

#include <string>

namespace quenrift {
namespace {

// The facts are given in the order title, author, created; an empty pair of braces expects none of
// the three.
struct PacketCase {
  const char* name;
  std::string packet;
  XmpFacts facts;
};

TEST(XmpFacts, ReadsTheUsualPropertiesInEitherForm) {
  const std::string ghostscriptLike =
      "<rdf:Description rdf:about=\"\" xmlns:xmp='http://ns.adobe.com/xap/1.0/'>"
      "<xmp:CreateDate>2024-03-01T10:00:00Z</xmp:CreateDate></rdf:Description>"
      "<rdf:Description rdf:about=\"\" xmlns:dc='http://purl.org/dc/elements/1.1/'>"
      "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>Quarterly report</rdf:li></rdf:Alt></dc:title>"
      "<dc:creator><rdf:Seq><rdf:li>Ada</rdf:li></rdf:Seq></dc:creator></rdf:Description>";
  // In the second packet &#x4E2D; and &#20013; name the same character, so its three UTF-8 bytes
  // come out twice. The title loses the blanks around it, and the empty rdf:li between the two
  // creators adds nothing to the joined "Ada; Grace & Co".
  const PacketCase cases[] = {
      {"elements", ghostscriptLike, {"Quarterly report", "Ada", "2024-03-01T10:00:00Z"}},
      {"attribute date, older prefix, two creators, entities",
       "<rdf:Description xap:CreateDate='2001-02-03'>\n<dc:title>\n <rdf:Alt>\n  <rdf:li xml:lang=\"en\">  R&amp;D &lt;new&gt; "
       "&#x4E2D;&#20013;</rdf:li>\n </rdf:Alt>\n</dc:title><dc:creator><rdf:Seq><rdf:li>Ada</rdf:li><rdf:li/>"
       "<rdf:li>Grace &amp; Co</rdf:li></rdf:Seq></dc:creator>",
       {"R&D <new> \xE4\xB8\xAD\xE4\xB8\xAD", "Ada; Grace & Co", "2001-02-03"}},
      {"entities not understood stay as written", "<dc:title><rdf:Alt><rdf:li>a &nbsp; &#0; &#xD800; b</rdf:li></rdf:Alt></dc:title>",
       {"a &nbsp; &#0; &#xD800; b", std::nullopt, std::nullopt}},
      {"names that only begin alike are other properties",
       "<dc:titles><rdf:li>no</rdf:li></dc:titles><xmp:CreateDateX>no</xmp:CreateDateX> myxmp:CreateDate='no'",
       {std::nullopt, std::nullopt, std::nullopt}},
      {"empty values are no values", "<dc:title><rdf:Alt><rdf:li> </rdf:li></rdf:Alt></dc:title><xmp:CreateDate/>",
       {std::nullopt, std::nullopt, std::nullopt}},
      {"a packet cut in the title keeps what came before",
       "<xmp:CreateDate>2024-03-01</xmp:CreateDate><dc:title><rdf:Alt><rdf:li>Quarter",
       {std::nullopt, std::nullopt, "2024-03-01"}},
      {"nothing", "", {}},
      {"not XML", std::string(4096, '\xFF'), {}},
  };
  for (const PacketCase& c : cases) {
    const XmpFacts facts = ReadXmpFacts(c.packet);
    // These expectations do not stop the test, so one run reports each wrong field of each packet.
    EXPECT_EQ(facts.title, c.facts.title) << c.name;
    EXPECT_EQ(facts.author, c.facts.author) << c.name;
    EXPECT_EQ(facts.created, c.facts.created) << c.name;
  }
}

}  // namespace
}  // namespace quenrift
