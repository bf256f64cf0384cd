#pragma once

#include <string>

namespace quenrift {

enum class PromptButtons { Ok, YesNo };
enum class PromptAnswer { Ok, Yes, No };

// Every message box goes through here: a text slot for the message, a text
// slot for the caption, and the buttons. The window shows a real box, the
// command line prints the text, tests record it. detail is what a front end
// may add after the text (a path, the system's reason); the window leaves it out.
class Prompter {
 public:
  virtual ~Prompter() = default;
  virtual PromptAnswer Show(int textSlot, int captionSlot, PromptButtons buttons, const std::string& detail) = 0;
};


}  // namespace quenrift
