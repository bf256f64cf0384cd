#include "rebuild/jpeg_syntax.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstdint>
#include <vector>

namespace quenrift {
namespace {

// Every block of every scan costs its data at least one bit (a DC symbol,
// or a DC refinement bit), so a frame with more blocks than this per byte
// of data cannot be held by it.
constexpr int64_t kMostBlocksPerByte = 8;
// The blocks visited and symbols decoded for each byte of data; past it
// (many scans of a very flat image) the rest is not judged.
constexpr int64_t kMostWorkPerByte = 32;
// The most a progressive frame's record of nonzero coefficients may take.
constexpr int64_t kMostCoefficientMaskBytes = int64_t{64} << 20;
constexpr int kBlockSize = 64;
// Codes of up to this many bits are looked up at once.
constexpr int kFastBits = 9;

enum class Verdict { Good, Bad, NotJudged, Starved };

// One Huffman table in canonical form: per code length, the first code and
// where its symbols begin.
struct HuffmanTable {
  bool defined = false;
  std::array<int32_t, 18> maxCode{};  // -1 where no code has the length
  std::array<int32_t, 17> valueOffset{};
  std::array<uint8_t, 256> values{};
  std::array<uint16_t, 1 << kFastBits> fast{};  // length << 8 | symbol, 0: a longer code

  // Refuses a table whose codes overflow their lengths or use the all-ones
  // code of a length, as a decoder building it would.
  bool Build(const uint8_t* counts, const uint8_t* symbols, int total) {
    fast.fill(0);  // a scan may define its slot's table anew
    int32_t code = 0;
    int index = 0;
    for (int length = 1; length <= 16; ++length) {
      const int count = counts[length - 1];
      valueOffset[static_cast<size_t>(length)] = index - code;
      for (int i = 0; i < count && length <= kFastBits && index + i < total && code + i < (1 << length); ++i) {
        const int shift = kFastBits - length;
        for (int fill = 0; fill < (1 << shift); ++fill) {
          const auto entry = static_cast<uint16_t>(length << 8 | symbols[index + i]);
          fast[static_cast<size_t>((code + i) << shift | fill)] = entry;
        }
      }
      code += count;
      index += count;
      maxCode[static_cast<size_t>(length)] = count != 0 ? code - 1 : -1;
      if (code >= (int32_t{1} << length)) return false;
      code <<= 1;
    }
    maxCode[17] = INT32_MAX;
    std::copy(symbols, symbols + total, values.begin());
    defined = true;
    return true;
  }
};

struct Component {
  int id = 0;
  int h = 1;
  int v = 1;
  int64_t blocksWide = 0;    // with the blocks that pad the last MCU
  int64_t blocksHigh = 0;
  int64_t blocksAcross = 0;  // without them, as a scan of it alone covers
  int64_t blocksDown = 0;
  int dcTable = 0;
  int acTable = 0;
  int quantisationSlot = 0;
  // Per coefficient in zig-zag order, the largest that samples can give,
  // quantised.
  std::array<int64_t, 64> most{};
};

// Reads the entropy-coded data of a scan bit by bit, taking stuffed zero
// bytes out and stopping before a marker.
class BitReader {
 public:
  BitReader(ByteView data, const JpegFollower::Cursor& cursor)
      : data_(data), pos_(cursor.pos), buffer_(cursor.buffer), bits_(cursor.bits) {}

  void SaveTo(JpegFollower::Cursor& cursor) const {
    cursor.pos = pos_;
    cursor.buffer = buffer_;
    cursor.bits = bits_;
  }

  // Nothing when the data ends or a marker comes before count bits (at most 16).
  std::optional<uint32_t> Take(int count) {
    if (!Fill(count)) return std::nullopt;
    bits_ -= count;
    return static_cast<uint32_t>((buffer_ >> bits_) & ((uint64_t{1} << count) - 1));
  }

