#pragma once

namespace quenrift {

// Ends this process at once, as a power cut or SIGKILL would: no handler
// runs, no buffer is flushed, nothing is cleaned up.
[[noreturn]] void EndProcessSuddenly();

}  // namespace quenrift
