// The window's captions in the language of the locale. Run once per
// language, each run with its own LC_ALL: zh_CN, zh_TW and en_US.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <map>

#include "fixtures/window_fixture.h"
#include "shell/window_run_observer.h"
#include "textmodule/text_catalogue.h"
#include "textmodule/text_slots.h"

namespace quenrift {
namespace {

struct Language {
  std::map<std::string, std::string> captions;  // control -> caption
  std::vector<std::string> reasons;
  std::string title;  // without a product name
  std::string stepsStart;
  std::string fontName;
  std::vector<std::string> imageFilters;  // of the open dialog; the save dialog has the first only
  std::string pickerTitle;
  // The recovery dialog's line while the 12th of 48 written PDFs is checked,
  // and its Pause toggle up and down.
  std::string checkingLine;
  std::string pause;
  std::string resume;
};

Language English() {
  return {{{"Button1", "Open Drive"},
           {"Button10", "Open IMG file"},
           {"Button2", "Close"},
           {"Button12", "Start Rescue"},
           {"Button11", "Backup to IMG file"},
           {"SpeedButton1", "More >>"},
           {"Label12", "Lost data on drive:"},
           {"Label8", "Reason:"},
           {"Label1", "Sector:"},
           {"Button5", "Goto"},
           {"Button6", "Browse"},
           {"Label9", "File Type:"},
           {"Label2", "Save files to:"},
           {"Label7", "Previous file system:"},
           {"Label6", "Cluster Size:"},
           {"Label3", "Scan Range:"}},
          {"Deleted or Disappeared", "Formatted", "Repartitioned"},
          "Quenrift 1.37",
          "Simple steps: 1. Select drive;",
          "Tahoma",
          {"Disk image files (*.img)", "All files (*)"},
          "Save rescued files to",
          "Checking PDF 12 of 48",
          "Pause",
          "Resume"};
}

Language SimplifiedChinese() {
  return {{{"Button1", "打开分区"},
           {"Button10", "打开映像文件"},
           {"Button2", "关闭"},
           {"Button12", "开始恢复"},
           {"Button11", "备份到映像文件"},
           {"SpeedButton1", "更多功能>>"},
           {"Label12", "丢失数据的分区:"},
           {"Label8", "原因:"},
           {"Label1", "扇区:"},
           {"Button5", "转到"},
           {"Button6", "浏览"},
           {"Label9", "文件类型:"},
           {"Label2", "恢复文件保存到:"},
           {"Label7", "原文件系统:"},
           {"Label6", "簇大小:"},
           {"Label3", "扫描扇区范围:"}},
          {"删除或自动消失", "格式化", "重新分区"},
          "Quenrift1.37",
          "基本操作: 1. 选择分区;",
          "宋体",
          {"磁盘映像文件(*.img)", "所有文件(*)"},
          "恢复文件保存到",
          "正在检查第 12 个PDF, 共 48 个",
          "暂停",
          "继续"};
}

Language TraditionalChinese() {
  return {{{"Button1", "打開分區"},
           {"Button10", "打開映像文件"},
           {"Button2", "關閉"},
           {"Button12", "開始恢復"},
           {"Button11", "備份到映像文件"},
           {"SpeedButton1", "更多功能>>"},
           {"Label12", "丟失數據的分區:"},
           {"Label8", "原因:"},
           {"Label1", "扇區:"},
           {"Button5", "轉到"},
           {"Button6", "瀏覽"},
           {"Label9", "檔案類型:"},
           {"Label2", "恢復文件保存到:"},
           {"Label7", "原檔案系統:"},
           {"Label6", "簇大小:"},
           {"Label3", "掃描扇區范圍:"}},
          {"刪除或自動消失", "格式化", "重新分區"},
          "Quenrift1.37",
          "基本操作: 1. 選擇分區;",
          "細明體",
          {"磁碟映像檔案(*.img)", "所有檔案(*)"},
          "恢復文件保存到",
          "正在檢查第 12 個PDF, 共 48 個",
          "暫停",
          "繼續"};
}

std::string LocaleName() {
  const char* locale = std::getenv("LC_ALL");
  return locale != nullptr ? locale : "";
}

// The language this run's locale asks for.
Language Expected() {
  if (LocaleName().starts_with("zh_CN")) return SimplifiedChinese();
  if (LocaleName().starts_with("zh_TW")) return TraditionalChinese();
  return English();
}

// Whether a text holds a character that only Simplified Chinese writes so:
// for English any CJK character, for Traditional Chinese the simplified forms
// of the dialogs' texts (盘 for 盤 or 碟, 复 for 復).
bool HasSimplifiedChinese(const QString& text) {
  if (LocaleName().starts_with("zh_TW")) return text.contains(QString::fromUtf8("盘")) || text.contains(QString::fromUtf8("复"));
  return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x2E80; });
}

