#pragma once

namespace quenrift {

// The catalogue's texts by what they say: each is the number of its slot,
// the same in every language. Where one text serves several places, the
// places say what it stands for there.
enum TextSlot : int {
  kTextNoCaption = 0,  // empty in every language: a caption of it gives a plain dialog
  kTextTitle = 1,
  kTextOpenDrive = 2,
  kTextOpenImageFile = 3,
  kTextClose = 4,
  kTextViewerSector = 5,
  kTextGoto = 6,
  kTextFileType = 7,
  kTextSaveFilesTo = 8,
  kTextBrowse = 9,
  kTextSalvaged = 10,
  kTextPreviousFileSystem = 11,
  kTextClusterSize = 12,
  kTextScanRange = 13,
  kTextStartRescue = 14,
  kTextBackupToImage = 15,
  kTextFailedToOpenDrive = 16,
  kTextCaptionError = 17,
  kTextTotalSectors = 18,
  kTextInvalidGotoSector = 19,
  kTextSelectFileType = 20,
  kTextSelectTargetFolder = 21,
  kTextTargetOnSource = 22,
  kTextInvalidSectorRange = 23,
  kTextRescuing = 24,
  kTextSuccess = 25,
  kTextImageFilter = 26,
  kTextRescuedFile = 27,
  kTextAllFilesFilter = 28,
  kTextFinishedCaption = 29,
  kTextTargetPickerTitle = 30,
  kTextOpenTargetFolder = 31,
  kTextCheckingPdf = 32,  // %1 the PDFs checked, %2 all of them: the word order is the language's
  kTextResume = 33,
  kTextBrandingFileError = 34,
  kTextBackupInvalidRange = 35,
  kTextImageOnSource = 36,
  kTextBackupCaption = 37,
  kTextCreatingImage = 38,
  kTextWaitAMoment = 39,
  kTextNoFreeSpace = 40,  // also: the image could not be sized or written
  kTextSector = 41,       // the sector line of the backup and recovery dialogs
  kTextBackupPercent = 42,
  kTextBackupUnreadable = 43,
  kTextDeleteUnfinishedImage = 44,
  kTextCaptionPrompt = 45,
  kTextFinishedWithBadSectors = 46,
  kTextFinished = 47,
  kTextFailedToOpenFile = 48,  // also: a file could not be written or created
  kTextSearching = 49,
  kTextSurveySector = 50,
  kTextSurveyPercent = 51,
  kTextFound = 52,
  kTextPause = 53,
  kTextStop = 54,
  kTextCancel = 55,
  kTextReplaceEarlierResults = 56,
  kTextUnreadableSectors = 57,
  kTextUnchecked = 58,
  kTextStoppedBeforeTheEnd = 59,
  kTextSimpleSteps = 60,
  kTextImageCut = 61,  // the unfinished image was cut to the sectors copied
  kTextMore = 62,
  kTextFailedToGetParameters = 63,
  kTextRebuildingTitle = 64,  // the recovery dialog's caption while damaged PDFs are rebuilt
  kTextProgress = 65,
  kTextReason = 66,
  kTextReasonDeleted = 67,  // followed by "Formatted" and "Repartitioned"
  kTextReasonFormatted = 68,
  kTextReasonRepartitioned = 69,
  kTextUnknownFileSystem = 70,
  kTextIntact = 71,
  kTextRebuilt = 72,
  kTextDamaged = 73,
  kTextRebuildingPdf = 74,  // %1 the PDF being rebuilt, %2 all to rebuild: the word order is the language's
  kTextVersion = 75,
  kTextReadingAroundDamaged = 76,  // before the first damaged PDF is rebuilt
  kTextSource = 77,
  kTextLostDataOnDrive = 78,
};

}  // namespace quenrift
