/*
 * Blocks the calling thread for at least the given time.
 */
#include "platform/sleep.h"

#include <chrono>
#include <thread>

namespace quenrift {

void SleepMilliseconds(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

}  // namespace quenrift
