#include "rebuild/ascii85.h"

#include <algorithm>

namespace quenrift {
namespace {

constexpr int kGroupCharacters = 5;
constexpr uint64_t kLargestGroup = 0xFFFFFFFF;

}  // namespace

int64_t Ascii85Data::DataOffsetOf(int64_t offset) const {
  if (groupStarts.empty() || offset < 0) return 0;
  return groupStarts[std::min(static_cast<size_t>(offset / 4), groupStarts.size() - 1)];
}

Ascii85Decoder::Status Ascii85Decoder::Fail(int64_t at) {
  badAt_ = at;
  status_ = Status::Bad;
  return status_;
}

std::optional<int64_t> Ascii85Decoder::FirstBad() const {
  if (status_ == Status::Bad) return badAt_;
  if (endMark_) return endMark_;
  return std::nullopt;
}

Ascii85Decoder::Status Ascii85Decoder::Take(uint8_t c, int64_t at, std::vector<uint8_t>& decoded,
                                            std::vector<int64_t>* groupStarts) {
  if (status_ == Status::Bad) return status_;
  if (status_ == Status::Ended) {
    // Only white space may follow the end (the line end before "endstream").
    return IsPdfWhiteSpace(c) ? status_ : Fail(at);
  }
  // Some writers keep the "<~" that opens ASCII base-85 text elsewhere.
  const bool first = atStart_;
  atStart_ = false;
  if (openMark_) {
    openMark_ = false;
    if (c == '~') return status_;
    // Not the mark after all: '<' is a character of the first group.
    if (Take('<', at - 1, decoded, groupStarts) == Status::Bad) return status_;
  }
  if (first && c == '<') {
    openMark_ = true;
    return status_;
  }
  if (endMark_) {
    if (c != '>') return Fail(*endMark_);
    const int64_t mark = *endMark_;
    endMark_.reset();
    // A last group of two to four characters stands for one byte fewer.
    if (count_ == 1) return Fail(mark);
    if (count_ > 1) {
      for (int i = count_; i < kGroupCharacters; ++i) value_ = value_ * 85 + 84;
      if (value_ > kLargestGroup) return Fail(mark);
      if (groupStarts != nullptr) groupStarts->push_back(groupStart_);
      for (int i = 0; i < count_ - 1; ++i) decoded.push_back(static_cast<uint8_t>(value_ >> (24 - 8 * i)));
    }
    status_ = Status::Ended;
    return status_;
  }
  if (IsPdfWhiteSpace(c)) return status_;
  if (c == '~') {
    endMark_ = at;
    return status_;
  }
  if (c == 'z' && count_ == 0) {
    if (groupStarts != nullptr) groupStarts->push_back(at);
    decoded.insert(decoded.end(), 4, 0);
    return status_;
  }
  if (c < '!' || c > 'u') return Fail(at);
  if (count_ == 0) groupStart_ = at;
  value_ = value_ * 85 + (c - '!');
  if (++count_ == kGroupCharacters) {
    if (value_ > kLargestGroup) return Fail(at);
    if (groupStarts != nullptr) groupStarts->push_back(groupStart_);
    for (int i = 0; i < 4; ++i) decoded.push_back(static_cast<uint8_t>(value_ >> (24 - 8 * i)));
    value_ = 0;
    count_ = 0;
  }
  return status_;
}

Ascii85Data DecodeAscii85(ByteView data) {
  Ascii85Data result;
  result.decoded.reserve(data.size() / kGroupCharacters * 4 + 4);
  Ascii85Decoder decoder;
  for (size_t pos = 0; pos < data.size() && decoder.status() != Ascii85Decoder::Status::Bad; ++pos) {
    decoder.Take(data[pos], static_cast<int64_t>(pos), result.decoded, &result.groupStarts);
  }
  // Data cut before its "~>" reads as far as it goes; the Flate check after
  // it tells whether anything was lost.
  result.firstBad = decoder.FirstBad();
  return result;
}

}  // namespace quenrift
