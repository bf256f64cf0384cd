#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/run_journal.h"
#include "engine/hit_list.h"

namespace quenrift {

// What one segment file of the journal holds.
struct SurveySegment {
  HitList hits;
  std::vector<SectorRun> unreadable;
};

// The file of the sectors first to next - 1: their hits, then every
// unreadable stretch met so far.
std::string SurveySegmentText(const SurveySegment& segment);

// The segment's file text, checked against what the journal says of it:
// the counts, hits in sector order inside the segment, stretches in order.
// Nothing, with why, when it does not match.
std::optional<SurveySegment> ParseSurveySegment(std::string_view text, const JournalSegment& expected,
                                                std::string& why);

// "quenrift-survey-000003.txt": the name of the segment numbered index.
std::string SurveySegmentName(size_t index);
bool IsSurveySegmentName(const std::string& name);

}  // namespace quenrift
