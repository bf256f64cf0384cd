#pragma once

#include <cstdint>

#include "engine/pdf_damage.h"
#include "engine/pdf_encryption.h"
#include "engine/pdf_signature_state.h"
#include "rebuild/pdf_lexer.h"
#include "rebuild/pdf_security.h"
#include "rebuild/stream_data.h"

namespace quenrift {

// The verdict on a rescued document: intact only when every check passed.
struct PdfVerdict {
  bool intact = false;
  int64_t firstBad = 0;  // for a damaged document, the first file offset found wrong
  PdfDamage damage;      // and what was wrong there
  // An encrypted document without a key is checked on its structure alone:
  // never intact, and with no damage found its contents are simply unread.
  PdfEncryption encryption = PdfEncryption::None;
  // A document whose objects all check out and that holds a signature: the
  // digest of the bytes it covers, which must match to call it intact.
  PdfSignatureState signature = PdfSignatureState::None;
  bool StructureOnly() const {
    return encryption == PdfEncryption::NoKey && !intact && damage.kind == PdfDamageKind::None;
  }
};

// Checks a whole document against its own cross-reference data: the last
// trailer, every cross-reference section on its /Prev and /XRefStm chain,
// every in-use object at its offset with its /Length, "endstream" and
// "endobj", every Flate stream inflating to its end with a good Adler-32,
// every JPEG decoding to its end, and every object-stream member at its place
// in its container, and the digest of its last signature. An encrypted document's streams are decrypted first, with
// the key of the empty password or of one of passwords.
PdfVerdict CheckPdf(ByteView file, const PdfPasswords& passwords = {});

// The check of one object that should start at offset with the given number
// and generation. ok with end just after "endobj", or not ok with the offset
// where the object went wrong and what was wrong there. security: how the
// document's streams are read (in the clear when null; their data unjudged
// when encrypted without a key).
struct ObjectVerdict {
  bool ok = false;
  int64_t end = 0;
  int64_t bad = 0;
  PdfDamageKind damage = PdfDamageKind::ObjectMissing;
};
ObjectVerdict CheckObject(ByteView file, int64_t offset, int64_t number, int64_t generation,
                          const LengthResolver* resolver, const PdfSecurity* security = nullptr);

// The integer held by the object at offset ("n g obj 1234 endobj").
std::optional<int64_t> ReadIntegerObject(ByteView file, int64_t offset, int64_t number, int64_t generation);

}  // namespace quenrift