  // The symbol of the next code, or nothing when no code of the table is there.
  std::optional<int> Decode(const HuffmanTable& table) {
    if (Fill(kFastBits)) {
      const uint64_t peeked = (buffer_ >> (bits_ - kFastBits)) & ((1u << kFastBits) - 1);
      const uint16_t entry = table.fast[static_cast<size_t>(peeked)];
      if (entry != 0) {
        bits_ -= entry >> 8;
        return entry & 0xFF;
      }
    }
    int32_t code = 0;
    for (int length = 1; length <= 16; ++length) {
      const std::optional<uint32_t> bit = Take(1);
      if (!bit) return std::nullopt;
      code = code << 1 | static_cast<int32_t>(*bit);
      if (code <= table.maxCode[static_cast<size_t>(length)]) {
        return table.values[static_cast<size_t>(table.valueOffset[static_cast<size_t>(length)] + code)];
      }
    }
    return std::nullopt;
  }

  // Drops the bits that pad the last byte; false when whole bytes were left
  // (bytes are read ahead only up to a marker, so those lie before it).
  bool AlignToMarker() {
    const bool onlyPadding = bits_ < 8;
    bits_ = 0;
    buffer_ = 0;
    return onlyPadding;
  }

  // True when the data ran out where the reader stands: more of it may go on.
  bool AtDataEnd() const { return pos_ >= data_.size() || (pos_ + 1 == data_.size() && data_[pos_] == 0xFF); }

  // Just after the last byte read, at most two bytes ahead of the last bit taken.
  size_t ReadTo() const { return pos_; }
  void SkipTo(size_t pos) { pos_ = pos; }

 private:
  bool Fill(int count) {
    while (bits_ < count) {
      if (pos_ >= data_.size()) return false;
      uint8_t byte = data_[pos_];
      if (byte == 0xFF) {
        if (pos_ + 1 >= data_.size() || data_[pos_ + 1] != 0x00) return false;
        ++pos_;
      }
      ++pos_;
      buffer_ = buffer_ << 8 | byte;
      bits_ += 8;
    }
    return true;
  }

  ByteView data_;
  size_t pos_;
  uint64_t buffer_;
  int bits_;
};

// Lossless, hierarchical and arithmetic coding, a height given after the
// first scan, and extensions: none of them is followed.
bool NotFollowed(uint8_t marker) {
  const bool frame = marker >= 0xC3 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8;
  return frame || marker == 0xDC || marker == 0xDE || marker == 0xDF || (marker >= 0xF0 && marker <= 0xFD);
}

}  // namespace

// What the marker segments set: the tables, the frame and the scan now coded.
struct JpegFollower::Frame {
  std::array<HuffmanTable, 4> dcTables{};
  std::array<HuffmanTable, 4> acTables{};
  // Each quantisation table's steps in zig-zag order, 0 while undefined.
  std::array<std::array<int, kBlockSize>, 4> steps{};
  std::vector<Component> components;
  std::vector<size_t> scan;
  int precision = 8;
  bool progressive = false;
  bool scanned = false;
  int64_t mcusWide = 0;
  int64_t mcusHigh = 0;
  int64_t restartInterval = 0;
  int start = 0;
  int end = 63;
  int high = 0;
  int low = 0;
};

// The outcome of reading from some offset on: where it went wrong, when it did.
struct JpegFollower::Stop {
  Verdict verdict;
  size_t at = 0;
};

namespace {

using Stop = JpegFollower::Stop;
using Frame = JpegFollower::Frame;

Stop Bad(size_t at) { return {Verdict::Bad, at}; }
Stop Starved(size_t at) { return {Verdict::Starved, at}; }
constexpr Stop kGood{Verdict::Good};

int MostMagnitudeBits(const Frame& frame) { return frame.precision == 8 ? 11 : 15; }

// A coefficient's value of size bits, the negative ones below half.
std::optional<int64_t> TakeValue(BitReader& reader, int size) {
  const std::optional<uint32_t> bits = reader.Take(size);
  if (!bits) return std::nullopt;
  const int64_t half = int64_t{1} << (size - 1);
  return *bits >= half ? static_cast<int64_t>(*bits) : static_cast<int64_t>(*bits) - (2 * half - 1);
}

// Decodes the blocks of one unit of a scan (an MCU, or a block of a scan of
// one component) on copies of what they change, which the follower keeps only
// once the whole unit decoded.
class UnitDecoder {
 public:
  UnitDecoder(const Frame& frame, BitReader& reader, JpegFollower::Cursor& cursor)
      : frame_(frame), reader_(reader), cursor_(cursor) {}

