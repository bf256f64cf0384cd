/*
 * Gives each notice the two text slots its box needs: WordingOf takes the text from the switch in
 * TextOf and lets ReportsFailure decide the caption. Only slot numbers are returned, so the result
 * is the same in every language.
 */
#include "textmodule/notice_wording.h"

namespace quenrift {
namespace {

// Several notices may share a slot: ImageExists and TargetUnwritable both give slot 48. Without a
// default case, compilers can warn when a new Notice is not handled.
TextSlot TextOf(Notice notice) {
  switch (notice) {
    case Notice::DriveUnopenable: return kTextFailedToOpenDrive;
    case Notice::ImageUnopenable: return kTextFailedToOpenFile;
    case Notice::SourceUnmeasurable: return kTextFailedToGetParameters;
    case Notice::FileSystemUnknown: return kTextUnknownFileSystem;
    case Notice::GotoSectorInvalid: return kTextInvalidGotoSector;
    case Notice::NoFileKindChosen: return kTextSelectFileType;
    case Notice::TargetFolderMissing: return kTextSelectTargetFolder;
    case Notice::TargetOnSource: return kTextTargetOnSource;
    case Notice::TargetUnwritable: return kTextFailedToOpenFile;
    case Notice::ScanRangeInvalid: return kTextInvalidSectorRange;
    case Notice::EarlierResultsInTarget: return kTextReplaceEarlierResults;
    case Notice::BackupRangeInvalid: return kTextBackupInvalidRange;
    case Notice::ImageOnSource: return kTextImageOnSource;
    case Notice::ImageExists: return kTextFailedToOpenFile;
    case Notice::ImageUncreatable: return kTextFailedToOpenFile;
    case Notice::ImageUnwritable: return kTextNoFreeSpace;
    case Notice::DeleteUnfinishedImage: return kTextDeleteUnfinishedImage;
    case Notice::ImageCutToCopied: return kTextImageCut;
    case Notice::BackupFinishedWithUnreadable: return kTextFinishedWithBadSectors;
    case Notice::BackupFinished: return kTextFinished;
  }
  // A value that matches no case ends here and gets slot 0, the empty text.
  return kTextNoCaption;
}

}  // namespace

NoticeWording WordingOf(Notice notice) {
  return {TextOf(notice), ReportsFailure(notice) ? kTextCaptionError : kTextCaptionPrompt};
}

}  // namespace quenrift
