#pragma once

#include <map>
#include <optional>
#include <string>

#include "cli/run_journal.h"
#include "engine/survey_checkpoint.h"
#include "platform/file_identity.h"

namespace quenrift {

// Where a stopped run of a target folder can be taken up again.
struct ResumePoint {
  RunJournal journal;
  FileIdentity journalFile;
  std::optional<SurveyCheckpoint> survey;  // none before the first segment
  // The PDFs whose files still hold what the journal says (name -> SHA-256).
  std::map<std::string, std::string> filesKept;
};

// Reads the journal of folder and what it refers to, for a run of the same
// source (its size and edges digest) and options key over range. Nothing,
// with a sentence saying why, when there is no journal, when it or a survey
// segment is malformed, or when it is of another source or other options.
std::optional<ResumePoint> ReadResumePoint(const std::string& folder, const RunJournal& thisRun, const SectorRun& range,
                                           std::string& why);

// folder + "/" + name, without a doubled slash.
std::string PathInFolder(const std::string& folder, const std::string& name);

}  // namespace quenrift