// The texts of the window's file dialogs and folder picker, as each shows them.
std::vector<QString> DialogTexts(TForm1& form) {
  std::vector<QString> texts;
  for (const QFileDialog* dialog : {form.OPD, form.svDlg}) {
    for (const QString& filter : dialog->nameFilters()) texts.push_back(filter);
  }
  texts.push_back(form.SDirDlg1.CreateBrowser(&form)->windowTitle());
  return texts;
}

std::string CaptionOf(const QWidget* control) {
  if (const auto* label = qobject_cast<const QLabel*>(control)) return label->text().toStdString();
  return qobject_cast<const QAbstractButton*>(control)->text().toStdString();
}

TEST(Captions, EveryControlShowsTheTextOfTheLocalesLanguage) {
  const Language language = Expected();
  WindowFixture window;
  TForm1& form = window.form();
  for (const auto& [name, caption] : language.captions) {
    const QWidget* control = form.findChild<QWidget*>(QString::fromStdString(name));
    ASSERT_NE(control, nullptr) << name;
    EXPECT_EQ(CaptionOf(control), caption) << name;
  }
  ASSERT_EQ(form.ComboBox3->count(), 3);
  for (int entry = 0; entry < 3; ++entry) {
    EXPECT_EQ(form.ComboBox3->itemText(entry).toStdString(), language.reasons[static_cast<size_t>(entry)]);
  }
  EXPECT_TRUE(form.Label5->text().toStdString().starts_with(language.stepsStart)) << form.Label5->text().toStdString();
  EXPECT_EQ(form.font().family().toStdString(), language.fontName);
  EXPECT_EQ(form.windowTitle().toStdString(), "Quenrift1.37");
}

TEST(Captions, DialogsOfferTheirFiltersAndTitleInTheLocalesLanguage) {
  const Language language = Expected();
  WindowFixture window;
  TForm1& form = window.form();
  const std::vector<std::string> imageFilter = {language.imageFilters[0]};
  const auto asStrings = [](const QStringList& list) {
    std::vector<std::string> strings;
    for (const QString& text : list) strings.push_back(text.toStdString());
    return strings;
  };
  EXPECT_EQ(asStrings(form.OPD->nameFilters()), language.imageFilters);
  EXPECT_EQ(asStrings(form.svDlg->nameFilters()), imageFilter);
  EXPECT_EQ(form.SDirDlg1.CreateBrowser(&form)->windowTitle().toStdString(), language.pickerTitle);
  if (LocaleName().starts_with("zh_CN")) return;
  for (const QString& text : DialogTexts(form)) EXPECT_FALSE(HasSimplifiedChinese(text)) << text.toStdString();
}

TEST(Captions, WithoutAProductNameTheTitleTextIsTheCaption) {
  const Language language = Expected();
  RecordingWindowPrompter prompter;
  FakeServices services;
  TForm1 form("/tmp/", prompter, services);
  form.ApplyTexts();
  form.show();
  EXPECT_EQ(form.windowTitle().toStdString(), language.title);
}

TEST(Captions, RightAlignedLabelsEndJustBeforeTheirControls) {
  WindowFixture window;
  TForm1& form = window.form();
  const std::pair<QLabel*, QWidget*> pairs[] = {{form.Label12, form.DriveComboBox1},
                                                {form.Label8, form.ComboBox3},
                                                {form.Label7, form.ComboBox2},
                                                {form.Label6, form.ComboBox1},
                                                {form.Label3, form.Edit3},
                                                {form.Label2, form.Edit2},
                                                {form.Label1, form.Edit1}};
  for (const auto& [label, control] : pairs) {
    EXPECT_EQ(label->geometry().right() + 1 + 3, control->x()) << label->objectName().toStdString();
    EXPECT_GE(label->width(), label->sizeHint().width()) << label->objectName().toStdString();
  }
}

