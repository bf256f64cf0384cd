#pragma once

#include <string>

#include "textmodule/face_entry_points.h"

namespace quenrift {

// The texts of the user interface in one language: 80 numbered slots (an
// unused slot is an empty string, never null) and the font to show them in.
// Both point into the text module, which stays loaded until the program ends.
struct TextCatalogue {
  const char* const* slots = nullptr;
  const char* fontName = nullptr;
};

// Loads the text module carried inside the program, once, at start-up and
// before any output. False, with a one-line reason in error, when it cannot be
// loaded; the program should then say so and end. Later calls report the
// outcome of the first.
bool LoadTextModule(const std::string& programPath, std::string& error);

// The catalogue the text module chose for this process. Loads the module on
// first use when LoadTextModule was not called; throws std::runtime_error
// when it cannot be loaded.
const TextCatalogue& Catalogue();

// Text slot N of the chosen catalogue, copied.
std::string Text(int slot);

}  // namespace quenrift
