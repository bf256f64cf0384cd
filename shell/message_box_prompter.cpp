/*
 * Turns text slots into modal message boxes and the pressed button into an answer. Show and
 * ShowWithSuffix share one path through ShowBox, while ShowWithAction builds its own box for a
 * button with a text of its own. Both paths get caption, font and icon from Dress, and both block
 * until the box is answered.
 */
#include "shell/message_box_prompter.h"

#include <QMessageBox>
#include <QPushButton>

#include "shell/texts.h"
#include "textmodule/notice_wording.h"

namespace quenrift {
namespace {

// Caption, text, font and the icon that goes with the caption.
void Dress(QMessageBox& box, const QString& text, int captionSlot) {
  box.setWindowTitle(QText(captionSlot));
  box.setText(text);
  box.setFont(CatalogueFont(12));
  // A caption other than these two leaves the box without an icon.
  if (captionSlot == kTextCaptionError) box.setIcon(QMessageBox::Critical);
  if (captionSlot == kTextCaptionPrompt) box.setIcon(QMessageBox::Information);
}

}  // namespace

PromptAnswer MessageBoxPrompter::Show(Notice notice, const std::string&) {
  const NoticeWording wording = WordingOf(notice);
  return ShowBox(QText(wording.text), wording.caption, ButtonsFor(notice));
}

void MessageBoxPrompter::ShowWithSuffix(int textSlot, const std::string& suffix, int captionSlot) {
  ShowBox(QText(textSlot) + QStr(suffix), captionSlot, PromptButtons::Ok);
}

bool MessageBoxPrompter::ShowWithAction(int textSlot, const std::string& suffix, int captionSlot, int actionSlot) {
  QMessageBox box;
  Dress(box, QText(textSlot) + QStr(suffix), captionSlot);
  box.setStandardButtons(QMessageBox::Ok);
  const QAbstractButton* action = box.addButton(QText(actionSlot), QMessageBox::ActionRole);
  box.exec();
  // OK gives a different pointer and so false. The box owns the button, so the comparison has to
  // happen while the box exists.
  return box.clickedButton() == action;
}

PromptAnswer MessageBoxPrompter::ShowBox(const QString& text, int captionSlot, PromptButtons buttons) {
  QMessageBox box;
  Dress(box, text, captionSlot);
  if (buttons == PromptButtons::YesNo) {
    // Replaces the icon Dress chose for the caption.
    box.setIcon(QMessageBox::Question);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    // Escape or closing the box counts as No.
    return box.exec() == QMessageBox::Yes ? PromptAnswer::Yes : PromptAnswer::No;
  }
  box.setStandardButtons(QMessageBox::Ok);
  box.exec();
  return PromptAnswer::Ok;
}

}  // namespace quenrift
