#pragma once

#include <QString>

#include "shell/window_prompter.h"

namespace quenrift {

// Shows each message in a modal QMessageBox in the chosen language. The
// details the engine adds (paths, the system's reasons) are left out.
class MessageBoxPrompter final : public WindowPrompter {
 public:
  PromptAnswer Show(Notice notice, const std::string& detail) override;
  void ShowWithSuffix(int textSlot, const std::string& suffix, int captionSlot) override;
  bool ShowWithAction(int textSlot, const std::string& suffix, int captionSlot, int actionSlot) override;

 private:
  PromptAnswer ShowBox(const QString& text, int captionSlot, PromptButtons buttons);
};

}  // namespace quenrift
