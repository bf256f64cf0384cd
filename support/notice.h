#pragma once

namespace quenrift {

// What the program below the front ends has to tell the user, or ask: each
// front end words it in its own way (the window in a box, the command line on
// standard error). The values say what happened, not how it is put.
enum class Notice {
  // Opening the source
  DriveUnopenable,
  ImageUnopenable,
  SourceUnmeasurable,  // its length or sector size cannot be used
  FileSystemUnknown,   // the file system asked for was not found
  // The sector viewer
  GotoSectorInvalid,
  // Before a rescue
  NoFileKindChosen,
  TargetFolderMissing,
  TargetOnSource,
  TargetUnwritable,
  ScanRangeInvalid,
  EarlierResultsInTarget,  // a question: go on, and replace them?
  // The backup to an image
  BackupRangeInvalid,
  ImageOnSource,
  ImageExists,
  ImageUncreatable,         // the file could not be created (no such folder, no right to write there)
  ImageUnwritable,          // not sized, a write or the cut failed
  DeleteUnfinishedImage,    // a question, after the user cancelled
  ImageCutToCopied,
  BackupFinishedWithUnreadable,
  BackupFinished,
};

// Whether it reports a failure (the rest are questions and outcomes).
constexpr bool ReportsFailure(Notice notice) {
  switch (notice) {
    case Notice::EarlierResultsInTarget:
    case Notice::DeleteUnfinishedImage:
    case Notice::ImageCutToCopied:
    case Notice::BackupFinishedWithUnreadable:
    case Notice::BackupFinished:
      return false;
    default:
      return true;
  }
}

}  // namespace quenrift
