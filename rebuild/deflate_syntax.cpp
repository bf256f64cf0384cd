/*
 * Walks a zlib stream bit by bit, checking its syntax and counting the bytes it would inflate to,
 * while keeping no output. Run checks the two header bytes, then loops: a fresh BitReader is set
 * at place.bit, and the next stretch is a block header, stored bytes or Huffman symbols, chosen by
 * inBlock and by whether codes is set. ReadBlockHeader leaves the block's codes in the Place for
 * ReadSymbols to decode with. The Place carries the state from call to call and moves past whole
 * units, so a call that runs short is repeated with the same stream grown longer.
 */
#include "rebuild/deflate_syntax.h"

#include <algorithm>

namespace quenrift {
namespace {

constexpr int kMaxBits = 15;
constexpr int kFastBits = 11;

// Indexed by symbol - 257. Symbol 266 has index 9: base 13 and one extra bit, so a match of 13 or
// 14 bytes.
constexpr std::array<uint16_t, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<uint16_t, 30> kDistanceBase = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                                    33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                                    1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<uint8_t, 30> kDistanceExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// A dynamic block sends its code lengths in this order and may stop early; those not sent stay 0.
constexpr std::array<uint8_t, 19> kCodeLengthOrder = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// One canonical Huffman code: a table for codes of up to kFastBits bits and
// the counts and symbols for the longer ones.
struct Huffman {
  std::array<uint16_t, 1 << kFastBits> fast{};  // symbol << 4 | length, 0: decode slowly
  std::array<uint16_t, kMaxBits + 1> count{};
  // Symbols that have a code, by code length and then by value; Decode's slow path indexes it.
  std::vector<uint16_t> symbols;

  // Follows zlib: an over-subscribed code is refused, and an incomplete one
  // unless incompleteAllowed and its longest code has one bit.
  bool Build(const uint8_t* lengths, int n, bool incompleteAllowed) {
    for (int s = 0; s < n; ++s) ++count[lengths[s]];
    int max = kMaxBits;
    while (max > 0 && count[static_cast<size_t>(max)] == 0) --max;
    // No symbol has a code. Where that is allowed, fast and count stay empty of codes and Decode
    // finds no symbol.
    if (max == 0) return incompleteAllowed;
    // left is the number of codes still free at this length: it doubles with each bit and loses
    // the codes used. Lengths 2, 1, 3, 3 give 1, 1, 0, a complete code; below 0 there are more
    // codes than bit patterns.
    int left = 1;
    for (int length = 1; length <= kMaxBits; ++length) {
      left <<= 1;
      left -= count[static_cast<size_t>(length)];
      if (left < 0) return false;
    }
    if (left > 0 && (!incompleteAllowed || max != 1)) return false;
    // offsets[length] is where the symbols of that length start. The loop below moves it on as it
    // places them, which keeps symbols of one length in rising order, as canonical codes need.
    std::array<uint16_t, kMaxBits + 2> offsets{};
    for (int length = 1; length <= kMaxBits; ++length) {
      offsets[static_cast<size_t>(length) + 1] = static_cast<uint16_t>(offsets[static_cast<size_t>(length)] +
                                                                       count[static_cast<size_t>(length)]);
    }
    symbols.assign(offsets[kMaxBits + 1], 0);
    for (int s = 0; s < n; ++s) {
      if (lengths[s] != 0) symbols[offsets[lengths[s]]++] = static_cast<uint16_t>(s);
    }
    FillFastTable(lengths, n);
    return true;
  }

 private:
  void FillFastTable(const uint8_t* lengths, int n) {
    // next[length] is the first code of that length, then the next one to give out. For symbols 0
    // to 3 with lengths 2, 1, 3, 3 the first codes are 0, 10 and 110 in binary.
    std::array<uint32_t, kMaxBits + 1> next{};
    uint32_t code = 0;
    for (int length = 1; length <= kMaxBits; ++length) {
      const uint32_t shorter = length > 1 ? count[static_cast<size_t>(length) - 1] : 0u;
      code = (code + shorter) << 1;
      next[static_cast<size_t>(length)] = code;
    }
    for (int s = 0; s < n; ++s) {
      const int length = lengths[s];
      if (length == 0) continue;
      const uint32_t value = next[static_cast<size_t>(length)]++;
      // The slots such a code starts with stay 0, which sends Decode to count and symbols.
      if (length > kFastBits) continue;
      // The stream holds a code's first bit lowest, so the code is reversed to serve as an index.
      // Code 110 becomes 011, or 3, and fills slots 3, 11, 19 and so on: whatever bits follow the
      // code, the lookup finds it.
      uint32_t reversed = 0;
      for (int b = 0; b < length; ++b) reversed |= ((value >> b) & 1u) << (length - 1 - b);
      for (uint32_t fill = reversed; fill < (1u << kFastBits); fill += 1u << length) {
        fast[fill] = static_cast<uint16_t>(s << 4 | length);
      }
    }
  }
};

// Negative, so they cannot be mistaken for a symbol or for bits taken.
enum : int { kNeedsMore = -1, kInvalid = -2 };

// Reads bits first-lowest through a 64-bit buffer refilled a word at a time.
class BitReader {
 public:
  BitReader(ByteView bytes, int64_t bit) : data_(bytes.data()), size_(bytes.size()) { Seek(bit); }

