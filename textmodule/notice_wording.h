#pragma once

#include "support/notice.h"
#include "textmodule/text_slots.h"

namespace quenrift {

// How a notice is put: its text and the caption of its box (the error
// caption for failures, the prompt caption for questions and outcomes).
struct NoticeWording {
  TextSlot text;
  TextSlot caption;
};

NoticeWording WordingOf(Notice notice);

}  // namespace quenrift
