#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>
#include <memory>
#include <string>

#include "engine/hit_list.h"
#include "engine/run_flags.h"
#include "shell/branding_file.h"
#include "shell/form2.h"
#include "shell/form3.h"
#include "shell/sdir_dlg.h"
#include "shell/shell_services.h"
#include "shell/status_bar.h"
#include "shell/window_prompter.h"
#include "source/scan_parameters.h"
#include "source/sector_viewer.h"
#include "source/source_volume.h"

namespace quenrift {

// The PDF bit of fileKindMask, the only kind the program writes out.
inline constexpr uint32_t kFileKindPdf = 0x100000;

// The main window: the source controls, the scan parameters, the rescue and
// backup buttons, and below the "More >>" fold the sector viewer. It owns the
// run-wide state: the source, the hit list and the flags the progress
// dialogs set. Handlers are thin: they pass the controls' values to the
// models of the source and engine layers and show what those return.
class TForm1 final : public QWidget {
 public:
  static constexpr int kClientWidth = 870;
  static constexpr int kCompactHeight = 238;
  static constexpr int kExpandedHeight = 542;

  // Runs FormCreate, then creates the two progress dialogs.
  TForm1(const std::string& exeDir, WindowPrompter& prompter, ShellServices& services);
  // FormDestroy.
  ~TForm1() override;
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  // Controls, named as on the form. Owned by the widget tree.
  QLabel* Label5;
  QLabel* Label12;
  QComboBox* DriveComboBox1;
  QPushButton* Button1;
  QPushButton* Button10;
  QPushButton* Button2;
  QPushButton* SpeedButton1;
  QGroupBox* GroupBox1;
  QLabel* Label9;
  QCheckBox* chkPDF;
  QLabel* Label2;
  QLineEdit* Edit2;
  QPushButton* Button6;
  QLabel* Label8;
  QComboBox* ComboBox3;
  QLabel* Label7;
  QComboBox* ComboBox2;
  QLabel* Label6;
  QComboBox* ComboBox1;
  QLabel* Label3;
  QLineEdit* Edit3;
  QLabel* Label11;
  QLineEdit* Edit4;
  QPushButton* Button12;
  QPushButton* Button11;
  TStatusBar* StatusBar1;
  QPlainTextEdit* Memo1;
  QPushButton* Button8;
  QPushButton* Button3;
  QPushButton* Button4;
  QPushButton* Button9;
  QLabel* Label1;
  QLineEdit* Edit1;
  QPushButton* Button5;

  // The form's dialogs: the folder picker of Button6, the save dialog of the
  // backup and the open dialog of "Open IMG file".
  TSDirDlg SDirDlg1;
  QFileDialog* svDlg;
  QFileDialog* OPD;

  std::unique_ptr<TForm2> Form2;
  std::unique_ptr<TForm3> Form3;

  // What the branding file told; set before the first show.
  BrandingValues branding;

  // The captions of the chosen language on every control, each control as
  // wide as its text needs.
  void ApplyTexts();

  // Source (open, close) and scan parameters.
  void Button1Click();
  void Button10Click();
  void Button2Click();
  // Opens a medium already in hand as "Open IMG file" opens a file: for media
  // that are no file of their own, such as a test's medium with failing sectors.
  void OpenMedium(std::unique_ptr<Volume> medium, const std::string& name);
  void ComboBox1Click();
  void ComboBox2Click();
  void ComboBox3Click();
  void SelectClusterSizeItem(uint32_t sectorsPerCluster);

  // Sector viewer.
  bool ShowSector(SectorNumber sector);
  void Button8Click();
  void Button3Click();
  void Button4Click();
  void Button9Click();
  void Button5Click();
  void Edit1KeyPress(char key);
  void Edit1KeyDown(int qtKey);

  // Backup and rescue run.
  void Button11Click();
  void Button12Click();

  // Window-level handlers.
  void SpeedButton1Click();
  void StatusBar1MouseDown(int x);
  void chkPDFClick();
  void Button6Click();

  const std::string& exeDir() const { return exeDir_; }
  uint32_t fileKindMask() const { return fileKindMask_; }
  SourceVolume& source() { return source_; }
  const HitList& hitList() const { return hitList_; }
  RunFlags& flags() { return flags_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormCreate();
  void FormShow();
  void FormClose();
  void BuildSourceControls();
  void BuildScanControls();
  void BuildViewerControls();
  void BuildDialogs();
  void ConnectHandlers();
  void FitTexts();

  // After a successful open: the scan controls, the first sector, the rescue controls.
  // After an open: the opened source, or the failure's message.
  void ShowOpenOutcome(const OpenOutcome& outcome);
  // The three lists, the range fields and panel 1 as the scan parameters hold them.
  void ShowScanParameters();
  // Memo1, Edit1 and the navigation buttons as the viewer holds them.
  void ShowViewer();
  // The caption: the title of the first show, followed by the open source's name.
  void ShowTitle();

  std::string exeDir_;
  WindowPrompter& prompter_;
  ShellServices& services_;
  SourceVolume source_;
  ScanParameters parameters_;
  SectorViewer viewer_;
  HitList hitList_;
  RunFlags flags_;
  uint32_t fileKindMask_ = kFileKindPdf;
  bool formShowPending_ = true;
  QString titleText_;
};

}  // namespace quenrift