  // Bytes already in the buffer but not yet dropped do not count as consumed.
  int64_t bit() const { return static_cast<int64_t>(next_) * 8 - count_; }
  int64_t available() const { return static_cast<int64_t>(size_ - next_) * 8 + count_; }

  // The next n bits (n <= 32); zeros past the end.
  uint32_t Peek(int n) {
    if (count_ < n) Refill();
    return static_cast<uint32_t>(buffer_ & ((uint64_t{1} << n) - 1));
  }
  void Drop(int n) {
    buffer_ >>= n;
    count_ -= n;
  }
  // Takes n bits, or returns kNeedsMore.
  int Take(int n) {
    if (count_ < n) Refill();
    if (count_ < n) return kNeedsMore;
    const int value = static_cast<int>(buffer_ & ((uint64_t{1} << n) - 1));
    Drop(n);
    return value;
  }
  void Seek(int64_t bit) {
    next_ = static_cast<size_t>(bit >> 3);
    buffer_ = 0;
    count_ = 0;
    Refill();
    if (count_ < (bit & 7)) {
      count_ = 0;
      return;
    }
    Drop(static_cast<int>(bit & 7));
  }
  // The buffer is filled in whole bytes, so count_ modulo 8 is what remains of the current byte.
  void ToByte() { Drop(count_ & 7); }

  // The next symbol of code, kNeedsMore or kInvalid.
  int Decode(const Huffman& code) {
    // A refill brings at least 56 bits unless the stream ends, enough for the longest code.
    if (count_ < kMaxBits) Refill();
    const uint16_t entry = code.fast[buffer_ & ((1u << kFastBits) - 1)];
    if (entry != 0) {
      const int length = entry & 15;
      // Past the end the index is padded with zeros, so an entry may match on bits that are not
      // there.
      if (count_ < length) return kNeedsMore;
      Drop(length);
      return entry >> 4;
    }
    // Canonical decoding, one bit at a time: first is the lowest code of the current length and
    // index its place in symbols. With lengths 2, 1, 3, 3, bits 10 go so: value 1 is past the
    // single one-bit code, so index is 1 and first 2; then value 2 falls in range and gives
    // symbols[1], symbol 0.
    int first = 0;
    int index = 0;
    int value = 0;
    for (int length = 1; length <= kMaxBits; ++length) {
      if (count_ < length) return kNeedsMore;
      value |= static_cast<int>((buffer_ >> (length - 1)) & 1u);
      const int count = code.count[static_cast<size_t>(length)];
      if (value - count < first) {
        Drop(length);
        return code.symbols[static_cast<size_t>(index + value - first)];
      }
      index += count;
      first = (first + count) << 1;
      value <<= 1;
    }
    return kInvalid;
  }

 private:
  void Refill() {
    if (next_ + 8 <= size_) {
      uint64_t word = 0;
      for (int i = 7; i >= 0; --i) word = word << 8 | data_[next_ + static_cast<size_t>(i)];
      buffer_ |= word << count_;
      // Counts just the whole bytes that fit. With count_ 10, six bytes are taken and count_
      // becomes 58, which is 10 | 56. Bits of the word above count_ stay in the buffer; the next
      // refill ORs the same values over them.
      next_ += static_cast<size_t>((63 - count_) >> 3);
      count_ |= 56;
      return;
    }
    while (count_ <= 56 && next_ < size_) {
      buffer_ |= static_cast<uint64_t>(data_[next_++]) << count_;
      count_ += 8;
    }
  }

