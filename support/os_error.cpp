/*
 * Makes a system error code into an exception holding both text and code.
 */
#include "support/os_error.h"

#include "platform/posix_volume.h"

namespace quenrift {

EOSError::EOSError(int errorCode) : std::runtime_error(SystemErrorText(errorCode)), errorCode_(errorCode) {}

}  // namespace quenrift
