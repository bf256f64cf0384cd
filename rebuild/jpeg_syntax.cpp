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

enum class Verdict { Good, Bad, NotJudged };

// The outcome of reading from some offset on: where it went wrong, when it did.
struct Stop {
  Verdict verdict;
  size_t at = 0;
};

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
  int64_t dcPredicted = 0;  // the DC coefficient of the block before
  // Per coefficient in zig-zag order, the largest that samples can give,
  // quantised.
  std::array<int64_t, 64> most{};
};

// Reads the entropy-coded data of a scan bit by bit, taking stuffed zero
// bytes out and stopping before a marker.
class BitReader {
 public:
  BitReader(ByteView data, size_t pos) : data_(data), pos_(pos) {}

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
  uint64_t buffer_ = 0;
  int bits_ = 0;
};

class JpegWalker {
 public:
  explicit JpegWalker(ByteView data)
      : data_(data), workLeft_(kMostWorkPerByte * static_cast<int64_t>(data.size()) + kBlockSize) {}

  Stop Walk() {
    if (data_.size() < 2 || data_[0] != 0xFF || data_[1] != 0xD8) return {Verdict::NotJudged};
    size_t pos = 2;
    while (true) {
      const size_t markerAt = pos;
      if (pos >= data_.size() || data_[pos] != 0xFF) return Bad(pos);
      while (pos < data_.size() && data_[pos] == 0xFF) ++pos;  // fill bytes
      if (pos >= data_.size()) return Bad(markerAt);
      const uint8_t marker = data_[pos++];
      if (marker == 0xD9) return AfterEnd(pos, markerAt);
      if (NotFollowed(marker)) return {Verdict::NotJudged};
      if (pos + 2 > data_.size()) return Bad(markerAt);
      const size_t length = static_cast<size_t>(data_[pos]) << 8 | data_[pos + 1];
      if (length < 2 || pos + length > data_.size()) return Bad(markerAt);
      const ByteView segment = data_.subspan(pos + 2, length - 2);
      pos += length;
      Stop stop{Verdict::Good};
      if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
        stop = ReadFrame(segment, marker, markerAt);
      } else if (marker == 0xC4) {
        stop = ReadHuffmanTables(segment, markerAt);
      } else if (marker == 0xDB) {
        stop = ReadQuantisationTables(segment, markerAt);
      } else if (marker == 0xDD) {
        stop = segment.size() == 2 ? Stop{Verdict::Good} : Bad(markerAt);
        restartInterval_ = segment.size() == 2 ? (segment[0] << 8 | segment[1]) : 0;
      } else if (marker == 0xDA) {
        stop = ReadScan(segment, markerAt, pos);
      } else if (!(marker >= 0xE0 && marker <= 0xEF) && marker != 0xFE) {
        stop = Bad(markerAt);  // a marker no JPEG has between its segments
      }
      if (stop.verdict != Verdict::Good) return stop;
    }
  }

 private:
  static Stop Bad(size_t at) { return {Verdict::Bad, at}; }

  // Lossless, hierarchical and arithmetic coding, a height given after the
  // first scan, and extensions: none of them is followed.
  static bool NotFollowed(uint8_t marker) {
    const bool frame = marker >= 0xC3 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8;
    return frame || marker == 0xDC || marker == 0xDE || marker == 0xDF || (marker >= 0xF0 && marker <= 0xFD);
  }

  Stop AfterEnd(size_t pos, size_t markerAt) {
    if (components_.empty() || !scanned_) return Bad(markerAt);
    // A stream may pad the image's data with white space or zeros.
    for (; pos < data_.size(); ++pos) {
      const uint8_t c = data_[pos];
      if (c != 0 && c != ' ' && c != '\r' && c != '\n' && c != '\t') return Bad(pos);
    }
    return {Verdict::Good};
  }

  Stop ReadQuantisationTables(ByteView segment, size_t markerAt) {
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
        steps_[static_cast<size_t>(slot)][k] = step;
      }
      at += 1 + static_cast<size_t>(kBlockSize * (precision + 1));
    }
    return at == segment.size() ? Stop{Verdict::Good} : Bad(markerAt);
  }

  Stop ReadHuffmanTables(ByteView segment, size_t markerAt) {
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
      HuffmanTable& table = (tableClass == 0 ? dcTables_ : acTables_)[static_cast<size_t>(slot)];
      if (!table.Build(segment.data() + at + 1, symbols, total)) return Bad(markerAt);
      at += 17 + static_cast<size_t>(total);
    }
    return {Verdict::Good};
  }

  Stop ReadFrame(ByteView segment, uint8_t marker, size_t markerAt) {
    if (!components_.empty() || segment.size() < 6) return Bad(markerAt);
    precision_ = segment[0];
    const int64_t height = segment[1] << 8 | segment[2];
    const int64_t width = segment[3] << 8 | segment[4];
    const size_t count = segment[5];
    if (height == 0) return {Verdict::NotJudged};  // the height comes after the first scan
    if ((precision_ != 8 && (marker == 0xC0 || precision_ != 12)) || width == 0 || count < 1 || count > 4 ||
        segment.size() != 6 + 3 * count) {
      return Bad(markerAt);
    }
    progressive_ = marker == 0xC2;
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
      components_.push_back(component);
    }
    mcusWide_ = (width + 8 * hMax - 1) / (8 * hMax);
    mcusHigh_ = (height + 8 * vMax - 1) / (8 * vMax);
    int64_t blocks = 0;  // with the padding
    int64_t coded = 0;   // those every scan of a component alone codes
    for (Component& c : components_) {
      c.blocksWide = mcusWide_ * c.h;
      c.blocksHigh = mcusHigh_ * c.v;
      c.blocksAcross = (width * c.h + 8 * hMax - 1) / (8 * hMax);
      c.blocksDown = (height * c.v + 8 * vMax - 1) / (8 * vMax);
      blocks += c.blocksWide * c.blocksHigh;
      coded += c.blocksAcross * c.blocksDown;
    }
    if (coded > kMostBlocksPerByte * static_cast<int64_t>(data_.size())) return Bad(markerAt);
    if (progressive_) {
      if (blocks * static_cast<int64_t>(sizeof(uint64_t)) > kMostCoefficientMaskBytes) return {Verdict::NotJudged};
      for (const Component& c : components_) {
        nonzero_.emplace_back(static_cast<size_t>(c.blocksWide * c.blocksHigh), uint64_t{0});
      }
    }
    return {Verdict::Good};
  }

  // The scan's header, then its entropy-coded data; pos moves to the marker after it.
  Stop ReadScan(ByteView segment, size_t markerAt, size_t& pos) {
    if (components_.empty() || segment.empty()) return Bad(markerAt);
    const size_t count = segment[0];
    if (count < 1 || count > 4 || segment.size() != 4 + 2 * count) return Bad(markerAt);
    scan_.clear();
    for (size_t i = 0; i < count; ++i) {
      const auto found = std::find_if(components_.begin(), components_.end(),
                                      [&](const Component& c) { return c.id == segment[1 + 2 * i]; });
      if (found == components_.end() ||
          std::any_of(scan_.begin(), scan_.end(), [&](size_t k) { return components_[k].id == found->id; })) {
        return Bad(markerAt);
      }
      found->dcTable = segment[2 + 2 * i] >> 4;
      found->acTable = segment[2 + 2 * i] & 15;
      if (found->dcTable > 3 || found->acTable > 3) return Bad(markerAt);
      scan_.push_back(static_cast<size_t>(found - components_.begin()));
    }
    start_ = segment[1 + 2 * count];
    end_ = segment[2 + 2 * count];
    high_ = segment[3 + 2 * count] >> 4;
    low_ = segment[3 + 2 * count] & 15;
    if (!ScanHeaderFits()) return Bad(markerAt);
    for (size_t k : scan_) {
      const Component& c = components_[k];
      const bool needsDc = start_ == 0 && high_ == 0;
      const bool needsAc = end_ > 0;
      if ((needsDc && !dcTables_[static_cast<size_t>(c.dcTable)].defined) ||
          (needsAc && !acTables_[static_cast<size_t>(c.acTable)].defined)) {
        return Bad(markerAt);
      }
    }
    scanned_ = true;
    for (size_t k : scan_) {
      // The transform of 8-bit samples gives coefficients of at most 1024 in
      // size (a DC one is an eighth of the sum of the samples less their
      // midpoint) before each is divided by its quantisation step. An
      // undefined table counts as steps of 1.
      Component& c = components_[k];
      for (size_t i = 0; i < kBlockSize; ++i) {
        const int64_t step = std::max(steps_[static_cast<size_t>(c.quantisationSlot)][i], 1);
        c.most[i] = (int64_t{1024} << (precision_ - 8)) / step + 2;
      }
    }
    return DecodeScan(pos);
  }

  bool ScanHeaderFits() const {
    if (!progressive_) return start_ == 0 && end_ == 63 && high_ == 0 && low_ == 0;
    if (high_ > 13 || low_ > 13 || end_ > 63 || end_ < start_) return false;
    return start_ == 0 ? end_ == 0 : scan_.size() == 1;
  }

  Stop DecodeScan(size_t& pos) {
    BitReader reader(data_, pos);
    const bool interleaved = scan_.size() > 1;
    const Component& only = components_[scan_.front()];
    const int64_t across = interleaved ? mcusWide_ : only.blocksAcross;
    const int64_t units = interleaved ? mcusWide_ * mcusHigh_ : only.blocksAcross * only.blocksDown;
    eobRun_ = 0;
    for (size_t k : scan_) components_[k].dcPredicted = 0;
    int nextRestart = 0;
    for (int64_t unit = 0; unit < units; ++unit) {
      if (restartInterval_ > 0 && unit > 0 && unit % restartInterval_ == 0) {
        if (!reader.AlignToMarker()) return Bad(reader.ReadTo());
        const size_t at = reader.ReadTo();
        size_t code = at;
        while (code < data_.size() && data_[code] == 0xFF) ++code;
        if (code == at || code >= data_.size() || data_[code] != 0xD0 + nextRestart) return Bad(at);
        nextRestart = (nextRestart + 1) % 8;
        reader.SkipTo(code + 1);
        eobRun_ = 0;
        for (size_t k : scan_) components_[k].dcPredicted = 0;
      }
      const int64_t row = unit / across;
      const int64_t column = unit % across;
      if (interleaved) {
        for (size_t k : scan_) {
          const Component& c = components_[k];
          for (int y = 0; y < c.v; ++y) {
            for (int x = 0; x < c.h; ++x) {
              if (!DecodeBlock(reader, k, (row * c.v + y) * c.blocksWide + column * c.h + x)) {
                return Bad(reader.ReadTo());
              }
            }
          }
        }
      } else if (!DecodeBlock(reader, scan_.front(), row * only.blocksWide + column)) {
        return Bad(reader.ReadTo());
      }
      if (--workLeft_ < 0) return {Verdict::NotJudged};
    }
    if (!reader.AlignToMarker()) return Bad(reader.ReadTo());
    pos = reader.ReadTo();
    return {Verdict::Good};
  }

  bool DecodeBlock(BitReader& reader, size_t k, int64_t block) {
    const Component& c = components_[k];
    const HuffmanTable& dc = dcTables_[static_cast<size_t>(c.dcTable)];
    const HuffmanTable& ac = acTables_[static_cast<size_t>(c.acTable)];
    if (!progressive_) return DecodeDc(reader, dc, components_[k]) && DecodeAcFirst(reader, ac, c, nullptr);
    uint64_t& mask = nonzero_[k][static_cast<size_t>(block)];
    if (start_ == 0) return high_ == 0 ? DecodeDc(reader, dc, components_[k]) : reader.Take(1).has_value();
    return high_ == 0 ? DecodeAcFirst(reader, ac, c, &mask) : DecodeAcRefinement(reader, ac, mask);
  }

  int MostMagnitudeBits() const { return precision_ == 8 ? 11 : 15; }

  // Differences that take the coefficient beyond what pixels can give are
  // not this image's: bytes from elsewhere soon walk it out of range.
  bool DecodeDc(BitReader& reader, const HuffmanTable& table, Component& component) {
    const std::optional<int> size = reader.Decode(table);
    --workLeft_;
    if (!size || *size > MostMagnitudeBits()) return false;
    if (*size == 0) return true;
    const std::optional<int64_t> difference = TakeValue(reader, *size);
    if (!difference) return false;
    component.dcPredicted += *difference;
    return std::abs(component.dcPredicted * (int64_t{1} << low_)) <= component.most[0];
  }

  // A coefficient's value of size bits, the negative ones below half.
  static std::optional<int64_t> TakeValue(BitReader& reader, int size) {
    const std::optional<uint32_t> bits = reader.Take(size);
    if (!bits) return std::nullopt;
    const int64_t half = int64_t{1} << (size - 1);
    return *bits >= half ? static_cast<int64_t>(*bits) : static_cast<int64_t>(*bits) - (2 * half - 1);
  }

  // A sequential block's AC coefficients (mask null), or a progressive first
  // scan of a band, which records where coefficients became nonzero.
  bool DecodeAcFirst(BitReader& reader, const HuffmanTable& table, const Component& component, uint64_t* mask) {
    const int first = mask != nullptr ? start_ : 1;
    const int last = mask != nullptr ? end_ : 63;
    if (eobRun_ > 0) {
      --eobRun_;
      return true;
    }
    for (int k = first; k <= last; ++k) {
      const std::optional<int> symbol = reader.Decode(table);
      --workLeft_;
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
          const std::optional<uint32_t> extra = reader.Take(run);
          if (!extra) return false;
          eobRun_ = (int64_t{1} << run) + *extra - 1;
        }
        return true;
      }
      k += run;
      if (k > last || size > MostMagnitudeBits() - 1) return false;
      const std::optional<int64_t> value = TakeValue(reader, size);
      if (!value || std::abs(*value * (int64_t{1} << low_)) > component.most[static_cast<size_t>(k)]) return false;
      if (mask != nullptr) *mask |= uint64_t{1} << k;
    }
    return true;
  }

  bool DecodeAcRefinement(BitReader& reader, const HuffmanTable& table, uint64_t& mask) {
    int k = start_;
    if (eobRun_ == 0) {
      for (; k <= end_; ++k) {
        const std::optional<int> symbol = reader.Decode(table);
        --workLeft_;
        if (!symbol) return false;
        int run = *symbol >> 4;
        const int size = *symbol & 15;
        if (size != 0 && (size != 1 || !reader.Take(1))) return false;
        if (size == 0 && run != 15) {
          eobRun_ = int64_t{1} << run;
          if (run > 0) {
            const std::optional<uint32_t> extra = reader.Take(run);
            if (!extra) return false;
            eobRun_ += *extra;
          }
          break;
        }
        // Coefficients already nonzero each take a correction bit; zero ones
        // count down the run, and a new one takes the place after it.
        for (; k <= end_; ++k) {
          if ((mask >> k & 1) != 0) {
            if (!reader.Take(1)) return false;
          } else if (run == 0) {
            break;
          } else {
            --run;
          }
        }
        if (size != 0) {
          if (k > end_) return false;
          mask |= uint64_t{1} << k;
        }
      }
    }
    if (eobRun_ > 0) {
      const uint64_t band = k > end_ ? 0 : ((~uint64_t{0}) >> (63 - end_)) & ((~uint64_t{0}) << k);
      // One correction bit for each coefficient of the band already nonzero.
      for (int corrections = std::popcount(mask & band); corrections > 0; corrections -= 16) {
        if (!reader.Take(std::min(corrections, 16))) return false;
      }
      --eobRun_;
    }
    return true;
  }

  ByteView data_;
  int64_t workLeft_;
  std::array<HuffmanTable, 4> dcTables_{};
  std::array<HuffmanTable, 4> acTables_{};
  // Each quantisation table's steps in zig-zag order, 0 while undefined.
  std::array<std::array<int, kBlockSize>, 4> steps_{};
  std::vector<Component> components_;
  std::vector<std::vector<uint64_t>> nonzero_;  // per component, per block: coefficients nonzero so far
  std::vector<size_t> scan_;
  int precision_ = 8;
  bool progressive_ = false;
  bool scanned_ = false;
  int64_t mcusWide_ = 0;
  int64_t mcusHigh_ = 0;
  int64_t restartInterval_ = 0;
  int start_ = 0;
  int end_ = 63;
  int high_ = 0;
  int low_ = 0;
  int64_t eobRun_ = 0;
};

}  // namespace

std::optional<size_t> FirstBadJpegByte(ByteView data) {
  const Stop stop = JpegWalker(data).Walk();
  if (stop.verdict == Verdict::Bad) return stop.at;
  return std::nullopt;
}

}  // namespace quenrift
