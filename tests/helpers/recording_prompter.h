#pragma once

#include <string>
#include <vector>

#include "support/prompter.h"
#include "textmodule/notice_wording.h"

namespace quenrift {

// A prompter that remembers every message it was asked to show and gives a
// chosen answer (Ok for an OK box).
class RecordingPrompter : public Prompter {
 public:
  // What was shown, and how each front end words it.
  struct Shown {
    Notice notice;
    int textSlot = 0;
    int captionSlot = 0;
    PromptButtons buttons = PromptButtons::Ok;
    std::string detail;
  };

  explicit RecordingPrompter(PromptAnswer yesNoAnswer = PromptAnswer::No) : yesNoAnswer_(yesNoAnswer) {}

  PromptAnswer Show(Notice notice, const std::string& detail) override {
    const NoticeWording wording = WordingOf(notice);
    const PromptButtons buttons = ButtonsFor(notice);
    shown.push_back({notice, wording.text, wording.caption, buttons, detail});
    return buttons == PromptButtons::Ok ? PromptAnswer::Ok : yesNoAnswer_;
  }

  std::vector<Shown> shown;

 private:
  PromptAnswer yesNoAnswer_;
};

}  // namespace quenrift