  const uint8_t* data_;
  size_t size_;
  size_t next_ = 0;
  uint64_t buffer_ = 0;
  int count_ = 0;
};

enum class Step { Done, NeedsMore, Failed };

}  // namespace

struct DeflateSyntax::Codes {
  Huffman literals;
  Huffman distances;
  bool fixed = false;
};

namespace {

// Built once and shared by the Places that stand in such blocks. Symbols 286 and 287 and distances
// 30 and 31 get codes to make the sets complete; ReadSymbols refuses them.
std::shared_ptr<const DeflateSyntax::Codes> FixedCodes() {
  static const std::shared_ptr<const DeflateSyntax::Codes> codes = [] {
    auto made = std::make_shared<DeflateSyntax::Codes>();
    std::array<uint8_t, 288> lengths{};
    std::fill(lengths.begin(), lengths.begin() + 144, 8);
    std::fill(lengths.begin() + 144, lengths.begin() + 256, 9);
    std::fill(lengths.begin() + 256, lengths.begin() + 280, 7);
    std::fill(lengths.begin() + 280, lengths.end(), 8);
    made->literals.Build(lengths.data(), 288, false);
    std::array<uint8_t, 32> distances{};
    distances.fill(5);
    made->distances.Build(distances.data(), 32, false);
    made->fixed = true;
    return made;
  }();
  return codes;
}

// Reads a dynamic block's code lengths and builds its codes.
Step ReadDynamicCodes(BitReader& reader, std::shared_ptr<const DeflateSyntax::Codes>& out) {
  const int literalCount = reader.Take(5);
  const int distanceCount = reader.Take(5);
  const int codeLengthCount = reader.Take(4);
  // Testing the last Take is enough. If exactly four bits are left, a five-bit Take fails and this
  // one succeeds, but the first Take(3) below then finds no bits and asks for more.
  if (codeLengthCount < 0) return Step::NeedsMore;
  if (literalCount + 257 > 286 || distanceCount + 1 > 30) return Step::Failed;
  std::array<uint8_t, 19> codeLengths{};
  for (int i = 0; i < codeLengthCount + 4; ++i) {
    const int length = reader.Take(3);
    if (length < 0) return Step::NeedsMore;
    codeLengths[kCodeLengthOrder[static_cast<size_t>(i)]] = static_cast<uint8_t>(length);
  }
  Huffman lengthCode;
  if (!lengthCode.Build(codeLengths.data(), 19, false)) return Step::Failed;
  // Literal and distance lengths form one run, so a repeat may cross from one to the other.
  const int total = literalCount + 257 + distanceCount + 1;
  std::array<uint8_t, 320> lengths{};
  for (int index = 0; index < total;) {
    const int symbol = reader.Decode(lengthCode);
    if (symbol == kNeedsMore) return Step::NeedsMore;
    if (symbol == kInvalid) return Step::Failed;
    if (symbol < 16) {
      lengths[static_cast<size_t>(index++)] = static_cast<uint8_t>(symbol);
      continue;
    }
    if (symbol == 16 && index == 0) return Step::Failed;
    const uint8_t value = symbol == 16 ? lengths[static_cast<size_t>(index) - 1] : 0;
    const int extra = reader.Take(symbol == 16 ? 2 : symbol == 17 ? 3 : 7);
    if (extra < 0) return Step::NeedsMore;
    // Symbol 16 repeats the previous length 3 to 6 times; 17 and 18 write 3 to 10 and 11 to 138
    // zeros. The check against total keeps the fill inside lengths.
    const int repeat = extra + (symbol == 18 ? 11 : 3);
    if (index + repeat > total) return Step::Failed;
    std::fill_n(lengths.begin() + index, repeat, value);
    index += repeat;
  }
  // Without a code for 256 the block could never end.
  if (lengths[256] == 0) return Step::Failed;
  auto codes = std::make_shared<DeflateSyntax::Codes>();
  if (!codes->literals.Build(lengths.data(), literalCount + 257, true) ||
      !codes->distances.Build(lengths.data() + literalCount + 257, distanceCount + 1, true)) {
    return Step::Failed;
  }
  out = std::move(codes);
  return Step::Done;
}

// Reads a block header into place.
Step ReadBlockHeader(BitReader& reader, DeflateSyntax::Place& place) {
  const int header = reader.Take(3);
  if (header < 0) return Step::NeedsMore;
  const bool last = (header & 1) != 0;
  const int type = header >> 1;
  if (type == 3) return Step::Failed;
  if (type == 0) {
    reader.ToByte();
    const int length = reader.Take(16);
    const int complement = reader.Take(16);
    if (complement < 0) return Step::NeedsMore;
    // The length is sent twice, the second time inverted: 5 must be followed by 0xFFFA.
    if (length != (~complement & 0xFFFF)) return Step::Failed;
    // Empty codes are how Run tells a stored block from a Huffman one.
    place.codes.reset();
    place.storedLeft = length;
  } else if (type == 1) {
    place.codes = FixedCodes();
  } else {
    const Step step = ReadDynamicCodes(reader, place.codes);
    if (step != Step::Done) return step;
  }
  place.inBlock = true;
  place.lastBlock = last;
  place.bit = reader.bit();
  return Step::Done;
}

// Decodes symbols of the current Huffman block; Done at its end. The place
// moves past each whole symbol, so that more bytes resume from there.
// True when a byte that starts a PNG predictor's row is a filter type.
bool StartsRowWell(int64_t at, int64_t rowLength, unsigned byte) {
  return rowLength == 0 || at % rowLength != 0 || byte <= 4;
}

// Works on local copies, updated after a whole literal or match and written back on each way out,
// so a match cut short is decoded again from its length symbol.
Step ReadSymbols(BitReader& reader, DeflateSyntax::Place& place, int64_t rowLength) {
  const DeflateSyntax::Codes& codes = *place.codes;
  int64_t produced = place.produced;
  int64_t bit = place.bit;
  int64_t slack = place.slack;
  // Where in a predictor's row the output stands, kept up as it grows: a
  // division for each literal would cost more than decoding it.
  int64_t rowPhase = rowLength != 0 ? produced % rowLength : 0;
  Step step = Step::NeedsMore;
  for (;;) {
    const int symbol = reader.Decode(codes.literals);
    // Also catches the negative results of Decode.
    if (symbol < 256) {
      if (symbol < 0 || (rowLength != 0 && rowPhase == 0 && symbol > 4)) {
        step = symbol == kNeedsMore ? Step::NeedsMore : Step::Failed;
        break;
      }
      ++produced;
      if (rowLength != 0 && ++rowPhase == rowLength) rowPhase = 0;
      bit = reader.bit();
      continue;
    }
    if (symbol == 256) {
      place.inBlock = false;
      bit = reader.bit();
      step = Step::Done;
      break;
    }
    if (symbol > 285) {
      step = Step::Failed;
      break;
    }
    const size_t lengthIndex = static_cast<size_t>(symbol - 257);
    const int lengthExtra = reader.Take(kLengthExtra[lengthIndex]);
    const int distanceSymbol = lengthExtra < 0 ? kNeedsMore : reader.Decode(codes.distances);
    if (distanceSymbol < 0 || distanceSymbol > 29) {
      step = distanceSymbol == kNeedsMore ? Step::NeedsMore : Step::Failed;
      break;
    }
    const int distanceExtra = reader.Take(kDistanceExtra[static_cast<size_t>(distanceSymbol)]);
    if (distanceExtra < 0) break;
    const int64_t distance = kDistanceBase[static_cast<size_t>(distanceSymbol)] + distanceExtra;
    // The match would reach back before the first byte of output.
    if (distance > produced) {
      step = Step::Failed;
      break;
    }
    // With 100 bytes produced and a distance of 30, slack is at most 70.
    slack = std::min(slack, produced - distance);
    const int length = kLengthBase[lengthIndex] + lengthExtra;
    produced += length;
    // A match can span several rows, hence the remainder. Its bytes are unknown here, so a row
    // that starts inside it is not checked.
    if (rowLength != 0 && (rowPhase += length) >= rowLength) rowPhase %= rowLength;
    bit = reader.bit();
  }
  place.produced = produced;
  place.bit = bit;
  place.slack = slack;
  return step;
}

}  // namespace

DeflateSyntax::Status DeflateSyntax::Run(Place& place, ByteView stream, int64_t rowLength) {
  if (!place.headerRead) {
    if (stream.size() < 2) return Status::NeedsMore;
    const unsigned method = stream[0];
    const unsigned flags = stream[1];
    // Deflate, a window of at most 32 KiB, a header divisible by 31 and no preset dictionary. 0x78
    // 0x9C passes: 0x789C is 30876, or 31 * 996.
    if ((method & 15) != 8 || (method >> 4) > 7 || ((method << 8) | flags) % 31 != 0 || (flags & 0x20) != 0) {
      return Status::Failed;
    }
    place.headerRead = true;
    place.bit = 16;
  }
  for (;;) {
    BitReader reader(stream, place.bit);
    Step step = Step::Done;
    if (!place.inBlock) {
      step = ReadBlockHeader(reader, place);
    } else if (!place.codes) {
      // The block header ended on a byte boundary, so whole bytes follow. A block that is not all
      // there is taken in part, with storedLeft keeping the rest.
      const int64_t whole = std::min<int64_t>(place.storedLeft, reader.available() / 8);
      // A stored block's bytes are its output.
      for (int64_t i = 0; i < whole; ++i) {
        const int64_t at = place.produced + i;
        if (!StartsRowWell(at, rowLength, stream[static_cast<size_t>(reader.bit() / 8 + i)])) return Status::Failed;
      }
      reader.Seek(reader.bit() + whole * 8);
      place.storedLeft -= whole;
      place.produced += whole;
      place.bit = reader.bit();
      if (place.storedLeft > 0) return Status::NeedsMore;
      place.inBlock = false;
    } else {
      step = ReadSymbols(reader, place, rowLength);
    }
    if (step == Step::NeedsMore) return Status::NeedsMore;
    if (step == Step::Failed) return Status::Failed;
    // A header just read has set inBlock, so this holds only after a block's end. A Place that has
    // ended must not be run again: the bits after it would be read as a block header.
    if (!place.inBlock && place.lastBlock) return Status::Ended;
  }
}

}  // namespace quenrift
