#pragma once

namespace quenrift {

void SleepMilliseconds(int milliseconds);

}  // namespace quenrift
