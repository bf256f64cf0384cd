#include "cli/console_prompter.h"

#include <iostream>

#include "textmodule/text_catalogue.h"
#include "textmodule/text_slots.h"

namespace quenrift {

void PrintError(const std::string& text, const std::string& detail) {
  std::cerr << "quenrift-cli: " << text;
  if (!detail.empty()) std::cerr << " (" << detail << ")";
  std::cerr << std::endl;
}

PromptAnswer ConsolePrompter::Show(int textSlot, int captionSlot, PromptButtons buttons, const std::string& detail) {
  if (captionSlot == kTextCaptionError) showedError_ = true;
  PrintError(Text(textSlot), detail);
  return buttons == PromptButtons::YesNo ? PromptAnswer::No : PromptAnswer::Ok;
}

}  // namespace quenrift
