/*
 * Finds the usable /ByteRange that ends furthest into the file and compares the hash of its two
 * ranges with the digests in the CMS data between them. RangesAt turns one occurrence into checked
 * offsets, which CheckSignature then slices without testing bounds again. The state stays None
 * without usable ranges, becomes Unreadable once some are found, and changes again only when a
 * digest can be computed.
 */
#include "rebuild/pdf_signature.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "rebuild/pdf_ciphers.h"

namespace quenrift {
namespace {

constexpr std::string_view kByteRange = "/ByteRange";

// A signature's ranges: [0, signedEnd) and [resumeAt, end), with the
// /Contents string between them.
struct ByteRanges {
  int64_t at = 0;
  int64_t signedEnd = 0;
  int64_t resumeAt = 0;
  int64_t end = 0;
};

// The ranges given after the /ByteRange at `at`, when they cover the file from
// its start and lie inside it with room for a string between them.
std::optional<ByteRanges> RangesAt(ByteView file, int64_t at) {
  PdfLexer lexer(file, at + static_cast<int64_t>(kByteRange.size()));
  const std::optional<PdfValue> array = lexer.TakeValue();
  if (!array || array->kind != PdfValue::Kind::Array || array->items.size() != 4) return std::nullopt;
  for (const PdfValue& item : array->items) {
    if (item.kind != PdfValue::Kind::Integer || item.integer < 0) return std::nullopt;
  }
  const ByteRanges ranges{at, array->items[1].integer, array->items[2].integer,
                          array->items[2].integer + array->items[3].integer};
  // The 2 is for the delimiters of an empty string: with signedEnd 100, resumeAt must be at least
  // 102.
  const bool inFile = array->items[0].integer == 0 && ranges.signedEnd + 2 <= ranges.resumeAt &&
                      ranges.end <= static_cast<int64_t>(file.size()) && ranges.end >= ranges.resumeAt;
  return inFile ? std::optional<ByteRanges>(ranges) : std::nullopt;
}

}  // namespace

PdfSignature CheckSignature(ByteView file) {
  const std::string_view text(reinterpret_cast<const char*>(file.data()), file.size());
  std::optional<ByteRanges> widest;
  for (size_t at = text.find(kByteRange); at != std::string_view::npos; at = text.find(kByteRange, at + 1)) {
    const std::optional<ByteRanges> ranges = RangesAt(file, static_cast<int64_t>(at));
    // On equal ends the earlier occurrence stays.
    if (ranges && (!widest || ranges->end > widest->end)) widest = ranges;
  }
  PdfSignature signature;
  if (!widest) return signature;
  signature.at = widest->at;
  signature.state = PdfSignatureState::Unreadable;
  PdfLexer contents(file, widest->signedEnd);
  const std::optional<PdfValue> der = contents.TakeValue();
  // The string must end exactly where the second range resumes, so that no bytes outside both
  // ranges follow it.
  if (!der || der->kind != PdfValue::Kind::String || contents.pos() != widest->resumeAt) return signature;
  const ByteView first = file.first(static_cast<size_t>(widest->signedEnd));
  const ByteView second = file.subspan(static_cast<size_t>(widest->resumeAt),
                                       static_cast<size_t>(widest->end - widest->resumeAt));
  for (const SignedDigest& signer :
       CmsSignedDigests(ByteView(reinterpret_cast<const uint8_t*>(der->text.data()), der->text.size()))) {
    const std::optional<std::vector<uint8_t>> digest = DigestByName(signer.algorithm, first, second);
    // An algorithm that gives no digest leaves the state as it is, so Unreadable stays when this
    // holds for every signer.
    if (!digest) continue;
    if (*digest == signer.digest) {
      signature.state = PdfSignatureState::DigestMatches;
      return signature;
    }
    // No return here, since a later signer may still match, and one match outweighs earlier
    // differences.
    signature.state = PdfSignatureState::DigestDiffers;
  }
  return signature;
}

}  // namespace quenrift
