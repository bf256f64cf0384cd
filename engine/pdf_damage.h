#pragma once

#include <cstdint>

namespace quenrift {

// What the check of a PDF against its own cross-reference data found wrong
// first: the user learns why a file stayed damaged, not only where.
enum class PdfDamageKind {
  None,
  NoHeader,        // the file does not begin with "%PDF-"
  NoStartXref,     // no "startxref" near its end
  CrossReference,  // the cross-reference data it points to does not read
  ObjectMissing,   // an object is not at the offset its entry gives
  ObjectValue,     // an object's value does not read
  StreamLength,    // a stream's data does not end where its /Length says
  FlateData,       // Flate data does not inflate to its end with a good checksum
  Ascii85Data,     // ASCII base-85 stream data holds a byte that is not base 85
  JpegData,        // JPEG data does not decode to its end
  MetadataText,    // an unfiltered XML stream holds bytes that are not text
  EndobjMissing,   // "endobj" does not follow an object
  MemberMissing,   // an object stream does not list a member where its entry says
  RevisionCut,     // an update began after the document's last trailer and is not there whole
  EncryptedData,   // encrypted stream data does not decrypt (AES data of a wrong length or padding)
  SignatureDigest, // the bytes a signature covers do not hash to the digest its signer signed
};

struct PdfDamage {
  PdfDamageKind kind = PdfDamageKind::None;
  int64_t object = -1;  // the number of the object to blame, when there is one
  bool operator==(const PdfDamage&) const = default;
};

}  // namespace quenrift