  bool DecodeBlock(size_t k, uint64_t* mask) {
    const Component& c = frame_.components[k];
    const HuffmanTable& dc = frame_.dcTables[static_cast<size_t>(c.dcTable)];
    const HuffmanTable& ac = frame_.acTables[static_cast<size_t>(c.acTable)];
    if (!frame_.progressive) return DecodeDc(dc, k) && DecodeAcFirst(ac, c, nullptr);
    if (frame_.start == 0) return frame_.high == 0 ? DecodeDc(dc, k) : reader_.Take(1).has_value();
    return frame_.high == 0 ? DecodeAcFirst(ac, c, mask) : DecodeAcRefinement(ac, *mask);
  }

 private:
  // Differences that take the coefficient beyond what pixels can give are
  // not this image's: bytes from elsewhere soon walk it out of range.
  bool DecodeDc(const HuffmanTable& table, size_t k) {
    const std::optional<int> size = reader_.Decode(table);
    ++cursor_.work;
    if (!size || *size > MostMagnitudeBits(frame_)) return false;
    if (*size == 0) return true;
    const std::optional<int64_t> difference = TakeValue(reader_, *size);
    if (!difference) return false;
    int64_t& predicted = cursor_.dcPredicted[k];
    predicted += *difference;
    return std::abs(predicted * (int64_t{1} << frame_.low)) <= frame_.components[k].most[0];
  }

  // A sequential block's AC coefficients (mask null), or a progressive first
  // scan of a band, which records where coefficients became nonzero.
  bool DecodeAcFirst(const HuffmanTable& table, const Component& component, uint64_t* mask) {
    const int first = mask != nullptr ? frame_.start : 1;
    const int last = mask != nullptr ? frame_.end : 63;
    if (cursor_.eobRun > 0) {
      --cursor_.eobRun;
      return true;
    }
    for (int k = first; k <= last; ++k) {
      const std::optional<int> symbol = reader_.Decode(table);
      ++cursor_.work;
      if (!symbol) return false;
      const int run = *symbol >> 4;
      const int size = *symbol & 15;
      if (size == 0) {
        if (run == 15) {
          k += 15;
          if (k >= last) return false;  // zeros run past the band with nothing after them
          continue;
        }
        if (mask == nullptr && run != 0) return false;  // a sequential scan has no runs of ends
        if (run > 0) {
          const std::optional<uint32_t> extra = reader_.Take(run);
          if (!extra) return false;
          cursor_.eobRun = (int64_t{1} << run) + *extra - 1;
        }
        return true;
      }
      k += run;
      if (k > last || size > MostMagnitudeBits(frame_) - 1) return false;
      const std::optional<int64_t> value = TakeValue(reader_, size);
      if (!value || std::abs(*value * (int64_t{1} << frame_.low)) > component.most[static_cast<size_t>(k)]) {
        return false;
      }
      if (mask != nullptr) *mask |= uint64_t{1} << k;
    }
    return true;
  }

  bool DecodeAcRefinement(const HuffmanTable& table, uint64_t& mask) {
    const int end = frame_.end;
    int k = frame_.start;
    if (cursor_.eobRun == 0) {
      for (; k <= end; ++k) {
        const std::optional<int> symbol = reader_.Decode(table);
        ++cursor_.work;
        if (!symbol) return false;
        int run = *symbol >> 4;
        const int size = *symbol & 15;
        if (size != 0 && (size != 1 || !reader_.Take(1))) return false;
        if (size == 0 && run != 15) {
          cursor_.eobRun = int64_t{1} << run;
          if (run > 0) {
            const std::optional<uint32_t> extra = reader_.Take(run);
            if (!extra) return false;
            cursor_.eobRun += *extra;
          }
          break;
        }
        // Coefficients already nonzero each take a correction bit; zero ones
        // count down the run, and a new one takes the place after it.
        for (; k <= end; ++k) {
          if ((mask >> k & 1) != 0) {
            if (!reader_.Take(1)) return false;
          } else if (run == 0) {
            break;
          } else {
            --run;
          }
        }
        if (size != 0) {
          if (k > end) return false;
          mask |= uint64_t{1} << k;
        }
      }
    }
    if (cursor_.eobRun > 0) {
      const uint64_t band = k > end ? 0 : ((~uint64_t{0}) >> (63 - end)) & ((~uint64_t{0}) << k);
      // One correction bit for each coefficient of the band already nonzero.
      for (int corrections = std::popcount(mask & band); corrections > 0; corrections -= 16) {
        if (!reader_.Take(std::min(corrections, 16))) return false;
      }
      --cursor_.eobRun;
    }
    return true;
  }

