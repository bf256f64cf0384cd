#pragma once

namespace quenrift {

// Whether standard error is a terminal, where a progress line can redraw itself.
bool StandardErrorIsTerminal();

}  // namespace quenrift
