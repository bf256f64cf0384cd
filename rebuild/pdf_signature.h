#pragma once

#include <cstdint>

#include "engine/pdf_signature_state.h"
#include "rebuild/pdf_lexer.h"

namespace quenrift {

struct PdfSignature {
  PdfSignatureState state = PdfSignatureState::None;
  int64_t at = 0;  // where its /ByteRange stands
};

// Checks the signature whose /ByteRange reaches furthest into the file (the
// one that covers most of it): its two ranges hashed with the digest
// algorithm a signer names must give the messageDigest that signer signed.
// The /Contents string between the ranges holds the DER of the CMS data; it
// is never encrypted.
PdfSignature CheckSignature(ByteView file);

}  // namespace quenrift
