#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "source/sector_run.h"

namespace quenrift {

// A part of the survey kept in a file of its own beside the journal: the
// hits of sectors first to next - 1 and every unreadable stretch met so far.
struct JournalSegment {
  SectorNumber first = 0;
  SectorNumber next = 0;
  int64_t hits = 0;
  int64_t unreadable = 0;  // stretches
  int64_t bytes = 0;       // of its file
  std::string sha256;      // of its file
  bool operator==(const JournalSegment&) const = default;
};

// A PDF the run wrote, with the SHA-256 of the file when it was journaled.
// Final once its check, rebuild and salvage are done; pending while it is a
// carve that may still be rebuilt.
struct JournaledPdf {
  SectorNumber sector = 0;
  int64_t bytes = 0;
  std::string sha256;
  bool final = false;
  bool operator==(const JournaledPdf&) const = default;
};

// What a rescue run keeps in its target folder while it runs, so that a run
// killed or stopped can be resumed: which source (its size, and a digest of
// its first and last MiB that tells another medium of the same size apart),
// which options, how far the survey came and which PDFs are written.
struct RunJournal {
  std::string sourcePath;  // as given; told, not compared: a device may be renamed
  int64_t sourceBytes = 0;
  std::string sourceEdges;  // SHA-256 of the first and the last MiB
  std::string optionsKey;   // SHA-256 of the options that decide the files
  std::vector<JournalSegment> segments{};  // in sector order, each going on where the last ended
  bool surveyDone = false;
  std::map<std::string, JournaledPdf> pdfs{};  // by file name
  bool operator==(const RunJournal&) const = default;

  // The first sector the survey has not classified yet.
  std::optional<SectorNumber> SurveyedTo() const {
    if (segments.empty()) return std::nullopt;
    return segments.back().next;
  }
};

// The journal's file in the target folder.
inline constexpr char kJournalName[] = "quenrift-journal.txt";
// Its largest size: some 500 000 PDFs and survey segments.
inline constexpr int64_t kLargestJournal = int64_t{64} << 20;

std::string JournalText(const RunJournal& journal);

// The journal of text, or nothing with why it cannot be one: a journal lies
// in a folder a user can edit, so every field is checked.
std::optional<RunJournal> ParseJournal(std::string_view text, std::string& why);

}  // namespace quenrift
