#pragma once

namespace quenrift {

// Whether standard error is a terminal, where a progress line can redraw itself.
bool StandardErrorIsTerminal();

// Makes the console show the program's UTF-8 output as text, before anything
// is written.
void UseUtf8Console();

}  // namespace quenrift
