// "Start Rescue" and "Backup to IMG file": the two long walks, run inside
// their click handlers while the main window is hidden.
#include "carvers/dispatch_table.h"
#include "engine/rescue_run.h"
#include "rebuild/pdf_rebuild_stage.h"
#include "rebuild/pdf_state_line.h"
#include "shell/form1.h"
#include "shell/texts.h"
#include "shell/window_backup_observer.h"
#include "shell/window_run_observer.h"
#include "source/image_backup.h"
#include "textmodule/text_catalogue.h"

namespace quenrift {
namespace {

constexpr int kTextRescuedFile = 27;
constexpr int kTextFinishedCaption = 29;
// There is no text of its own for a rescued file that could not be saved;
// "Failed to open file!" with the names says it in every language.
constexpr int kTextFileNotWritten = 48;

// Passes messages on; after those about the target folder the focus moves
// to the folder field, where the user will fix it.
class FolderFieldFocus final : public Prompter {
 public:
  FolderFieldFocus(Prompter& prompter, QLineEdit& folderField) : prompter_(prompter), folderField_(folderField) {}

  PromptAnswer Show(int textSlot, int captionSlot, PromptButtons buttons, const std::string& detail) override {
    const PromptAnswer answer = prompter_.Show(textSlot, captionSlot, buttons, detail);
    if (textSlot == kTextSelectTargetFolder || textSlot == kTextTargetOnSource) folderField_.setFocus();
    return answer;
  }

 private:
  Prompter& prompter_;
  QLineEdit& folderField_;
};

std::string FileList(const std::vector<std::string>& paths) {
  std::string list;
  for (const std::string& path : paths) list += "\n" + path;
  return list;
}

}  // namespace

void TForm1::Button12Click() {
  if (!source_.IsOpen()) return;
  const SurveySettings settings{fileKindMask_, Edit2->text().toStdString(), Edit3->text().toStdString(),
                                Edit4->text().toStdString(), ComboBox1->currentIndex()};
  WindowRunObserver observer(*this, *Form2, *Form3);
  FolderFieldFocus checks(prompter_, *Edit2);
  PdfRebuildStage checkAndRebuild(true);
  const std::optional<uint32_t> rescued =
      RunRescue(source_, settings, hitList_, flags_, observer, checks,
                CarverDispatch{FirstWalkCarvers(), SecondWalkCarver()}, &checkAndRebuild);
  if (!rescued) return;
  const std::string count = std::to_string(*rescued);
  // The end message keeps its text and adds how the written PDFs checked out.
  // A stopped run says so: the files it did not get to are not damaged.
  const std::string stopped = flags_.recoveryControl == kRecoveryStop ? "\n" + Text(kTextStoppedBeforeTheEnd) : "";
  prompter_.ShowWithSuffix(kTextRescuedFile, count + "\n" + PdfStateLine(observer.stateCounts()) + stopped,
                           kTextFinishedCaption);
  // A carved document that could not be saved is not silently lost.
  if (!observer.failedWrites().empty()) {
    prompter_.ShowWithSuffix(kTextFileNotWritten, FileList(observer.failedWrites()), kTextCaptionError);
  }
  StatusBar1->SetPanelText(0, QText(kTextRescuedFile) + QStr(count));
  show();
}

void TForm1::Button11Click() {
  const std::optional<SectorRange> range =
      CheckBackupRange(source_, Edit3->text().toStdString(), Edit4->text().toStdString(), prompter_);
  if (!range) return;
  const std::optional<std::string> imagePath = services_.RunFileDialog(*svDlg);
  if (!imagePath) return;
  WindowBackupObserver observer(*this, *Form3);
  RunImageBackup(source_, *range, *imagePath, flags_.cancelRequested, observer, prompter_);
}

}  // namespace quenrift
