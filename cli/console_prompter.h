#pragma once

#include <string>

#include "support/prompter.h"

namespace quenrift {

// Message boxes of the command line: one line on stderr, the catalogue's text
// followed by the detail. A yes/no question is answered no: nothing is ever
// deleted or overwritten without a person to ask.
class ConsolePrompter final : public Prompter {
 public:
  PromptAnswer Show(Notice notice, const std::string& detail) override;
  // Whether an error was shown, so the command knows the run could not start.
  bool ShowedError() const { return showedError_; }

 private:
  bool showedError_ = false;
};

// "quenrift-cli: " + text + " (" + detail + ")" on stderr.
void PrintError(const std::string& text, const std::string& detail = "");

}  // namespace quenrift
