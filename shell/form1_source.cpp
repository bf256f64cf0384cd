// The source controls of the main window: open a partition or an image,
// close it, and the scan parameters that follow from it.
#include "shell/form1.h"
#include "shell/texts.h"
#include "textmodule/notice_wording.h"
#include "textmodule/text_slots.h"

namespace quenrift {
namespace {

void ShowChoice(QComboBox* combo, const ChoiceList& list) {
  combo->setCurrentIndex(list.itemIndex);
  combo->setEnabled(list.enabled);
}

}  // namespace

void TForm1::Button1Click() {
  Button2Click();
  // The list holds the device path with each entry; the entry's text names the source.
  const OpenOutcome outcome = source_.OpenPartition(DriveComboBox1->currentData().toString().toStdString(),
                                                    DriveComboBox1->currentText().toStdString());
  ShowOpenOutcome(outcome);
}

void TForm1::Button10Click() {
  Button2Click();
  const std::optional<std::string> path = services_.RunFileDialog(*OPD);
  if (!path) return;
  ShowOpenOutcome(source_.OpenImage(*path));
}

void TForm1::OpenMedium(std::unique_ptr<Volume> medium, const std::string& name) {
  Button2Click();
  ShowOpenOutcome(source_.OpenMedium(std::move(medium), name));
}

void TForm1::Button2Click() {
  source_.Close();
  viewer_.Clear();
  // Edit1 keeps what it shows.
  viewer_.sectorText = Edit1->text().toStdString();
  ShowViewer();
  GroupBox1->hide();
  // What the status bar and the caption said was about the source just closed.
  StatusBar1->SetPanelText(0, {});
  StatusBar1->SetPanelText(1, {});
  ShowTitle();
}

void TForm1::ShowOpenOutcome(const OpenOutcome& outcome) {
  if (!outcome.ok()) {
    // The texts name neither the path nor the cause; the detail holds both.
    prompter_.ShowWithSuffix(WordingOf(*outcome.failure).text, "\n" + outcome.detail, kTextCaptionError);
    return;
  }
  parameters_.ShowOpenedSource(outcome.recognised);
  ShowScanParameters();
  Edit3->setText(QStr(parameters_.scanFirstText));
  Edit4->setText(QStr(parameters_.scanLastText));
  StatusBar1->SetPanelText(1, QStr(parameters_.totalSectorsText));
  ShowTitle();
  ShowSector(0);
  ShowViewer();
  GroupBox1->show();
}

void TForm1::ShowScanParameters() {
  ShowChoice(ComboBox3, parameters_.reasonList);
  ShowChoice(ComboBox2, parameters_.fileSystemList);
  ShowChoice(ComboBox1, parameters_.clusterSizeList);
}

void TForm1::SelectClusterSizeItem(uint32_t sectorsPerCluster) {
  parameters_.SelectClusterSizeItem(sectorsPerCluster);
  ShowScanParameters();
}

void TForm1::ComboBox1Click() {
  parameters_.ChooseClusterSize();
  ShowScanParameters();
}

void TForm1::ComboBox2Click() {
  parameters_.ChooseFileSystem();
  ShowScanParameters();
}

void TForm1::ComboBox3Click() {
  parameters_.ChooseReason();
  ShowScanParameters();
}

}  // namespace quenrift
