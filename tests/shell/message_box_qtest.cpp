// The window's message boxes: the end of a run offers a second button beside OK.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "fixtures/window_fixture.h"
#include "shell/message_box_prompter.h"
#include "textmodule/text_slots.h"

namespace quenrift {
namespace {

// Checks that a message box with an extra button shows its texts and tells whether that button was
// pressed. ShowWithAction() does not return while its box is open, so a WhenReady is set up first;
// once OpenBox() finds the box, it copies the texts and presses a button. The copies are compared
// after the call has returned.
QMessageBox* OpenBox() { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }

// The box's button with the given text, or null.
QAbstractButton* ButtonWithText(const QMessageBox* box, const QString& text) {
  // The action button is not one of Qt's standard buttons, so it is found by its text.
  for (QAbstractButton* button : box->buttons()) {
    if (button->text() == text) return button;
  }
  return nullptr;
}

TEST(MessageBox, TheActionButtonSaysWhetherItWasPressed) {
  const struct {
    const char* what;
    bool pressAction;
  } cases[] = {{"the action", true}, {"OK", false}};
  for (const auto& c : cases) {
    MessageBoxPrompter prompter;
    QString shownText;
    QString shownTitle;
    bool hadAction = false;
    const WhenReady press([] { return OpenBox() != nullptr; },
                          [&] {
                            QMessageBox* box = OpenBox();
                            shownText = box->text();
                            shownTitle = box->windowTitle();
                            QAbstractButton* action = ButtonWithText(box, QText(kTextOpenTargetFolder));
                            hadAction = action != nullptr;
                            // If the action button is missing, OK is pressed instead, so the box
                            // still closes and the test fails at hadAction rather than hanging.
                            if (c.pressAction && action != nullptr) {
                              action->click();
                            } else {
                              box->button(QMessageBox::Ok)->click();
                            }
                          });
    // The "3" is appended directly to the slot's text.
    const bool pressed = prompter.ShowWithAction(kTextRescuedFile, "3", kTextFinishedCaption, kTextOpenTargetFolder);
    ASSERT_TRUE(press.acted()) << c.what;
    EXPECT_TRUE(hadAction) << c.what;
    EXPECT_EQ(pressed, c.pressAction) << c.what;
    EXPECT_EQ(shownText, QText(kTextRescuedFile) + "3") << c.what;
    EXPECT_EQ(shownTitle, QText(kTextFinishedCaption)) << c.what;
  }
}

}  // namespace
}  // namespace quenrift