  const Frame& frame_;
  BitReader& reader_;
  JpegFollower::Cursor& cursor_;
};

Stop ReadQuantisationTables(Frame& frame, ByteView segment, size_t markerAt) {
  size_t at = 0;
  while (at < segment.size()) {
    const int precision = segment[at] >> 4;
    const int slot = segment[at] & 15;
    if (precision > 1 || slot > 3 || at + 1 + static_cast<size_t>(kBlockSize * (precision + 1)) > segment.size()) {
      return Bad(markerAt);
    }
    for (size_t k = 0; k < kBlockSize; ++k) {
      const size_t value = at + 1 + (precision + 1) * k;
      const int step = precision == 0 ? segment[value] : segment[value] << 8 | segment[value + 1];
      frame.steps[static_cast<size_t>(slot)][k] = step;
    }
    at += 1 + static_cast<size_t>(kBlockSize * (precision + 1));
  }
  return at == segment.size() ? kGood : Bad(markerAt);
}

Stop ReadHuffmanTables(Frame& frame, ByteView segment, size_t markerAt) {
  size_t at = 0;
  while (at < segment.size()) {
    if (at + 17 > segment.size()) return Bad(markerAt);
    const int tableClass = segment[at] >> 4;
    const int slot = segment[at] & 15;
    if (tableClass > 1 || slot > 3) return Bad(markerAt);
    int total = 0;
    for (size_t i = 1; i <= 16; ++i) total += segment[at + i];
    if (total > 256 || at + 17 + static_cast<size_t>(total) > segment.size()) return Bad(markerAt);
    const uint8_t* symbols = segment.data() + at + 17;
    if (tableClass == 0 && std::any_of(symbols, symbols + total, [](uint8_t s) { return s > 15; })) {
      return Bad(markerAt);
    }
    HuffmanTable& table = (tableClass == 0 ? frame.dcTables : frame.acTables)[static_cast<size_t>(slot)];
    if (!table.Build(segment.data() + at + 1, symbols, total)) return Bad(markerAt);
    at += 17 + static_cast<size_t>(total);
  }
  return kGood;
}

// masks: the record of nonzero coefficients a progressive frame needs, made here.
Stop ReadFrame(Frame& frame, ByteView segment, uint8_t marker, size_t markerAt, size_t totalSize,
               std::vector<std::vector<uint64_t>>& masks) {
  if (!frame.components.empty() || segment.size() < 6) return Bad(markerAt);
  frame.precision = segment[0];
  const int64_t height = segment[1] << 8 | segment[2];
  const int64_t width = segment[3] << 8 | segment[4];
  const size_t count = segment[5];
  if (height == 0) return {Verdict::NotJudged};  // the height comes after the first scan
  if ((frame.precision != 8 && (marker == 0xC0 || frame.precision != 12)) || width == 0 || count < 1 || count > 4 ||
      segment.size() != 6 + 3 * count) {
    return Bad(markerAt);
  }
  frame.progressive = marker == 0xC2;
  int hMax = 1;
  int vMax = 1;
  for (size_t i = 0; i < count; ++i) {
    Component component;
    component.id = segment[6 + 3 * i];
    component.h = segment[7 + 3 * i] >> 4;
    component.v = segment[7 + 3 * i] & 15;
    component.quantisationSlot = segment[8 + 3 * i];
    if (component.h < 1 || component.h > 4 || component.v < 1 || component.v > 4 || segment[8 + 3 * i] > 3) {
      return Bad(markerAt);
    }
    hMax = std::max(hMax, component.h);
    vMax = std::max(vMax, component.v);
    frame.components.push_back(component);
  }
  frame.mcusWide = (width + 8 * hMax - 1) / (8 * hMax);
  frame.mcusHigh = (height + 8 * vMax - 1) / (8 * vMax);
  int64_t blocks = 0;  // with the padding
  int64_t coded = 0;   // those every scan of a component alone codes
  for (Component& c : frame.components) {
    c.blocksWide = frame.mcusWide * c.h;
    c.blocksHigh = frame.mcusHigh * c.v;
    c.blocksAcross = (width * c.h + 8 * hMax - 1) / (8 * hMax);
    c.blocksDown = (height * c.v + 8 * vMax - 1) / (8 * vMax);
    blocks += c.blocksWide * c.blocksHigh;
    coded += c.blocksAcross * c.blocksDown;
  }
  if (coded > kMostBlocksPerByte * static_cast<int64_t>(totalSize)) return Bad(markerAt);
  if (frame.progressive) {
    if (blocks * static_cast<int64_t>(sizeof(uint64_t)) > kMostCoefficientMaskBytes) return {Verdict::NotJudged};
    for (const Component& c : frame.components) {
      masks.emplace_back(static_cast<size_t>(c.blocksWide * c.blocksHigh), uint64_t{0});
    }
  }
  return kGood;
}

bool ScanHeaderFits(const Frame& frame) {
  if (!frame.progressive) return frame.start == 0 && frame.end == 63 && frame.high == 0 && frame.low == 0;
  if (frame.high > 13 || frame.low > 13 || frame.end > 63 || frame.end < frame.start) return false;
  return frame.start == 0 ? frame.end == 0 : frame.scan.size() == 1;
}

// The scan's header: which components, tables and band it codes.
Stop ReadScanHeader(Frame& frame, ByteView segment, size_t markerAt) {
  if (frame.components.empty() || segment.empty()) return Bad(markerAt);
  const size_t count = segment[0];
  if (count < 1 || count > 4 || segment.size() != 4 + 2 * count) return Bad(markerAt);
  frame.scan.clear();
  for (size_t i = 0; i < count; ++i) {
    const auto found = std::find_if(frame.components.begin(), frame.components.end(),
                                    [&](const Component& c) { return c.id == segment[1 + 2 * i]; });
    if (found == frame.components.end() || std::any_of(frame.scan.begin(), frame.scan.end(), [&](size_t k) {
          return frame.components[k].id == found->id;
        })) {
      return Bad(markerAt);
    }
    found->dcTable = segment[2 + 2 * i] >> 4;
    found->acTable = segment[2 + 2 * i] & 15;
    if (found->dcTable > 3 || found->acTable > 3) return Bad(markerAt);
    frame.scan.push_back(static_cast<size_t>(found - frame.components.begin()));
  }
  frame.start = segment[1 + 2 * count];
  frame.end = segment[2 + 2 * count];
  frame.high = segment[3 + 2 * count] >> 4;
  frame.low = segment[3 + 2 * count] & 15;
  if (!ScanHeaderFits(frame)) return Bad(markerAt);
  for (size_t k : frame.scan) {
    const Component& c = frame.components[k];
    const bool needsDc = frame.start == 0 && frame.high == 0;
    const bool needsAc = frame.end > 0;
    if ((needsDc && !frame.dcTables[static_cast<size_t>(c.dcTable)].defined) ||
        (needsAc && !frame.acTables[static_cast<size_t>(c.acTable)].defined)) {
      return Bad(markerAt);
    }
  }
  frame.scanned = true;
  for (size_t k : frame.scan) {
    // The transform of 8-bit samples gives coefficients of at most 1024 in
    // size (a DC one is an eighth of the sum of the samples less their
    // midpoint) before each is divided by its quantisation step. An
    // undefined table counts as steps of 1.
    Component& c = frame.components[k];
    for (size_t i = 0; i < kBlockSize; ++i) {
      const int64_t step = std::max(frame.steps[static_cast<size_t>(c.quantisationSlot)][i], 1);
      c.most[i] = (int64_t{1024} << (frame.precision - 8)) / step + 2;
    }
  }
  return kGood;
}

}  // namespace

JpegFollower::JpegFollower(size_t totalSize)
    : totalSize_(totalSize),
      frame_(std::make_shared<Frame>()),
      nonzero_(std::make_shared<std::vector<std::vector<uint64_t>>>()) {}
JpegFollower::~JpegFollower() = default;
JpegFollower::JpegFollower(const JpegFollower&) = default;
JpegFollower& JpegFollower::operator=(const JpegFollower&) = default;

size_t JpegFollower::Resumed() const { return cursor_.pos; }

JpegFollower::Status JpegFollower::Follow(ByteView data, bool final) {
  data_ = data;
  final_ = final;
  while (true) {
    Stop stop = kGood;
    switch (cursor_.phase) {
      case Cursor::Phase::Start:
        if (data_.size() < 2 && !final_) return Status::NeedsMore;
        if (data_.size() < 2 || data_[0] != 0xFF || data_[1] != 0xD8) return Status::NotJudged;
        cursor_.phase = Cursor::Phase::Markers;
        cursor_.pos = 2;
        break;
      case Cursor::Phase::Markers:
        stop = Segment();
        break;
      case Cursor::Phase::Scan:
        stop = Units();
        break;
      case Cursor::Phase::AfterEnd:
        stop = AfterEnd();
        if (stop.verdict == Verdict::Good) return final_ ? Status::Good : Status::NeedsMore;
        break;
    }
    switch (stop.verdict) {
      case Verdict::Good:
        break;
      case Verdict::NotJudged:
        return Status::NotJudged;
      case Verdict::Starved:
        if (!final_) return Status::NeedsMore;
        badAt_ = stop.at;
        return Status::Bad;
      case Verdict::Bad:
        badAt_ = stop.at;
        return Status::Bad;
    }
  }
}

// One marker segment from cursor_.pos on, or the marker that ends the image.
JpegFollower::Stop JpegFollower::Segment() {
  size_t pos = cursor_.pos;
  const size_t markerAt = pos;
  if (pos >= data_.size()) return Starved(pos);
  if (data_[pos] != 0xFF) return Bad(pos);
  while (pos < data_.size() && data_[pos] == 0xFF) ++pos;  // fill bytes
  if (pos >= data_.size()) return Starved(markerAt);
  const uint8_t marker = data_[pos++];
  if (marker == 0xD9) {
    if (frame_->components.empty() || !frame_->scanned) return Bad(markerAt);
    cursor_.phase = Cursor::Phase::AfterEnd;
    cursor_.pos = pos;
    return kGood;
  }
  if (NotFollowed(marker)) return {Verdict::NotJudged};
  if (pos + 2 > data_.size()) return Starved(markerAt);
  const size_t length = static_cast<size_t>(data_[pos]) << 8 | data_[pos + 1];
  if (length < 2) return Bad(markerAt);
  if (pos + length > data_.size()) return length > totalSize_ ? Bad(markerAt) : Starved(markerAt);
  const ByteView segment = data_.subspan(pos + 2, length - 2);
  pos += length;
  const bool known = marker == 0xC0 || marker == 0xC1 || marker == 0xC2 || marker == 0xC4 || marker == 0xDB ||
                     marker == 0xDD || marker == 0xDA;
  if (!known) {
    if (!(marker >= 0xE0 && marker <= 0xEF) && marker != 0xFE) return Bad(markerAt);  // none a JPEG has here
    cursor_.pos = pos;
    return kGood;
  }
  // The tables may be shared with copies of this follower taken before.
  if (frame_.use_count() > 1) frame_ = std::make_shared<Frame>(*frame_);
  Frame& frame = *frame_;
  Stop stop = kGood;
  if (marker == 0xC4) {
    stop = ReadHuffmanTables(frame, segment, markerAt);
  } else if (marker == 0xDB) {
    stop = ReadQuantisationTables(frame, segment, markerAt);
  } else if (marker == 0xDD) {
    stop = segment.size() == 2 ? kGood : Bad(markerAt);
    frame.restartInterval = segment.size() == 2 ? (segment[0] << 8 | segment[1]) : 0;
  } else if (marker == 0xDA) {
    stop = ReadScanHeader(frame, segment, markerAt);
    cursor_.phase = Cursor::Phase::Scan;
    cursor_.buffer = 0;
    cursor_.bits = 0;
    cursor_.unit = 0;
    cursor_.nextRestart = 0;
    cursor_.eobRun = 0;
    cursor_.dcPredicted.fill(0);
  } else {
    nonzero_ = std::make_shared<std::vector<std::vector<uint64_t>>>();
    stop = ReadFrame(frame, segment, marker, markerAt, totalSize_, *nonzero_);
  }
  cursor_.pos = pos;
  return stop;
}

// The scan's units from cursor_.unit on, each kept only once it decoded whole;
// then the scan's end.
JpegFollower::Stop JpegFollower::Units() {
  const Frame& frame = *frame_;
  const bool interleaved = frame.scan.size() > 1;
  const Component& only = frame.components[frame.scan.front()];
  const int64_t across = interleaved ? frame.mcusWide : only.blocksAcross;
  const int64_t units = interleaved ? frame.mcusWide * frame.mcusHigh : only.blocksAcross * only.blocksDown;
  const int64_t mostWork = kMostWorkPerByte * static_cast<int64_t>(totalSize_) + kBlockSize;
  while (cursor_.unit < units) {
    Cursor next = cursor_;
    BitReader reader(data_, next);
    // Where the unit went wrong: with data cut short there, it may yet go on.
    auto fail = [&](size_t at) { return reader.AtDataEnd() ? Starved(at) : Bad(at); };
    const int64_t unit = next.unit;
    if (frame.restartInterval > 0 && unit > 0 && unit % frame.restartInterval == 0) {
      if (!reader.AlignToMarker()) return Bad(reader.ReadTo());
      const size_t at = reader.ReadTo();
      size_t code = at;
      while (code < data_.size() && data_[code] == 0xFF) ++code;
      if (code >= data_.size()) return Starved(at);
      if (code == at || data_[code] != 0xD0 + next.nextRestart) return Bad(at);
      next.nextRestart = (next.nextRestart + 1) % 8;
      reader.SkipTo(code + 1);
      next.eobRun = 0;
      for (size_t k : frame.scan) next.dcPredicted[k] = 0;
    }
    UnitDecoder decoder(frame, reader, next);
    const int64_t row = unit / across;
    const int64_t column = unit % across;
    if (interleaved) {
      for (size_t k : frame.scan) {
        const Component& c = frame.components[k];
        for (int y = 0; y < c.v; ++y) {
          for (int x = 0; x < c.h; ++x) {
            // An interleaved scan of a progressive frame codes DC only, which records no mask.
            if (!decoder.DecodeBlock(k, nullptr)) return fail(reader.ReadTo());
          }
        }
      }
    } else {
      const size_t k = frame.scan.front();
      const size_t block = static_cast<size_t>(row * only.blocksWide + column);
      uint64_t mask = frame.progressive ? (*nonzero_)[k][block] : 0;
      if (!decoder.DecodeBlock(k, &mask)) return fail(reader.ReadTo());
      if (frame.progressive && mask != (*nonzero_)[k][block]) {
        if (nonzero_.use_count() > 1) {
          nonzero_ = std::make_shared<std::vector<std::vector<uint64_t>>>(*nonzero_);
          for (const std::vector<uint64_t>& masks : *nonzero_) {
            copied_ += static_cast<int64_t>(masks.size() * sizeof(uint64_t));
          }
        }
        (*nonzero_)[k][block] = mask;
      }
    }
    if (++next.work > mostWork) return {Verdict::NotJudged};
    reader.SaveTo(next);
    ++next.unit;
    cursor_ = next;
  }
  BitReader reader(data_, cursor_);
  if (!reader.AlignToMarker()) return Bad(reader.ReadTo());
  cursor_.phase = Cursor::Phase::Markers;
  cursor_.pos = reader.ReadTo();
  cursor_.buffer = 0;
  cursor_.bits = 0;
  return kGood;
}

// A stream may pad the image's data with white space or zeros.
JpegFollower::Stop JpegFollower::AfterEnd() {
  for (; cursor_.pos < data_.size(); ++cursor_.pos) {
    const uint8_t c = data_[cursor_.pos];
    if (c != 0 && c != ' ' && c != '\r' && c != '\n' && c != '\t') return Bad(cursor_.pos);
  }
  return kGood;
}

std::optional<size_t> FirstBadJpegByte(ByteView data) {
  JpegFollower follower(data.size());
  if (follower.Follow(data, true) == JpegFollower::Status::Bad) return follower.BadAt();
  return std::nullopt;
}

}  // namespace quenrift
