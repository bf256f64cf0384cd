/*
 * Holds IsWellFormedXml to two lists of short texts, one it must accept and one it must refuse. A
 * failing expectation prints the text itself, since the cases carry no names.
 */
#include "rebuild/xml_shape.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quenrift {
namespace {

bool WellFormed(const std::string& text) {
  const std::vector<uint8_t> bytes(text.begin(), text.end());
  return IsWellFormedXml(bytes);
}

TEST(XmlShape, MetadataPacketsAndTheirPartsAreWellFormed) {
  // The list holds C strings, each turned into a std::string as the loop reaches it, so a text
  // with a NUL byte would end there. Tags inside a comment or a CDATA section do not count as
  // tags, and a bare > may stand in text.
  for (const std::string text : {
           "<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
           "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
           "<rdf:Description rdf:about=\"\" pdf:Producer='GPL Ghostscript'/>\n"
           "<xmp:CreatorTool>Unknown &amp; Application</xmp:CreatorTool></rdf:RDF></x:xmpmeta>\n"
           "                                   \n<?xpacket end='w'?>",
           "<a><!-- a comment with <b> inside --><![CDATA[ <not a tag> ]]></a>",
           "<!DOCTYPE a><a x = \"1\"\n y='2'>text > more</a>",
           "",
       }) {
    EXPECT_TRUE(WellFormed(text)) << text;
  }
}

TEST(XmlShape, BrokenTagsAreNot) {
  // Each text breaks one rule, so a failure points at that rule. In the last, a space parts the <
  // from its name.
  for (const std::string text : {
           "<rdf:Description disk sector page note/>",  // words where attributes belong
           "<a><b></a></b>",                             // crossed
           "<a><b></b>",                                 // left open
           "</a>",                                       // closes nothing
           "<a x='1></a>",                               // quote runs on over a tag
           "<a x=1/>",                                   // value without quotes
           "<a><!-- never closed </a>",
           "<a><?pi never closed </a>",
           "<a>< b/></a>",
       }) {
    EXPECT_FALSE(WellFormed(text)) << text;
  }
}

}  // namespace
}  // namespace quenrift
