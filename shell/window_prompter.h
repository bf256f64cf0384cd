#pragma once

#include <string>

#include "support/prompter.h"

namespace quenrift {

// The window's message boxes. Beside the plain text slots of every prompter,
// a few messages carry a value right after their text: the number of files
// rescued, the names of files that could not be written.
class WindowPrompter : public Prompter {
 public:
  // Text slot textSlot followed directly by suffix, captioned with text slot
  // captionSlot, OK button only.
  virtual void ShowWithSuffix(int textSlot, const std::string& suffix, int captionSlot) = 0;
  // The same with a second button beside OK, of text slot actionSlot: true
  // when the user pressed that one.
  virtual bool ShowWithAction(int textSlot, const std::string& suffix, int captionSlot, int actionSlot) = 0;
};

}  // namespace quenrift
