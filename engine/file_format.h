#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>

#include "engine/carving_run.h"
#include "engine/hit_list.h"

namespace quenrift {

// A carver follows one file from its hit's byte offset and claims its sectors.
using Carver = void (*)(CarvingRun& run, int64_t startOffset);

// Which walk of the carving pass hands a kind's hits to its carver.
enum class CarvingWalk : uint8_t { First, Second };

// One verdict of the classifier: its code (kept in reports, never renumbered),
// its name in reports, and the carver that follows its files, if any; a kind
// without one is recorded but not carved.
struct FileKind {
  TypeCode code = 0;
  const char* name = nullptr;
  Carver carver = nullptr;
  CarvingWalk walk = CarvingWalk::First;
};

// What a format's signature test says of a sector's first bytes: nothing when
// its signature is not there (the next format is tried), else one of its codes,
// or kTypeNone when the signature is there but its header rules the file out
// (then no later format is tried either).
using Signature = std::optional<TypeCode>;
using SignatureTest = Signature (*)(const uint8_t* sector);

// The values a sector's first byte can have when a format's signature is
// there, so that the classifier tries the format only on such sectors.
class FirstBytes {
 public:
  constexpr FirstBytes(std::initializer_list<uint8_t> bytes) {
    for (const uint8_t byte : bytes) words_[byte / 64] |= uint64_t{1} << (byte % 64);
  }
  // For a signature that lies further into the sector.
  static constexpr FirstBytes Any() {
    FirstBytes any({});
    any.words_.fill(~uint64_t{0});
    return any;
  }
  constexpr bool Has(uint8_t byte) const { return (words_[byte / 64] >> (byte % 64) & 1) != 0; }

 private:
  std::array<uint64_t, 4> words_{};
};

inline constexpr size_t kMostKindsOfAFormat = 4;

// One file format: its signature test and the kinds of file it tells apart.
// Unused places in kinds have the code kTypeNone.
struct FileFormat {
  SignatureTest signature = nullptr;
  FirstBytes firstBytes = FirstBytes::Any();
  std::array<FileKind, kMostKindsOfAFormat> kinds{};
};

// Every format the engine knows, in the order the classifier tries their
// signatures: where two signatures overlap, the earlier one wins.
using FormatTable = std::span<const FileFormat>;

// The kind with this code, or null when no format gives it.
const FileKind* FindKind(FormatTable formats, TypeCode code);

}  // namespace quenrift
