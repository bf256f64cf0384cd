/*
 * Turns one survey segment into lines of text and back: "h sector typeCode" for a hit, "u first
 * last" for an unreadable stretch. Reading trusts nothing in the text; whatever disagrees with the
 * journal's entry refuses the whole segment.
 */
#include "cli/survey_segment.h"

#include <cstdio>
#include <limits>

#include "cli/journal_lines.h"

namespace quenrift {

std::string SurveySegmentText(const SurveySegment& segment) {
  std::string text;
  for (const HitRecord& hit : segment.hits) {
    text += "h " + std::to_string(hit.sector) + " " + std::to_string(hit.typeCode) + "\n";
  }
  for (const SectorRun& stretch : segment.unreadable) {
    text += "u " + std::to_string(stretch.first) + " " + std::to_string(stretch.last) + "\n";
  }
  return text;
}

std::optional<SurveySegment> ParseSurveySegment(std::string_view text, const JournalSegment& expected,
                                                std::string& why) {
  // Set before the first check, so every refusal carries it; it is overwritten on success too.
  why = "a survey segment does not hold what the journal says of it";
  if (static_cast<int64_t>(text.size()) != expected.bytes) return std::nullopt;
  SurveySegment segment;
  JournalLines lines(text);
  while (!lines.Done()) {
    const std::optional<std::vector<std::string_view>> words = lines.Next(3);
    if (!words || words->size() != 3) return std::nullopt;
    const std::optional<int64_t> a = PlainNumber((*words)[1]);
    const std::optional<int64_t> b = PlainNumber((*words)[2]);
    if (!a || !b) return std::nullopt;
    // Hits come first: an "h" line after a "u" line is refused.
    if ((*words)[0] == "h" && segment.unreadable.empty()) {
      // Strictly rising, so a sector listed twice is refused. With first 100 and next 200, sectors
      // 100 to 199 pass. The type code must fit TypeCode, or the cast below would change it.
      const bool inOrder = segment.hits.empty() || segment.hits.back().sector < *a;
      if (!inOrder || *a < expected.first || *a >= expected.next || *b == 0 ||
          *b > std::numeric_limits<TypeCode>::max()) {
        return std::nullopt;
      }
      segment.hits.push_back({*a, static_cast<TypeCode>(*b)});
    } else if ((*words)[0] == "u" && *a <= *b) {
      // A single bad sector has equal ends, as in "u 7 7".
      segment.unreadable.push_back({*a, *b});
    } else {
      return std::nullopt;
    }
  }
  if (static_cast<int64_t>(segment.hits.size()) != expected.hits ||
      static_cast<int64_t>(segment.unreadable.size()) != expected.unreadable) {
    return std::nullopt;
  }
  return segment;
}

std::string SurveySegmentName(size_t index) {
  char name[40];
  std::snprintf(name, sizeof name, "quenrift-survey-%06zu.txt", index);
  return name;
}

bool IsSurveySegmentName(const std::string& name) {
  return name.starts_with("quenrift-survey-") && name.ends_with(".txt");
}

}  // namespace quenrift
