#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "source/sector_run.h"
#include "source/source_volume.h"
#include "support/prompter.h"

namespace quenrift {

// Where a copy stands, before each batch.
struct BackupStatus {
  SectorNumber current = 0;  // the next sector to copy
  SectorRun range;
  int64_t unreadable = 0;  // sectors written as zeros so far
  std::string percent;     // of range done, as "12.34%"

  // The walk dialog's three lines.
  std::string SectorLabel() const;      // "Sector: " and current
  std::string PercentLabel() const;     // "Percent: " and percent
  std::string UnreadableLabel() const;  // "Error: " and the count, empty while there is none
};

// What a backup tells the front end. The window turns it into the walk
// dialog and pumps its event queue in Pump(); the command line draws a
// progress line; tests record the calls.
class BackupObserver {
 public:
  virtual ~BackupObserver() = default;

  // The copy begins: the window hides and shows its walk dialog, which names
  // the source and says an image is being created.
  virtual void BackupBegins(const std::string& /*sourceName*/) {}
  // Before each batch; followed by one Pump().
  virtual void BackupProgress(const BackupStatus& /*status*/) {}
  // After the last message: the dialog closes and the main window returns.
  virtual void BackupEnds() {}
  // Lets the front end handle its input (the dialog's Cancel) between batches.
  virtual void Pump() {}
};

enum class BackupEnd {
  Refused,    // the image would have been written onto the source or over a file; nothing was created
  Failed,     // the image could not be created, sized or written
  Cancelled,  // the user stopped the copy
  Finished,   // every sector copied, unreadable ones as zeros
};

struct BackupOutcome {
  BackupEnd end = BackupEnd::Refused;
  int64_t unreadable = 0;     // sectors written as zeros
  bool imageDeleted = false;  // after Cancel, the user chose to delete the image
  bool imageCut = false;      // the image holds only the sectors copied before a Cancel or a failed write
};

// The range typed in the two scan-range fields. Outside the
// source, or not numbers: Notice::BackupRangeInvalid and nothing. Nothing, silently, while
// no source is open.
std::optional<SectorRun> CheckBackupRange(const SourceVolume& source, const std::string& firstText,
                                            const std::string& lastText, Prompter& prompter);

// Copies the range of the open source into a new image file at imagePath
// (the path the save dialog gave; a file that is there already is never
// written over: Notice::ImageExists): sized to its full length first, copied in
// 64 KiB batches through the read window, a batch that cannot be read whole
// sector by sector with zeros for unreadable sectors. The source is only read.
// cancelRequested is cleared when the copy starts, read between batches, and
// set again at the end. Shows the outcome through the prompter. No unfinished
// image keeps its full length, so none looks complete: after a Cancel the
// user is asked whether to delete it, and otherwise it is cut to the sectors
// copied (Notice::ImageCutToCopied), as after a failed write; an image that could not be
// sized is removed.
BackupOutcome RunImageBackup(SourceVolume& source, const SectorRun& range, const std::string& imagePath,
                             bool& cancelRequested, BackupObserver& observer, Prompter& prompter);

}  // namespace quenrift
