#include "shell/message_box_prompter.h"

#include <QMessageBox>

#include "shell/texts.h"

namespace quenrift {

PromptAnswer MessageBoxPrompter::Show(int textSlot, int captionSlot, PromptButtons buttons, const std::string&) {
  return ShowBox(QText(textSlot), captionSlot, buttons);
}

void MessageBoxPrompter::ShowWithSuffix(int textSlot, const std::string& suffix, int captionSlot) {
  ShowBox(QText(textSlot) + QStr(suffix), captionSlot, PromptButtons::Ok);
}

PromptAnswer MessageBoxPrompter::ShowBox(const QString& text, int captionSlot, PromptButtons buttons) {
  QMessageBox box;
  box.setWindowTitle(QText(captionSlot));
  box.setText(text);
  box.setFont(CatalogueFont(12));
  if (buttons == PromptButtons::YesNo) {
    box.setIcon(QMessageBox::Question);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    return box.exec() == QMessageBox::Yes ? PromptAnswer::Yes : PromptAnswer::No;
  }
  if (captionSlot == kTextCaptionError) box.setIcon(QMessageBox::Critical);
  if (captionSlot == kTextCaptionPrompt) box.setIcon(QMessageBox::Information);
  box.setStandardButtons(QMessageBox::Ok);
  box.exec();
  return PromptAnswer::Ok;
}

}  // namespace quenrift
