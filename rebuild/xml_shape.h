#pragma once

#include <cstdint>
#include <span>

namespace quenrift {

// True when bytes are XML whose tags are well formed and nest: processing
// instructions, comments, CDATA and declarations closed, every attribute
// name="value" or name='value', every end tag closing the element open, none
// left open. Metadata packets are XML; where a piece of something else was put
// into one, its tags seldom stay well formed.
bool IsWellFormedXml(std::span<const uint8_t> bytes);

}  // namespace quenrift
