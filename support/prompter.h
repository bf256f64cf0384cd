#pragma once

#include <string>

#include "support/notice.h"

namespace quenrift {

enum class PromptButtons { Ok, YesNo };
enum class PromptAnswer { Ok, Yes, No };

// Every message box goes through here: what is to be told or asked, and what
// a front end may add after its text (a path, the system's reason; the window
// leaves it out). The window shows a real box, the command line prints the
// text, tests record it.
class Prompter {
 public:
  virtual ~Prompter() = default;
  virtual PromptAnswer Show(Notice notice, const std::string& detail) = 0;
};

constexpr PromptButtons ButtonsFor(Notice notice) {
  const bool question = notice == Notice::EarlierResultsInTarget || notice == Notice::DeleteUnfinishedImage;
  return question ? PromptButtons::YesNo : PromptButtons::Ok;
}

}  // namespace quenrift
