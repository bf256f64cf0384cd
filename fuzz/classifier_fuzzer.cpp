// The sector classifier on any 512 bytes: it must read nothing past them and
// answer as the format table's rows tried one by one in their order would,
// with one of the table's codes, a FAT directory or nothing.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

#include "carvers/format_table.h"
#include "engine/classifier.h"
#include "engine/type_codes.h"
#include "fuzz/fuzz_check.h"

namespace {

using namespace quenrift;

// The verdict of the first row whose signature test decides, trying every row.
std::optional<TypeCode> FirstDecidingRow(FormatTable formats, const uint8_t* sector) {
  for (const FileFormat& format : formats) {
    if (const Signature verdict = format.signature(sector)) return *verdict;
  }
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const SectorClassifier classifier(KnownFormats());
  // Exactly kClassifiedBytes on the heap, so a read past them is caught.
  const auto sector = std::make_unique<uint8_t[]>(kClassifiedBytes);
  std::memset(sector.get(), 0, kClassifiedBytes);
  std::memcpy(sector.get(), data, std::min(size, kClassifiedBytes));

  const TypeCode code = classifier.Classify(sector.get());
  if (const std::optional<TypeCode> expected = FirstDecidingRow(KnownFormats(), sector.get())) {
    Require(code == *expected, "the first row that decides gives the verdict");
    Require(code == kTypeNone || FindKind(KnownFormats(), code) != nullptr, "a row gives one of the table's codes");
  } else {
    Require(code == kTypeNone || code == kTypeFatDirectory, "no row decides: a directory or nothing");
  }
  return 0;
}
