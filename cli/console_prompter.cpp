/*
 * Writes notices and errors to stderr and answers each notice at once, without waiting for input.
 */
#include "cli/console_prompter.h"

#include <iostream>

#include "textmodule/text_catalogue.h"
#include "textmodule/notice_wording.h"

namespace quenrift {

void PrintError(const std::string& text, const std::string& detail) {
  std::cerr << "quenrift-cli: " << text;
  if (!detail.empty()) std::cerr << " (" << detail << ")";
  std::cerr << std::endl;
}

PromptAnswer ConsolePrompter::Show(Notice notice, const std::string& detail) {
  // Stays set once a failure was shown; later notices do not clear it.
  if (ReportsFailure(notice)) showedError_ = true;
  PrintError(Text(WordingOf(notice).text), detail);
  return ButtonsFor(notice) == PromptButtons::YesNo ? PromptAnswer::No : PromptAnswer::Ok;
}

}  // namespace quenrift
