// Every text of the main window shows in full in the language of the locale,
// and the controls widened for it still keep out of each other's way. Run
// once per language, each run with its own LC_ALL: zh_CN, zh_TW and en_US.
#include <gtest/gtest.h>

#include <QStyle>
#include <QStyleOptionButton>

#include "fixtures/window_fixture.h"
#include "shell/drive_list.h"
#include "shell/window_run_observer.h"

namespace quenrift {
namespace {

constexpr int64_t kGiB = int64_t{1} << 30;

// A control's name and where it lies, for the failure messages.
std::string Name(const QWidget* control) {
  const QRect place = control->geometry();
  return control->objectName().toStdString() + " at " + std::to_string(place.x()) + "," + std::to_string(place.y()) +
         " " + std::to_string(place.width()) + "x" + std::to_string(place.height());
}

// Whether a control shows its text in full. A push button's size hint is
// never below the style's minimum width for buttons, which says nothing about
// its text: a button's text must fit the part of the button the style draws
// text into. Every other control's size hint must fit it.
void ExpectTextFits(const QWidget* control) {
  if (const auto* button = qobject_cast<const QPushButton*>(control)) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()), contents.width()) << Name(control);
  } else {
    EXPECT_LE(control->sizeHint().width(), control->width()) << Name(control);
  }
}

// The controls that carry a text, above the fold and below it.
std::vector<QWidget*> TextControls(TForm1& form) {
  return {form.Label12, form.DriveComboBox1, form.Button1,  form.Button10,    form.Button2, form.SpeedButton1,
          form.Label9,  form.chkPDF,         form.Label2,   form.Button6,     form.Label8,  form.ComboBox3,
          form.Label7,  form.ComboBox2,      form.Label6,   form.ComboBox1,   form.Label3,  form.Button12,
          form.Button11, form.Label1,        form.Button5};
}

// The drive list as a virtual disk and a solid-state disk fill it.
void FillWithTypicalDrives(QComboBox& driveList) {
  FillDriveList(driveList, {{"vda", "/dev/vda", 256 * kGiB, false, "", ""},
                            {"nvme0n1p2", "/dev/nvme0n1p2", 931 * kGiB + kGiB / 2, true, "", ""}});
}

TEST(TextFit, EveryTextFitsItsControl) {
  WindowFixture window;
  TForm1& form = window.form();
  for (const QWidget* control : TextControls(form)) {
    if (control != form.DriveComboBox1) ExpectTextFits(control);
  }
  // The drive list holds this machine's drives; the typical ones fit it.
  QComboBox drives;
  drives.setFont(form.DriveComboBox1->font());
  FillWithTypicalDrives(drives);
  EXPECT_LE(drives.sizeHint().width(), form.DriveComboBox1->width());
}

TEST(TextFit, TheStepsLineShowsInFullAboveTheSourceControls) {
  WindowFixture window;
  TForm1& form = window.form();
  const QLabel* steps = form.Label5;
  // Longer than the window is wide in English: it wraps.
  EXPECT_LE(steps->heightForWidth(steps->width()), steps->height());
  EXPECT_LE(steps->geometry().right(), form.width() - steps->x());
  for (const QWidget* below : {static_cast<QWidget*>(form.Label12), static_cast<QWidget*>(form.DriveComboBox1),
                               static_cast<QWidget*>(form.Button1)}) {
    EXPECT_LE(steps->geometry().bottom(), below->y()) << Name(below);
  }
}

TEST(TextFit, NoControlOverlapsAnotherOrLeavesItsFrame) {
  WindowFixture window;
  TForm1& form = window.form();
  std::vector<QWidget*> controls = TextControls(form);
  for (QWidget* field : {static_cast<QWidget*>(form.Edit2), static_cast<QWidget*>(form.Edit3),
                         static_cast<QWidget*>(form.Label11), static_cast<QWidget*>(form.Edit4),
                         static_cast<QWidget*>(form.Edit1)}) {
    controls.push_back(field);
  }
  for (size_t i = 0; i < controls.size(); ++i) {
    const QWidget* control = controls[i];
    const QRect frame = control->parentWidget() == &form ? QRect(0, 0, TForm1::kClientWidth, TForm1::kExpandedHeight)
                                                         : control->parentWidget()->contentsRect();
    EXPECT_TRUE(frame.contains(control->geometry()))
        << Name(control) << " outside " << frame.right() << "," << frame.bottom();
    for (size_t j = i + 1; j < controls.size(); ++j) {
      const QWidget* other = controls[j];
      if (other->parentWidget() != control->parentWidget()) continue;
      EXPECT_FALSE(control->geometry().intersects(other->geometry())) << Name(control) << " and " << Name(other);
    }
  }
}

// The recovery dialog at the longest its lines get while a large run is
// checked, and paused: every text shows in full, and the bar keeps out of
// the way of the lines and the buttons.
TEST(TextFit, TheRecoveryDialogShowsTheCheckAndResumeInFull) {
  WindowFixture window;
  TForm1& form = window.form();
  TForm2& dialog = *form.Form2;
  WindowRunObserver observer(form, dialog, *form.Form3);
  observer.CarvingBegins("/dev/nvme0n1p2");
  observer.CarvingProgress(99999, 100, 9999999999);
  observer.CheckProgress(99999, 99999, 9999999999);
  dialog.SpeedButton1->click();
  const std::vector<QWidget*> controls = {dialog.Label4, dialog.Label2,       dialog.Label3,      dialog.Label1,
                                          dialog.ProgressBar1, dialog.SpeedButton1, dialog.Button2};
  for (size_t i = 0; i < controls.size(); ++i) {
    if (controls[i] != dialog.ProgressBar1) ExpectTextFits(controls[i]);
    EXPECT_TRUE(dialog.rect().contains(controls[i]->geometry())) << Name(controls[i]);
    for (size_t j = i + 1; j < controls.size(); ++j) {
      EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry()))
          << Name(controls[i]) << " and " << Name(controls[j]);
    }
  }
}

}  // namespace
}  // namespace quenrift
