#include "shell/form1.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QResizeEvent>

#include "platform/open_url.h"
#include "shell/drive_list.h"
#include "shell/row_fit.h"
#include "shell/texts.h"
#include "shell/window_placement.h"
#include "textmodule/text_catalogue.h"
#include "textmodule/text_slots.h"
#include "program_version.h"

namespace quenrift {
namespace {

constexpr int kFontPixels = 13;
constexpr int kMemoFontPixels = 12;
constexpr int kLabelHeight = 16;
// The steps line may take two lines above the source controls.
constexpr int kStepsMargin = 16;
// Panel 3 of the status bar begins at 600; a click well inside it opens the address.
constexpr int kWebAddressClickX = 650;

// The lists are as narrow as the form has them; a slimmer arrow leaves room
// for "FAT32" and "512" in any font.
constexpr char kNarrowListStyle[] = "QComboBox { padding: 1px 1px 1px 3px; } QComboBox::drop-down { width: 13px; }";

// The caption: the branding's product name, or the catalogue's title in the
// language's spelling, followed by the build's version, so that the window
// and the command line always show the same one. The catalogue's title ends
// in its own version, which the build's takes the place of.
QString CaptionText(const std::string& productName) {
  std::string name = productName;
  if (name.empty()) {
    const std::string title = Text(kTextTitle);
    const std::string version = Text(kTextVersion);
    name = title.ends_with(version) ? title.substr(0, title.size() - version.size()) : title + " ";
  }
  return QStr(name + kProgramVersion);
}


// A control of the form at its place; its parent widget owns it, as Qt's
// widget tree owns every control.
template <typename Control>
Control* Place(QWidget* parent, const char* objectName, int left, int top, int width, int height) {
  auto* control = new Control(parent);
  control->setObjectName(objectName);
  control->setGeometry(left, top, width, height);
  return control;
}

// A label that sits at its place and grows to the left for a longer text,
// keeping its right edge just before the control it names.
QLabel* RightAlignedLabel(QWidget* parent, const char* objectName, int left, int top, int rightEdge) {
  auto* label = Place<QLabel>(parent, objectName, left, top, rightEdge - left, kLabelHeight);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return label;
}

void SetChoiceEntries(QComboBox* combo, const std::vector<std::string>& entries) {
  for (const std::string& entry : entries) combo->addItem(QStr(entry));
}

}  // namespace

TForm1::TForm1(const std::string& exeDir, WindowPrompter& prompter, ShellServices& services)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      exeDir_(exeDir),
      prompter_(prompter),
      services_(services),
      parameters_(source_, prompter),
      viewer_(source_, prompter) {
  setObjectName("Form1");
  setFixedSize(kClientWidth, kCompactHeight);
  BuildSourceControls();
  BuildScanControls();
  BuildViewerControls();
  BuildDialogs();
  StatusBar1 = new TStatusBar(this);
  StatusBar1->setObjectName("StatusBar1");
  StatusBar1->setGeometry(0, height() - TStatusBar::kHeight, width(), TStatusBar::kHeight);
  ConnectHandlers();
  FormCreate();
  Form2 = std::make_unique<TForm2>(flags_);
  Form3 = std::make_unique<TForm3>(flags_);
}

TForm1::~TForm1() {
  // FormDestroy: the hit list goes with the window; the dialogs first, as
  // they refer to the window's flags.
  Form3.reset();
  Form2.reset();
  hitList_.clear();
}

void TForm1::BuildSourceControls() {
  Label5 = Place<QLabel>(this, "Label5", 16, 8, 340, kLabelHeight);
  Label12 = RightAlignedLabel(this, "Label12", 75, 44, 128 - kLabelGap);
  DriveComboBox1 = Place<QComboBox>(this, "DriveComboBox1", 128, 42, 145, 22);
  Button1 = Place<QPushButton>(this, "Button1", 279, 40, 78, 25);
  Button10 = Place<QPushButton>(this, "Button10", 358, 40, 91, 25);
  Button2 = Place<QPushButton>(this, "Button2", 454, 40, 43, 25);
  SpeedButton1 = Place<QPushButton>(this, "SpeedButton1", 776, 186, 81, 25);
  SpeedButton1->setCheckable(true);
  FillDriveList(*DriveComboBox1, ListBlockDevices());
}

void TForm1::BuildScanControls() {
  GroupBox1 = Place<QGroupBox>(this, "GroupBox1", 8, 66, 753, 146);
  GroupBox1->hide();
  Label9 = RightAlignedLabel(GroupBox1, "Label9", 40, 17, 88 - kLabelGap);
  chkPDF = Place<QCheckBox>(GroupBox1, "chkPDF", 88, 16, 73, 17);
  chkPDF->setText("PDF(AI)");
  chkPDF->setChecked(true);
  Label2 = RightAlignedLabel(GroupBox1, "Label2", 28, 44, 120 - kLabelGap);
  Edit2 = Place<QLineEdit>(GroupBox1, "Edit2", 120, 40, 481, 24);
  Button6 = Place<QPushButton>(GroupBox1, "Button6", 602, 39, 60, 25);
  Label8 = RightAlignedLabel(GroupBox1, "Label8", 48, 76, 81 - kLabelGap);
  ComboBox3 = Place<QComboBox>(GroupBox1, "ComboBox3", 81, 72, 136, 24);
  Label7 = RightAlignedLabel(GroupBox1, "Label7", 296, 76, 353 - kLabelGap);
  ComboBox2 = Place<QComboBox>(GroupBox1, "ComboBox2", 353, 72, 62, 24);
  SetChoiceEntries(ComboBox2, parameters_.fileSystemList.entries);
  Label6 = RightAlignedLabel(GroupBox1, "Label6", 471, 76, 516 - kLabelGap);
  ComboBox1 = Place<QComboBox>(GroupBox1, "ComboBox1", 516, 72, 45, 24);
  SetChoiceEntries(ComboBox1, parameters_.clusterSizeList.entries);
  Label3 = RightAlignedLabel(GroupBox1, "Label3", 80, 108, 136 - kLabelGap);
  Edit3 = Place<QLineEdit>(GroupBox1, "Edit3", 136, 104, 121, 24);
  Label11 = Place<QLabel>(GroupBox1, "Label11", 260, 108, 6, kLabelHeight);
  Label11->setText("-");
  Edit4 = Place<QLineEdit>(GroupBox1, "Edit4", 268, 104, 121, 24);
  Button12 = Place<QPushButton>(GroupBox1, "Button12", 500, 108, 86, 25);
  Button11 = Place<QPushButton>(GroupBox1, "Button11", 606, 108, 114, 25);
  for (QComboBox* list : {ComboBox3, ComboBox2, ComboBox1}) list->setStyleSheet(kNarrowListStyle);
}

void TForm1::BuildViewerControls() {
  Memo1 = Place<QPlainTextEdit>(this, "Memo1", 8, 220, 854, 264);
  Memo1->setReadOnly(true);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont memoFont("Courier New");
  memoFont.setStyleHint(QFont::TypeWriter);
  memoFont.setPixelSize(kMemoFontPixels);
  // Whole-pixel character widths, as the form was laid out for: a dump line
  // of 117 characters then fits the memo's width.
  memoFont.setHintingPreference(QFont::PreferFullHinting);
  Memo1->setFont(memoFont);
  Memo1->document()->setDocumentMargin(2);
  Memo1->setEnabled(false);
  Button8 = Place<QPushButton>(this, "Button8", 16, 488, 32, 25);
  Button3 = Place<QPushButton>(this, "Button3", 48, 488, 32, 25);
  Button4 = Place<QPushButton>(this, "Button4", 80, 488, 32, 25);
  Button9 = Place<QPushButton>(this, "Button9", 112, 488, 32, 25);
  Button8->setText("|<");
  Button3->setText("<");
  Button4->setText(">");
  Button9->setText(">|");
  for (QPushButton* button : {Button8, Button3, Button4, Button9}) button->setEnabled(false);
  Label1 = RightAlignedLabel(this, "Label1", 175, 492, 206 - kLabelGap);
  Edit1 = Place<QLineEdit>(this, "Edit1", 206, 488, 80, 24);
  Edit1->setEnabled(false);
  Edit1->installEventFilter(this);
  Button5 = Place<QPushButton>(this, "Button5", 288, 488, 41, 25);
  Button5->setEnabled(false);
}

void TForm1::BuildDialogs() {
  svDlg = new QFileDialog(this);
  svDlg->setObjectName("svDlg");
  svDlg->setAcceptMode(QFileDialog::AcceptSave);
  svDlg->setFileMode(QFileDialog::AnyFile);
  svDlg->setDefaultSuffix("img");
  svDlg->setOption(QFileDialog::DontUseNativeDialog);
  // An image is only ever written to a new file, so the dialog offers no replacing.
  svDlg->setOption(QFileDialog::DontConfirmOverwrite);
  OPD = new QFileDialog(this);
  OPD->setObjectName("OPD");
  OPD->setAcceptMode(QFileDialog::AcceptOpen);
  OPD->setFileMode(QFileDialog::ExistingFile);
  OPD->setOption(QFileDialog::DontUseNativeDialog);
}

void TForm1::ConnectHandlers() {
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button10, &QPushButton::clicked, this, [this] { Button10Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
  connect(chkPDF, &QCheckBox::clicked, this, [this] { chkPDFClick(); });
  connect(Button6, &QPushButton::clicked, this, [this] { Button6Click(); });
  // activated comes from the user's pick only, never from setting the index in code.
  connect(ComboBox3, &QComboBox::activated, this, [this](int index) {
    parameters_.reasonList.itemIndex = index;
    ComboBox3Click();
  });
  connect(ComboBox2, &QComboBox::activated, this, [this](int index) {
    parameters_.fileSystemList.itemIndex = index;
    ComboBox2Click();
  });
  connect(ComboBox1, &QComboBox::activated, this, [this](int index) {
    parameters_.clusterSizeList.itemIndex = index;
    ComboBox1Click();
  });
  connect(Button12, &QPushButton::clicked, this, [this] { Button12Click(); });
  connect(Button11, &QPushButton::clicked, this, [this] { Button11Click(); });
  connect(Button8, &QPushButton::clicked, this, [this] { Button8Click(); });
  connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
  connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
  connect(Button9, &QPushButton::clicked, this, [this] { Button9Click(); });
  connect(Button5, &QPushButton::clicked, this, [this] { Button5Click(); });
  StatusBar1->onMouseDown = [this](int x) { StatusBar1MouseDown(x); };
}

void TForm1::FormCreate() {
  Edit2->setText(QStr(exeDir_));
  hitList_.clear();
}

void TForm1::ApplyTexts() {
  setFont(CatalogueFont(kFontPixels));
  Button1->setText(QText(kTextOpenDrive));
  Button10->setText(QText(kTextOpenImageFile));
  Button2->setText(QText(kTextClose));
  Label5->setText(QText(kTextSimpleSteps));
  Label1->setText(QText(kTextViewerSector));
  Button5->setText(QText(kTextGoto));
  Label9->setText(QText(kTextFileType));
  Label2->setText(QText(kTextSaveFilesTo));
  Button6->setText(QText(kTextBrowse));
  Label7->setText(QText(kTextPreviousFileSystem));
  Label6->setText(QText(kTextClusterSize));
  Label3->setText(QText(kTextScanRange));
  Button12->setText(QText(kTextStartRescue));
  Button11->setText(QText(kTextBackupToImage));
  SpeedButton1->setText(QText(kTextMore));
  Label8->setText(QText(kTextReason));
  Label12->setText(QText(kTextLostDataOnDrive));
  SetChoiceEntries(ComboBox3, parameters_.reasonList.entries);
  svDlg->setNameFilter(QText(kTextImageFilter));
  OPD->setNameFilters({QText(kTextImageFilter), QText(kTextAllFilesFilter)});
  SDirDlg1.Caption = QText(kTextTargetPickerTitle);
  FitTexts();
}

void TForm1::FitTexts() {
  FitWrappedLabel(*Label5, kClientWidth - 2 * kStepsMargin);
  FitRow({{Label12, DriveComboBox1, TypicalDriveListWidth(*DriveComboBox1)}, {nullptr, Button1}, {nullptr, Button10},
          {nullptr, Button2}});
  FitRow({{nullptr, SpeedButton1}});
  FitRow({{Label9, chkPDF}});
  FitRow({{Label2, Edit2}, {nullptr, Button6}});
  FitRow({{Label8, ComboBox3}, {Label7, ComboBox2}, {Label6, ComboBox1}});
  FitRow({{Label3, Edit3}, {nullptr, Label11}, {nullptr, Edit4}, {nullptr, Button12}, {nullptr, Button11}});
  FitRow({{Label1, Edit1}, {nullptr, Button5}});
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (formShowPending_) FormShow();
}

void TForm1::FormShow() {
  // Only the first show: the window returns after every backup and run
  // with the caption and the reason the user left.
  formShowPending_ = false;
  titleText_ = CaptionText(branding.productName);
  ShowTitle();
  StatusBar1->SetPanelText(2, QStr(branding.statusText));
  StatusBar1->SetPanelText(3, QStr(branding.webAddress));
  parameters_.reasonList.itemIndex = kReasonDeleted;
  ComboBox3->setCurrentIndex(kReasonDeleted);
  CentreOnScreen(*this);
}

void TForm1::ShowTitle() {
  // Before the first show there is no title yet; that show puts it up.
  if (formShowPending_) return;
  setWindowTitle(source_.IsOpen() ? titleText_ + " - " + QStr(source_.sourceName()) : titleText_);
}

void TForm1::closeEvent(QCloseEvent* event) {
  FormClose();
  QWidget::closeEvent(event);
}

void TForm1::FormClose() {
  Button2Click();
  // The program ends with its main window, and only then: the progress
  // dialogs and message boxes that show while it is hidden do not end it.
  QCoreApplication::quit();
}

void TForm1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  StatusBar1->setGeometry(0, height() - TStatusBar::kHeight, width(), TStatusBar::kHeight);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Edit1 && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    Edit1KeyDown(key->key());
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) Edit1KeyPress('\r');
  }
  // The field still gets every key.
  return QWidget::eventFilter(watched, event);
}

void TForm1::SpeedButton1Click() {
  setFixedSize(kClientWidth, SpeedButton1->isChecked() ? kExpandedHeight : kCompactHeight);
}

void TForm1::StatusBar1MouseDown(int x) {
  // The address comes from a data file: only a web address goes to the browser.
  if (x > kWebAddressClickX && IsWebAddress(branding.webAddress)) services_.OpenWebAddress(branding.webAddress);
}

void TForm1::chkPDFClick() {
  if (chkPDF->isChecked()) {
    fileKindMask_ |= kFileKindPdf;
  } else {
    fileKindMask_ &= ~kFileKindPdf;
  }
}

void TForm1::Button6Click() {
  SDirDlg1.Directory = Edit2->text();
  if (services_.RunFolderPicker(SDirDlg1)) Edit2->setText(SDirDlg1.Directory);
}

}  // namespace quenrift
