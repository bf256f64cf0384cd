/*
 * Turns a file system reading into a flat string of bytes and back. Encoding appends fields
 * through a Writer; decoding takes them off the front of a span through a Reader, whose sticky
 * failure flag lets a whole map be read before success is checked. WriteMap and ReadMap must
 * handle the same fields in the same order, because the bytes carry no field names. Decoding
 * expects damaged input: it checks the mark, the two bytes after it, each length and that nothing
 * is left over.
 */
#include "source/file_system_message.h"

#include <array>
#include <string>

#include "support/endian.h"

namespace quenrift {
namespace {

constexpr std::array<uint8_t, 4> kMark = {'Q', 'F', 'S', '1'};
// The highest value decoding accepts, so ReadingFailed has to stay the last enumerator: one added
// after it would be rejected until this names it.
constexpr uint8_t kLastRefusal = static_cast<uint8_t>(FileSystemRefusal::ReadingFailed);
constexpr size_t kRunBytes = 16;
// A name holds at least its first sector, size, time and three lengths.
constexpr size_t kLeastNameBytes = 6 * 8;

class Writer {
 public:
  void Byte(uint8_t value) { bytes_.push_back(value); }
  void Number(int64_t value) {
    // Shifting the unsigned form keeps negative values exact: 258 is written as 02 01 and six zero
    // bytes, -1 as eight bytes of ff.
    const auto bits = static_cast<uint64_t>(value);
    for (int shift = 0; shift < 64; shift += 8) bytes_.push_back(static_cast<uint8_t>(bits >> shift));
  }
  void Bytes(std::span<const uint8_t> bytes) {
    Number(static_cast<int64_t>(bytes.size()));
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  }
  void Text(const std::string& text) {
    Bytes({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  }
  void Runs(const std::vector<SectorRun>& runs) {
    Number(static_cast<int64_t>(runs.size()));
    for (const SectorRun& run : runs) {
      Number(run.first);
      Number(run.last);
    }
  }
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

// Reads fields in order; once one is missing every later one reads as zero
// or empty and ok() stays false.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  bool ok() const { return ok_; }
  bool AtEnd() const { return bytes_.empty(); }

  bool Mark() {
    const std::span<const uint8_t> mark = Take(kMark.size());
    return ok_ && std::equal(mark.begin(), mark.end(), kMark.begin());
  }
  uint8_t Byte() {
    const std::span<const uint8_t> byte = Take(1);
    return ok_ ? byte[0] : 0;
  }
  int64_t Number() {
    const std::span<const uint8_t> number = Take(8);
    return ok_ ? static_cast<int64_t>(ReadLe64(number.data())) : 0;
  }
  std::vector<uint8_t> Bytes() {
    const std::span<const uint8_t> bytes = Take(Count(1));
    return {bytes.begin(), bytes.end()};
  }
  std::string Text() {
    const std::span<const uint8_t> text = Take(Count(1));
    return {text.begin(), text.end()};
  }
  std::vector<SectorRun> Runs() {
    std::vector<SectorRun> runs(Count(kRunBytes));
    for (SectorRun& run : runs) {
      run.first = Number();
      run.last = Number();
    }
    return runs;
  }
  // A length of items of at least itemBytes each, when the bytes left can hold them.
  size_t Count(size_t itemBytes) {
    const int64_t count = Number();
    // The sign is tested before the cast, which would turn a negative count into a huge one.
    // Dividing the bytes left, instead of multiplying the count, cannot overflow: with 40 bytes
    // left, at most 2 runs of 16 bytes pass.
    if (count < 0 || static_cast<uint64_t>(count) > bytes_.size() / itemBytes) ok_ = false;
    return ok_ ? static_cast<size_t>(count) : 0;
  }

 private:
  std::span<const uint8_t> Take(size_t length) {
    // A failed take consumes nothing, and no code sets the flag back to true, so one check at the
    // end covers every field before it.
    if (!ok_ || length > bytes_.size()) {
      ok_ = false;
      return {};
    }
    const std::span<const uint8_t> taken = bytes_.first(length);
    bytes_ = bytes_.subspan(length);
    return taken;
  }

  std::span<const uint8_t> bytes_;
  bool ok_ = true;
};

void WriteMap(Writer& out, const FileSystemMap& map) {
  out.Text(map.kind);
  out.Runs(map.taken);
  out.Number(map.liveFiles);
  out.Number(map.takenSectors);
  out.Number(map.takenClusters);
  out.Number(static_cast<int64_t>(map.deletedNames.size()));
  for (const DeletedName& name : map.deletedNames) {
    out.Number(name.firstSector);
    out.Text(name.name);
    out.Number(name.bytes);
    out.Runs(name.runs);
    out.Number(name.modified);
    out.Bytes(name.heldData);
  }
}

FileSystemMap ReadMap(Reader& in) {
  FileSystemMap map;
  map.kind = in.Text();
  map.taken = in.Runs();
  map.liveFiles = in.Number();
  map.takenSectors = in.Number();
  map.takenClusters = in.Number();
  // With 480 bytes left, at most 10 names are allocated. If a field fails midway the loop still
  // runs out, filling in zeros and empty lists, and the caller drops the map.
  map.deletedNames.resize(in.Count(kLeastNameBytes));
  for (DeletedName& name : map.deletedNames) {
    name.firstSector = in.Number();
    name.name = in.Text();
    name.bytes = in.Number();
    name.runs = in.Runs();
    name.modified = in.Number();
    name.heldData = in.Bytes();
  }
  return map;
}

}  // namespace

std::vector<uint8_t> EncodeFileSystemReading(const FileSystemReading& reading) {
  Writer out;
  for (const uint8_t byte : kMark) out.Byte(byte);
  out.Byte(reading.map ? 1 : 0);
  out.Byte(static_cast<uint8_t>(reading.refusal));
  if (reading.map) WriteMap(out, *reading.map);
  return out.Take();
}

std::optional<FileSystemReading> DecodeFileSystemReading(std::span<const uint8_t> bytes) {
  Reader in(bytes);
  if (!in.Mark()) return std::nullopt;
  const uint8_t hasMap = in.Byte();
  const uint8_t refusal = in.Byte();
  // The range is tested before the cast below, so no value outside the enumeration reaches
  // RefusalText.
  if (!in.ok() || hasMap > 1 || refusal > kLastRefusal) return std::nullopt;
  FileSystemReading reading{std::nullopt, static_cast<FileSystemRefusal>(refusal)};
  if (hasMap == 1) reading.map = ReadMap(in);
  // ReadMap returns a partly filled map when it fails, so ok() has to be asked again here.
  if (!in.ok() || !in.AtEnd()) return std::nullopt;
  return reading;
}

}  // namespace quenrift