// After the carving pass the recovery dialog tells the check of the written
// PDFs, its bar counting them; Pause reads "Resume" while the run is held and
// is up again, reading "Pause", when the next run begins.
TEST(Captions, TheRecoveryDialogTellsTheCheckAndThePauseInTheLocalesLanguage) {
  const Language language = Expected();
  WindowFixture window;
  TForm1& form = window.form();
  TForm2& dialog = *form.Form2;
  WindowRunObserver observer(form, dialog, *form.Form3);
  observer.CarvingBegins("image.img");
  EXPECT_EQ(dialog.SpeedButton1->text().toStdString(), language.pause);
  observer.CarvingProgress(48, 100, 1320);
  EXPECT_EQ(dialog.ProgressBar1->value(), 100);
  EXPECT_EQ(dialog.ProgressBar1->maximum(), 100);

  observer.CheckBegins(48);
  EXPECT_EQ(dialog.ProgressBar1->value(), 0);
  EXPECT_EQ(dialog.ProgressBar1->maximum(), 48);
  observer.CheckProgress(12, 48, 5000);
  EXPECT_EQ(dialog.Label2->text().toStdString(), language.checkingLine);
  EXPECT_EQ(dialog.Label3->text().toStdString(), Text(41) + "5000");
  EXPECT_EQ(dialog.Label1->text().toStdString(), Text(25) + "48");
  EXPECT_EQ(dialog.ProgressBar1->value(), 12);
  // The rest were checked on the second thread without a word.
  observer.CheckEnds({.intact = 40, .damaged = 8});
  EXPECT_EQ(dialog.Label2->text().toStdString(), QText(32).arg(48).arg(48).toStdString());
  EXPECT_EQ(dialog.ProgressBar1->value(), 48);
  // The rebuild is a phase of its own, under its own caption: first the
  // medium around the damaged PDFs is read, then they are rebuilt one by one;
  // the bar counts its steps in thousandths.
  observer.RebuildBegins(12);
  EXPECT_EQ(dialog.windowTitle().toStdString(), Text(kTextRebuildingTitle));
  observer.RebuildProgress({.pdf = 0, .pdfs = 12, .stepsSpent = 30, .stepsLeft = 970, .sector = 6144});
  EXPECT_EQ(dialog.Label2->text().toStdString(), Text(kTextReadingAroundDamaged));
  EXPECT_EQ(dialog.Label3->text().toStdString(), Text(kTextSector) + "6144");
  EXPECT_EQ(dialog.ProgressBar1->value(), 30);
  EXPECT_EQ(dialog.ProgressBar1->maximum(), 1000);
  observer.RebuildProgress({.pdf = 5, .pdfs = 12, .stepsSpent = 400, .stepsLeft = 600, .sector = 7000});
  EXPECT_EQ(dialog.Label2->text().toStdString(), QText(kTextRebuildingPdf).arg(5).arg(12).toStdString());
  EXPECT_EQ(dialog.ProgressBar1->value(), 400);
  // What comes after the rebuild leaves its line and its bar.
  observer.CheckProgress(41, 48, 7100);
  observer.CheckEnds({.intact = 40, .rebuilt = 3, .damaged = 5});
  EXPECT_EQ(dialog.Label2->text().toStdString(), QText(kTextRebuildingPdf).arg(5).arg(12).toStdString());
  EXPECT_EQ(dialog.ProgressBar1->value(), 400);

  QTest::mouseClick(dialog.SpeedButton1, Qt::LeftButton);
  EXPECT_EQ(form.flags().recoveryControl, kRecoveryPause);
  EXPECT_EQ(dialog.SpeedButton1->text().toStdString(), language.resume);
  QTest::mouseClick(dialog.SpeedButton1, Qt::LeftButton);
  EXPECT_EQ(form.flags().recoveryControl, kRecoveryRun);
  EXPECT_EQ(dialog.SpeedButton1->text().toStdString(), language.pause);

  // Stopped while paused: the next run starts with the toggle up.
  QTest::mouseClick(dialog.SpeedButton1, Qt::LeftButton);
  QTest::mouseClick(dialog.Button2, Qt::LeftButton);
  observer.RunEnds(48);
  observer.CarvingBegins("image.img");
  EXPECT_FALSE(dialog.SpeedButton1->isChecked());
  EXPECT_EQ(dialog.SpeedButton1->text().toStdString(), language.pause);
  EXPECT_EQ(dialog.ProgressBar1->value(), 0);
}

}  // namespace
}  // namespace quenrift
