#pragma once

#include <string>
#include <vector>

#include "support/prompter.h"

namespace quenrift {

// A prompter that remembers every message it was asked to show and gives a
// chosen answer (Ok for an OK box).
class RecordingPrompter : public Prompter {
 public:
  struct Shown {
    int textSlot = 0;
    int captionSlot = 0;
    PromptButtons buttons = PromptButtons::Ok;
    std::string detail;
  };

  explicit RecordingPrompter(PromptAnswer yesNoAnswer = PromptAnswer::No) : yesNoAnswer_(yesNoAnswer) {}

  PromptAnswer Show(int textSlot, int captionSlot, PromptButtons buttons, const std::string& detail) override {
    shown.push_back({textSlot, captionSlot, buttons, detail});
    return buttons == PromptButtons::Ok ? PromptAnswer::Ok : yesNoAnswer_;
  }

  std::vector<Shown> shown;

 private:
  PromptAnswer yesNoAnswer_;
};

}  // namespace quenrift
