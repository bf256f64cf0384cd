// "Start Rescue" and "Backup to IMG file": the two long walks, run inside
// their click handlers while the main window is hidden.
#include "carvers/format_table.h"
#include "carvers/rescued_pdf_names.h"
#include "engine/rescue_run.h"
#include "engine/run_target.h"
#include "rebuild/pdf_rebuild_stage.h"
#include "rebuild/pdf_state_line.h"
#include "salvage/salvaged_copy.h"
#include "shell/form1.h"
#include "shell/texts.h"
#include "shell/window_backup_observer.h"
#include "shell/window_run_observer.h"
#include "source/image_backup.h"
#include "source/live_files.h"
#include "source/original_names.h"
#include "source/scan_range.h"
#include "textmodule/notice_wording.h"
#include "textmodule/text_catalogue.h"
#include "textmodule/text_slots.h"

namespace quenrift {
namespace {


// Passes messages on. The texts that say a file could not be made name no
// file, so the path and the system's reason follow them on a line of their
// own. After the messages about the target folder the focus moves to the
// folder field, where the user will fix it.
class RunChecksPrompter final : public Prompter {
 public:
  RunChecksPrompter(WindowPrompter& prompter, QLineEdit* folderField)
      : prompter_(prompter), folderField_(folderField) {}

  PromptAnswer Show(Notice notice, const std::string& detail) override {
    PromptAnswer answer = PromptAnswer::Ok;
    if (notice == Notice::TargetUnwritable || notice == Notice::ImageExists) {
      const NoticeWording wording = WordingOf(notice);
      prompter_.ShowWithSuffix(wording.text, "\n" + detail, wording.caption);
    } else {
      answer = prompter_.Show(notice, detail);
    }
    const bool aboutFolder = notice == Notice::TargetFolderMissing || notice == Notice::TargetOnSource ||
                             notice == Notice::TargetUnwritable;
    if (folderField_ != nullptr && aboutFolder) folderField_->setFocus();
    return answer;
  }

 private:
  WindowPrompter& prompter_;
  QLineEdit* folderField_;
};

std::string FileList(const std::vector<std::string>& paths) {
  std::string list;
  for (const std::string& path : paths) list += "\n" + path;
  return list;
}

// The names the volume still gives the files written, a line each. A message
// box does not scroll: past the first few, only how many more there are.
std::string OriginalNamesBlock(const std::optional<FileSystemReading>& fileSystem,
                               const std::vector<WrittenStart>& written) {
  if (!fileSystem || !fileSystem->map) return "";
  constexpr size_t kNamesShown = 10;
  const std::vector<RenamedFile> renamed = OriginalNamesOf(fileSystem->map->deletedNames, written);
  std::string block;
  for (size_t i = 0; i < renamed.size() && i < kNamesShown; ++i) {
    block += "\n" + renamed[i].written + ": " + renamed[i].original;
  }
  if (renamed.size() > kNamesShown) block += "\n+" + std::to_string(renamed.size() - kNamesShown);
  return block;
}

}  // namespace

void TForm1::Button12Click() {
  if (!source_.IsOpen()) return;
  const ScanRangeReading range =
      ReadScanRange(Edit3->text().toStdString(), Edit4->text().toStdString(), source_.activeGeometry.lastSector);
  const bool rangeScannable = range.fault == ScanRangeFault::None;
  ScanPlan plan{fileKindMask_, Edit2->text().toStdString(), range.sectors, parameters_.SectorsPerClusterShown(),
                source_.activeGeometry.alignOffset};
  plan.inferClusterLayout = true;
  const std::optional<FileSystemReading> liveFiles =
      rangeScannable ? ReadLiveFiles(source_, parameters_.reasonList.itemIndex, range.sectors) : std::nullopt;
  if (liveFiles && liveFiles->map) plan.takenSectors = liveFiles->map->taken;
  // Files of an earlier rescue are replaced only when the user says so.
  if (CountRescuedPdfs(plan.targetFolder) > 0) {
    if (prompter_.Show(Notice::EarlierResultsInTarget, plan.targetFolder) != PromptAnswer::Yes) {
      return;
    }
    plan.existingFiles = ExistingName::Replace;
  }
  WindowRunObserver observer(*this, *Form2, *Form3);
  RunChecksPrompter checks(prompter_, Edit2);
  if (!rangeScannable) {
    RefuseScanRange(source_, plan.fileKindMask, plan.targetFolder, "", checks);
    return;
  }
  PdfRebuildStage checkAndRebuild(true);
  // A deleted entry still on the volume knows where its file's pieces lie.
  if (liveFiles && liveFiles->map) checkAndRebuild.UseDeletedEntries(liveFiles->map->deletedNames);
  // A PDF that stays damaged gets a copy beside it of the pages that check out.
  SalvageInStage(checkAndRebuild);
  const std::optional<uint32_t> rescued =
      RunRescue(source_, plan, hitList_, flags_, observer, checks,
                KnownFormats(), &checkAndRebuild);
  if (!rescued) return;
  const std::string count = std::to_string(*rescued);
  // The end message keeps its text and adds how the written PDFs checked out,
  // the sectors that could not be read when there were some, and that a
  // stopped run was stopped: the files it did not get to are not damaged;
  // then the names the volume still knows them by.
  const std::string unreadable = UnreadableSectorsLine(observer.readFaults());
  const std::string stopped = flags_.recoveryControl == kRecoveryStop ? "\n" + Text(kTextStoppedBeforeTheEnd) : "";
  const bool openFolder = prompter_.ShowWithAction(
      kTextRescuedFile,
      count + "\n" + PdfStateLine(observer.stateCounts()) + (unreadable.empty() ? "" : "\n" + unreadable) + stopped +
          OriginalNamesBlock(liveFiles, observer.written()),
      kTextFinishedCaption, kTextOpenTargetFolder);
  // A carved document that could not be saved is not silently lost.
  if (!observer.failedWrites().empty()) {
    prompter_.ShowWithSuffix(kTextFailedToOpenFile, FileList(observer.failedWrites()), kTextCaptionError);
  }
  StatusBar1->SetPanelText(0, QText(kTextRescuedFile) + QStr(count));
  show();
  if (openFolder) services_.OpenFolder(plan.targetFolder);
}

void TForm1::Button11Click() {
  const std::optional<SectorRun> range =
      CheckBackupRange(source_, Edit3->text().toStdString(), Edit4->text().toStdString(), prompter_);
  if (!range) return;
  const std::optional<std::string> imagePath = services_.RunFileDialog(*svDlg);
  if (!imagePath) return;
  WindowBackupObserver observer(*this, *Form3);
  RunChecksPrompter messages(prompter_, nullptr);
  RunImageBackup(source_, *range, *imagePath, flags_.cancelRequested, observer, messages);
}

}  // namespace quenrift
